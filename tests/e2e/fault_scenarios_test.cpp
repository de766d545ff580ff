// The real window, visits and Firebird layer under faults only the whole
// shows: a server that stops between two branches and comes back, and
// hostile configuration files read through the whole program. In every
// scenario no box and nothing the program prints shows a password. (Servers
// that hold a visit, and a configuration file slower than start-up, are the
// real executable's: slow_servers_test.sh and large_config_test.sh. A file
// changed during the sweep is the sweep's own (tests/core), a file that
// cannot be read the file reader's and the sweep's (tests/platform,
// tests/core), a missing client library the Firebird layer's
// (tests/database).)
#include <signal.h>
#include <stdlib.h>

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

TEST(ServerFaultTest, DownItsBranchesEachGetABoxAndTheNextRunGetsAll) {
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

    // Then branches 1 to 6 each get the connection error box, and the sweep
    // goes on to the end on the other server
    EXPECT_EQ(Lines(first.rowsAtEnd), Lines(RowsOf({7, 8, 9, 10})));
    ASSERT_EQ(first.boxes.size(), 6u);
    for (const BoxSeen& box : first.boxes) {
        EXPECT_EQ(box.objectName, QString::fromLatin1(kConnectionErrorBoxName));
        EXPECT_FALSE(HoldsAny(box.text.toStdString(), passwords)) << "a password in a box";
    }
    EXPECT_EQ(first.progress, 10);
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

// A hostile configuration file read through the whole program: the file
// rules' meaning, or unconfigured branches; never a crash or a hang (the
// run's watchdog ends the process when the sweep outlives its bound).
struct HostileCase {
    const char* description;
    std::function<std::string()> bytes;
    std::vector<std::string> rows; // as the grid shows them
    // The text each connection error box starts with, in order.
    std::vector<QString> boxes = {};
    std::vector<std::string> secrets = {}; // besides the fixture's password
};
using test::PrintTo;

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileTest, ShowsWhatTheFileRulesSayWithoutACrashOrAHang) {
    const HostileCase& c = GetParam();
    TempFolder folder;
    WriteBytes(folder.Path() + "/FILIAIS-01.ini", c.bytes());
    std::vector<std::string> secrets = c.secrets;
    secrets.push_back(Fixture().password);

    const SweepRun run =
        RunSweepWindow({.description = c.description, .configFolder = folder.Path()});

    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(c.rows));
    EXPECT_EQ(run.progress, 10) << "the sweep did not get to its end";
    ASSERT_EQ(run.boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        const BoxSeen& box = run.boxes[i];
        EXPECT_EQ(box.objectName, QString::fromLatin1(kConnectionErrorBoxName));
        EXPECT_TRUE(box.text.startsWith(c.boxes[i])) << box.text.toStdString();
        EXPECT_FALSE(HoldsAny(box.text.toStdString(), secrets)) << "a password in a box";
    }
    EXPECT_FALSE(HoldsAny(run.output, secrets)) << "a password in the program's output";
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFileTest,
    ::testing::Values(
        HostileCase{"binary junk only", [] { return Junk(256 * 1024, 7); }, {}},
        HostileCase{"binary junk then a section",
                    [] {
                        return Junk(256 * 1024, 11) + "\n" +
                               IniSection(FixtureBranch(2, "Depois do Lixo", "b2"));
                    },
                    {"Depois do Lixo | 00123 | Chocolate “Noir” 70% – 4,99 € | 2,500"}},
        HostileCase{"50 MB with the sections at both ends",
                    [] {
                        std::string text = IniSection(FixtureBranch(1, "Primeira", "b1"));
                        const std::string line = "; " + std::string(97, 'c') + "\n";
                        text.reserve(50u * 1024 * 1024 + 1024);
                        while (text.size() < 50u * 1024 * 1024)
                            text += line;
                        return text + IniSection(FixtureBranch(10, "Última", "b10"));
                    },
                    {"Primeira | 00123 | Café torrado e moído – 500 g | 1.234,567",
                     "Última | 00123 | Ração para cães 15 kg | 10,000"}},
        HostileCase{"a name of 1 MB on one line",
                    [] { return IniSection(FixtureBranch(3, Repeated("Á", 512 * 1024), "b1")); },
                    {Repeated("Á", 25) + " | 00123 | Café torrado e moído – 500 g | 1.234,567"}},
        // The password reaches the Firebird layer whole, NUL and all, and is
        // refused there (rather than sent cut short at the NUL).
        HostileCase{"NUL bytes inside a name and a password",
                    [] {
                        IniBranch named = FixtureBranch(1, std::string("Loja\0Norte", 10), "b1");
                        IniBranch secret = FixtureBranch(2, "Segredo Nulo", "b2");
                        secret.password = std::string("Senha\0Nula-58", 13);
                        return IniSection(named) + IniSection(secret);
                    },
                    {std::string("Loja\0Norte", 10) +
                     " | 00123 | Café torrado e moído – 500 g | 1.234,567"},
                    {QStringLiteral("Falha o conectar\r\nThe connection setting PASSWORD holds "
                                    "a NUL character")},
                    {"Senha", "Nula-58"}},
        HostileCase{"CR LF, LF and CR line ends mixed",
                    [] {
                        return IniSection(FixtureBranch(1, "Linhas CRLF", "b1"), "\r\n") +
                               IniSection(FixtureBranch(2, "Linhas LF", "b6"), "\n") +
                               IniSection(FixtureBranch(3, "Linhas CR", "b7"), "\r");
                    },
                    {"Linhas CRLF | 00123 | Café torrado e moído – 500 g | 1.234,567",
                     "Linhas LF | 00123 | Primeira linha | 10,500",
                     "Linhas CR | 00123 | Fósforo longo – caixa | -3,750"}},
        HostileCase{"UTF-16 with its mark and an odd last byte",
                    [] {
                        return std::string("\xFF\xFE") +
                               Utf16Le(IniSection(
                                   FixtureBranch(4, "Filial UTF-16 – São João", "b9"), "\r\n")) +
                               "x";
                    },
                    {"Filial UTF-16 – São João | 00123 | Maçã Fuji – bandeja | 0,001"}}),
    CaseName());

} // namespace
} // namespace vorn::test
