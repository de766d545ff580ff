// The POSIX side of the operating-system calls.
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <link.h>
#include <locale.h>
#include <memory>
#include <string_view>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vorn::platform {

namespace {

// The errors after which no file can exist under that path: nothing there, a
// part of the path that is no folder, or a name longer than the system allows.
// Everything else (permissions, a folder, I/O) means something is there.
bool NoFileCanExist(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

// Why a file that is there is not read: what it is instead of a regular file.
// Empty for a regular file.
std::string NotRegularFile(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "Is a named pipe (FIFO), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "Is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "Is a socket, not a regular file";
    return "Is not a regular file";
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 || !NoFileCanExist(errno);
}

// Whether the dynamic loader has a file of this name to look at, by the
// places it searches for a name without a "/": the folders dlinfo reports for
// the program (LD_LIBRARY_PATH, RPATH/RUNPATH, the system folders) and the
// paths in the loader's cache (ld.so.cache, built by ldconfig from
// /etc/ld.so.conf), whose string table holds every cached library's full path.
bool LoaderCanSeeFile(const std::string& name) {
#ifdef __GLIBC__ // dlinfo(RTLD_DI_SERINFO) is a GNU extension
    if (void* const program = dlopen(nullptr, RTLD_LAZY)) {
        Dl_serinfo size{};
        if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 &&
            size.dls_size >= sizeof(Dl_serinfo)) {
            const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
                static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
            if (info && dlinfo(program, RTLD_DI_SERINFOSIZE, info.get()) == 0 &&
                dlinfo(program, RTLD_DI_SERINFO, info.get()) == 0) {
                for (unsigned i = 0; i < info->dls_cnt; ++i) {
                    std::string path = info->dls_serpath[i].dls_name;
                    if (path.empty() || path.back() != '/')
                        path += '/';
                    if (Exists(path + name)) {
                        dlclose(program);
                        return true;
                    }
                }
            }
        }
        dlclose(program);
    }
#endif
    const FileContents cache = ReadWholeFile("/etc/ld.so.cache");
    if (cache.status == FileContents::Status::Ok) {
        const std::string_view bytes = cache.bytes;
        const std::string tail = "/" + name + std::string(1, '\0');
        for (std::size_t hit = bytes.find(tail); hit != std::string_view::npos;
             hit = bytes.find(tail, hit + 1)) {
            const std::size_t nul = bytes.rfind('\0', hit);
            const std::size_t begin = nul == std::string_view::npos ? 0 : nul + 1;
            const std::string path(bytes.substr(begin, hit + tail.size() - 1 - begin));
            if (path.starts_with('/') && Exists(path))
                return true;
        }
    }
    return false;
}

// A locale setting's bytes, in the locale's own character set (ISO-8859-1 for
// fr_FR, KOI8-R for ru_RU.KOI8-R), as UTF-8; nullopt when they do not convert.
std::optional<std::string> LocaleTextToUtf8(std::string_view text, const char* codeset) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(text);
    const iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in(text);
    std::string out(4 * text.size() + 4, '\0'); // the longest UTF-8 sequence per byte
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const bool converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) !=
                               static_cast<std::size_t>(-1) &&
                           inLeft == 0;
    iconv_close(converter);
    if (!converted)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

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

char PathDelimiter() {
    return '/';
}

void KeepCharactersBeyondAsciiOnThisThread() {
    // Freed when the thread ends, once the thread no longer uses it.
    struct ThreadLocale {
        locale_t locale = static_cast<locale_t>(0);
        ~ThreadLocale() {
            if (locale != static_cast<locale_t>(0)) {
                uselocale(LC_GLOBAL_LOCALE);
                freelocale(locale);
            }
        }
    };
    thread_local ThreadLocale own;
    if (own.locale != static_cast<locale_t>(0))
        return;
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) // a locale the system does not have
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return;
    const char* const codeset = nl_langinfo_l(CODESET, locale);
    if (codeset != nullptr && std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
        // On success the base locale becomes part of the new one.
        if (const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale))
            locale = utf8;
    }
    own.locale = locale;
    uselocale(locale);
}

std::optional<std::string> RawCommandLine() {
    return std::nullopt;
}

RegionalNumberSettings ReadRegionalNumberSettings() {
    // The user's LC_ALL / LC_NUMERIC / LANG, read without changing the locale
    // the process itself runs under. The separators are bytes in the numeric
    // locale's own character set, which need not be UTF-8 (LANG=fr_FR is
    // ISO-8859-1) nor that of LC_CTYPE: glibc names the numeric category's own.
#ifdef __GLIBC__
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    const nl_item codeset = _NL_NUMERIC_CODESET;
#else
    const locale_t locale =
        newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const nl_item codeset = CODESET;
#endif
    if (locale == static_cast<locale_t>(0))
        return {};
    const char* const charset = nl_langinfo_l(codeset, locale);
    RegionalNumberSettings settings{LocaleTextToUtf8(nl_langinfo_l(THOUSEP, locale), charset),
                                    LocaleTextToUtf8(nl_langinfo_l(RADIXCHAR, locale), charset)};
    freelocale(locale);
    return settings;
}

FileContents ReadWholeFile(const std::string& path) {
    FileContents contents;
    const auto fail = [&](std::string error) {
        contents.status = FileContents::Status::Failed;
        contents.error = std::move(error);
        contents.bytes.clear();
    };
    // Non-blocking, so that a named pipe opens without waiting for a writer;
    // it and any other kind of file but a regular one are then turned away.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        if (NoFileCanExist(error))
            contents.status = FileContents::Status::NotFound;
        else if (stat(path.c_str(), &info) == 0 && !NotRegularFile(info.st_mode).empty())
            fail(NotRegularFile(info.st_mode)); // a socket cannot be opened at all
        else
            fail(std::strerror(error));
        return contents;
    }
    // Closed however this ends, a file too large for memory included.
    const struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    const std::string notRegular =
        fstat(fd, &info) == 0 ? NotRegularFile(info.st_mode) : std::strerror(errno);
    if (!notRegular.empty()) {
        fail(notRegular);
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
            fail(std::strerror(errno));
            break;
        }
        if (got == 0)
            break;
        contents.bytes.append(chunk, static_cast<std::size_t>(got));
    }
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
    // Missing or there but not loadable (not a library, wrong architecture, a
    // library it needs is missing)? dlerror's text cannot tell: it comes in the
    // user's language, and dlopen leaves errno undefined. So the files decide:
    // the library is missing when no file of its name is where the loader
    // looks. That also keeps a client whose own dependency is missing "found".
    if (name.find('/') != std::string::npos)
        library.notFound = !Exists(name);
    else
        library.notFound = !LoaderCanSeeFile(name);
    return library;
}

void* LibrarySymbol(void* handle, const char* name) {
    return dlsym(handle, name);
}

void UnloadDynamicLibrary(void* handle) {
    if (handle)
        dlclose(handle);
}

bool KeepWorkingFolderOutOfLibrarySearch() {
    // The loader looks in the working folder only for a name with a "/" that
    // is relative, or through an empty entry of LD_LIBRARY_PATH, which is the
    // user's own choice.
    return true;
}

void RunBelowNormalPriority() {
#ifdef __linux__
    // Linux keeps a nice value for each thread, named by its thread id.
    constexpr int kBackground = 10;
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && now < kBackground)
        (void)setpriority(PRIO_PROCESS, thread, kBackground);
#endif
}

void ExitNow(int code) {
    std::fflush(nullptr);
    _exit(code);
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The stop signals, and those of them the process was started with ignored.
void StopSignalSets(sigset_t& stops, sigset_t& ignored) {
    sigemptyset(&stops);
    sigemptyset(&ignored);
    for (const int signal : kStopSignals) {
        sigaddset(&stops, signal);
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            sigaddset(&ignored, signal);
    }
}

// The stop-signal watcher's loop: takes each request as it arrives, drops one
// the process was started with ignored, starts the deadline, and hands the
// request on to the event loop.
void WatchStopSignals(int signals, int handOver, sigset_t ignored) {
    while (true) {
        signalfd_siginfo info{};
        const ssize_t got = read(signals, &info, sizeof info);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof info))
            return; // nothing to watch any more
        if (sigismember(&ignored, static_cast<int>(info.ssi_signo)) == 1)
            continue;
        StartStopDeadline();
        // Only full under thousands of requests nobody takes; one waiting
        // is as good as many.
        const auto number = static_cast<unsigned char>(info.ssi_signo);
        while (write(handOver, &number, 1) < 0 && errno == EINTR) {
        }
    }
}

} // namespace

StopSignals InterceptStopSignals() {
    sigset_t stops;
    sigset_t ignored;
    StopSignalSets(stops, ignored);
    // Blocked signals stay pending for the process until the watcher reads
    // them, whatever handlers are installed meanwhile.
    if (const int error = pthread_sigmask(SIG_BLOCK, &stops, nullptr); error != 0)
        return {-1, std::strerror(error)};
    StopSignals result;
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
    int handOver[2] = {-1, -1};
    if (signals < 0 || pipe2(handOver, O_NONBLOCK | O_CLOEXEC) != 0) {
        result.failure = std::strerror(errno);
    } else {
        try {
            // Started while the signals are blocked here, so blocked there too.
            std::thread(WatchStopSignals, signals, handOver[1], ignored).detach();
            result.descriptor = handOver[0];
            return result;
        } catch (const std::system_error& error) {
            result.failure = error.what();
            close(handOver[0]);
            close(handOver[1]);
        }
    }
    if (signals >= 0)
        close(signals);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr); // nobody would hear them
    return result;
}

int TakeStopSignal(int descriptor) {
    unsigned char number = 0;
    ssize_t got;
    do
        got = read(descriptor, &number, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? number : 0;
}

StopMessage ReadStopMessage(const void* /*message*/) {
    return {};
}

void KeepRunningOnBrokenPipes() {
    signal(SIGPIPE, SIG_IGN);
}

} // namespace vorn::platform

namespace vorn::platform {

bool WriteStandard(StandardStream stream, std::string_view utf8) {
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    while (!utf8.empty()) {
        const ssize_t written = write(fd, utf8.data(), utf8.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        utf8.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ExitOnStopRequest() {
    sigset_t stops;
    sigset_t ignored;
    StopSignalSets(stops, ignored);
    if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) != 0)
        return false;
    try {
        // Started while the signals are blocked here, so blocked there too:
        // sigwait() takes them. One the process was started with ignored
        // (nohup) stays ignored.
        std::thread([stops, ignored] {
            int signal = 0;
            while (sigwait(&stops, &signal) != 0 || sigismember(&ignored, signal) == 1) {
            }
            ExitNow(128 + signal);
        }).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr); // nobody would hear them
        return false;
    }
    return true;
}

} // namespace vorn::platform
