// The real Vorn_Verifica against the private Firebird server: each kind of
// branch failure sorted into its outcome, in text and in JSON, with the exit
// code and never a password in the output; the file's own faults; reading
// FILIAIS-<suffix>.ini beside the executable; ending on Ctrl+C.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/JsonSyntax.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;

const std::string kProgram = VORN_VERIFICA;
const std::string kWrongPassword = "Senha-Errada-Verifica-5x!";

// A loopback port of the test's own: bound, and listening only when asked,
// but never accepting. Not listening, every connection is refused at once;
// listening, the kernel completes each handshake and the peer then waits for
// an answer that never comes.
class OwnPort {
  public:
    explicit OwnPort(bool listening) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && listen(fd_, 16) != 0) ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        port_ = ntohs(address.sin_port);
    }
    OwnPort(const OwnPort&) = delete;
    OwnPort& operator=(const OwnPort&) = delete;
    ~OwnPort() { close(fd_); }

    [[nodiscard]] int Port() const { return port_; }
    // Waits up to `milliseconds` for a connection to be waiting.
    [[nodiscard]] bool ConnectionWaiting(int milliseconds) const {
        pollfd waiting{fd_, POLLIN, 0};
        return poll(&waiting, 1, milliseconds) == 1;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// What a case needs besides its file: kept alive while the program runs.
struct Scene {
    TempFolder folder{"vorn-verifica"};
    std::vector<std::string> environment; // "NAME=value", or "NAME" to remove it
    std::vector<std::unique_ptr<OwnPort>> ports;

    // A client configuration of the test's own (the client reads FIREBIRD's
    // firebird.conf), with the server's messages beside it.
    void ClientConnectionTimeout(int seconds) {
        const fs::path client = fs::path(folder.Path()) / "client";
        fs::create_directories(client);
        std::ofstream(client / "firebird.conf") << "ConnectionTimeout = " << seconds << "\n";
        fs::create_symlink(SystemFirebirdFolder() / "firebird.msg", client / "firebird.msg");
        environment.push_back("FIREBIRD=" + client.string());
    }
    int Port(bool listening) {
        ports.push_back(std::make_unique<OwnPort>(listening));
        return ports.back()->Port();
    }
};

// The environment of every run: the client's defaults, a Brazilian user's
// separators.
std::vector<std::string> BaseEnvironment() {
    return {"FIREBIRD",           "FIREBIRD_LOCK", "ISC_USER", "ISC_PASSWORD",
            "LC_ALL=pt_BR.UTF-8", "LANG",          "LANGUAGE"};
}

ProgramRun RunVerifica(std::vector<std::string> arguments, const std::vector<std::string>& extra) {
    arguments.insert(arguments.begin(), kProgram);
    std::vector<std::string> environment = BaseEnvironment();
    environment.insert(environment.end(), extra.begin(), extra.end());
    return RunWithEnvironment(arguments, environment);
}

std::vector<std::string> Secrets() {
    return {Fixture().password, Fixture().sysdbaPassword, kWrongPassword};
}

void ExpectNoSecret(const std::string& output) {
    for (const std::string& secret : Secrets())
        EXPECT_EQ(output.find(secret), std::string::npos) << "a password in:\n" << output;
}

// --- One branch, each way it can fail ------------------------------------

struct BranchCase {
    const char* description;
    std::function<IniBranch(Scene&)> branch;
    std::vector<std::string> arguments; // after the file
    int exitCode;
    std::string outcome;               // as JSON names it
    std::vector<std::string> mentions; // what the text holds
};

IniBranch On(std::string_view database) {
    return FixtureBranch(1, "Padaria São João", database);
}

class VerificaBranchTest : public ::testing::TestWithParam<BranchCase> {};

TEST_P(VerificaBranchTest, SortsTheOutcomeAndSaysSoInTextAndJson) {
    const BranchCase& c = GetParam();
    Scene scene;
    const std::string file = WriteFiliaisIni(scene.folder.Path(), "01", {c.branch(scene)});
    std::vector<std::string> arguments{file};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const ProgramRun text = RunVerifica(arguments, scene.environment);
    arguments.push_back("--json");
    const ProgramRun json = RunVerifica(arguments, scene.environment);

    EXPECT_EQ(text.exitCode, c.exitCode) << text.output;
    for (const std::string& words : c.mentions)
        EXPECT_NE(text.output.find(words), std::string::npos) << words << " in:\n" << text.output;
    const std::string summary = c.exitCode == 0 ? "1 de 1 filial OK" : "0 de 1 filial OK";
    EXPECT_NE(text.output.find(summary), std::string::npos) << text.output;
    ExpectNoSecret(text.output);

    EXPECT_EQ(json.exitCode, c.exitCode) << json.output;
    EXPECT_EQ(JsonSyntax::ErrorIn(json.output), "") << json.output;
    EXPECT_NE(json.output.find("\"resultado\":\"" + c.outcome + "\""), std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find("\"codigo_saida\":" + std::to_string(c.exitCode)), std::string::npos)
        << json.output;
    ExpectNoSecret(json.output);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, VerificaBranchTest,
    ::testing::Values(
        BranchCase{"reachable and readable",
                   [](Scene&) { return On("b1"); },
                   {},
                   0,
                   "ok",
                   {"OK em", "Servidor Firebird: LI-V3.0", "Conexão criptografada: sim",
                    "ACADPROD: CODIGO, NOME e SALDO_ATU podem ser lidos"}},
        BranchCase{"with a product code: the row as the window shows it",
                   [](Scene&) { return On("b1"); },
                   {"-123"},
                   0,
                   "ok",
                   {"Padaria São João | 00123 | Café torrado e moído – 500 g | 1.234,567"}},
        BranchCase{"a wrong password",
                   [](Scene&) {
                       IniBranch branch = On("b1");
                       branch.password = kWrongPassword;
                       return branch;
                   },
                   {},
                   1,
                   "login_recusado",
                   {"FALHOU", "login recusado", "Your user name and password are not defined"}},
        BranchCase{"a database the server does not have",
                   [](Scene&) { return On("nao_existe"); },
                   {},
                   1,
                   "banco_nao_encontrado",
                   {"banco de dados não encontrado", "nao_existe.fdb"}},
        BranchCase{"no table ACADPROD",
                   [](Scene&) { return On("no_table"); },
                   {},
                   1,
                   "acadprod_ilegivel",
                   {"a ACADPROD não pode ser lida", "Table unknown"}},
        BranchCase{"ACADPROD without SALDO_ATU, with a product code",
                   [](Scene&) { return On("no_column"); },
                   {"-123"},
                   1,
                   "acadprod_ilegivel",
                   {"a ACADPROD não pode ser lida", "SALDO_ATU"}},
        BranchCase{"a port that refuses",
                   [](Scene& scene) {
                       IniBranch branch = On("b1");
                       branch.port = std::to_string(scene.Port(false));
                       return branch;
                   },
                   {},
                   1,
                   "servidor_nao_alcancado",
                   {"servidor não alcançado", "Failed to establish a connection"}},
        BranchCase{"a server that never answers, with a two-second ConnectionTimeout",
                   [](Scene& scene) {
                       scene.ClientConnectionTimeout(2);
                       IniBranch branch = On("b1");
                       branch.port = std::to_string(scene.Port(true));
                       return branch;
                   },
                   {},
                   1,
                   "servidor_nao_alcancado",
                   {"servidor não alcançado"}},
        BranchCase{"no usable client library",
                   [](Scene& scene) {
                       // What the loader finds first under the client's two
                       // names: files that are no library.
                       for (const char* name : {"libfbclient.so.2", "libfbclient.so"})
                           std::ofstream(fs::path(scene.folder.Path()) / name) << "no library\n";
                       scene.environment.push_back("LD_LIBRARY_PATH=" + scene.folder.Path());
                       return On("b1");
                   },
                   {},
                   1,
                   "biblioteca_cliente",
                   {"biblioteca cliente do Firebird", "libfbclient.so.2"}}),
    CaseName());

// --- The file's own faults ------------------------------------------------

TEST(VerificaTest, AdviceAloneKeepsExitCodeZeroAFindingThatChangesTheProgramMakesItOne) {
    // Given a branch that works, logged in as SYSDBA (advice only)
    Scene scene;
    IniBranch branch = On("b1");
    branch.user = "SYSDBA";
    branch.password = Fixture().sysdbaPassword;
    const std::string file = WriteFiliaisIni(scene.folder.Path(), "01", {branch});
    const ProgramRun advised = RunVerifica({file}, {});
    // And the same file with a misspelt key and a header the program does not read
    std::ofstream(file, std::ios::app) << "DATABSE=/srv/outra.fdb\n[VORNBASE 2]\nDATABASE=x\n";
    const ProgramRun faulty = RunVerifica({file}, {});

    EXPECT_EQ(advised.exitCode, 0) << advised.output;
    EXPECT_NE(advised.output.find("AVISO linha 6, [VORNBASE1] USER: SYSDBA"), std::string::npos)
        << advised.output;
    EXPECT_EQ(faulty.exitCode, 1) << faulty.output;
    EXPECT_NE(faulty.output.find("ERRO  linha 9, [VORNBASE1] DATABSE: chave desconhecida"),
              std::string::npos)
        << faulty.output;
    EXPECT_NE(faulty.output.find("ERRO  linha 10, [VORNBASE 2]: seção ignorada"), std::string::npos)
        << faulty.output;
    EXPECT_NE(faulty.output.find("1 de 1 filial OK; no arquivo, 2 erros e 1 aviso"),
              std::string::npos)
        << faulty.output;
    ExpectNoSecret(advised.output + faulty.output);
}

TEST(VerificaTest, ReadsFiliaisBesideItselfByItsSuffixAsTheProgramDoes) {
    // Given a copy of the checker in a folder with FILIAIS-01.ini beside it
    Scene scene;
    const fs::path copy = fs::path(scene.folder.Path()) / "Vorn_Verifica";
    fs::copy_file(kProgram, copy);
    WriteFiliaisIni(scene.folder.Path(), "01", {On("b1")});

    // When it runs with -01 from elsewhere
    const ProgramRun run = RunWithEnvironment({copy.string(), "-01"}, BaseEnvironment());

    // Then it read that file
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Arquivo: " + scene.folder.Path() + "/FILIAIS-01.ini"),
              std::string::npos)
        << run.output;
}

struct UnusableCase {
    const char* description;
    std::vector<std::string> arguments;
    std::string output; // what standard output holds; the usage goes to standard error
};

class VerificaUnusableTest : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(VerificaUnusableTest, ExitsWithCodeTwo) {
    const ProgramRun run = RunVerifica(GetParam().arguments, {});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(GetParam().output), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerificaUnusableTest,
    ::testing::Values(UnusableCase{"no such file",
                                   {"/nonexistent/FILIAIS-01.ini"},
                                   "Não foi possível ler o arquivo: o arquivo não existe"},
                      UnusableCase{"a folder", {"/"}, "Não foi possível ler o arquivo"},
                      UnusableCase{"no such file, as JSON",
                                   {"/nonexistent/FILIAIS-01.ini", "--json"},
                                   "{\"arquivo\":{\"caminho\":\"/nonexistent/FILIAIS-01.ini\""},
                      UnusableCase{"no file named", {"--json"}, ""},
                      UnusableCase{"an unknown option", {"x.ini", "--porta"}, ""},
                      UnusableCase{"three arguments", {"x.ini", "-1", "-2"}, ""}),
    CaseName());

// --- Ctrl+C -----------------------------------------------------------------

TEST(VerificaTest, CtrlCEndsItAtOnceWhileAServerKeepsItWaiting) {
    // Given a branch on a server that never answers, within the client's
    // default time-out of minutes
    Scene scene;
    OwnPort silent(true);
    IniBranch branch = On("b1");
    branch.port = std::to_string(silent.Port());
    const std::string file = WriteFiliaisIni(scene.folder.Path(), "01", {branch});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str()), const_cast<char*>(file.c_str()),
                            nullptr};
    // Started as from a terminal, in the foreground: Ctrl+C not ignored,
    // whatever this process was started with.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &interrupt);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kProgram.c_str(), &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // When the checker is waiting on it (the client library loaded, its own
    // signal handlers in place) and Ctrl+C comes
    const bool waiting = silent.ConnectionWaiting(60000);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);

    // Then it ends with 130, as after any interrupted program
    EXPECT_TRUE(waiting) << "the checker never connected";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
}

} // namespace
} // namespace vorn::test
