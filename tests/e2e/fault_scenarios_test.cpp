// The sweep under faults, each with one expected outcome: a server that stops
// between two branches and comes back, a configuration file that changes
// during the sweep, cannot be read or is hostile, a client library that
// cannot be loaded. In every scenario no box and nothing the program prints
// shows a password. (Servers that hold a visit, and a configuration file
// slower than start-up, are the real executable's: slow_servers_test.sh and
// large_config_test.sh.)
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringEncoder>

#include "e2e/Scenarios.h"
#include "e2e/SweepRun.h"
#include "support/CaseName.h"
#include "support/Fixture.h"
#include "support/Helpers.h"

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
    std::vector<std::string> passwords{Fixture().password, own.Fixture().password};
    own.Stop();

    // When the sweep runs
    SweepRunOptions options{.description = "sweep with a server down",
                            .configFolder = folder.Path()};
    const SweepRun first = RunSweepWindow(options);

    // Then branches 1 to 6 are reported unreachable, each at its turn, and the
    // sweep goes on to the end on the other server
    EXPECT_EQ(Lines(first.rowsAtEnd), Lines(RowsOf({7, 8, 9, 10})));
    ASSERT_EQ(first.boxes.size(), 6u);
    for (int n = 1; n <= 6; ++n)
        ExpectBox(first.boxes[static_cast<std::size_t>(n - 1)], ConnectionBox(kUnreachableText, n),
                  {}, {}, passwords);
    EXPECT_EQ(first.progress, 10);
    EXPECT_EQ(first.currentRow, 0);
    EXPECT_FALSE(HoldsAny(first.output, passwords));

    // When the server is back on its port and a new window runs the sweep
    own.Start();
    const SweepRun second = RunSweepWindow(options);

    // Then every branch has its row
    EXPECT_EQ(Lines(second.rowsAtEnd), Lines(RowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
    EXPECT_TRUE(second.boxes.empty());
    EXPECT_EQ(second.progress, 10);
    EXPECT_FALSE(HoldsAny(second.output, passwords));
}

// --- The configuration file --------------------------------------------------

// The file after a change: branches 5 and 9 only, on other databases.
void WriteChangedFile(const std::string& path) {
    const std::filesystem::path file(path);
    WriteFiliaisIni(
        file.parent_path().string(), "01",
        {FixtureBranch(5, "Nova Filial Cinco", "b8"), FixtureBranch(9, "Nova Filial Nove", "b10")});
}

// Ten branches on the fixture databases, the file then changed as branch 3
// is shown: every branch follows the file as it was at the sweep's start.
ScenarioCase ChangedAtBranch3(const char* description,
                              std::function<void(const std::string& path)> change) {
    return {.description = description,
            .scene = [] { return Scene{.branches = TenBranches()}; },
            .rows = RowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
            .attempted = std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
            .atBranch3 = std::move(change)};
}

// A file that is there but cannot be read: the standard error report, with
// its reason, at once; no branch is visited and the window never waits for
// a pipe nor fills memory with a device.
ScenarioCase Unreadable(const char* description, std::function<void(const std::string&)> make,
                        const char* reason) {
    return {.description = description,
            .scene = [make] { return Scene{.file = make}; },
            .boxes = {StandardReport(QStringLiteral("Unable to open file \"<file>\": ") +
                                         QString::fromUtf8(reason) + QStringLiteral("."),
                                     {}, 1)},
            .attempted = std::vector<int>{},
            .progress = 0,
            .currentRow = -1,
            .clientAsked = false,
            .boundSeconds = 10};
}

// Seeded bytes of every value; never starting with a byte-order mark.
std::string Junk(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    bytes[0] = 'x';
    return bytes;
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

// A hostile file of these bytes: the file rules' meaning, or unconfigured
// branches; never a crash or a hang. Generous for a busy two-core machine:
// the 50 MB file takes seconds; a hang would run into the bound all the same.
ScenarioCase Hostile(const char* description, std::function<std::string()> bytes,
                     std::vector<std::string> rows, std::vector<ExpectedBox> boxes = {},
                     std::vector<std::string> secrets = {}) {
    const int currentRow = rows.empty() ? -1 : 0;
    const bool anyBranch = !rows.empty() || !boxes.empty();
    return {.description = description,
            .scene =
                [bytes, secrets] {
                    return Scene{
                        .file = [bytes](const std::string& path) { WriteBytes(path, bytes()); },
                        .secrets = secrets};
                },
            .rows = std::move(rows),
            .boxes = std::move(boxes),
            .currentRow = currentRow,
            .clientAsked = anyBranch};
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScenarioTest,
    ::testing::Values(
        ChangedAtBranch3("rewritten in place during the sweep", WriteChangedFile),
        ChangedAtBranch3("replaced by renaming a new file over it during the sweep",
                         [](const std::string& path) {
                             const std::filesystem::path file(path);
                             const std::filesystem::path staging = file.parent_path() / "staging";
                             std::filesystem::create_directory(staging);
                             WriteChangedFile((staging / file.filename()).string());
                             std::filesystem::rename(staging / file.filename(), path);
                         }),
        ChangedAtBranch3("deleted during the sweep",
                         [](const std::string& path) { std::filesystem::remove(path); }),
        // Root ignores file modes; nobody can read a folder as a file.
        Unreadable(
            "a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
            "Is a directory"),
        Unreadable(
            "a named pipe that never gets a writer",
            [](const std::string& path) {
                if (mkfifo(path.c_str(), 0600) != 0)
                    throw std::runtime_error("cannot make a named pipe");
            },
            "Is a named pipe (FIFO), not a regular file"),
        Unreadable(
            "a link to /dev/zero",
            [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
            "Is a device, not a regular file"),
        Hostile("binary junk only", [] { return Junk(256 * 1024, 7); }, {}),
        Hostile("binary junk then a section",
                [] {
                    return Junk(256 * 1024, 11) + "\n" +
                           IniSection(FixtureBranch(2, "Depois do Lixo", "b2"));
                },
                {"Depois do Lixo | 00123 | Chocolate “Noir” 70% – 4,99 € | 2,500"}),
        Hostile("50 MB with the sections at both ends",
                [] {
                    std::string text = IniSection(FixtureBranch(1, "Primeira", "b1"));
                    const std::string line = "; " + std::string(97, 'c') + "\n";
                    text.reserve(50u * 1024 * 1024 + 1024);
                    while (text.size() < 50u * 1024 * 1024)
                        text += line;
                    return text + IniSection(FixtureBranch(10, "Última", "b10"));
                },
                {"Primeira | 00123 | Café torrado e moído – 500 g | 1.234,567",
                 "Última | 00123 | Ração para cães 15 kg | 10,000"}),
        Hostile("a name of 1 MB on one line",
                [] { return IniSection(FixtureBranch(3, Repeated("Á", 512 * 1024), "b1")); },
                {Repeated("Á", 25) + " | 00123 | Café torrado e moído – 500 g | 1.234,567"}),
        Hostile("NUL bytes inside a name and a password",
                [] {
                    IniBranch named = FixtureBranch(1, std::string("Loja\0Norte", 10), "b1");
                    IniBranch secret = FixtureBranch(2, "Segredo Nulo", "b2");
                    secret.password = std::string("Senha\0Nula-58", 13);
                    return IniSection(named) + IniSection(secret);
                },
                {std::string("Loja\0Norte", 10) +
                 " | 00123 | Café torrado e moído – 500 g | 1.234,567"},
                {ConnectionBox(
                    QStringLiteral("Falha o conectar\r\nThe connection setting PASSWORD "
                                   "holds a NUL character and cannot be sent to the server."),
                    2)},
                {"Senha", "Nula-58"}),
        Hostile("CR LF, LF and CR line ends mixed",
                [] {
                    return IniSection(FixtureBranch(1, "Linhas CRLF", "b1"), "\r\n") +
                           IniSection(FixtureBranch(2, "Linhas LF", "b6"), "\n") +
                           IniSection(FixtureBranch(3, "Linhas CR", "b7"), "\r");
                },
                {"Linhas CRLF | 00123 | Café torrado e moído – 500 g | 1.234,567",
                 "Linhas LF | 00123 | Primeira linha | 10,500",
                 "Linhas CR | 00123 | Fósforo longo – caixa | -3,750"}),
        Hostile("UTF-16 with its mark and an odd last byte",
                [] {
                    return std::string("\xFF\xFE") +
                           Utf16Le(IniSection(FixtureBranch(4, "Filial UTF-16 – São João", "b9"),
                                              "\r\n")) +
                           "x";
                },
                {"Filial UTF-16 – São João | 00123 | Maçã Fuji – bandeja | 0,001"})),
    CaseName());

// --- The client library missing at run time ---------------------------------

// Branches 2, 5 and 9 with these library names: every configured branch gets
// the connection error box with the loader's text, and the sweep goes on.
ScenarioCase LibraryNames(const char* description, std::vector<std::string> names,
                          const char* messageFormat) {
    QString message = QString::fromUtf8(messageFormat);
    QString joined;
    for (const std::string& name : names)
        joined += (joined.isEmpty() ? "" : ", ") + QString::fromStdString(name);
    message.replace(QStringLiteral("%s"), joined);
    const QString text = QStringLiteral("Falha o conectar\r\n") + message;
    return {.description = description,
            .scene =
                [names] {
                    return Scene{.branches = {FixtureBranch(2, "Dois", "b2"),
                                              FixtureBranch(5, "Cinco", "b5"),
                                              FixtureBranch(9, "Nove", "b9")},
                                 .libraryNames = names};
                },
            .boxes = {ConnectionBox(text, 2, true), ConnectionBox(text, 5, true),
                      ConnectionBox(text, 9, true)},
            .attempted = std::vector<int>{2, 5, 9},
            .currentRow = -1};
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, ScenarioTest,
    ::testing::Values(
        LibraryNames("no name found", {"libvorn-missing-a.so", "libvorn-missing-b.so.2"},
                     "None of the dynamic libraries can be found or is not loadable: %s !\n"
                     "Install the Firebird client library so that the system can load it."),
        LibraryNames("the last name a junk file", {"libvorn-missing-a.so", "<junk>"},
                     "Client-Library %s found but could not be loaded. Check compile-target and "
                     "library compatibility!")),
    CaseName());

} // namespace
} // namespace vorn::test
