// Launch to the tenth row painted: the real executable under X with ten
// branches behind a latency relay of our own (bench/DelayRelay.h) in front
// of the private Firebird server of scripts/fbserver, against the client
// library's own ten visits at once through the same relay (ClientLowerBound.h).
//
//   tenth_row [--runs N] [--rtt MS,MS,...] [--band X,Y,W,H] [--settle-ms MS]
//             [--bare FILE] [--verbose] -- program
//
// Needs DISPLAY (an X server with the DAMAGE extension) and VORN_FB_FIXTURE.
// The program is linked (or, across file systems, copied) into a temporary
// folder beside a FILIAIS-<suffix>.ini
// of its ten branches, SERVER=127.0.0.1 and PORT the relay's, and started
// with -<suffix> -123. The moment of launch is the spawn; the moment of the
// tenth row is the first damage to the window, after its grid was seen
// empty, after which the tenth row's band holds more than one colour: every
// damage event of the window that touches the band is answered at once with a
// read of the band's pixels, so the figure is the paint plus one round trip to
// the X server. The band defaults to the middle 12 of the 18 pixel lines of
// the tenth data row (below the 31-pixel header panel, the 25-pixel progress
// bar, the 20-pixel title row and nine rows), columns 20 to 620.
//
// One attachment per database is held open directly (not through the relay)
// for the whole run, as in the network benchmarks of sweep_bench, so that no
// visit pays for the server opening the database file.
//
// Runs take turns: in every round each round trip gets a fresh relay (a relay
// keeps the sockets of its connections until it goes), and the program and
// the lower bound each run once through it; the lower bound runs once more
// through a fresh relay made the other way (EventLoopRelay.h), which checks
// the first: the two lower bounds must agree. The three take turns at going
// first from round to round. One untimed round first warms the caches and
// checks that each side sees what it is timed for.
//
// With --bare (bench/bare_window), every round also times the least any Qt
// program could do, in the same conditions: the bare window's first paint
// (launch to the first damage of its empty window), and with its --row the
// process's start (launch to main()) and one row's paint (the row appended,
// 100 ms after the first paint, to the damage that shows it). L, the bound of
// the program at 0 ms, is the larger of (first paint + 100 ms + one row's
// paint) and (process start + the lower bound at 0 ms), each the median of the
// per-round sums.
//
// Prints one line per run to stderr and, on stdout, one line per round trip:
//   rtt=<ms> program_ms=<median> lower_bound_ms=<median>
//   ratio=<program/lower bound> shown_ms=<median> painted_ms=<median>
//   program_min_ms program_max_ms lower_bound_min_ms lower_bound_max_ms
//   check_lower_bound_ms=<median through the other relay>
//   check_diff_pct=<median over the rounds of (check - lower bound) /
//   lower bound, in %: a round's two lower bounds meet the same load>
//   runs=<N>
// (one line each) where shown_ms is launch to the window being mapped and
// painted_ms to its first paint; with --bare one more line:
//   bare bare_painted_ms=<median> row_paint_ms=<median> start_ms=<median>
//   paint_bound_ms=<median> network_bound_ms=<median> l_ms=<larger>
//   ratio=<program at 0 ms / L>
// The program's standard error goes to a file, shown when its run fails. Exit
// status 1, with the reason, when anything fails: no display or no DAMAGE, no
// server, a run that shows another window (an error box), no tenth row within
// 30 s, a program that does not exit with code 0 when its window is closed; a
// lower-bound visit that fails aborts.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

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
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ClientLowerBound.h"
#include "DelayRelay.h"
#include "EventLoopRelay.h"
#include "XWindows.h"
#include "support/Fixture.h"

extern char** environ;

namespace {

using vorn::bench::WindowPid;
using vorn::bench::WindowTitle;

using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Estoque nas Filiais";
constexpr auto kGiveUp = std::chrono::seconds(30);

struct Band {
    int x = 20;
    int y = 31 + 25 + 20 + 9 * 18 + 3;
    int width = 600;
    int height = 12;
};

struct Options {
    int runs = 10;
    std::vector<int> roundTrips = {0, 20, 50, 100};
    Band band;
    int settleMs = 300;
    bool verbose = false;
    std::string bare;
    std::string program;
};

// Where the program of the current run writes its standard error, shown when
// the run fails, and its standard output.
std::string g_programLog;
std::string g_programOut;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "tenth_row: %s\n", message.c_str());
    if (!g_programLog.empty()) {
        std::ifstream log(g_programLog);
        std::stringstream text;
        text << log.rdbuf();
        if (!text.str().empty())
            std::fprintf(stderr, "tenth_row: the program's standard error:\n%s",
                         text.str().c_str());
    }
    std::exit(1);
}

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: tenth_row [--runs N] [--rtt MS,MS,...] [--band X,Y,W,H] "
                         "[--settle-ms MS] [--bare FILE] [--verbose] -- program\n");
    std::exit(2);
}

std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long value = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end || value < 0 || value > 10000)
            Usage();
        numbers.push_back(static_cast<int>(value));
    }
    return numbers;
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
        else if (arg == "--rtt")
            options.roundTrips = Numbers(value());
        else if (arg == "--band") {
            const std::vector<int> band = Numbers(value());
            if (band.size() != 4 || band[2] == 0 || band[3] == 0)
                Usage();
            options.band = {band[0], band[1], band[2], band[3]};
        } else if (arg == "--settle-ms")
            options.settleMs = std::max(0, std::atoi(value().c_str()));
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--bare")
            options.bare = value();
        else
            Usage();
    }
    if (i + 1 != argc || options.roundTrips.empty())
        Usage();
    options.program = argv[i];
    return options;
}

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// --- The X side ----------------------------------------------------------------

// Windows go away under us (the program's own short-lived ones, the window of
// an ended run): errors about them are expected and only counted.
int g_xErrors = 0;
int IgnoreXError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

// How many pixels of the band differ from its first pixel; nullopt when the
// band cannot be read (the window is gone).
std::optional<long> BandInk(Display* display, Window window, const Band& band) {
    XImage* image = XGetImage(display, window, band.x, band.y, static_cast<unsigned>(band.width),
                              static_cast<unsigned>(band.height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long background = XGetPixel(image, 0, 0);
    long differing = 0;
    for (int y = 0; y < band.height; ++y) {
        for (int x = 0; x < band.width; ++x)
            differing += XGetPixel(image, x, y) != background ? 1 : 0;
    }
    XDestroyImage(image);
    return differing;
}

bool NextEvent(Display* display, XEvent& event, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!XPending(display)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 20)));
    }
    XNextEvent(display, &event);
    return true;
}

void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

struct ProgramRun {
    Clock::time_point launched;
    double tenthRowMs = 0; // the band inked
    double shownMs = 0;
    double paintedMs = 0; // the window's first damage
    Clock::time_point inked;
};

// What a run is timed until.
enum class Until { BandInked, FirstPaint };

class Watcher {
  public:
    explicit Watcher(const Options& options) : options_(options) {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            Fail(std::string("cannot open the display \"") +
                 (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + "\"");
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            Fail("the X server has no DAMAGE extension");
        int major = 0, minor = 0;
        XDamageQueryVersion(display_, &major, &minor);
        XSetErrorHandler(IgnoreXError);
        root_ = DefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~Watcher() { XCloseDisplay(display_); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Launches `command`, waits until `band` of its window is inked after
    // having been seen blank (or only for its first paint), closes the window
    // and waits for the program's exit. Fails the whole benchmark on anything
    // unexpected.
    ProgramRun Run(const std::vector<std::string>& command, const Band& band,
                   Until until = Until::BandInked, int settleMs = -1) {
        band_ = band;
        XSync(display_, True); // nothing left over from an earlier run
        damages_.clear();

        std::vector<std::string> args = command;
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, g_programOut.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, g_programLog.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const Clock::time_point launched = Clock::now();
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            Fail("cannot start " + command[0] + ": " + std::strerror(spawned));
        pid_ = pid;

        ProgramRun run;
        run.launched = launched;
        std::optional<Window> shown;
        std::optional<Clock::time_point> firstPaint;
        bool seenEmpty = false;
        std::optional<long> lastInk;
        std::optional<Clock::time_point> painted;
        while (!painted) {
            XEvent event;
            if (!NextEvent(display_, event, std::chrono::milliseconds(20))) {
                CheckAlive("before its tenth row was painted");
                if (Clock::now() - launched > kGiveUp) {
                    KillAndReap(pid);
                    pid_ = 0;
                    Fail("no tenth row within 30 s (" +
                         std::string(shown ? "window shown" : "no window") +
                         (seenEmpty ? ", grid seen empty" : ", grid never seen empty") +
                         ", last band read: " +
                         (lastInk ? std::to_string(*lastInk) + " pixels of another colour"
                                  : "none") +
                         ")");
                }
                continue;
            }
            if (event.type == CreateNotify && event.xcreatewindow.parent == root_) {
                // Watched from its creation, before anything is drawn in it.
                damages_[event.xcreatewindow.window] =
                    XDamageCreate(display_, event.xcreatewindow.window, XDamageReportRawRectangles);
            } else if (event.type == MapNotify && event.xmap.event == root_) {
                const Window window = event.xmap.window;
                if (WindowPid(display_, window) != pid)
                    continue;
                const std::string title = WindowTitle(display_, window);
                if (title != kTitle || shown) {
                    KillAndReap(pid);
                    pid_ = 0;
                    Fail("the program showed another window: \"" + title + "\"");
                }
                shown = window;
                run.shownMs = Ms(Clock::now() - launched);
                if (!damages_.count(window))
                    Fail("the program's window was mapped before it was seen created");
            } else if (event.type == damageEvent_ + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (!shown || damage.drawable != *shown)
                    continue;
                const Clock::time_point at = Clock::now();
                if (!firstPaint) {
                    firstPaint = at;
                    if (until == Until::FirstPaint) {
                        painted = at;
                        break;
                    }
                }
                if (!Touches(damage.area))
                    continue;
                lastInk = BandInk(display_, *shown, band_);
                if (!lastInk)
                    continue;
                if (options_.verbose)
                    std::fprintf(stderr, "  %.1f ms: damage %dx%d+%d+%d, band %ld\n",
                                 Ms(at - launched), damage.area.width, damage.area.height,
                                 damage.area.x, damage.area.y, *lastInk);
                if (*lastInk == 0)
                    seenEmpty = true;
                else if (seenEmpty)
                    painted = at;
            }
        }
        run.tenthRowMs = Ms(*painted - launched);
        run.inked = *painted;
        run.paintedMs = Ms(*firstPaint - launched);

        // The rest of the sweep: an error box now still fails the run.
        const Clock::time_point settled =
            Clock::now() + std::chrono::milliseconds(settleMs < 0 ? options_.settleMs : settleMs);
        while (Clock::now() < settled) {
            XEvent event;
            if (!NextEvent(display_, event, settled - Clock::now()))
                break;
            if (event.type == MapNotify && event.xmap.event == root_ &&
                event.xmap.window != *shown && WindowPid(display_, event.xmap.window) == pid) {
                KillAndReap(pid);
                pid_ = 0;
                Fail("the program showed another window: \"" +
                     WindowTitle(display_, event.xmap.window) + "\"");
            }
        }
        CheckAlive("before its window was closed");
        Close(*shown);
        return run;
    }

    // Ends the program of a run that is being abandoned.
    void Abandon() {
        if (pid_ > 0)
            KillAndReap(pid_);
        pid_ = 0;
    }

  private:
    bool Touches(const XRectangle& area) const {
        const Band& band = band_;
        return area.x < band.x + band.width && band.x < area.x + area.width &&
               area.y < band.y + band.height && band.y < area.y + area.height;
    }

    void CheckAlive(const char* when) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            Fail(std::string("the program ended ") + when + " (status " + std::to_string(status) +
                 ")");
        }
    }

    // As the close box does; the program must then exit with code 0.
    void Close(Window window) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &close);
        XFlush(display_);
        const Clock::time_point closeBy = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > closeBy) {
                KillAndReap(pid_);
                pid_ = 0;
                Fail("the program did not exit within 10 s of its window being closed");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Fail("the program ended with status " + std::to_string(status) +
                 " after its window was closed");
        // The damage objects went with their windows.
        damages_.clear();
    }

    const Options& options_;
    Band band_;
    Display* display_ = nullptr;
    Window root_ = 0;
    int damageEvent_ = 0;
    std::map<Window, Damage> damages_;
    pid_t pid_ = 0;
};

Watcher* g_watcher = nullptr;

// --- The runs ----------------------------------------------------------------

// The lower bound's figure: ten full visits from ten threads, started together.
double LowerBoundRun(vorn::bench::LowerBound& lowerBound) {
    const Clock::time_point start = Clock::now();
    const int rows = lowerBound.RunConcurrent();
    const double ms = Ms(Clock::now() - start);
    if (rows != vorn::kBranchCount - 1) // b4 has no product 123
        Fail("the lower bound found the product in " + std::to_string(rows) + " databases, not 9");
    return ms;
}

std::vector<vorn::test::IniBranch> Branches(const vorn::test::FirebirdFixture& fixture, int port) {
    std::vector<vorn::test::IniBranch> branches;
    for (int n = 1; n <= vorn::kBranchCount; ++n) {
        vorn::test::IniBranch branch = vorn::test::BranchOn(fixture, n, "Loja " + std::to_string(n),
                                                            vorn::bench::LowerBoundDatabaseName(n));
        branch.server = "127.0.0.1";
        branch.port = std::to_string(port);
        branches.push_back(branch);
    }
    return branches;
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    std::vector<double> program, lowerBound, checkLowerBound, checkDiff, shown, painted;
};

// The bare window's figures, one per round.
struct BareFigures {
    std::vector<double> painted, rowPaint, start, paintBound, networkBound;
};

// The steady clock's time a program printed as "<what> <ns>" on its standard
// output; fails the benchmark when it did not.
Clock::time_point Printed(const std::string& what) {
    std::ifstream out(g_programOut);
    std::string word;
    long long ns = 0;
    while (out >> word >> ns) {
        if (word == what)
            return Clock::time_point(std::chrono::nanoseconds(ns));
    }
    Fail("the bare window did not print its \"" + what + "\" time");
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    // The client library must read the system's configuration, for the
    // program as for the lower bound.
    for (const char* name : {"FIREBIRD", "FIREBIRD_LOCK", "ISC_USER", "ISC_PASSWORD"})
        unsetenv(name);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    vorn::test::FirebirdFixture fixture;
    try {
        fixture = vorn::test::LoadFirebirdFixture();
    } catch (const std::exception& error) {
        Fail(error.what());
    }
    if (access(options.program.c_str(), X_OK) != 0)
        Fail(options.program + " is not an executable");
    if (!options.bare.empty() && access(options.bare.c_str(), X_OK) != 0)
        Fail(options.bare + " is not an executable");

    // Every database held open for the whole run, straight to the server.
    vorn::bench::LowerBound direct(fixture);
    std::vector<Firebird::IAttachment*> held;
    for (int n = 1; n <= vorn::kBranchCount; ++n)
        held.push_back(direct.Attach(n));

    std::string folder;
    try {
        folder = vorn::test::MakeTempFolder("vorn-tenth-row");
        // A hard link keeps the file the program was built as, so that
        // probes set on it (perf probe -x) fire in the runs.
        std::error_code linked;
        std::filesystem::create_hard_link(options.program, folder + "/Vorn_Estoque", linked);
        if (linked)
            std::filesystem::copy_file(options.program, folder + "/Vorn_Estoque");
    } catch (const std::exception& error) {
        Fail(std::string("cannot prepare the program's folder: ") + error.what());
    }
    const std::string program = folder + "/Vorn_Estoque";
    g_programLog = folder + "/stderr.log";
    g_programOut = folder + "/stdout.log";
    static std::string s_folder;
    s_folder = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    });

    // Registered after the folder's removal, so it runs before it.
    Watcher watcher(options);
    g_watcher = &watcher;
    std::atexit([] {
        if (g_watcher)
            g_watcher->Abandon();
    });

    // The bare window's grid: its first row below a 20-pixel title row.
    const Band bareRow{20, 20 + 3, 600, 12};
    std::map<int, Figures> figures;
    BareFigures bare;
    for (int round = 0; round <= options.runs; ++round) {
        const bool timed = round > 0; // round 0 warms up
        std::optional<double> lowerBoundAtZero;
        std::optional<double> startMs;
        if (!options.bare.empty()) {
            const ProgramRun empty = watcher.Run({options.bare}, bareRow, Until::FirstPaint, 0);
            const ProgramRun row =
                watcher.Run({options.bare, "--row"}, bareRow, Until::BandInked, 0);
            const double rowPaintMs = Ms(row.inked - Printed("row"));
            startMs = Ms(Printed("main") - row.launched);
            std::fprintf(stderr,
                         "%s bare window: first paint %.1f ms; with a grid: main() at %.1f ms, "
                         "one row painted %.1f ms after it was appended\n",
                         timed ? "run" : "warm-up", empty.paintedMs, *startMs, rowPaintMs);
            if (timed) {
                bare.painted.push_back(empty.paintedMs);
                bare.rowPaint.push_back(rowPaintMs);
                bare.start.push_back(*startMs);
                bare.paintBound.push_back(empty.paintedMs + 100 + rowPaintMs);
            }
        }
        const std::size_t count = options.roundTrips.size();
        for (std::size_t k = 0; k < count; ++k) {
            const int rtt = options.roundTrips[(k + static_cast<std::size_t>(round)) % count];
            const vorn::test::DelayRelay relay(fixture.port, std::chrono::milliseconds(rtt));
            const std::string suffix = "t" + std::to_string(rtt);
            try {
                vorn::test::WriteFiliaisIni(folder, suffix, Branches(fixture, relay.Port()));
            } catch (const std::exception& error) {
                Fail(error.what());
            }
            vorn::bench::LowerBound lowerBound(fixture, "127.0.0.1", relay.Port());
            const vorn::bench::EventLoopRelay checkRelay(fixture.port,
                                                         std::chrono::milliseconds(rtt));
            vorn::bench::LowerBound checkLowerBound(fixture, "127.0.0.1", checkRelay.Port());
            const std::vector<std::string> command = {program, "-" + suffix, "-123"};
            ProgramRun run;
            double lowerBoundMs = 0;
            double checkLowerBoundMs = 0;
            for (int turn = 0; turn < 3; ++turn) {
                switch ((turn + round) % 3) {
                case 0:
                    run = watcher.Run(command, options.band);
                    break;
                case 1:
                    lowerBoundMs = LowerBoundRun(lowerBound);
                    break;
                default:
                    checkLowerBoundMs = LowerBoundRun(checkLowerBound);
                }
            }
            std::fprintf(
                stderr,
                "%s %3d ms round trip: tenth row %.1f ms (window shown %.1f ms, first "
                "painted %.1f ms), lower bound %.1f ms (through the event-loop relay %.1f ms)\n",
                timed ? "run" : "warm-up", rtt, run.tenthRowMs, run.shownMs, run.paintedMs,
                lowerBoundMs, checkLowerBoundMs);
            if (rtt == 0)
                lowerBoundAtZero = lowerBoundMs;
            if (!timed)
                continue;
            figures[rtt].program.push_back(run.tenthRowMs);
            figures[rtt].lowerBound.push_back(lowerBoundMs);
            figures[rtt].checkLowerBound.push_back(checkLowerBoundMs);
            figures[rtt].checkDiff.push_back(100 * (checkLowerBoundMs - lowerBoundMs) /
                                             lowerBoundMs);
            figures[rtt].shown.push_back(run.shownMs);
            figures[rtt].painted.push_back(run.paintedMs);
        }
        if (timed && startMs && lowerBoundAtZero)
            bare.networkBound.push_back(*startMs + *lowerBoundAtZero);
    }

    for (Firebird::IAttachment* attachment : held)
        direct.Detach(attachment);

    for (const int rtt : options.roundTrips) {
        const Figures& f = figures[rtt];
        const double program = Median(f.program), lowerBound = Median(f.lowerBound);
        const double checkLowerBound = Median(f.checkLowerBound);
        std::printf(
            "rtt=%d program_ms=%.1f lower_bound_ms=%.1f ratio=%.2f shown_ms=%.1f "
            "painted_ms=%.1f program_min_ms=%.1f program_max_ms=%.1f lower_bound_min_ms=%.1f "
            "lower_bound_max_ms=%.1f check_lower_bound_ms=%.1f check_diff_pct=%.1f runs=%zu\n",
            rtt, program, lowerBound, program / lowerBound, Median(f.shown), Median(f.painted),
            *std::min_element(f.program.begin(), f.program.end()),
            *std::max_element(f.program.begin(), f.program.end()),
            *std::min_element(f.lowerBound.begin(), f.lowerBound.end()),
            *std::max_element(f.lowerBound.begin(), f.lowerBound.end()), checkLowerBound,
            Median(f.checkDiff), f.program.size());
    }
    if (!bare.painted.empty()) {
        const double paintBound = Median(bare.paintBound);
        const double networkBound = bare.networkBound.empty() ? 0 : Median(bare.networkBound);
        const double l = std::max(paintBound, networkBound);
        const auto zero = figures.find(0);
        std::printf("bare bare_painted_ms=%.1f row_paint_ms=%.1f start_ms=%.1f "
                    "paint_bound_ms=%.1f network_bound_ms=%.1f l_ms=%.1f ratio=%.2f\n",
                    Median(bare.painted), Median(bare.rowPaint), Median(bare.start), paintBound,
                    networkBound, l,
                    zero == figures.end() || bare.networkBound.empty()
                        ? 0.0
                        : Median(zero->second.program) / l);
    }
    g_watcher = nullptr;
    return 0;
}
