/*
 * Turns branch settings into the database text and login parameters for attaching, without
 * changing the settings themselves.
 */
#include "core/BranchConnection.h"

#include "core/TextCodec.h"

namespace vorn {

std::string ConnectionString(const BranchConnectionSettings& settings) {
    if (settings.HostName.empty())
        return settings.Database;
    // Host "srv", port 3051 and database "stock" give "srv/3051:stock".
    if (settings.Port != 0)
        return settings.HostName + "/" + std::to_string(settings.Port) + ":" + settings.Database;
    // Port 0 leaves the choice of port to the client's own default.
    return settings.HostName + ":" + settings.Database;
}

AttachmentParameters AttachmentParametersFor(const BranchConnectionSettings& settings) {
    AttachmentParameters parameters;
    // ConfigurarFilial stores user and password untrimmed, so this is where stray blanks go.
    parameters.user = std::string(TrimControl(settings.User));
    parameters.password = std::string(TrimControl(settings.Password));
    parameters.characterSet = settings.ClientCodepage;
    parameters.sqlDialect = 3;
    return parameters;
}

} // namespace vorn
