/*
 * Compares the layout of a configuration file with what the program reads from it and reports
 * where the two part. FindFindings() goes through the sections in file order, keeps the first
 * section of each branch number and reports repeated and misspelt ones. BranchFindings() then
 * examines the kept sections, using the first line of each known key that KeyLines() returns. The
 * helpers add to one shared Collector, which puts the findings in line order at the end. Each
 * finding says whether the program behaves differently from what the file suggests or whether it
 * is only advice.
 */
#include "core/check/FileFindings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "core/sweep/SweepPlan.h"
#include "core/text/DisplayFormat.h"
#include "core/text/IntegerRules.h"
#include "core/text/TextCodec.h"

namespace vorn {
namespace {

constexpr std::string_view kSectionPrefix = "VORNBASE";
// The order is that of the enumeration in BranchFindings(), which indexes the array KeyLines()
// fills by position here. A key added or moved in one has to be added or moved in the other.
constexpr std::array<std::string_view, 6> kKeys = {"DATABASE", "NOME_LOJA", "SERVER",
                                                   "PORT",     "USER",      "PASSWORD"};
// Also written out as text in the message for a missing PORT and in a hint in CheckReport.cpp.
constexpr std::int32_t kDefaultPort = 3099;

// Names the stores' staff write for a key in their own words.
struct KeyAlias {
    std::string_view alias;
    std::string_view key;
};
// Compared with the result of Upper(), so the aliases have to be upper case. They catch what
// counting typing slips cannot: LOJA is five insertions away from NOME_LOJA, and HOST is only two
// substitutions from PORT, which would be the wrong suggestion.
constexpr KeyAlias kAliases[] = {
    {"BANCO", "DATABASE"}, {"BASE", "DATABASE"},   {"LOJA", "NOME_LOJA"},  {"NOME", "NOME_LOJA"},
    {"HOST", "SERVER"},    {"HOSTNAME", "SERVER"}, {"SERVIDOR", "SERVER"}, {"PORTA", "PORT"},
    {"USUARIO", "USER"},   {"USERNAME", "USER"},   {"SENHA", "PASSWORD"}};

// Changes ASCII letters only, whatever the locale; the bytes of accented letters stay as they are.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Levenshtein distance: insertions, deletions and substitutions of bytes.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // One row of the distance table, overwritten in place. After pass i, row[j] is the distance
    // between the first i bytes of `a` and the first j bytes of `b`; before the first pass it is
    // j, for j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous pass's value for j - 1, which the row has already lost by the time j
        // needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three candidates are a deletion, from the value the last pass left at j; an
            // insertion, from the new value to its left; and a match or substitution, from the
            // diagonal, where the comparison adds 0 or 1. PORTA against PORT ends at 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string SectionName(int n) {
    return std::string(kSectionPrefix) + std::to_string(n);
}

// The branch whose section the program reads under `name`, or 0.
int BranchNumber(std::string_view name) {
    // Compares whole names, so apart from case only the exact spelling counts: "vornbase1" gives
    // 1, while "VORNBASE01" and "VORNBASE 1" give 0.
    for (int n = 1; n <= kBranchCount; ++n) {
        if (EqualsIgnoringAsciiCase(name, SectionName(n)))
            return n;
    }
    return 0;
}

// Whether a section the program does not read looks meant as a branch's:
// without blanks and case, "VORNBASE" within two typing slips, then anything.
// `meant` is the number after it, when that is all digits.
bool LooksLikeBranchSection(std::string_view name, std::optional<long>& meant) {
    // Drops blanks and control characters, so "Vorn Base 03" becomes "VORNBASE03".
    std::string squeezed;
    for (const char c : Upper(name)) {
        if (static_cast<unsigned char>(c) > 32)
            squeezed += c;
    }
    // Length of the leading run of letters: 8 for "VORNBASE03". Only this run is compared with the
    // prefix, so that digits do not count as slips.
    const std::size_t letters =
        std::find_if(squeezed.begin(), squeezed.end(), [](char c) { return c < 'A' || c > 'Z'; }) -
        squeezed.begin();
    if (letters < 5 ||
        EditDistance(std::string_view(squeezed).substr(0, letters), kSectionPrefix) > 2)
        return false;
    // "03" gives 3, while "_2" leaves `meant` unset although the name still counts as similar. The
    // empty case has to be excluded because all_of accepts it and stol would throw; nine digits at
    // most fit even a 32-bit long, so stol cannot overflow.
    const std::string_view digits = std::string_view(squeezed).substr(letters);
    if (!digits.empty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        meant = std::stol(std::string(digits));
    return true;
}

// The known key an unknown one most likely means, if any.
std::optional<std::string_view> NearestKey(std::string_view key) {
    const std::string upper = Upper(key);
    // Aliases go first, because a word with a known meaning says more than a similar spelling.
    for (const KeyAlias& alias : kAliases) {
        if (upper == alias.alias)
            return alias.key;
    }
    std::optional<std::string_view> nearest;
    // The comparison below is strict, so a distance of 3 is refused, and of two keys equally near
    // the one listed first in kKeys wins. PASWORD is 1 away from PASSWORD and is recognised.
    std::size_t best = 3; // at most two typing slips
    for (const std::string_view known : kKeys) {
        const std::size_t distance = EditDistance(upper, known);
        if (distance < best) {
            best = distance;
            nearest = known;
        }
    }
    return nearest;
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

class Collector {
  public:
    void Add(Finding::Kind kind, const IniSectionLines& section, std::string key, std::size_t line,
             bool changesProgram, std::string text) {
        findings_.push_back(
            {kind, section.name, std::move(key), line, changesProgram, std::move(text)});
    }
    std::vector<Finding> Take() {
        // Findings arrive check by check, not line by line. Several may share a line, as those for
        // missing keys use their section's header, and the stable sort keeps these in the order
        // they were added.
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        // Empties the collector, so this is the last call on it.
        return std::move(findings_);
    }

  private:
    std::vector<Finding> findings_;
};

// A line in `section` that begins like a header but is none.
void HeaderLikeLines(const IniSectionLines& section, bool beforeFirstHeader, Collector& found) {
    // Called for every section, not only a branch's, because a broken header leaves the keys below
    // it in whatever section came before. KeyLines() passes over lines that start with a bracket,
    // so a line is not reported twice.
    for (const IniOtherLine& other : section.others) {
        if (!other.text.starts_with('['))
            continue;
        // Tells the two mistakes apart: "[VORNBASE2] loja" has its closing bracket but text after
        // it, "[VORNBASE2" has none.
        const bool closed = other.text.find(']') != std::string::npos;
        std::string text = Quoted(other.text) + " não é cabeçalho de seção (" +
                           (closed ? "há texto depois do \"]\"" : "falta o \"]\"") + "): ";
        text += beforeFirstHeader
                    ? "as linhas seguintes ficam fora de qualquer seção e são ignoradas."
                    : "as linhas seguintes continuam na seção [" + section.name + "].";
        found.Add(Finding::Kind::IgnoredLine, section, "", other.line, true, std::move(text));
    }
}

// The keys of a branch's section: unknown and repeated ones, lines that
// define nothing. Returns the first line of each known key.
std::array<const IniKeyLine*, kKeys.size()> KeyLines(const IniSectionLines& section,
                                                     Collector& found) {
    // Starts as null pointers, and a key that is absent stays null. The others point into the
    // caller's section, which has to outlive the array.
    std::array<const IniKeyLine*, kKeys.size()> first{};
    for (const IniKeyLine& line : section.keys) {
        const auto known = std::find_if(kKeys.begin(), kKeys.end(), [&](std::string_view k) {
            return EqualsIgnoringAsciiCase(line.key, k);
        });
        if (known == kKeys.end()) {
            const std::optional<std::string_view> nearest = NearestKey(line.key);
            found.Add(Finding::Kind::UnknownKey, section, line.key, line.line, true,
                      nearest ? "chave desconhecida, ignorada pelo programa. Quis dizer " +
                                    std::string(*nearest) + "?"
                              : "chave desconhecida, ignorada pelo programa (as chaves lidas "
                                "são DATABASE, NOME_LOJA, SERVER, PORT, USER e PASSWORD).");
            continue;
        }
        // A reference to the slot itself, so the assignment below records this line as the key's
        // first.
        const IniKeyLine*& earlier = first[static_cast<std::size_t>(known - kKeys.begin())];
        if (!earlier) {
            earlier = &line;
            continue;
        }
        // A password must not reach the report, so for this key the message leaves out the value
        // the program uses.
        const bool secret = *known == "PASSWORD";
        const std::string where =
            "(a primeira está na linha " + std::to_string(earlier->line) + ")";
        // Compared with the first line, not the one before, since the first is what the program
        // reads. An equal value changes nothing, so it is only advice; a different one is an error
        // because it has no effect.
        if (line.value == earlier->value)
            found.Add(Finding::Kind::RepeatedKey, section, line.key, line.line, false,
                      "chave repetida com o mesmo valor " + where + "; esta linha pode sair.");
        else
            found.Add(Finding::Kind::RepeatedKey, section, line.key, line.line, true,
                      "chave repetida " + where + ": o programa usa só a primeira" +
                          (secret ? "." : ", " + Quoted(earlier->value) + "."));
    }
    for (const IniOtherLine& other : section.others) {
        if (!other.text.starts_with('['))
            found.Add(Finding::Kind::IgnoredLine, section, "", other.line, true,
                      "linha sem \"=\": não define nada e é ignorada.");
    }
    return first;
}

// Makes an absent key look like an empty one, so callers need one test for both. The view points
// into the line and does not own its text.
std::string_view ValueOf(const IniKeyLine* line) {
    return line ? std::string_view(line->value) : std::string_view();
}

// What the program makes of PORT, given SERVER.
void PortFindings(const IniSectionLines& section, const IniKeyLine* port, bool hasServer,
                  Collector& found) {
    // There is no PORT line to point at, so the finding names the section's header line. With
    // SERVER missing as well there is nothing to report.
    if (!port) {
        if (hasServer)
            found.Add(Finding::Kind::MissingPort, section, "PORT", section.line, false,
                      "PORT ausente: o programa usa a porta 3099, não a 3050 usual do Firebird.");
        return;
    }
    // Without a server the value has no effect, so it is not examined further, not even when it is
    // no number.
    if (!hasServer) {
        found.Add(Finding::Kind::UnusedPort, section, "PORT", port->line, false,
                  "PORT não é usada: com SERVER vazio, DATABASE vai ao cliente Firebird como "
                  "está.");
        return;
    }
    const std::optional<std::int32_t> number = TryStrToInt(port->value);
    if (!number) {
        std::string text = Quoted(port->value) +
                           " não é um número inteiro: o programa usa a porta " +
                           std::to_string(kDefaultPort) + ", não a 3050 usual do Firebird.";
        // A semicolon in a value that is not a number suggests a comment written after it on the
        // same line, so the message explains where comments may stand.
        if (port->value.find(';') != std::string::npos)
            text += " Comentário só vale em linha própria, começando com \";\".";
        found.Add(Finding::Kind::InvalidPort, section, "PORT", port->line, true, std::move(text));
    } else if (*number < 0 || *number > 65535) {
        // Advice and not an error, because the program does use the number the file gives. Zero is
        // not reported: BranchText() describes it as the client's default port.
        found.Add(Finding::Kind::PortOutOfRange, section, "PORT", port->line, false,
                  "a porta " + std::to_string(*number) +
                      " não existe (as portas vão de 1 a 65535): a conexão vai falhar.");
    }
}

// Branch n's section, the one the program reads. True when it is configured.
bool BranchFindings(const IniSectionLines& section, int n, Collector& found) {
    // Positions in kKeys, in the same order.
    enum { Database, NomeLoja, Server, Port, User, Password };
    const auto first = KeyLines(section, found);
    // Also for a branch skipped for want of its DATABASE: one run shows every
    // mistake that will matter once it is mended.
    PortFindings(section, first[Port], !TrimControl(ValueOf(first[Server])).empty(), found);
    // Trimmed first, so a DATABASE of blanks alone counts as empty. The finding points at the
    // key's line if there is one and at the header otherwise. Returning here leaves out the advice
    // on user, password and store name.
    if (TrimControl(ValueOf(first[Database])).empty()) {
        found.Add(Finding::Kind::NoDatabase, section, "DATABASE",
                  first[Database] ? first[Database]->line : section.line, true,
                  "DATABASE ausente ou vazio: o programa pula a filial " + std::to_string(n) + ".");
        return false;
    }
    // An absent USER gives an empty text, which cannot equal the name, so first[User] is not null
    // inside. The same holds for NOME_LOJA below: a text longer than the limit comes from a line
    // that exists.
    if (EqualsIgnoringAsciiCase(TrimControl(ValueOf(first[User])), "SYSDBA"))
        found.Add(Finding::Kind::SysdbaUser, section, "USER", first[User]->line, false,
                  "SYSDBA pode alterar tudo no banco, e a senha fica neste arquivo em texto "
                  "aberto: use um usuário que só possa ler a ACADPROD.");
    if (TrimControl(ValueOf(first[Password])).empty())
        found.Add(Finding::Kind::EmptyPassword, section, "PASSWORD",
                  first[Password] ? first[Password]->line : section.line, false,
                  "PASSWORD ausente ou vazia: o programa envia uma senha vazia.");
    // Measured in bytes after trimming, so an accented letter in UTF-8 takes two of them.
    const std::string_view nome = TrimControl(ValueOf(first[NomeLoja]));
    if (nome.size() > kLojaSize)
        found.Add(Finding::Kind::LongStoreName, section, "NOME_LOJA", first[NomeLoja]->line, false,
                  "tem mais de " + std::to_string(kLojaSize) + " bytes: a janela mostra só " +
                      Quoted(CutToLoja(nome)) + ".");
    return true;
}

} // namespace

std::vector<Finding> FindFindings(const IniFile& configuration) {
    // Has to live to the end of the function: `used` and the arrays from KeyLines() hold pointers
    // into it.
    const IniLayout layout = configuration.Layout();
    Collector found;
    for (const IniKeyLine& key : layout.beforeFirstHeader.keys)
        found.Add(Finding::Kind::KeyOutsideSection, layout.beforeFirstHeader, key.key, key.line,
                  true, "fora de qualquer seção: ignorada.");
    HeaderLikeLines(layout.beforeFirstHeader, true, found);

    // Indexed by branch number, so slot 0 stays unused; null means that the file has no section
    // for that branch.
    std::array<const IniSectionLines*, kBranchCount + 1> used{};
    for (const IniSectionLines& section : layout.sections) {
        HeaderLikeLines(section, false, found);
        std::optional<long> meant;
        // The first section with a number takes the slot. A repeated one is reported once, by its
        // header, and its keys are not examined because the program reads none of them.
        if (const int n = BranchNumber(section.name); n != 0) {
            if (!used[static_cast<std::size_t>(n)])
                used[static_cast<std::size_t>(n)] = &section;
            else
                found.Add(Finding::Kind::RepeatedSection, section, "", section.line, true,
                          "seção repetida (a primeira está na linha " +
                              std::to_string(used[static_cast<std::size_t>(n)]->line) +
                              "): o programa usa só a primeira e ignora esta por inteiro.");
        } else if (LooksLikeBranchSection(section.name, meant)) {
            std::string text = "seção ignorada: o programa só lê as seções [VORNBASE1] a "
                               "[VORNBASE10], escritas assim, sem espaços nem zeros à esquerda.";
            // Suggests a name only when the number is one the program reads: "VORNBASE 3" leads to
            // [VORNBASE3], while "VORNBASE11" gets the general text alone.
            if (meant && *meant >= 1 && *meant <= kBranchCount)
                text += " Quis dizer [" + SectionName(static_cast<int>(*meant)) + "]?";
            found.Add(Finding::Kind::SimilarSection, section, "", section.line, true,
                      std::move(text));
        }
    }

    bool configured = false;
    for (int n = 1; n <= kBranchCount; ++n) {
        // The call stands left of the || on purpose: the other way round, the first configured
        // branch would keep all later ones from being examined.
        if (const IniSectionLines* section = used[static_cast<std::size_t>(n)])
            configured = BranchFindings(*section, n, found) || configured;
    }
    std::vector<Finding> findings = found.Take();
    if (!configured)
        findings.push_back({Finding::Kind::NoBranch, "", "", 0, true,
                            "nenhuma filial configurada: nenhuma seção [VORNBASE1] a "
                            "[VORNBASE10] tem DATABASE."});
    return findings;
}

} // namespace vorn
