#include "core/config/BranchConnection.h"

#include "core/text/TextCodec.h"

namespace vorn {
namespace {

// What the server keeps of a name (one length byte in the parameter block).
constexpr std::size_t kMaxProcessName = 255;

} // namespace

std::string ConnectionString(const BranchConnectionSettings& settings) {
    if (settings.hostName.empty())
        return settings.database;
    // The client ends the host at its first colon: unbracketed, "::1/3050:x"
    // would read as a local file name. A host name or an IPv4 address holds
    // no colon, so a host that does is an IPv6 address, bracketed unless it
    // already is.
    const std::string& given = settings.hostName;
    const bool bracket = given.find(':') != std::string::npos && given.front() != '[';
    const std::string host = bracket ? "[" + given + "]" : given;
    if (settings.port != 0)
        return host + "/" + std::to_string(settings.port) + ":" + settings.database;
    // Port 0 leaves the choice of port to the client's own default.
    return host + ":" + settings.database;
}

std::string AttachmentProcessName(std::string_view executablePath) {
    const std::string path = Utf8OrWin1252ToUtf8(executablePath);
    if (path.size() <= kMaxProcessName)
        return path;
    const std::size_t slash = path.find_last_of("/\\");
    return CutUtf8(slash == std::string::npos ? std::string_view(path)
                                              : std::string_view(path).substr(slash + 1),
                   kMaxProcessName);
}

AttachmentParameters AttachmentParametersFor(const BranchConnectionSettings& settings) {
    AttachmentParameters parameters;
    parameters.user = std::string(TrimControl(settings.user));
    parameters.password = std::string(TrimControl(settings.password));
    parameters.characterSet = settings.clientCodepage;
    parameters.sqlDialect = 3;
    return parameters;
}

} // namespace vorn
