// Stands in for the program as it starts and first connects: takes the
// working folder out of the library search as the program's start-up does
// (not with --as-before-start-up), then asks for the Firebird client by its
// default names. Exit code 0 when the client was found but could not be used
// (the libraries the tests place are no clients), 1 when one was loaded, 2
// for anything else.
#include <cstring>
#include <exception>
#include <string>

#include "core/text/Errors.h"
#include "database/FirebirdClient.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    const bool startUp = !(argc > 1 && std::strcmp(argv[1], "--as-before-start-up") == 0);
    if (startUp && !vorn::platform::KeepWorkingFolderOutOfLibrarySearch())
        return 2;
    vorn::FirebirdClient client;
    try {
        (void)client.Master();
        return 1;
    } catch (const vorn::DatabaseError& error) {
        return std::string(error.what()).find("found but could not be loaded") != std::string::npos
                   ? 0
                   : 2;
    } catch (const std::exception&) {
        return 2;
    }
}
