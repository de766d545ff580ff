// Turning a branch number into that branch's connection settings, read afresh
// from FILIAIS-<suffix>.ini beside the executable on every call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/BranchConnection.h"

namespace vorn {

// The executable's folder, always ending in a path delimiter: the path cut
// after its last "\\", "/" or ":"; when that leaves nothing or no "\\" or "/"
// at the end, the platform's delimiter is appended.
[[nodiscard]] std::string PastaExecutavel(std::string_view executablePath);
[[nodiscard]] std::string PastaExecutavel();

// <folder>FILIAIS-<suffix>.ini, or nullopt when the suffix is not a plain file
// name part (it holds "/", "\\" or a NUL) and so could name a file elsewhere:
// such a suffix reads as a missing file.
[[nodiscard]] std::optional<std::string> ConfigFilePath(std::string_view folder,
                                                        std::string_view sufixoFiliais);

// Loads branch n's settings into `connection`, in this order: nomeLoja
// emptied, connection disconnected, LoginPrompt false and Protocol "firebird"
// set, the file read (missing: unconfigured), DATABASE trimmed decides. When it
// is empty, returns false and leaves the other settings as they were.
// Otherwise sets nomeLoja, ClientCodepage, User, Password, Port, Database,
// HostName, runs `processMessages` once and returns true.
// Throws FileOpenError when the file exists but cannot be read.
[[nodiscard]] bool ConfigurarFilial(int n, BranchConnection& connection,
                                    const std::optional<std::string>& configPath,
                                    std::string& nomeLoja,
                                    const std::function<void()>& processMessages);

} // namespace vorn
