// Times a program's start-up under X: from the moment it is launched to the
// moment its window with the given title is mapped (shown), watched through
// the root window's structure events rather than by polling, so the figure
// is not rounded to a polling interval. Then reads the program's peak
// resident memory (VmHWM), optionally after a pause and a check command, and
// closes the window the way a window manager's close box does
// (WM_DELETE_WINDOW); the program must then exit with code 0.
//
//   window_timer [--runs N] [--warmup N] [--title TEXT] [--settle-ms MS]
//                [--check CMD] -- program [args...]
//
// --settle-ms waits that long after the window is shown before the memory is
// read; during the wait any other window the program shows (an error box)
// fails the run. --check runs CMD through /bin/sh with WINDOW_ID set, after
// the pause and before closing; a non-zero status fails the run.
// Also reads the CPU time the program has used when its window is shown,
// which a busy machine changes less than the elapsed time.
// Prints one line per timed run to stderr and, on stdout:
//   shown_ms_median=<ms> cpu_ms_median=<ms> vmhwm_kb_median=<kB> runs=<N>
// Exit status 1 when any run fails.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "XWindows.h"

extern char** environ;

namespace {

using vorn::bench::WindowPid;
using vorn::bench::WindowTitle;

using Clock = std::chrono::steady_clock;

struct Options {
    int runs = 30;
    int warmup = 3;
    std::string title = "Estoque nas Filiais";
    int settleMs = 0;
    std::string check;
    std::vector<std::string> command;
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: window_timer [--runs N] [--warmup N] [--title TEXT] [--settle-ms MS] "
                 "[--check CMD] -- program [args...]\n");
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage();
            return argv[++i];
        };
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--runs")
            options.runs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--warmup")
            options.warmup = std::max(0, std::atoi(value().c_str()));
        else if (arg == "--title")
            options.title = value();
        else if (arg == "--settle-ms")
            options.settleMs = std::max(0, std::atoi(value().c_str()));
        else if (arg == "--check")
            options.check = value();
        else
            Usage();
    }
    for (; i < argc; ++i)
        options.command.emplace_back(argv[i]);
    if (options.command.empty())
        Usage();
    return options;
}

// CPU time the process has used so far, all its threads, in milliseconds:
// the first field of each /proc/<pid>/task/<tid>/schedstat (nanoseconds).
double CpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns)
            total += ns;
    }
    return total / 1e6;
}

// Peak resident set size in kB, from /proc/<pid>/status.
long PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Waits up to `timeout` for the next X event; false on timeout.
bool NextEvent(Display* display, XEvent& event, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!XPending(display)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    XNextEvent(display, &event);
    return true;
}

bool Exited(pid_t pid, int& status) {
    return waitpid(pid, &status, WNOHANG) == pid;
}

struct RunResult {
    bool ok = false;
    double shownMs = 0;
    double cpuMs = 0; // CPU time of the program when its window was shown
    long vmhwmKb = -1;
};

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

RunResult RunOnce(Display* display, const Options& options) {
    RunResult result;
    const Window root = DefaultRootWindow(display);
    // Nothing left over from an earlier run.
    XSync(display, True);

    std::vector<std::string> args = options.command;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const Clock::time_point launched = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "window_timer: cannot start %s: %s\n", argv[0],
                     std::strerror(spawned));
        return result;
    }

    int status = 0;
    std::optional<Window> shown;
    const Clock::time_point giveUp = launched + std::chrono::seconds(30);
    while (!shown) {
        XEvent event;
        if (!NextEvent(display, event, std::chrono::milliseconds(50))) {
            if (Exited(pid, status)) {
                std::fprintf(stderr,
                             "window_timer: the program exited before showing its window\n");
                return result;
            }
            if (Clock::now() > giveUp) {
                std::fprintf(stderr, "window_timer: no window within 30 s\n");
                Kill(pid);
                return result;
            }
            continue;
        }
        if (event.type == MapNotify && event.xmap.event == root) {
            const Clock::time_point at = Clock::now();
            const Window window = event.xmap.window;
            if (WindowPid(display, window) == pid &&
                WindowTitle(display, window) == options.title) {
                shown = window;
                result.shownMs = std::chrono::duration<double, std::milli>(at - launched).count();
                result.cpuMs = CpuMs(pid);
            }
        }
    }

    // The pause, watching for any other window of the program.
    const Clock::time_point settled = Clock::now() + std::chrono::milliseconds(options.settleMs);
    while (Clock::now() < settled) {
        XEvent event;
        if (!NextEvent(display, event, settled - Clock::now()))
            break;
        if (event.type == MapNotify && event.xmap.event == root && event.xmap.window != *shown &&
            WindowPid(display, event.xmap.window) == pid) {
            std::fprintf(stderr, "window_timer: the program showed another window: \"%s\"\n",
                         WindowTitle(display, event.xmap.window).c_str());
            Kill(pid);
            return result;
        }
    }
    if (!options.check.empty()) {
        setenv("WINDOW_ID", std::to_string(*shown).c_str(), 1);
        if (std::system(options.check.c_str()) != 0) {
            std::fprintf(stderr, "window_timer: the check failed: %s\n", options.check.c_str());
            Kill(pid);
            return result;
        }
    }
    result.vmhwmKb = PeakResidentKb(pid);

    // Close as the close box does.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = *shown;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, *shown, False, NoEventMask, &close);
    XFlush(display);
    const Clock::time_point closeBy = Clock::now() + std::chrono::seconds(10);
    while (!Exited(pid, status)) {
        if (Clock::now() > closeBy) {
            std::fprintf(stderr,
                         "window_timer: the program did not exit after its window was closed\n");
            Kill(pid);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "window_timer: the program ended with status %d\n", status);
        return result;
    }
    result.ok = true;
    return result;
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_timer: cannot open display \"%s\"\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    std::vector<double> shown;
    std::vector<double> cpu;
    std::vector<long> peak;
    for (int i = 0; i < options.warmup + options.runs; ++i) {
        const RunResult run = RunOnce(display, options);
        if (!run.ok)
            return 1;
        if (i < options.warmup)
            continue;
        std::fprintf(stderr, "run %d: shown after %.2f ms, CPU %.2f ms, VmHWM %ld kB\n",
                     i - options.warmup + 1, run.shownMs, run.cpuMs, run.vmhwmKb);
        shown.push_back(run.shownMs);
        cpu.push_back(run.cpuMs);
        peak.push_back(run.vmhwmKb);
    }
    std::printf("shown_ms_median=%.2f cpu_ms_median=%.2f vmhwm_kb_median=%ld runs=%d\n",
                Median(shown), Median(cpu), Median(peak), options.runs);
    XCloseDisplay(display);
    return 0;
}
