// The Firebird client library as the tests of either system reach it: the
// one under test, and the texts the client gives when none of the library
// names it is given will do, written here once: the Firebird layer's table
// (tests/database/visit_table_test.cpp) checks them, the tests of where the
// library is looked for expect them.
#pragma once

#ifdef _WIN32
#include <winsock2.h> // before windows.h, which would bring in the older winsock.h

#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "database/FirebirdClient.h"

namespace vorn::test {

// The names a client tried, as its texts name them.
inline std::string JoinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// No name given loads.
inline std::string NoneLoadableText(const std::vector<std::string>& names) {
    return "None of the dynamic libraries can be found or is not loadable: " + JoinedNames(names) +
           " !\nInstall the Firebird client library so that the system can load it.";
}

// The last name tried is there but cannot be loaded, or is no Firebird client.
inline std::string FoundNotLoadableText(const std::vector<std::string>& names) {
    return "Client-Library " + JoinedNames(names) +
           " found but could not be loaded. Check compile-target and library compatibility!";
}

// The client library under test. Natively the system's, which the program's
// client finds by its default names; under Wine the cross-built fbclient.dll,
// with its firebird.msg and firebird.conf in client/ beside the test
// executable, where the default search from the executable's folder does not
// look.
inline FirebirdClient& ClientUnderTest() {
#ifdef _WIN32
    static FirebirdClient client([] {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        return std::vector<std::string>{
            (std::filesystem::path(std::wstring(path, length)).parent_path() / "client" /
             "fbclient.dll")
                .string()};
    }());
    return client;
#else
    return DefaultFirebirdClient();
#endif
}

} // namespace vorn::test
