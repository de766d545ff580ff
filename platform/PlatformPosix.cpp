// The POSIX side of the operating-system calls.
#include "platform/Platform.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform {

std::string ExecutablePath() {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) { // a full buffer may be cut
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

char PathDelimiter() { return '/'; }

std::optional<std::string> RawCommandLine() { return std::nullopt; }

RegionalNumberSettings ReadRegionalNumberSettings() {
    // The user's LC_ALL / LC_NUMERIC / LANG, read without changing the locale
    // the process itself runs under.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return {};
    RegionalNumberSettings settings{std::string(nl_langinfo_l(THOUSEP, locale)),
                                    std::string(nl_langinfo_l(RADIXCHAR, locale))};
    freelocale(locale);
    return settings;
}

FileContents ReadWholeFile(const std::string& path) {
    FileContents contents;
    const auto fail = [&](int error) {
        contents.status = FileContents::Status::Failed;
        contents.error = std::strerror(error);
        contents.bytes.clear();
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            contents.status = FileContents::Status::NotFound;
        else
            fail(error);
        return contents;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        fail(EISDIR);
        close(fd);
        return contents;
    }
    if (info.st_size > 0)
        contents.bytes.reserve(static_cast<std::size_t>(info.st_size));
    contents.status = FileContents::Status::Ok;
    char chunk[65536];
    while (true) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            fail(errno);
            break;
        }
        if (got == 0)
            break;
        contents.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return contents;
}

LoadedLibrary LoadDynamicLibrary(const std::string& name) {
    LoadedLibrary library;
    dlerror();
    library.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle)
        return library;
    const char* message = dlerror();
    library.error = message ? message : "cannot load " + name;
    if (name.find('/') != std::string::npos) {
        struct stat info {};
        library.notFound = stat(name.c_str(), &info) != 0 && errno == ENOENT;
    } else {
        // A search by name: missing only when the message is about this name
        // itself, not about a library it depends on.
        library.notFound = library.error.starts_with(name + ":") &&
                           library.error.find("No such file") != std::string::npos;
    }
    return library;
}

void* LibrarySymbol(void* handle, const char* name) { return dlsym(handle, name); }

} // namespace vorn::platform

#include <csignal>
#include <sys/signalfd.h>

namespace vorn::platform {

int InterceptStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, signal);
    // Blocked signals stay pending for the process until the descriptor is
    // read, whatever handlers are installed meanwhile.
    if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) != 0)
        return -1;
    const int descriptor = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor < 0)
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr); // nobody would hear them
    return descriptor;
}

int TakeStopSignal(int descriptor) {
    signalfd_siginfo info{};
    ssize_t got;
    do
        got = read(descriptor, &info, sizeof info);
    while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

} // namespace vorn::platform
