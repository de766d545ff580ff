/*
 * Forms the name of a branch configuration file and turns one VORNBASEn section of it into
 * connection settings. ConfigFilePath only builds text and opens nothing; ConfigurarFilial works
 * on an IniFile already parsed. AttachmentParametersFor and ConnectionString later consume the
 * settings filled here.
 */
#include "core/config/BranchConfig.h"

#include <string>
#include <utility>

#include "core/config/IniFile.h"
#include "core/text/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {

std::string PastaExecutavel(std::string_view executablePath) {
    const std::size_t cut = executablePath.find_last_of("\\/:");
    std::string folder(cut == std::string_view::npos ? std::string_view()
                                                     : executablePath.substr(0, cut + 1));
    // "C:app.exe" is cut to "C:", which still needs the delimiter.
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += platform::PathDelimiter();
    return folder;
}

std::string PastaExecutavel() {
    return PastaExecutavel(platform::ExecutablePath());
}

std::optional<std::string> ConfigFilePath(std::string_view folder, std::string_view sufixoFiliais) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (sufixoFiliais.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::string path(folder);
    path += "FILIAIS-";
    path += sufixoFiliais;
    path += ".ini";
    return path;
}

std::optional<ConfiguredBranch> ConfigurarFilial(int n, const IniFile& configuration) {
    const std::string section = "VORNBASE" + std::to_string(n);
    const auto trimmed = [&](std::string_view key) {
        return std::string(TrimControl(configuration.ReadString(section, key, "")));
    };

    std::string database = trimmed("DATABASE");
    if (database.empty())
        return std::nullopt;

    ConfiguredBranch branch;
    BranchConnectionSettings& settings = branch.settings;
    branch.nomeLoja = trimmed("NOME_LOJA");
    settings.clientCodepage = "WIN1252";
    // USER and PASSWORD stay untrimmed here; AttachmentParametersFor trims them.
    settings.user = configuration.ReadString(section, "USER", "");
    settings.password = configuration.ReadString(section, "PASSWORD", "");
    // A written PORT=0 is kept, and ConnectionString then leaves the port out.
    settings.port = configuration.ReadInteger(section, "PORT", 3099);
    settings.database = std::move(database);
    settings.hostName = trimmed("SERVER");
    return branch;
}

} // namespace vorn
