// Turning a branch number into that branch's connection settings, from
// FILIAIS-<suffix>.ini beside the executable.
#pragma once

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

// A configured branch: its display name and its connection settings.
struct ConfiguredBranch {
    std::string nomeLoja;
    BranchConnectionSettings settings;
};

// Branch n's settings from `configuration`: nothing when its DATABASE,
// trimmed, is empty. Otherwise nomeLoja (NOME_LOJA trimmed), clientCodepage
// "WIN1252", user (USER), password (PASSWORD), port (PORT, 3099 by default),
// database (DATABASE trimmed) and hostName (SERVER trimmed).
[[nodiscard]] std::optional<ConfiguredBranch> ConfigurarFilial(int n, const IniFile& configuration);

} // namespace vorn
