/*
 * Writes a CheckReport out as Portuguese text or as JSON and derives the exit code from it. The
 * text comes in pieces: FileSectionText() first, BranchText() once per branch, SummaryText() last.
 * ReportJson() needs the checks of all branches, so it can only run after the last one has ended.
 * Both forms take their wording for an outcome from WordsFor() and format a product row with the
 * same display functions. JsonObject joins escaped members in call order and takes nested objects
 * as finished JSON text. The functions only read the report and keep no state between calls.
 */
#include "core/check/CheckReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/config/BranchConnection.h"
#include "core/text/TextCodec.h"

namespace vorn {
namespace {

// Text from outside (a path from the command line, a server's message) as
// UTF-8, whatever it came as.
std::string Utf8(std::string_view text) {
    return Utf8OrWin1252ToUtf8(text);
}

// For the text report only: quotes inside the text stay as they are. JSON strings go through
// Json(), which escapes them.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted += Utf8(text);
    quoted += '"';
    return quoted;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new encoding; the empty string after it is only for a value outside the enumeration.
std::string EncodingName(IniEncoding encoding) {
    switch (encoding) {
    case IniEncoding::Utf8:
        return "UTF-8 sem BOM";
    case IniEncoding::Utf8WithMark:
        return "UTF-8 com BOM";
    case IniEncoding::Utf16LittleEndian:
        return "UTF-16 LE com BOM";
    case IniEncoding::Utf16BigEndian:
        return "UTF-16 BE com BOM";
    case IniEncoding::Windows1252:
        return "Windows-1252 (ANSI)";
    }
    return "";
}

struct OutcomeWords {
    // Plain ASCII without accents or blanks, unlike the label, so that a script can compare it;
    // changing one breaks whoever matches on it.
    const char* id;    // for JSON
    const char* label; // for the text
    const char* hint;
};

// OtherFailure leaves the switch and takes the final return, which also catches a value outside
// the enumeration. The three pointers are therefore never null, and as they point at string
// literals the result can be copied and kept freely.
OutcomeWords WordsFor(CheckOutcome outcome) {
    switch (outcome) {
    case CheckOutcome::Ok:
        return {"ok", "OK", ""};
    case CheckOutcome::ServerNotReached:
        // The port 3099 is written out here and again in the messages and kDefaultPort of
        // FileFindings.cpp; they have to change together.
        return {"servidor_nao_alcancado", "servidor não alcançado",
                "confira SERVER e PORT (sem PORT o programa usa 3099, não a 3050 usual do "
                "Firebird), se o servidor Firebird está ligado e se um firewall bloqueia a porta."};
    case CheckOutcome::LoginRefused:
        return {"login_recusado", "login recusado",
                "confira USER e PASSWORD (a senha diferencia maiúsculas de minúsculas) e se o "
                "usuário existe nesse servidor."};
    case CheckOutcome::DatabaseNotFound:
        return {"banco_nao_encontrado", "banco de dados não encontrado ou não pode ser aberto",
                "confira DATABASE: é o caminho (ou apelido) do banco no servidor, não neste "
                "computador, e o arquivo precisa existir lá."};
    case CheckOutcome::TableNotReadable:
        return {"acadprod_ilegivel", "a ACADPROD não pode ser lida",
                "o banco precisa da tabela ACADPROD com as colunas CODIGO, NOME e SALDO_ATU, e o "
                "usuário precisa de permissão de leitura nela (GRANT SELECT ON ACADPROD TO "
                "<usuário>)."};
    case CheckOutcome::ClientLibrary:
        return {"biblioteca_cliente", "biblioteca cliente do Firebird ausente ou inutilizável",
                "no Windows, o fbclient.dll de 64 bits e o firebird.msg ficam na pasta do "
                "programa; em outros sistemas, instale a biblioteca cliente do Firebird 3."};
    case CheckOutcome::OtherFailure:
        break;
    }
    return {"outro_erro", "outro erro", "a mensagem do cliente abaixo diz o que houve."};
}

// The ids stand in the JSON as "tipo". NoBranch breaks out to the final return, so a new kind
// without a case of its own would be reported as "nenhuma_filial".
const char* FindingId(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::SimilarSection:
        return "secao_parecida";
    case Finding::Kind::RepeatedSection:
        return "secao_repetida";
    case Finding::Kind::RepeatedKey:
        return "chave_repetida";
    case Finding::Kind::UnknownKey:
        return "chave_desconhecida";
    case Finding::Kind::InvalidPort:
        return "porta_invalida";
    case Finding::Kind::PortOutOfRange:
        return "porta_fora_do_intervalo";
    case Finding::Kind::MissingPort:
        return "porta_ausente";
    case Finding::Kind::UnusedPort:
        return "porta_sem_servidor";
    case Finding::Kind::NoDatabase:
        return "sem_database";
    case Finding::Kind::SysdbaUser:
        return "usuario_sysdba";
    case Finding::Kind::EmptyPassword:
        return "senha_vazia";
    case Finding::Kind::IgnoredLine:
        return "linha_ignorada";
    case Finding::Kind::KeyOutsideSection:
        return "chave_fora_de_secao";
    case Finding::Kind::LongStoreName:
        return "nome_loja_longo";
    case Finding::Kind::NoBranch:
        break;
    }
    return "nenhuma_filial";
}

// "0,12 s": seconds with two decimals and a decimal comma, as Portuguese
// text writes them.
std::string SecondsText(std::chrono::milliseconds elapsed) {
    // Truncates rather than rounds: 1239 ms gives 1 and 239 / 10 = 23, so "1,23 s". The two-digit
    // padding matters for small remainders: 50 ms gives 5, written "0,05 s" and not "0,5 s".
    char text[32];
    std::snprintf(text, sizeof text, "%lld,%02lld s",
                  static_cast<long long>(elapsed.count() / 1000),
                  static_cast<long long>(elapsed.count() % 1000 / 10));
    return text;
}

// Zero takes the plural, as in "0 filiais"; only exactly one takes the singular.
std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The store name comes from the configuration because a check's row has an empty LOJA. The order
// of the four fields has to match the heading that BranchText() prints above this line.
std::string ProductLine(const EstoqueRow& row, const std::string& nomeLoja,
                        const NumberSeparators& separators) {
    return CutToLoja(nomeLoja) + " | " + FormatCodigo(row.CODPRODUTO) + " | " +
           CutToNomeProduto(row.NOMEPRODUTO) + " | " + FormatEstoque(row.ESTOQUE, separators);
}

// --- JSON ------------------------------------------------------------------

std::string Json(std::string_view text) {
    // Converts to UTF-8 before escaping, because a JSON document must be valid UTF-8 even when a
    // server's message is not. The escaping then works byte by byte: the bytes of a multi-byte
    // character are all 0x80 or above, so none can be mistaken for a quote or a backslash.
    std::string out = "\"";
    for (const char c : Utf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Members of one JSON object, written in order.
class JsonObject {
  public:
    // `value` goes in unchanged, so it has to be finished JSON: a number, true or false, an array
    // or an object's Done(). Plain text belongs in Text(), which quotes and escapes it. Names are
    // not checked for duplicates.
    JsonObject& Raw(std::string_view name, std::string_view value) {
        // Empty text means that no member has been written yet, so the first one opens the object
        // and later ones are set off by a comma.
        text_ += text_.empty() ? '{' : ',';
        text_ += Json(name);
        text_ += ':';
        text_ += value;
        return *this;
    }
    JsonObject& Text(std::string_view name, std::string_view value) {
        return Raw(name, Json(value));
    }
    JsonObject& Number(std::string_view name, long long value) {
        return Raw(name, std::to_string(value));
    }
    JsonObject& Bool(std::string_view name, bool value) {
        return Raw(name, value ? "true" : "false");
    }
    // Adds the closing brace to a copy, so the object itself stays open for more members. Without
    // members not even the opening brace exists, hence the separate "{}".
    [[nodiscard]] std::string Done() const { return text_.empty() ? "{}" : text_ + "}"; }

  private:
    std::string text_;
};

// Takes items that are already JSON. A size above 1 means that something follows the bracket, so a
// comma is due; this relies on no item being an empty string.
std::string JsonArray(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const std::string& item : items)
        text += (text.size() > 1 ? "," : "") + item;
    return text + "]";
}

// "linha" is 0 for a finding that belongs to no line, and "secao" and "chave" are then or
// otherwise empty strings: the members are present for every finding, so a reader need not test
// for them.
std::string FindingJson(const Finding& finding) {
    return JsonObject()
        .Text("tipo", FindingId(finding.kind))
        .Text("secao", finding.section)
        .Text("chave", finding.key)
        .Number("linha", static_cast<long long>(finding.line))
        .Bool("muda_o_programa", finding.changesProgram)
        .Text("texto", finding.text)
        .Done();
}

// The connection members and "resultado" are written for every outcome, the user included but the
// password left out. What follows depends on the outcome: server version and encryption after a
// success, description, hint and message after a failure.
std::string BranchJson(const BranchReport& report, const NumberSeparators& separators) {
    const BranchConnectionSettings& settings = report.branch.settings;
    const BranchCheck& check = report.check;
    const OutcomeWords words = WordsFor(check.outcome);
    JsonObject branch;
    branch.Number("filial", report.n)
        .Text("nome_loja", report.branch.nomeLoja)
        .Text("servidor", settings.hostName)
        .Number("porta", settings.port)
        .Text("banco", settings.database)
        .Text("usuario", settings.user)
        .Text("conexao", ConnectionString(settings))
        .Text("resultado", words.id)
        .Number("milissegundos", report.elapsed.count());
    if (check.outcome == CheckOutcome::Ok) {
        branch.Text("versao_servidor", check.serverVersion)
            .Bool("conexao_criptografada", check.wireEncrypted)
            .Text("plugin_criptografia", check.wireCryptPlugin);
        // Without a row the member "produto" is left out, not written as null. Its values are the
        // strings the window shows, already cut and formatted, and not raw numbers.
        if (check.row)
            branch.Raw("produto",
                       JsonObject()
                           .Text("LOJA", CutToLoja(report.branch.nomeLoja))
                           .Text("CODPRODUTO", FormatCodigo(check.row->CODPRODUTO))
                           .Text("NOMEPRODUTO", CutToNomeProduto(check.row->NOMEPRODUTO))
                           .Text("ESTOQUE", FormatEstoque(check.row->ESTOQUE, separators))
                           .Done());
    } else {
        branch.Text("descricao", words.label)
            .Text("dica", words.hint)
            .Text("mensagem", check.message);
    }
    return branch.Done();
}

} // namespace

// Advice does not count: only findings that change the program, or a branch that is not OK, give
// 1. any_of is false for an empty list, so a report without branches gets its 1 from the NoBranch
// finding that FindFindings() adds.
int ExitCode(const CheckReport& report) {
    const bool fileChanges = std::any_of(report.findings.begin(), report.findings.end(),
                                         [](const Finding& f) { return f.changesProgram; });
    const bool branchFailed =
        std::any_of(report.branches.begin(), report.branches.end(),
                    [](const BranchReport& b) { return b.check.outcome != CheckOutcome::Ok; });
    return fileChanges || branchFailed ? kExitProblems : kExitOk;
}

// Takes the number of configured branches as an argument and does not read report.branches, so
// this part can be written before the first check has ended.
std::string FileSectionText(const CheckReport& report, std::size_t configured) {
    std::string text = "Arquivo: " + Utf8(report.path) + "\n";
    text += "Codificação: " + EncodingName(report.encoding) + "\n";
    if (report.findings.empty()) {
        text += "Nenhum problema no arquivo.\n";
    } else {
        text += "Problemas no arquivo (ERRO: o programa faz algo diferente do que o arquivo "
                "parece dizer; AVISO: recomendação):\n";
        for (const Finding& finding : report.findings) {
            text += finding.changesProgram ? "  ERRO  " : "  AVISO ";
            if (finding.line != 0)
                text += "linha " + std::to_string(finding.line) + ", ";
            // A line without a section can only stand above the first header, so it is described
            // that way instead of with empty brackets.
            if (!finding.section.empty() || finding.line != 0)
                text += finding.section.empty() ? "antes da primeira seção"
                                                : "[" + finding.section + "]";
            if (!finding.key.empty())
                text += " " + finding.key;
            text += (finding.line != 0 ? ": " : "") + finding.text + "\n";
        }
    }
    // Shows the argument beside the number read from it, so that a user who mistyped the code can
    // see what was really looked up.
    if (report.codigoProduto)
        text += "Produto: " + std::to_string(*report.codigoProduto) + " (argumento " +
                Quoted(report.codigoArgument) +
                ", sem o primeiro caractere e pela regra de inteiros do Vorn_Estoque)\n";
    text += "\n";
    if (configured > 0)
        text +=
            "Verificando " + Counted(configured, "filial", "filiais") + " ao mesmo tempo...\n\n";
    return text;
}

// Both ways out end the block with a blank line, so blocks can be written one after another
// without a separator.
std::string BranchText(const BranchReport& report, std::optional<std::int32_t> codigoProduto,
                       const NumberSeparators& separators) {
    const BranchConnectionSettings& settings = report.branch.settings;
    const BranchCheck& check = report.check;
    std::string text =
        "Filial " + std::to_string(report.n) + ": " +
        (report.branch.nomeLoja.empty() ? "(sem NOME_LOJA)" : report.branch.nomeLoja) + "\n";
    // The order of the tests matters: without a server the port has no meaning, so it is not
    // mentioned, and only with a server does port 0 stand for the client's default.
    if (settings.hostName.empty())
        text += "  Servidor: nenhum (SERVER vazio: DATABASE vai ao cliente como está)\n";
    else if (settings.port == 0)
        text += "  Servidor: " + settings.hostName + ", porta padrão do cliente (PORT=0)\n";
    else
        text +=
            "  Servidor: " + settings.hostName + ", porta " + std::to_string(settings.port) + "\n";
    text += "  Banco: " + settings.database + "\n";
    text += "  Usuário: " + (settings.user.empty() ? "(vazio)" : Quoted(settings.user)) + "\n";
    text += "  Conexão: " + ConnectionString(settings) + "\n";
    const OutcomeWords words = WordsFor(check.outcome);
    // A failed check ends the block here; the lines below speak of a server that answered and a
    // table that could be read.
    if (check.outcome != CheckOutcome::Ok) {
        text += "  FALHOU em " + SecondsText(report.elapsed) + ": " + words.label + ".\n";
        text += "  Dica: " + std::string(words.hint) + "\n";
        text += "  Mensagem: " + Utf8(check.message) + "\n\n";
        return text;
    }
    text += "  OK em " + SecondsText(report.elapsed) + ".\n";
    text += "  Servidor Firebird: " +
            (check.serverVersion.empty() ? std::string("(versão não informada)")
                                         : Utf8(check.serverVersion)) +
            "\n";
    // The plugin's name is added in parentheses only when the server gave one; otherwise the line
    // ends after "sim" or "não".
    text += "  Conexão criptografada: " + std::string(check.wireEncrypted ? "sim" : "não") +
            (check.wireCryptPlugin.empty() ? "" : " (" + Utf8(check.wireCryptPlugin) + ")") + "\n";
    text += "  ACADPROD: CODIGO, NOME e SALDO_ATU podem ser lidos por este usuário.\n";
    // Needs both: a product that was asked for and a row that came back. Otherwise the block says
    // only that the columns can be read.
    if (codigoProduto && check.row)
        text += "  Produto " + std::to_string(*codigoProduto) +
                " como a janela mostra (LOJA | CODPRODUTO | NOMEPRODUTO | ESTOQUE):\n    " +
                ProductLine(*check.row, report.branch.nomeLoja, separators) + "\n";
    return text + "\n";
}

// With two of three branches OK, one error and two pieces of advice the line reads "2 de 3 filiais
// OK; no arquivo, 1 erro e 2 avisos. Código de saída: 1."
std::string SummaryText(const CheckReport& report) {
    const std::size_t ok =
        std::count_if(report.branches.begin(), report.branches.end(),
                      [](const BranchReport& b) { return b.check.outcome == CheckOutcome::Ok; });
    // Counts by the same test as ExitCode(), so the line cannot name an error and still end in
    // code 0. The errors are part of the findings, so the subtraction below cannot wrap around.
    const std::size_t errors = std::count_if(report.findings.begin(), report.findings.end(),
                                             [](const Finding& f) { return f.changesProgram; });
    const std::size_t advice = report.findings.size() - errors;
    std::string text = std::to_string(ok) + " de " +
                       Counted(report.branches.size(), "filial", "filiais") + " OK; no arquivo, ";
    if (report.findings.empty())
        text += "nenhum achado";
    else
        text += Counted(errors, "erro", "erros") + " e " + Counted(advice, "aviso", "avisos");
    return text + ". Código de saída: " + std::to_string(ExitCode(report)) + ".\n";
}

std::string ReportJson(const CheckReport& report, const NumberSeparators& separators) {
    std::vector<std::string> findings;
    for (const Finding& finding : report.findings)
        findings.push_back(FindingJson(finding));
    std::vector<std::string> branches;
    std::size_t ok = 0;
    for (const BranchReport& branch : report.branches) {
        branches.push_back(BranchJson(branch, separators));
        // The comparison adds 1 for a branch that is OK and 0 for any other.
        ok += branch.check.outcome == CheckOutcome::Ok;
    }
    // "codigo_produto" is left out when no product was looked up, while "achados" and "filiais"
    // are written even when empty, as [].
    JsonObject document;
    document.Raw("arquivo", JsonObject()
                                .Text("caminho", report.path)
                                .Text("codificacao", EncodingName(report.encoding))
                                .Done());
    if (report.codigoProduto)
        document.Number("codigo_produto", *report.codigoProduto);
    document.Raw("achados", JsonArray(findings))
        .Raw("filiais", JsonArray(branches))
        .Raw("resumo", JsonObject()
                           .Number("filiais", static_cast<long long>(report.branches.size()))
                           .Number("filiais_ok", static_cast<long long>(ok))
                           .Number("codigo_saida", ExitCode(report))
                           .Done());
    // Line breaks inside values have been escaped by Json(), so the one added here is the only one
    // and a reader can take the document as one line.
    return document.Done() + "\n";
}

// The code is fixed and does not come from ExitCode(): with no file read there are no findings or
// branches to judge.
std::string UnreadableFileText(const std::string& path, const std::string& reason) {
    return "Arquivo: " + Utf8(path) + "\nNão foi possível ler o arquivo: " + Utf8(reason) +
           "\nCódigo de saída: " + std::to_string(kExitUnusable) + ".\n";
}

// Keeps "codigo_saida" inside "resumo", where ReportJson() has it too, so a script finds it in the
// same place in both cases. "erro" in "arquivo" tells the two documents apart.
std::string UnreadableFileJson(const std::string& path, const std::string& reason) {
    return JsonObject()
               .Raw("arquivo", JsonObject().Text("caminho", path).Text("erro", reason).Done())
               .Raw("resumo", JsonObject().Number("codigo_saida", kExitUnusable).Done())
               .Done() +
           "\n";
}

} // namespace vorn
