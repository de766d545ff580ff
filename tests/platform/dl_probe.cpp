// Loads each library named on the command line the way the Firebird layer
// does and prints, one line each, "loaded", "found" or "missing", a tab and
// the system's message. Runs as a process of its own so that the loader reads
// the LD_LIBRARY_PATH and the message language the test gives it.
#include <clocale>
#include <cstdio>

#include "platform/Platform.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, ""); // as the window toolkit does: messages in the user's language
    for (int i = 1; i < argc; ++i) {
        const vorn::platform::LoadedLibrary library = vorn::platform::LoadDynamicLibrary(argv[i]);
        const char* const status = library.handle     ? "loaded"
                                   : library.notFound ? "missing"
                                                      : "found";
        std::printf("%s\t%s\n", status, library.error.c_str());
    }
    return 0;
}
