// The branch stock sweep against the private Firebird server of
// scripts/fbserver (found through VORN_FB_FIXTURE), over loopback, ten branch
// databases b1..b10:
//
//   BM_Sweep             the program's own sweep over ten configured branches,
//                        driven as the program drives it: StockSweep over the
//                        FirebirdVisitor, started with a real
//                        FILIAIS-bench.ini and shown on the Qt-free view of
//                        the tests (support/RecordingView.h), whose event loop
//                        is a task queue
//   BM_LowerBound        the least the same work can cost: attach, prepare,
//                        execute, fetch, commit, detach straight through the
//                        client library's C++ interface, same attachment and
//                        transaction parameters, the ten visits at once from
//                        ten threads as the sweep makes them, nothing else
//   BM_IsqlPerBranch     the user's alternative: one isql-fb run per branch
//                        doing the same query
//   BM_SweepGrowth       the sweep with other lines in the configuration file
//   BM_ReadSweepPlan     reading such a file and planning the ten branches
//                        from it (ReadSweepPlan), no network
//   BM_ReadFile          reading the same file's bytes, nothing else
//   BM_Net*              over a slow network: a latency relay of our own
//                        (bench/DelayRelay.h) between the client and the
//                        server, rtt:0/20/50/100 ms round trips, databases
//                        held open; BM_NetSweep the program's sweep,
//                        BM_NetSequentialLowerBound the ten lower-bound
//                        visits one after another, BM_NetConcurrentLowerBound
//                        the ten at once from ten threads
//
// Argument held:1 keeps one extra attachment per database open while the
// benchmark runs, so that no visit pays for the server opening the database
// file; held:0 leaves each database closed between visits.
//
// Our own flags (taken out before Google Benchmark sees the rest):
//   --reps=N        repetitions of the network benchmarks (default 30)
//   --isql-reps=N   repetitions of BM_IsqlPerBranch (default 10)
//   --net-reps=N    repetitions of the BM_Net* benchmarks (default 5)
// Every benchmark reports its median over the repetitions. Anything that goes
// wrong (no server, a connection error box, a wrong row) aborts the run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ClientLowerBound.h"
#include "DelayRelay.h"
#include "core/config/BranchConfig.h"
#include "core/sweep/StockSweep.h"
#include "core/sweep/SweepPlan.h"
#include "database/FirebirdVisit.h"
#include "support/Fixture.h"
#include "support/RecordingView.h"

extern char** environ;

namespace {

using vorn::bench::LowerBound;
using vorn::test::FirebirdFixture;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "sweep_bench: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

constexpr int kBranches = vorn::kBranchCount;
constexpr std::int32_t kCode = vorn::test::kProductCode;
// The file sizes of the growth benchmarks: other lines besides the ten
// branch sections.
constexpr int kOtherLines[] = {0, 1000, 100000};

int g_reps = 30;
int g_isqlReps = 10;
int g_netReps = 5;

std::string DatabaseName(int n) {
    return "b" + std::to_string(n);
}

// Everything the benchmarks share: the server, the files they read.
struct Setup {
    FirebirdFixture fixture;
    std::string folder;
    std::string iniPath;                    // FILIAIS-bench.ini: the ten branches
    std::map<int, std::string> growthPaths; // other lines -> file
    std::vector<std::string> isqlScripts;   // one per branch
};
Setup* g_setup = nullptr;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        Die("cannot write " + path);
}

// Lines a bigger configuration file might carry besides the branches: other
// sections, their keys, comments. They come before the branch sections, so
// every lookup walks past all of them.
std::string OtherLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i % 20 == 0)
            text += "[OUTRA_SECAO_" + std::to_string(i / 20) + "]\n";
        else if (i % 20 == 1)
            text += "; configuracao antiga, mantida para referencia\n";
        else
            text += "CHAVE_" + std::to_string(i) + " = valor " + std::to_string(i * 7) + "\n";
    }
    return text;
}

// --- The program's sweep over a Qt-free view ------------------------------

void SweepOnce(const std::string& configPath, bool checkRows = false) {
    vorn::test::RecordingView view;
    {
        vorn::StockSweep sweep(std::make_shared<vorn::FirebirdVisitor>(
            vorn::NumberSeparators{}, vorn::DefaultFirebirdClient()));
        sweep.Start(configPath, kCode);
        sweep.Show(view);
        // A sweep still going after ten minutes is a fault, not a figure.
        if (!view.RunToTheEnd(std::chrono::minutes(10)))
            Die("the sweep did not finish within 10 minutes");
        if (!view.boxes.empty())
            Die("the sweep reported a connection error: " + view.boxes.front());
        if (view.log.back() != "finished")
            Die("the sweep failed: " + view.log.back());
        // The program does not wait for the last commits and detaches to
        // show its rows; the next sweep must not meet them on the server.
        if (!sweep.WaitFinished(std::chrono::seconds(30)))
            Die("branch visits still running 30 s after the sweep");
    }
    const std::vector<vorn::EstoqueRow>& rows = view.rows;
    if (rows.size() != static_cast<std::size_t>(kBranches))
        Die("the sweep appended " + std::to_string(rows.size()) + " rows, not " +
            std::to_string(kBranches));
    if (!checkRows)
        return;
    for (int i = 0; i < kBranches; ++i) {
        const vorn::test::FixtureProduct& expected = vorn::test::kProduct123[i];
        const vorn::EstoqueRow& row = rows[static_cast<std::size_t>(i)];
        if (row.LOJA != "Loja " + std::to_string(i + 1) || row.CODPRODUTO != expected.codigo ||
            std::fabs(row.ESTOQUE - expected.saldo) > 1e-6)
            Die("branch " + std::to_string(i + 1) + " gave an unexpected row: " + row.LOJA + ", " +
                std::to_string(row.CODPRODUTO) + ", " + row.NOMEPRODUTO);
    }
}

// --- The lower bound: the client library and nothing else (ClientLowerBound.h)

LowerBound& TheLowerBound() {
    static LowerBound lowerBound(g_setup->fixture);
    return lowerBound;
}

// One more attachment to each of the ten databases while it lives.
class HeldOpen {
  public:
    explicit HeldOpen(bool hold) {
        if (!hold)
            return;
        for (int n = 1; n <= kBranches; ++n)
            attachments_.push_back(TheLowerBound().Attach(n));
    }
    ~HeldOpen() {
        for (Firebird::IAttachment* attachment : attachments_)
            TheLowerBound().Detach(attachment);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

  private:
    std::vector<Firebird::IAttachment*> attachments_;
};

// --- isql-fb, once per branch ----------------------------------------------

// The environment for isql-fb: ours without Firebird's variables, plus the
// password, which so stays off the command line.
std::vector<std::string> IsqlEnvironment(const FirebirdFixture& fixture) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("FIREBIRD") || text.starts_with("ISC_"))
            continue;
        env.emplace_back(text);
    }
    env.push_back("ISC_PASSWORD=" + fixture.password);
    return env;
}

// Runs isql-fb on one script and returns what it printed.
std::string RunIsql(const std::string& script, const std::vector<std::string>& environment) {
    const FirebirdFixture& fixture = g_setup->fixture;
    std::vector<std::string> args = {"isql-fb", "-q",         "-ch", "WIN1252",
                                     "-user",   fixture.user, "-i",  script};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = environment;
    std::vector<char*> envp;
    for (std::string& entry : envCopy)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        Die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "isql-fb", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        Die(std::string("cannot start isql-fb: ") + std::strerror(spawned));
    }
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0 ||
        output.find("Statement failed") != std::string::npos ||
        output.find("SQLSTATE") != std::string::npos)
        Die("isql-fb failed on " + script + ":\n" + output);
    return output;
}

// --- The benchmarks ----------------------------------------------------------

void BM_Sweep(benchmark::State& state) {
    const HeldOpen held(state.range(0) != 0);
    for (auto _ : state)
        SweepOnce(g_setup->iniPath);
}

void BM_LowerBound(benchmark::State& state) {
    const HeldOpen held(state.range(0) != 0);
    for (auto _ : state) {
        if (TheLowerBound().RunConcurrent() != kBranches - 1) // b4 has no product 123
            Die("the lower bound did not find the product where expected");
    }
}

void BM_IsqlPerBranch(benchmark::State& state) {
    const HeldOpen held(state.range(0) != 0);
    const std::vector<std::string> environment = IsqlEnvironment(g_setup->fixture);
    for (auto _ : state) {
        for (const std::string& script : g_setup->isqlScripts)
            benchmark::DoNotOptimize(RunIsql(script, environment));
    }
}

void BM_SweepGrowth(benchmark::State& state) {
    const HeldOpen held(state.range(1) != 0);
    const std::string& path = g_setup->growthPaths.at(static_cast<int>(state.range(0)));
    for (auto _ : state)
        SweepOnce(path);
}

// --- Over a slow network -----------------------------------------------------

// FILIAIS-net<port>.ini: the ten branches through the relay on `port`.
std::string RelayIni(int port) {
    std::vector<vorn::test::IniBranch> branches;
    for (int n = 1; n <= kBranches; ++n) {
        vorn::test::IniBranch branch =
            vorn::test::FixtureBranch(n, "Loja " + std::to_string(n), DatabaseName(n));
        branch.server = "127.0.0.1";
        branch.port = std::to_string(port);
        branches.push_back(branch);
    }
    return vorn::test::WriteFiliaisIni(g_setup->folder, "net" + std::to_string(port), branches);
}

std::chrono::milliseconds RoundTrip(const benchmark::State& state) {
    return std::chrono::milliseconds(state.range(0));
}

void BM_NetSweep(benchmark::State& state) {
    const HeldOpen held(true);
    const vorn::test::DelayRelay relay(g_setup->fixture.port, RoundTrip(state));
    const std::string path = RelayIni(relay.Port());
    for (auto _ : state)
        SweepOnce(path);
}

void BM_NetSequentialLowerBound(benchmark::State& state) {
    const HeldOpen held(true);
    const vorn::test::DelayRelay relay(g_setup->fixture.port, RoundTrip(state));
    LowerBound lowerBound(g_setup->fixture, "127.0.0.1", relay.Port());
    for (auto _ : state) {
        if (lowerBound.Run() != kBranches - 1)
            Die("the lower bound did not find the product where expected");
    }
}

void BM_NetConcurrentLowerBound(benchmark::State& state) {
    const HeldOpen held(true);
    const vorn::test::DelayRelay relay(g_setup->fixture.port, RoundTrip(state));
    LowerBound lowerBound(g_setup->fixture, "127.0.0.1", relay.Port());
    for (auto _ : state) {
        if (lowerBound.RunConcurrent() != kBranches - 1)
            Die("the lower bound did not find the product where expected");
    }
}

void BM_ReadSweepPlan(benchmark::State& state) {
    const std::optional<std::string> path =
        g_setup->growthPaths.at(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const vorn::SweepPlan plan = vorn::ReadSweepPlan(path, kCode);
        benchmark::DoNotOptimize(plan);
    }
}

void BM_ReadFile(benchmark::State& state) {
    const std::string& path = g_setup->growthPaths.at(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        fstat(fd, &info);
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                Die("cannot read " + path);
            done += static_cast<std::size_t>(got);
        }
        close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void RegisterAll() {
    for (int held : {0, 1}) {
        for (auto [name, function] :
             {std::pair{"BM_Sweep", &BM_Sweep}, std::pair{"BM_LowerBound", &BM_LowerBound}})
            benchmark::RegisterBenchmark(name, function)
                ->ArgName("held")
                ->Arg(held)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(g_reps);
        benchmark::RegisterBenchmark("BM_IsqlPerBranch", &BM_IsqlPerBranch)
            ->ArgName("held")
            ->Arg(held)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(g_isqlReps);
    }
    for (int rtt : {0, 20, 50, 100}) {
        for (auto [name, function] :
             {std::pair{"BM_NetSweep", &BM_NetSweep},
              std::pair{"BM_NetSequentialLowerBound", &BM_NetSequentialLowerBound},
              std::pair{"BM_NetConcurrentLowerBound", &BM_NetConcurrentLowerBound}})
            benchmark::RegisterBenchmark(name, function)
                ->ArgName("rtt")
                ->Arg(rtt)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(g_netReps);
    }
    for (int lines : kOtherLines) {
        benchmark::RegisterBenchmark("BM_SweepGrowth", &BM_SweepGrowth)
            ->ArgNames({"lines", "held"})
            ->Args({lines, 1})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(g_reps);
        benchmark::RegisterBenchmark("BM_ReadSweepPlan", &BM_ReadSweepPlan)
            ->ArgName("lines")
            ->Arg(lines)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2)
            ->Repetitions(10);
        benchmark::RegisterBenchmark("BM_ReadFile", &BM_ReadFile)
            ->ArgName("lines")
            ->Arg(lines)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2)
            ->Repetitions(10);
    }
}

void Prepare(Setup& setup) {
    try {
        setup.fixture = vorn::test::LoadFirebirdFixture();
    } catch (const std::exception& error) {
        Die(error.what());
    }
    setup.folder = vorn::test::MakeTempFolder("vorn-bench");

    std::vector<vorn::test::IniBranch> branches;
    for (int n = 1; n <= kBranches; ++n)
        branches.push_back(
            vorn::test::FixtureBranch(n, "Loja " + std::to_string(n), DatabaseName(n)));
    setup.iniPath = vorn::test::WriteFiliaisIni(setup.folder, "bench", branches);

    const std::string sections = ReadText(setup.iniPath);
    for (int lines : kOtherLines) {
        const std::string path = setup.folder + "/FILIAIS-bench-" + std::to_string(lines) + ".ini";
        WriteText(path, OtherLines(lines) + sections);
        setup.growthPaths[lines] = path;
    }

    for (int n = 1; n <= kBranches; ++n) {
        const std::string path = setup.folder + "/isql-" + DatabaseName(n) + ".sql";
        WriteText(path, "CONNECT 'localhost/" + std::to_string(setup.fixture.port) + ":" +
                            setup.fixture.DatabasePath(DatabaseName(n)) + "';\n" +
                            "SELECT CODIGO,NOME,SALDO_ATU FROM ACADPROD WHERE CODIGO=" +
                            std::to_string(kCode) + ";\n");
        setup.isqlScripts.push_back(path);
    }
}

// One pass of everything before timing: loads the client library (its first
// attach costs about 100 ms more), warms the server's and the system's
// caches, and checks that each piece does what it is timed for.
void WarmUpAndCheck(const Setup& setup) {
    SweepOnce(setup.iniPath, true);
    for (const auto& [lines, path] : setup.growthPaths) {
        const vorn::SweepPlan plan = vorn::ReadSweepPlan(path, kCode);
        for (const vorn::PlannedBranch& planned : plan.branches) {
            if (!planned.branch || planned.branch->nomeLoja != "Loja " + std::to_string(planned.n))
                Die("branch " + std::to_string(planned.n) + " is not configured in " + path);
        }
        if (plan.error || plan.branches.size() != static_cast<std::size_t>(kBranches))
            Die("the plan of " + path + " is not ten branches: " + plan.error.value_or(""));
        SweepOnce(path);
    }
    if (TheLowerBound().Run() != kBranches - 1)
        Die("the lower bound did not find the product where expected");
    const std::vector<std::string> environment = IsqlEnvironment(setup.fixture);
    const std::string output = RunIsql(setup.isqlScripts[0], environment);
    if (output.find(std::to_string(kCode)) == std::string::npos)
        Die("isql-fb did not print the product:\n" + output);
}

// Takes --reps=N and --isql-reps=N out of the arguments.
void TakeOwnFlags(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.starts_with("--reps="))
            g_reps = std::max(1, std::atoi(argv[i] + 7));
        else if (arg.starts_with("--isql-reps="))
            g_isqlReps = std::max(1, std::atoi(argv[i] + 12));
        else if (arg.starts_with("--net-reps="))
            g_netReps = std::max(1, std::atoi(argv[i] + 11));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // FIREBIRD in the environment would point the client library at the
    // server's own configuration.
    unsetenv("FIREBIRD");
    TakeOwnFlags(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    Setup setup;
    Prepare(setup);
    g_setup = &setup;
    WarmUpAndCheck(setup);
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all(setup.folder, ignored);
    return 0;
}
