// The sweep under faults, each with one expected outcome: a server that stops
// between two branches and comes back, a server that accepts connections and
// never answers, a configuration file that changes, cannot be read or is
// hostile, a client library that cannot be loaded, a server message in
// Windows-1252, a server given as an IPv6 address. In every scenario no box
// and nothing the program prints shows a password.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringEncoder>

#include "e2e/SweepRun.h"
#include "support/CaseName.h"
#include "support/Fixture.h"
#include "support/Ipv6LoopbackRelay.h"
#include "ui/ErrorReport.h"

namespace vorn::test {
namespace {

// Sets an environment variable for its own lifetime.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs a program to its end; returns its exit code, or -1 when it could not
// run or did not end within `seconds`.
int RunProgram(const QString& program, const QStringList& arguments, int seconds,
               QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The program file behind a process, or "" when it is gone.
std::string ExecutableOf(pid_t pid) {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : path.string();
}

bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// A private Firebird server of the test's own, in a temporary folder, made by
// scripts/fbserver like the shared one (same databases), which the test may
// stop and start again on the same port. Stopped and removed on every path.
class OwnServer {
  public:
    static constexpr const char* kServerBinary = "/usr/sbin/firebird";

    OwnServer() : folder_(MakeTempFolder("vorn-own-fb")) {
        QString output;
        int code = -1;
        // fbserver may look at the new process before it has become the
        // server, and then gives up: a second try settles that.
        for (int attempt = 0; attempt < 2 && code != 0; ++attempt)
            code = RunProgram(QStringLiteral(VORN_SOURCE_DIR "/scripts/fbserver"),
                              {QStringLiteral("start"), QString::fromStdString(folder_)},
                              120 * kSlowdown, &output);
        if (code != 0) {
            Remove();
            throw std::runtime_error("scripts/fbserver start failed: " + output.toStdString());
        }
        ScopedEnv env("VORN_FB_FIXTURE", folder_);
        fixture_ = LoadFirebirdFixture();
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    ~OwnServer() { Remove(); }

    [[nodiscard]] const FirebirdFixture& Fixture() const { return fixture_; }

    // SIGTERM to the running server; returns once it is gone. A server that
    // takes long over its shutdown (it waits for its attachments, slowly on a
    // busy machine) is killed: either way it is stopped, which is the point.
    void Stop() {
        const pid_t pid = RecordedPid();
        if (ExecutableOf(pid) != kServerBinary)
            throw std::runtime_error("no server of ours to stop");
        kill(pid, SIGTERM);
        const auto start = std::chrono::steady_clock::now();
        bool killed = false;
        while (ExecutableOf(pid) == kServerBinary) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (!killed && waited > std::chrono::seconds(5)) {
                kill(pid, SIGKILL);
                killed = true;
            }
            if (waited > std::chrono::seconds(30))
                throw std::runtime_error("the server did not stop");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Starts the server again on its folder and port, as scripts/fbserver
    // does, and records it there, so that `stop` finds it.
    void Start() {
        QProcess server;
        server.setProgram(QString::fromLatin1(kServerBinary));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), QString::fromStdString(folder_));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), QString::fromStdString(folder_ + "/lock"));
        server.setProcessEnvironment(env);
        server.setStandardInputFile(QProcess::nullDevice());
        server.setStandardOutputFile(QString::fromStdString(folder_ + "/server.out"),
                                     QIODevice::Append);
        server.setStandardErrorFile(QString::fromStdString(folder_ + "/server.out"),
                                    QIODevice::Append);
        qint64 pid = 0;
        if (!server.startDetached(&pid))
            throw std::runtime_error("cannot start " + std::string(kServerBinary));
        std::ofstream(folder_ + "/server.pid") << pid << "\n";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Listening(fixture_.port)) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the restarted server does not listen");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    [[nodiscard]] pid_t RecordedPid() const {
        pid_t pid = 0;
        std::ifstream(folder_ + "/server.pid") >> pid;
        return pid;
    }

    void Remove() {
        (void)RunProgram(QStringLiteral(VORN_SOURCE_DIR "/scripts/fbserver"),
                         {QStringLiteral("stop"), QString::fromStdString(folder_)}, 60);
        // A start that gave up early may have left a server it no longer
        // records; it is ours if it runs on this folder.
        const std::string mark = std::string("FIREBIRD=") + folder_;
        try {
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                const std::string name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const pid_t pid = std::stoi(name);
                if (ExecutableOf(pid) != kServerBinary)
                    continue;
                std::ifstream environ(entry.path() / "environ", std::ios::binary);
                std::string variable;
                while (std::getline(environ, variable, '\0')) {
                    if (variable == mark)
                        kill(pid, SIGTERM);
                }
            }
        } catch (const std::exception&) {
            // Processes come and go under /proc; what could not be looked at
            // was not ours to stop.
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    FirebirdFixture fixture_;
};

// A loopback listener that accepts every connection and never says a word:
// a server that hangs. Holds the sockets until it goes.
class SilentListener {
  public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd waiting{fd_, POLLIN, 0};
                if (poll(&waiting, 1, 50) > 0) {
                    const int client = accept(fd_, nullptr, nullptr);
                    if (client >= 0)
                        held_.push_back(client);
                    ++accepted_;
                }
            }
        });
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    ~SilentListener() {
        stop_ = true;
        thread_.join();
        for (const int client : held_)
            close(client);
        close(fd_);
    }

    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] int Accepted() const { return accepted_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<int> accepted_ = 0;
    std::vector<int> held_;
    std::thread thread_;
};

// Expects that neither a box nor the output of `run` holds a password.
void ExpectNoSecrets(const SweepRun& run, const std::vector<std::string>& passwords) {
    for (const BoxRecord& box : run.boxes)
        EXPECT_FALSE(HoldsAny(box.box.text.toStdString(), passwords))
            << "a password in the box " << box.box.text.toStdString();
    EXPECT_FALSE(HoldsAny(run.output, passwords)) << "a password in the program's output";
}

std::vector<std::string> PasswordsOf(const std::vector<IniBranch>& branches) {
    std::vector<std::string> passwords;
    for (const IniBranch& branch : branches)
        passwords.push_back(branch.password.value_or(""));
    return passwords;
}

std::vector<std::string> TextsOf(const SweepRun& run) {
    std::vector<std::string> texts;
    for (const BoxRecord& box : run.boxes)
        texts.push_back(box.box.text.toStdString());
    return texts;
}

// --- A server down, then started again --------------------------------------

TEST(ServerFaultTest, DownItsBranchesAreReportedInOrderAndTheNextRunGetsAll) {
    // Given branches 1 to 6 on a server of the test's own, which is down, 7 to
    // 10 on the shared one
    OwnServer own;
    std::vector<IniBranch> branches = TenBranches(own.Fixture());
    const std::vector<IniBranch> shared = TenBranches();
    for (int n = 7; n <= 10; ++n)
        branches[n - 1] = shared[n - 1];
    TempFolder folder;
    WriteFiliaisIni(folder.Path(), "01", branches);
    std::vector<std::string> passwords = PasswordsOf(branches);
    passwords.push_back(own.Fixture().password);
    own.Stop();

    // When the sweep runs
    SweepRunOptions options{.description = "sweep with a server down",
                            .configFolder = folder.Path()};
    const SweepRun first = RunSweepWindow(options);

    // Then branches 1 to 6 are reported unreachable, each at its turn, and the
    // sweep goes on to the end on the other server
    EXPECT_EQ(Lines(first.rowsAtEnd), Lines(RowsOf({7, 8, 9, 10})));
    ASSERT_EQ(first.boxes.size(), 6u);
    for (const std::string& text : TextsOf(first))
        EXPECT_TRUE(text.starts_with(kUnreachableText.toStdString())) << text;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first.boxes[static_cast<std::size_t>(i)].progress, i) << "box " << i + 1;
    EXPECT_EQ(first.progress, 10);
    EXPECT_EQ(first.currentRow, 0);
    ExpectNoSecrets(first, passwords);

    // When the server is back on its port and a new window runs the sweep
    own.Start();
    const SweepRun second = RunSweepWindow(options);

    // Then every branch has its row
    EXPECT_EQ(Lines(second.rowsAtEnd), Lines(RowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
    EXPECT_TRUE(second.boxes.empty());
    EXPECT_EQ(second.progress, 10);
    ExpectNoSecrets(second, passwords);
}

// --- A server that accepts the connection and never answers ----------------

struct ProbeRun {
    int exitCode = -1;
    std::string stdoutText;
    std::string stderrText;
    std::vector<std::pair<long long, std::string>> attempts;
    std::vector<std::pair<long long, std::string>> boxes; // time, text as printed
    std::vector<std::string> rows;
    long long closedMs = -1;
    long long endMs = -1;
    std::string progress;
    int painted = -1;
    long long f1Ms = -1;
    double seconds = 0; // the child's whole run
};

// Runs the sweep in a child process whose client library reads
// <firebirdRoot>/firebird.conf.
ProbeRun RunProbe(const std::string& configFolder, const std::string& firebirdRoot,
                  const QStringList& extra = {}) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), QString::fromStdString(firebirdRoot));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    const auto started = std::chrono::steady_clock::now();
    probe.start(QStringLiteral(VORN_SWEEP_PROBE),
                QStringList{QString::fromStdString(configFolder), QStringLiteral("01"),
                            QStringLiteral("123")} +
                    extra);
    ProbeRun run;
    if (!probe.waitForFinished(120 * 1000 * kSlowdown)) {
        probe.kill();
        probe.waitForFinished();
        ADD_FAILURE() << "the probe did not end";
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.stdoutText = probe.readAllStandardOutput().toStdString();
    run.stderrText = probe.readAllStandardError().toStdString();
    std::istringstream lines(run.stdoutText);
    std::string kind;
    while (lines >> kind) {
        std::string rest;
        std::getline(lines, rest);
        if (!rest.empty() && rest.front() == ' ')
            rest.erase(0, 1);
        long long ms = -1;
        std::string tail;
        std::istringstream fields(rest);
        if (kind == "attempt" || kind == "box") {
            fields >> ms;
            std::getline(fields, tail);
            if (!tail.empty() && tail.front() == ' ')
                tail.erase(0, 1);
            (kind == "attempt" ? run.attempts : run.boxes).emplace_back(ms, tail);
        } else if (kind == "row") {
            run.rows.push_back(rest);
        } else if (kind == "closed") {
            run.closedMs = std::stoll(rest);
        } else if (kind == "end") {
            run.endMs = std::stoll(rest);
        } else if (kind == "progress") {
            run.progress = rest;
        } else if (kind == "painted") {
            run.painted = std::stoi(rest);
        } else if (kind == "f1") {
            run.f1Ms = std::stoll(rest);
        }
    }
    return run;
}

// A folder with a firebird.conf for the probe's client library.
std::string ClientConfig(const std::string& folder, int connectionTimeoutSeconds) {
    const std::string root = folder + "/firebird";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/firebird.conf")
        << "ConnectionTimeout = " << connectionTimeoutSeconds << "\n";
    std::filesystem::create_symlink(SystemFirebirdFolder() / "firebird.msg",
                                    root + "/firebird.msg");
    return root;
}

// The attempt whose connection string holds `text`; fails the test if none.
std::pair<long long, std::string> AttemptOn(const ProbeRun& run, const std::string& text) {
    for (const auto& attempt : run.attempts) {
        if (attempt.second.find(text) != std::string::npos)
            return attempt;
    }
    ADD_FAILURE() << "no attempt on " << text << "\n" << run.stdoutText;
    return {-1, ""};
}

TEST(ServerFaultTest, NonAnsweringServerHoldsOnlyItsOwnBranchAndNeverTheWindow) {
    // Given branch 2 on a listener that accepts and never answers, between
    // two reachable branches, and a client whose ConnectionTimeout is 3 s
    SilentListener listener;
    TempFolder folder;
    std::vector<IniBranch> branches = TenBranches();
    branches.resize(3);
    branches[1].server = "127.0.0.1";
    branches[1].port = std::to_string(listener.Port());
    branches[1].password = "Segredo-Sem-Resposta-41";
    WriteFiliaisIni(folder.Path(), "01", branches);
    const std::vector<std::string> passwords = PasswordsOf(branches);
    const std::string silent = "127.0.0.1/" + std::to_string(listener.Port());

    // When the sweep runs
    const ProbeRun run = RunProbe(folder.Path(), ClientConfig(folder.Path(), 3));

    // Then the silent branch's box comes when the client gives up, at its
    // turn, and branch 3's row after it
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText << run.stderrText;
    ASSERT_EQ(run.attempts.size(), 3u) << run.stdoutText;
    const long long silentStartMs = AttemptOn(run, silent).first;
    EXPECT_GE(listener.Accepted(), 1);
    ASSERT_EQ(run.boxes.size(), 1u) << run.stdoutText;
    const long long waitedMs = run.boxes[0].first - silentStartMs;
    EXPECT_GE(waitedMs, 2800) << "the connect gave up before the timeout";
    EXPECT_LE(waitedMs, 3000 + 2000 * kSlowdown) << "the connect outlasted the timeout";
    EXPECT_EQ(run.boxes[0].second,
              "ConnectionErrorBox Falha o conectar\\r\\nSQL Error: connection rejected by remote "
              "interface. Error Code: -923. Connection not established");
    EXPECT_EQ(Lines(run.rows), Lines(RowsOf({1, 3})));
    EXPECT_EQ(run.progress, "10 10");
    EXPECT_FALSE(HoldsAny(run.stdoutText, passwords));
    EXPECT_FALSE(HoldsAny(run.stderrText, passwords)) << run.stderrText;
    std::printf("observed: connect to a silent server blocked %lld ms, whole sweep %lld ms\n",
                waitedMs, run.endMs);

    // When the client would wait a minute, and F1 is pressed half a second
    // after the first row
    const ProbeRun closing = RunProbe(folder.Path(), ClientConfig(folder.Path() + "/long", 60),
                                      {QStringLiteral("--f1-after-first-row")});

    // Then the window painted meanwhile, and F1 ended the process with code 0
    // long before the client's timeout, with the silent connect still pending
    ASSERT_EQ(closing.exitCode, 0) << closing.stdoutText << closing.stderrText;
    EXPECT_EQ(Lines(closing.rows), Lines(RowsOf({1})));
    EXPECT_GE(closing.painted, 1) << "the window did not paint while a branch waited";
    EXPECT_GE(closing.closedMs, 0) << closing.stdoutText;
    EXPECT_TRUE(closing.boxes.empty()) << closing.stdoutText;
    EXPECT_EQ(closing.progress, "1 10");
    EXPECT_LT(closing.seconds, 10.0 * kSlowdown) << "the process waited for the client";
    EXPECT_FALSE(HoldsAny(closing.stdoutText + closing.stderrText, passwords));
    std::printf("observed: F1 at %lld ms, process ended after %.2f s\n", closing.f1Ms,
                closing.seconds);
}

// --- The configuration file while the sweep runs ----------------------------

struct ChangeCase {
    const char* description;
    // Changes the file at `path` once branch 3 is shown.
    std::function<void(const std::string& path)> change{};
};
using test::PrintTo;

// The file after the change: branches 5 and 9 only, on other databases.
std::vector<IniBranch> ChangedBranches() {
    return {FixtureBranch(5, "Nova Filial Cinco", "b8"),
            FixtureBranch(9, "Nova Filial Nove", "b10")};
}

class ConfigChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ConfigChangeTest, EveryBranchFollowsTheFileAsItWasAtTheSweepsStart) {
    const ChangeCase& c = GetParam();
    TempFolder folder;
    const std::string path = WriteFiliaisIni(folder.Path(), "01", TenBranches());
    SweepRunOptions options{.description = c.description, .configFolder = folder.Path()};
    options.onProgress = [&](TfrmEstoqueFiliais&, int position) {
        if (position == 3)
            c.change(path);
    };

    const SweepRun run = RunSweepWindow(options);

    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(RowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
    std::vector<std::string> attempts = run.attempts;
    std::vector<std::string> expected;
    for (const IniBranch& branch : TenBranches())
        expected.push_back(ConnectionStringOf(branch));
    std::sort(attempts.begin(), attempts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(attempts, expected);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(run.progress, 10);
    EXPECT_EQ(run.currentRow, 0);
    ExpectNoSecrets(run, {Fixture().password});
}

INSTANTIATE_TEST_SUITE_P(
    WhileRunning, ConfigChangeTest,
    ::testing::Values(
        ChangeCase{
            .description = "rewritten in place",
            .change =
                [](const std::string& path) {
                    const std::filesystem::path file(path);
                    WriteFiliaisIni(file.parent_path().string(), "01", ChangedBranches());
                },
        },
        ChangeCase{
            .description = "replaced by renaming a new file over it",
            .change =
                [](const std::string& path) {
                    const std::filesystem::path file(path);
                    const std::string staging = (file.parent_path() / "staging").string();
                    std::filesystem::create_directory(staging);
                    const std::string fresh = WriteFiliaisIni(staging, "01", ChangedBranches());
                    std::filesystem::rename(fresh, path);
                },
        },
        ChangeCase{
            .description = "deleted",
            .change = [](const std::string& path) { std::filesystem::remove(path); },
        }),
    CaseName());

// A configuration file that is there but cannot be read: a folder (root
// ignores file modes, and nobody can read a folder as a file), a named pipe
// that never gets a writer, a link to a device of endless bytes. Each is the
// standard error report, with its reason, at once: the window never waits
// for the pipe nor fills memory with the device.
struct UnreadableCase {
    const char* description;
    std::function<void(const std::string& path)> make{};
    const char* reason = "";
};

class UnreadableFileTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFileTest, EndsTheSweepBeforeAnythingIsTouched) {
    const UnreadableCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.Path() + "/FILIAIS-01.ini";
    c.make(path);

    const SweepRun run = RunSweepWindow(
        {.description = c.description, .configFolder = folder.Path(), .boundSeconds = 10});

    ASSERT_EQ(run.boxes.size(), 1u);
    const BoxSeen& report = run.boxes[0].box;
    EXPECT_EQ(report.objectName, QString::fromLatin1(kStandardErrorReportName));
    EXPECT_EQ(report.title, QStringLiteral("Vorn_Estoque.exe"));
    EXPECT_EQ(report.buttons, QMessageBox::Ok | QMessageBox::Abort);
    EXPECT_TRUE(report.text.startsWith(
        QString::fromStdString("Unable to open file \"" + path + "\": " + c.reason + ".")))
        << report.text.toStdString();
    EXPECT_TRUE(report.text.endsWith(kReportTail)) << report.text.toStdString();
    EXPECT_TRUE(run.rowsAppended.empty());
    EXPECT_TRUE(run.attempts.empty());
    EXPECT_FALSE(run.clientLoaded);
    EXPECT_EQ(run.progress, 0);
    EXPECT_TRUE(run.windowVisible);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{
            .description = "a folder",
            .make = [](const std::string& path) { std::filesystem::create_directory(path); },
            .reason = "Is a directory"},
        UnreadableCase{.description = "a named pipe",
                       .make =
                           [](const std::string& path) {
                               if (mkfifo(path.c_str(), 0600) != 0)
                                   throw std::runtime_error("cannot make a named pipe");
                           },
                       .reason = "Is a named pipe (FIFO), not a regular file"},
        UnreadableCase{
            .description = "a link to /dev/zero",
            .make =
                [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
            .reason = "Is a device, not a regular file"}),
    CaseName());

// --- Hostile configuration files --------------------------------------------

// Seeded bytes of every value; never starting with a byte-order mark.
std::string Junk(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    bytes[0] = 'x';
    return bytes;
}

struct BadFileCase {
    const char* description;
    std::function<std::string()> bytes{};
    std::vector<std::string> rows{};
    std::vector<QString> boxTextStarts{}; // connection error boxes, in order
    std::vector<std::string> secrets{};   // besides the fixture's password
};

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFileTest, GivesTheRulesMeaningWithoutCrashOrHang) {
    const BadFileCase& c = GetParam();
    TempFolder folder;
    WriteBytes(folder.Path() + "/FILIAIS-01.ini", c.bytes());

    // Generous for a busy two-core machine: the 50 MB file takes about 4 s
    // alone; a hang would run into the bound all the same.
    constexpr int kBoundSeconds = 30;
    const SweepRun run = RunSweepWindow({.description = c.description,
                                         .configFolder = folder.Path(),
                                         .boundSeconds = kBoundSeconds});

    EXPECT_LT(run.endedAtMs, kBoundSeconds * 1000 * kSlowdown);
    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(c.rows));
    ASSERT_EQ(run.boxes.size(), c.boxTextStarts.size());
    for (std::size_t i = 0; i < c.boxTextStarts.size(); ++i) {
        EXPECT_EQ(run.boxes[i].box.objectName, QString::fromLatin1(kConnectionErrorBoxName));
        EXPECT_TRUE(run.boxes[i].box.text.startsWith(c.boxTextStarts[i]))
            << run.boxes[i].box.text.toStdString();
    }
    EXPECT_EQ(run.progress, 10);
    EXPECT_TRUE(run.windowVisible);
    std::vector<std::string> secrets = c.secrets;
    secrets.push_back(Fixture().password);
    ExpectNoSecrets(run, secrets);
}

IniBranch Branch(int number, std::string nome, std::string_view database) {
    return FixtureBranch(number, std::move(nome), database);
}

std::string Repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string Utf16Le(const std::string& utf8) {
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    const QByteArray bytes = encoder(QString::fromStdString(utf8));
    return bytes.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFileCase{
            .description = "binary junk only",
            .bytes = [] { return Junk(256 * 1024, 7); },
        },
        BadFileCase{
            .description = "binary junk then a section",
            .bytes =
                [] {
                    return Junk(256 * 1024, 11) + "\n" +
                           IniSection(Branch(2, "Depois do Lixo", "b2"));
                },
            .rows = {"Depois do Lixo | 00123 | Chocolate “Noir” 70% – 4,99 € | 2,500"},
        },
        BadFileCase{
            .description = "50 MB with the sections at both ends",
            .bytes =
                [] {
                    std::string text = IniSection(Branch(1, "Primeira", "b1"));
                    const std::string line = "; " + std::string(97, 'c') + "\n";
                    text.reserve(50u * 1024 * 1024 + 1024);
                    while (text.size() < 50u * 1024 * 1024)
                        text += line;
                    return text + IniSection(Branch(10, "Última", "b10"));
                },
            .rows = {"Primeira | 00123 | Café torrado e moído – 500 g | 1.234,567",
                     "Última | 00123 | Ração para cães 15 kg | 10,000"},
        },
        BadFileCase{
            .description = "a name of 1 MB on one line",
            .bytes = [] { return IniSection(Branch(3, Repeated("Á", 512 * 1024), "b1")); },
            .rows = {Repeated("Á", 25) + " | 00123 | Café torrado e moído – 500 g | 1.234,567"},
        },
        BadFileCase{
            .description = "NUL bytes inside a name and a password",
            .bytes =
                [] {
                    IniBranch named = Branch(1, std::string("Loja\0Norte", 10), "b1");
                    IniBranch secret = Branch(2, "Segredo Nulo", "b2");
                    secret.password = std::string("Senha\0Nula-58", 13);
                    return IniSection(named) + IniSection(secret);
                },
            .rows = {std::string("Loja\0Norte", 10) +
                     " | 00123 | Café torrado e moído – 500 g | 1.234,567"},
            .boxTextStarts = {QStringLiteral(
                "Falha o conectar\r\nThe connection setting Password "
                "holds a NUL character and cannot be sent to the server.")},
            .secrets = {"Senha", "Nula-58"},
        },
        BadFileCase{
            .description = "CR LF, LF and CR line ends mixed",
            .bytes =
                [] {
                    return IniSection(Branch(1, "Linhas CRLF", "b1"), "\r\n") +
                           IniSection(Branch(2, "Linhas LF", "b6"), "\n") +
                           IniSection(Branch(3, "Linhas CR", "b7"), "\r");
                },
            .rows = {"Linhas CRLF | 00123 | Café torrado e moído – 500 g | 1.234,567",
                     "Linhas LF | 00123 | Primeira linha | 10,500",
                     "Linhas CR | 00123 | Fósforo longo – caixa | -3,750"},
        },
        BadFileCase{
            .description = "UTF-16 with its mark and an odd last byte",
            .bytes =
                [] {
                    return std::string("\xFF\xFE") +
                           Utf16Le(
                               IniSection(Branch(4, "Filial UTF-16 – São João", "b9"), "\r\n")) +
                           "x";
                },
            .rows = {"Filial UTF-16 – São João | 00123 | Maçã Fuji – bandeja | 0,001"},
        }),
    CaseName());

// --- What the server says, and a server given as an IPv6 address -----------

// A branch whose database refuses every connection with a message in
// Windows-1252 (its ON CONNECT trigger's exception), between a branch on
// localhost and one whose SERVER is the IPv6 loopback ::1.
TEST(ServerTextTest, WindowsTextInTheBoxAndAnIpv6ServerGetsItsRow) {
    TempFolder folder;
    Ipv6LoopbackRelay relay(Fixture().port);
    IniBranch ipv6 = Branch(3, "Filial IPv6", "b2");
    ipv6.server = "::1";
    ipv6.port = std::to_string(relay.Port());
    const std::vector<IniBranch> branches = {Branch(1, "Filial Centro", "b1"),
                                             Branch(2, "Filial Bloqueada", "blocked"), ipv6};
    WriteFiliaisIni(folder.Path(), "01", branches);

    const SweepRun run = RunSweepWindow(
        {.description = "server texts and addresses", .configFolder = folder.Path()});

    ASSERT_EQ(run.boxes.size(), 1u);
    const QString text = run.boxes[0].box.text;
    EXPECT_EQ(run.boxes[0].box.objectName, QString::fromLatin1(kConnectionErrorBoxName));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Falha o conectar\r\nSQL Error: exception 1 E_LOJA "
                                               "Loja bloqueada: manutenção às 22h ")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << text.toStdString();
    EXPECT_EQ(Lines(run.rowsAtEnd),
              Lines({"Filial Centro | 00123 | Café torrado e moído – 500 g | 1.234,567",
                     "Filial IPv6 | 00123 | Chocolate “Noir” 70% – 4,99 € | 2,500"}));
    EXPECT_NE(std::find(run.attempts.begin(), run.attempts.end(),
                        "[::1]/" + *ipv6.port + ":" + *ipv6.database),
              run.attempts.end());
    EXPECT_EQ(relay.Connections(), 1);
    EXPECT_EQ(run.progress, 10);
    ExpectNoSecrets(run, PasswordsOf(branches));
}

// --- The client library missing at run time ---------------------------------

struct LibraryCase {
    const char* description;
    // The names to load; "<junk>" stands for a text file named like the library.
    std::vector<std::string> names{};
    const char* messageFormat = ""; // "%s": the names joined by ", "
};

class MissingLibraryTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(MissingLibraryTest, EveryConfiguredBranchIsReportedAndTheSweepGoesOn) {
    const LibraryCase& c = GetParam();
    TempFolder folder;
    const std::string junk = folder.Path() + "/libfbclient.so.2";
    WriteBytes(junk, "not a shared object\n");
    const auto [names, message] = InjectLibraryNames(c.names, "<junk>", junk, c.messageFormat);
    const std::vector<IniBranch> branches = {Branch(2, "Dois", "b2"), Branch(5, "Cinco", "b5"),
                                             Branch(9, "Nove", "b9")};
    WriteFiliaisIni(folder.Path(), "01", branches);

    const SweepRun run = RunSweepWindow(
        {.description = c.description, .configFolder = folder.Path(), .libraryNames = names});

    EXPECT_EQ(TextsOf(run), std::vector<std::string>(3, "Falha o conectar\r\n" + message));
    for (const BoxRecord& box : run.boxes)
        EXPECT_EQ(box.box.title, QStringLiteral("Error"));
    EXPECT_EQ(run.attempts.size(), 3u);
    EXPECT_TRUE(run.rowsAtEnd.empty());
    EXPECT_FALSE(run.clientLoaded);
    EXPECT_EQ(run.progress, 10);
    EXPECT_EQ(run.currentRow, -1);
    ExpectNoSecrets(run, PasswordsOf(branches));
}

INSTANTIATE_TEST_SUITE_P(
    Names, MissingLibraryTest,
    ::testing::Values(
        LibraryCase{
            .description = "no name found",
            .names = {"libvorn-missing-a.so", "libvorn-missing-b.so.2"},
            .messageFormat = "None of the dynamic libraries can be found or is not loadable: %s !\n"
                             "Install the Firebird client library so that the system can load it."},
        LibraryCase{.description = "the last name a junk file",
                    .names = {"libvorn-missing-a.so", "<junk>"},
                    .messageFormat = "Client-Library %s found but could not be loaded. Check "
                                     "compile-target and library compatibility!"}),
    CaseName());

} // namespace
} // namespace vorn::test
