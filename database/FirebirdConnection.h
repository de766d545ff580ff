// The branch connection over the Firebird client library's C++ interface.
// A connection is one attachment; its query reads only the first row of its
// result inside a read-only transaction of its own, keeps that row and ends
// the transaction at once, so nothing stays open on the server between Open
// and the next Close or Disconnect. Text arrives as Windows-1252 bytes and is
// handed out as UTF-8; a char value without the blanks it is padded with, so
// that a char code "123" reads as the number 123 and a char name ends where
// its text does.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/BranchConnection.h"
#include "database/FirebirdClient.h"

namespace vorn {

// Connect() attaches to ConnectionString(settings) with the user, password,
// character set and dialect of AttachmentParametersFor(settings), loading the
// client library first if need be. Every failure is a DatabaseError; texts
// from the server or the library read "SQL Error: ... . Error Code: <n>. ...".
// No message ever holds the password.
[[nodiscard]] std::unique_ptr<BranchConnection>
CreateFirebirdConnection(FirebirdClient& client = DefaultFirebirdClient());

// A statement with its named parameters (":NAME") turned into the positional
// "?" that Firebird takes. Colons inside string literals, quoted identifiers
// and comments are left alone; a "?" already in the text is a parameter
// without a name (""). parameterNames[i] is the name of the i-th "?", in
// upper case; a name used twice gives two positions.
struct PositionalStatement {
    std::string sql;
    std::vector<std::string> parameterNames;
};
[[nodiscard]] PositionalStatement ToPositionalParameters(std::string_view sql);

} // namespace vorn
