// Small helpers several test folders need: a temporary folder, a loopback
// port nothing listens on, where the system's Firebird files lie, and the
// client library names a test injects. Free of GoogleTest, so that the e2e
// probe can use them too: a helper that cannot do its job throws, which fails
// the calling test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vorn::test {

// A new folder <prefix>-<random> under the system's temporary folder, removed
// with everything in it when the object goes. With a leaf, the folder handed
// out is <prefix>-<random>/<leaf>, for a test that needs a given name.
class TempFolder {
  public:
    explicit TempFolder(std::string_view prefix = "vorn-test",
                        const std::filesystem::path& leaf = {}) {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifndef _WIN32
        // Only this user may look inside (the tests' files hold passwords).
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        root_ = pattern;
#else
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(random()));
            const std::filesystem::path candidate = base / (std::string(prefix) + suffix);
            if (std::filesystem::create_directory(candidate))
                root_ = candidate;
        }
        if (root_.empty())
            throw std::runtime_error("cannot create a temporary folder under " + base.string());
#endif
        path_ = root_;
        if (!leaf.empty()) {
            path_ /= leaf;
            std::filesystem::create_directories(path_);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The folder, without a separator at the end.
    [[nodiscard]] std::string Path() const {
        return path_.string();
    }
    // The folder with a separator at the end, as PastaExecutavel gives one.
    [[nodiscard]] std::string Folder() const {
        return Path() + static_cast<char>(std::filesystem::path::preferred_separator);
    }
    // The same in the system's own characters (UTF-16 on Windows).
    [[nodiscard]] std::filesystem::path::string_type NativeFolder() const {
        return path_.native() + std::filesystem::path::preferred_separator;
    }

  private:
    std::filesystem::path root_;
    std::filesystem::path path_;
};

// The client library names a test hands to FirebirdClient, with every
// `placeholder` among them standing for `path`, and the error text the client
// then gives: `format` with its "%s" replaced by the names joined by ", ".
struct InjectedLibraries {
    std::vector<std::string> names;
    std::string message;
};

[[nodiscard]] inline InjectedLibraries InjectLibraryNames(const std::vector<std::string>& names,
                                                          std::string_view placeholder,
                                                          const std::string& path,
                                                          std::string_view format) {
    InjectedLibraries injected;
    std::string joined;
    for (std::string name : names) {
        if (name == placeholder)
            name = path;
        joined += (joined.empty() ? "" : ", ") + name;
        injected.names.push_back(name);
    }
    injected.message = format;
    const std::size_t at = injected.message.find("%s");
    if (at == std::string::npos)
        throw std::logic_error("message format without %s: " + injected.message);
    injected.message.replace(at, 2, joined);
    return injected;
}

// A loopback port that refuses every connection: bound, never listened on,
// and held so for the rest of the process, so that no other program can take
// it meanwhile (as one may a port merely found free).
#ifdef _WIN32
inline int ClosedLoopbackPort() {
    static const int port = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("WSAStartup failed");
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (s == INVALID_SOCKET ||
            bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot hold a loopback port");
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}
#else
inline int ClosedLoopbackPort() {
    static const int port = [] {
        const int socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socketFd < 0 ||
            bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot hold a loopback port");
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

// The system's Firebird 3 folder, /usr/lib/<multiarch triplet>/firebird/3.0
// (firebird.msg, intl/): the one of this build's architecture when it is
// there, else the only one installed.
[[nodiscard]] inline std::filesystem::path SystemFirebirdFolder() {
    namespace fs = std::filesystem;
    const auto holdsMessages = [](const fs::path& folder) {
        std::error_code ignored;
        return fs::is_regular_file(folder / "firebird.msg", ignored);
    };
#ifdef VORN_LIBRARY_ARCHITECTURE
    if (const fs::path own = fs::path("/usr/lib") / VORN_LIBRARY_ARCHITECTURE / "firebird/3.0";
        holdsMessages(own))
        return own;
#endif
    std::vector<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib", error)) {
        const fs::path candidate = entry.path() / "firebird/3.0";
        if (holdsMessages(candidate))
            found.push_back(candidate);
    }
    if (found.size() != 1)
        throw std::runtime_error(
            found.empty() ? "no Firebird 3 folder with firebird.msg under /usr/lib/*/firebird/3.0 "
                            "(install libfbclient2)"
                          : "Firebird 3 folders of several architectures under /usr/lib, none of "
                            "this build's");
    return found.front();
}

// The system's client library as the loader finds it by its name: the
// libfbclient.so.2 of the library folder that holds the Firebird folder.
[[nodiscard]] inline std::filesystem::path SystemFirebirdClient() {
    const std::filesystem::path client =
        SystemFirebirdFolder().parent_path().parent_path() / "libfbclient.so.2";
    std::error_code ignored;
    if (!std::filesystem::exists(client, ignored))
        throw std::runtime_error(client.string() + " is missing (install libfbclient2)");
    return client;
}

#endif

#ifndef _WIN32
// A program run to its end with its standard output captured.
struct ProgramRun {
    bool started = false;
    bool exitedCleanly = false; // exit code 0
    int exitCode = -1;          // -1 when a signal ended it
    std::string output;
};

// Runs `arguments` (the program first) under this process's environment
// changed by `settings`: "NAME=value" sets a variable, "NAME" alone removes it.
inline ProgramRun RunWithEnvironment(std::vector<std::string> arguments,
                                     const std::vector<std::string>& settings) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string key = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& setting : settings)
            replaced = replaced || setting.substr(0, setting.find('=')) == key;
        if (!replaced)
            environment.push_back(variable);
    }
    for (const std::string& setting : settings)
        if (setting.find('=') != std::string::npos)
            environment.push_back(setting);
    std::vector<char*> envp, argv;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ProgramRun run;
    int out[2];
    if (arguments.empty() || pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    run.started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char chunk[4096];
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;)
        run.output.append(chunk, static_cast<std::size_t>(got));
    close(out[0]);
    if (!run.started)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
#endif

} // namespace vorn::test
