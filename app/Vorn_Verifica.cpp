// Vorn_Verifica: checks a branch configuration file the way Vorn_Estoque
// reads it, then every branch it configures, at once, under the program's own
// bounds, and says in Portuguese what is wrong and where. Like the program, it
// only reads. A console program: no window, no Qt.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/check/BranchChecks.h"
#include "core/check/CheckReport.h"
#include "core/check/FileFindings.h"
#include "core/config/BranchConfig.h"
#include "core/config/CommandLine.h"
#include "core/config/IniFile.h"
#include "core/sweep/SweepPlan.h"
#include "core/text/DisplayFormat.h"
#include "core/text/IntegerRules.h"
#include "core/text/TextCodec.h"
#include "database/FirebirdCheck.h"
#include "platform/Platform.h"

namespace {

using vorn::platform::StandardStream;

constexpr std::string_view kUsage =
    "Uso: Vorn_Verifica -<sufixo> [-<código>] [--json]\n"
    "     Vorn_Verifica <arquivo> [-<código>] [--json]\n"
    "\n"
    "Confere um arquivo de filiais do Vorn_Estoque e a conexão com cada filial\n"
    "configurada, sem alterar nada.\n"
    "\n"
    "  -<sufixo>   lê FILIAIS-<sufixo>.ini da pasta do Vorn_Verifica, como o\n"
    "              Vorn_Estoque (o primeiro caractere é descartado: -01 lê\n"
    "              FILIAIS-01.ini)\n"
    "  <arquivo>   lê esse arquivo: um argumento que termina em .ini ou que tem\n"
    "              / ou \\ é o caminho de um arquivo (para conferir um arquivo\n"
    "              antes de copiá-lo para o caixa)\n"
    "  -<código>   também procura esse produto em cada filial e mostra a linha\n"
    "              como a janela mostraria (o primeiro caractere é descartado)\n"
    "  --json      escreve o relatório como um documento JSON\n"
    "  -h, --help  mostra esta ajuda\n"
    "\n"
    "Códigos de saída:\n"
    "  0    nenhum erro no arquivo e todas as filiais configuradas OK (avisos,\n"
    "       como USER=SYSDBA ou senha vazia, não contam)\n"
    "  1    algum erro no arquivo (algo que o programa ignora ou lê de outro\n"
    "       jeito) ou alguma filial com falha\n"
    "  2    arquivo ausente ou ilegível, ou argumentos errados\n"
    "  130  interrompido (Ctrl+C)\n";

struct Options {
    std::string file;                  // the first argument
    std::optional<std::string> codigo; // the second, if any
    bool json = false;
    bool help = false;
    std::optional<std::string> error; // what is wrong with the arguments
};

Options ReadOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help" || argument == "/?")
            options.help = true;
        else if (argument == "--json")
            options.json = true;
        else if (argument.starts_with("--"))
            options.error = "opção desconhecida: " + argument;
        else
            positional.push_back(argument);
    }
    if (!options.error && !options.help) {
        if (positional.empty())
            options.error = "falta o arquivo de filiais (-<sufixo> ou o caminho de um .ini)";
        else if (positional.size() > 2)
            options.error = "argumentos demais: " + positional[2];
    }
    if (!positional.empty())
        options.file = positional[0];
    if (positional.size() > 1)
        options.codigo = positional[1];
    return options;
}

// A path, when it ends in ".ini" or names a folder; otherwise a suffix, as
// Vorn_Estoque takes its first argument.
bool NamesAFile(std::string_view argument) {
    const bool ini = argument.size() >= 4 &&
                     vorn::EqualsIgnoringAsciiCase(argument.substr(argument.size() - 4), ".ini");
    return ini || argument.find_first_of("/\\") != std::string_view::npos;
}

void Write(StandardStream stream, std::string_view text) {
    (void)vorn::platform::WriteStandard(stream, text);
}

// Reads the file; its bytes, or the exit code after saying why not.
std::optional<std::string> ReadFile(const std::string& path, bool json) {
    vorn::platform::FileContents file = vorn::platform::ReadWholeFile(path);
    if (file.status == vorn::platform::FileContents::Status::Ok)
        return std::move(file.bytes);
    const std::string reason = file.status == vorn::platform::FileContents::Status::NotFound
                                   ? "o arquivo não existe"
                                   : file.error;
    Write(StandardStream::Output,
          json ? vorn::UnreadableFileJson(path, reason) : vorn::UnreadableFileText(path, reason));
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // First, while this is the only thread: Ctrl+C ends the checker at once,
    // also once the Firebird client has put its own handlers in.
    (void)vorn::platform::ExitOnStopRequest();
    // A client library in the working folder is never loaded.
    vorn::platform::KeepWorkingFolderOutOfLibrarySearch();

    const Options options = ReadOptions(vorn::ProgramArguments(argc, argv));
    if (options.help) {
        Write(StandardStream::Output, kUsage);
        return vorn::kExitOk;
    }
    if (options.error) {
        Write(StandardStream::Error,
              "Vorn_Verifica: " + *options.error + "\n\n" + std::string(kUsage));
        return vorn::kExitUnusable;
    }

    vorn::CheckReport report;
    if (NamesAFile(options.file)) {
        report.path = options.file;
    } else {
        const std::optional<std::string> path =
            vorn::ConfigFilePath(vorn::PastaExecutavel(), vorn::DropFirstCharacter(options.file));
        report.path = path.value_or(options.file);
    }
    if (options.codigo) {
        report.codigoArgument = *options.codigo;
        report.codigoProduto = vorn::StrToIntDef(vorn::DropFirstCharacter(*options.codigo), 0);
    }
    std::optional<std::string> bytes = ReadFile(report.path, options.json);
    if (!bytes)
        return vorn::kExitUnusable;

    const vorn::IniFile configuration = vorn::IniFile::Parse(std::move(*bytes));
    report.encoding = configuration.Encoding();
    report.findings = vorn::FindFindings(configuration);
    const vorn::SweepPlan plan = vorn::PlanSweep(configuration, report.codigoProduto.value_or(0));
    std::size_t configured = 0;
    for (const vorn::PlannedBranch& branch : plan.branches)
        configured += branch.branch.has_value();
    if (!options.json)
        Write(StandardStream::Output, vorn::FileSectionText(report, configured));

    // Read once, as the program does.
    const vorn::NumberSeparators separators = vorn::RegionalNumberSeparators();
    vorn::BranchChecks checks(std::make_shared<vorn::FirebirdChecker>(separators));
    report.branches = checks.Run(plan, report.codigoProduto, [&](const vorn::BranchReport& branch) {
        if (!options.json)
            Write(StandardStream::Output,
                  vorn::BranchText(branch, report.codigoProduto, separators));
    });
    Write(StandardStream::Output,
          options.json ? vorn::ReportJson(report, separators) : vorn::SummaryText(report));

    const int code = vorn::ExitCode(report);
    // A check stopped by a bound may be stuck in the network for minutes:
    // nothing waits for it, nor unloads the client library under it.
    if (!checks.WaitFinished(std::chrono::milliseconds(300)))
        vorn::platform::ExitNow(code);
    return code;
}
