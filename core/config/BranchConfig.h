// Turning a branch number into that branch's connection settings, from
// FILIAIS-<suffix>.ini beside the executable, read once for each sweep.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/BranchConnection.h"
#include "core/config/IniFile.h"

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

// The configuration file for one sweep, read whole on a thread of its own
// while the calling thread runs `processMessages` every few milliseconds, so
// that a large file never holds up the window. Once `abandoned` (asked after
// each of those runs) says so, the read is left to finish unseen and an empty
// configuration comes back. No path, or no file: an empty configuration.
// Throws FileOpenError when the file exists but cannot be read (not a regular
// file among the reasons), as IniFile::Load does.
[[nodiscard]] IniFile ReadConfiguration(const std::optional<std::string>& configPath,
                                        const std::function<void()>& processMessages,
                                        const std::function<bool()>& abandoned);

// A configured branch: its display name and its connection settings.
struct ConfiguredBranch {
    std::string nomeLoja;
    BranchConnectionSettings settings;
};

// Branch n's settings from `configuration`: nothing when its DATABASE,
// trimmed, is empty. Otherwise nomeLoja (NOME_LOJA trimmed), ClientCodepage
// "WIN1252", User, Password, Port (3099 by default), Database and HostName
// (SERVER trimmed); `processMessages` runs once before it returns.
[[nodiscard]] std::optional<ConfiguredBranch>
ConfigurarFilial(int n, const IniFile& configuration, const std::function<void()>& processMessages);

// The same over the file at `configPath`, read by this call (missing:
// unconfigured). Throws FileOpenError when the file exists but cannot be
// read.
[[nodiscard]] std::optional<ConfiguredBranch>
ConfigurarFilial(int n, const std::optional<std::string>& configPath,
                 const std::function<void()>& processMessages);

} // namespace vorn
