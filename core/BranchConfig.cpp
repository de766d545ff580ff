/*
 * Finds the settings file beside the executable and fills a connection's settings from the section
 * of one branch. ConfigurarFilial disconnects first and changes the remaining settings only once
 * DATABASE proves non-empty, so a false return can leave an earlier branch's host and user in
 * place.
 */
#include "core/BranchConfig.h"

#include <string>

#include "core/IniFile.h"
#include "core/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {

std::string PastaExecutavel(std::string_view executablePath) {
    // "C:\app\x.exe" gives "C:\app\"; "x.exe" leaves nothing, so the result is the delimiter
    // alone.
    const std::size_t cut = executablePath.find_last_of("\\/:");
    std::string folder(cut == std::string_view::npos ? std::string_view()
                                                     : executablePath.substr(0, cut + 1));
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += platform::PathDelimiter();
    return folder;
}

std::string PastaExecutavel() {
    return PastaExecutavel(platform::ExecutablePath());
}

std::optional<std::string> ConfigFilePath(std::string_view folder, std::string_view sufixoFiliais) {
    // The explicit length 3 is needed: built from the literal alone, the view would stop before
    // the NUL.
    if (sufixoFiliais.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::string path(folder);
    path += "FILIAIS-";
    path += sufixoFiliais;
    path += ".ini";
    return path;
}

bool ConfigurarFilial(int n, BranchConnection& connection,
                      const std::optional<std::string>& configPath, std::string& nomeLoja,
                      const std::function<void()>& processMessages) {
    nomeLoja.clear();
    connection.Disconnect();
    BranchConnectionSettings& settings = connection.settings;
    settings.LoginPrompt = false;
    settings.Protocol = "firebird";

    if (!configPath)
        return false;
    const IniFile ini = IniFile::Load(*configPath); // read afresh: edits apply from the next call
    const std::string section = "VORNBASE" + std::to_string(n);
    const auto trimmed = [&](std::string_view key) {
        // The copy is made while the string returned by ReadString still lives; returning the
        // trimmed view would dangle.
        return std::string(TrimControl(ini.ReadString(section, key, "")));
    };

    std::string database = trimmed("DATABASE");
    if (database.empty())
        return false;

    nomeLoja = trimmed("NOME_LOJA");
    settings.ClientCodepage = "WIN1252";
    settings.User = ini.ReadString(section, "USER", "");
    settings.Password = ini.ReadString(section, "PASSWORD", "");
    // The default covers a missing PORT; a written 0 is kept, and ConnectionString then omits the
    // port.
    settings.Port = ini.ReadInteger(section, "PORT", 3099);
    settings.Database = std::move(database);
    settings.HostName = trimmed("SERVER");
    if (processMessages)
        processMessages();
    return true;
}

} // namespace vorn
