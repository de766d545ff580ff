// A branch's connection settings and what the Firebird layer makes of them
// when it attaches: the connection string and the attachment parameters.
// Each visit attaches with a fresh connection of its own (BranchVisitor.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The settings ConfigurarFilial reads for one branch.
struct BranchConnectionSettings {
    std::string hostName;
    std::int32_t port = 0;
    std::string database;
    std::string user;
    std::string password;
    std::string clientCodepage;
};

// The text handed to the client as the database to attach: the database alone
// when the host is empty; host "/" port ":" database when the port is not 0
// (3050 written out too); host ":" database when the port is 0. A host with
// a colon, an IPv6 address, is written in brackets ("[::1]") unless it starts
// with one; any other host as it stands.
[[nodiscard]] std::string ConnectionString(const BranchConnectionSettings& settings);

// The program's name as the attachment carries it to the server: the
// executable's path, read as Windows-1252 when it is not valid UTF-8; when
// that is longer than the 255 bytes a name may have, its file name alone, cut
// to 255 bytes at a character's end.
[[nodiscard]] std::string AttachmentProcessName(std::string_view executablePath);

// What is sent as attachment parameters. User and password lose bytes 0..32
// at both ends; the character set and the SQL dialect are fixed.
struct AttachmentParameters {
    std::string user;
    std::string password;
    std::string characterSet; // the clientCodepage setting ("WIN1252")
    int sqlDialect = 3;
};
[[nodiscard]] AttachmentParameters
AttachmentParametersFor(const BranchConnectionSettings& settings);

} // namespace vorn
