// The private Firebird server the integration tests run against, started by
// `scripts/fbserver start <dir>` (CTest does it, see tests/CMakeLists.txt) and
// found through VORN_FB_FIXTURE=<dir>. A test that cannot find it fails: it
// never skips.
//
// The databases, in <dir>/data/<name>.fdb, owned by the test user; all made by
// scripts/fbfixture (keep the two in step). Each holds table ACADPROD
// (CODIGO integer, NOME varchar(100) unless listed, SALDO_ATU as listed) with
// products 122 ("Açúcar refinado 1 kg", 40) and 124 ("Feijão carioca 1 kg",
// 15.5) beside product 123, whose values are in kProduct123 below.
//
//   b1..b10  default character set WIN1252; SALDO_ATU numeric(15,3) in b1, b3,
//            b4, b6, b7, b9, double precision in b2, b5, b8, b10.
//            b2: curly quotes, en dash and euro sign (bytes 0x80..0x9F);
//            b3: a name of 103 UTF-8 bytes whose euro sign spans bytes 69..71;
//            b4: no product 123; b5: NOME and SALDO_ATU null;
//            b6: two rows with code 123, "Primeira linha" inserted first;
//            b7: negative stock.
//   legacy   no default character set: NOME is of character set NONE and
//            holds Windows-1252 bytes; SALDO_ATU numeric(15,2).
//   no_table WIN1252, no table ACADPROD (only PRODUTOS).
//   no_column  WIN1252, ACADPROD without SALDO_ATU (not in kProduct123).
//   local    like b1, but made by the embedded engine and never opened by the
//            server: for connections without a host.
//   code_char     CODIGO char(10), NOME char(100): both padded with blanks
//                 as stored; SALDO_ATU numeric(15,3).
//   code_varchar  CODIGO varchar(10) holding the digits, SALDO_ATU
//                 numeric(15,3).
//   code_numeric  CODIGO numeric(15,2), SALDO_ATU double precision.
//   text_stock    SALDO_ATU varchar(20), as typed: product 123 '12.5', and
//                 the others of kTextStocks.
//   blob_name     NOME blob sub_type text: product 123's is kBlobNameStart
//                 and more, 47,132 bytes in all (beyond the 32,765 of a
//                 text); 125 a short one, 126 an empty one, 127 null.
//   own_attachment  ACADPROD is a view of the reading attachment as the
//                 server records it: CODIGO 123, NOME its MON$REMOTE_PROCESS,
//                 SALDO_ATU its MON$REMOTE_PID (not in kProduct123).
//   blocked  WIN1252, no tables; its ON CONNECT trigger raises exception
//            E_LOJA 'Loja bloqueada: manutenção às 22h' at every connection,
//            so nothing can attach to it (not in kProduct123).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/text/DisplayFormat.h"

namespace vorn::test {

inline constexpr std::int32_t kProductCode = 123;

// The separators of a Brazilian user (thousands ".", decimal ","): the rows'
// stock is written with them, and a stock typed as text may use the decimal
// comma.
inline NumberSeparators BrazilianSeparators() {
    return {".", ","};
}

// The long name of b3, as stored (UTF-8 here).
inline constexpr std::string_view kLongProductName =
    "Panela de pressão 4,5L antiaderente, válvula dupla, alça térmica €10 de bônus na "
    "próxima compra";

// blob_name's long NOME: its length in the database (Windows-1252 bytes),
// and its beginning, more than the 70 bytes shown.
inline constexpr std::size_t kBlobNameBytes = 47132;
inline constexpr std::string_view kBlobNameStart =
    "Descrição: panela “Chef” – inox 18/10, tampa de vidro, cabo ergonômico, 5 anos de "
    "garantia €";

// What the stock query for product 123 reads from each database: CODIGO,
// NOME (UTF-8) and SALDO_ATU, with no row and null giving 0, "" and 0.0. The
// blanks a char column is padded with are not part of its value.
struct FixtureProduct {
    std::string_view database;
    std::int32_t codigo;
    std::string_view nome;
    double saldo;
    std::string_view note;
    // `nome` is only the beginning of a longer name: the part that is shown.
    bool nomeIsItsStart = false;
};

// Whether `nome`, as read, is the name `product` has.
[[nodiscard]] inline bool NomeMatches(const FixtureProduct& product, std::string_view nome) {
    return product.nomeIsItsStart ? nome.starts_with(product.nome) : nome == product.nome;
}

inline constexpr FixtureProduct kProduct123[] = {
    {"b1", 123, "Café torrado e moído – 500 g", 1234.567, "numeric(15,3)"},
    {"b2", 123, "Chocolate “Noir” 70% – 4,99 €", 2.5, "double, bytes 0x80..0x9F"},
    {"b3", 123, kLongProductName, 42.0, "name over 70 bytes"},
    {"b4", 0, "", 0.0, "product missing"},
    {"b5", 123, "", 0.0, "NOME and SALDO_ATU null"},
    {"b6", 123, "Primeira linha", 10.5, "first of two rows"},
    {"b7", 123, "Fósforo longo – caixa", -3.75, "negative stock"},
    {"b8", 123, "Óleo d'oliva extra virgem", 1234567.891, "double"},
    {"b9", 123, "Maçã Fuji – bandeja", 0.001, "smallest scaled value"},
    {"b10", 123, "Ração para cães 15 kg", 10.0, "double"},
    {"legacy", 123, "Açúcar União – 1 kg", 7.25, "character set NONE"},
    {"local", 123, "Filial local – pão de queijo", 5.0, "embedded only"},
    {"code_char", 123, "Pão francês – kg", 8.5, "CODIGO and NOME char"},
    {"code_varchar", 123, "Queijo minas – peça", 3.0, "CODIGO varchar"},
    {"code_numeric", 123, "Leite integral 1 L", 96.0, "CODIGO numeric(15,2)"},
    {"text_stock", 123, "Arroz agulhinha – 5 kg", 12.5, "SALDO_ATU varchar"},
    {"blob_name", 123, kBlobNameStart, 6.5, "NOME a text blob of 47,132 bytes", true},
};

// The stocks of text_stock, typed as text: what each reads as with the
// Brazilian separators (decimal comma) and with C's (decimal point), where
// nothing means it is no number, and the text as an error quotes it.
struct TextStock {
    const char* description;
    std::int32_t codigo;
    std::optional<double> brazilian;
    std::optional<double> c;
    std::string_view quoted;
};

inline constexpr TextStock kTextStocks[] = {
    {"point", 123, 12.5, 12.5, "12.5"},
    {"comma", 125, 12.5, std::nullopt, "12,5"},
    {"negative among blanks", 126, -3.75, std::nullopt, "-3,75"},
    {"letters", 127, std::nullopt, std::nullopt, "abc"},
    {"empty", 128, std::nullopt, std::nullopt, ""},
    {"null", 129, 0.0, 0.0, ""},
    {"thousands grouped", 130, std::nullopt, std::nullopt, "1.234,5"},
    {"NaN", 131, std::nullopt, std::nullopt, "NaN"},
    {"Windows-1252 half", 132, std::nullopt, std::nullopt, "3½"},
};

// Names a table row after its database in test output.
inline void PrintTo(const FixtureProduct& product, std::ostream* out) {
    *out << product.database << " (" << product.note << ")";
}

struct FirebirdFixture {
    std::string dir;
    std::int32_t port = 0;
    std::string user;
    std::string password;
    std::string sysdbaPassword;

    // The file of a fixture database.
    [[nodiscard]] std::string DatabasePath(std::string_view name) const {
        return dir + "/data/" + std::string(name) + ".fdb";
    }

    // Settings that reach `name` through the server, as ConfigurarFilial would
    // set them for a branch configured with SERVER=localhost.
    [[nodiscard]] BranchConnectionSettings SettingsFor(std::string_view name) const {
        BranchConnectionSettings settings;
        settings.hostName = "localhost";
        settings.port = port;
        settings.database = DatabasePath(name);
        settings.user = user;
        settings.password = password;
        settings.clientCodepage = "WIN1252";
        return settings;
    }
};

// Reads $VORN_FB_FIXTURE/fixture.env. Throws (which fails the calling test)
// when the variable, the file or one of its values is missing.
[[nodiscard]] inline FirebirdFixture LoadFirebirdFixture() {
    const char* folder = getenv("VORN_FB_FIXTURE");
    if (!folder || !*folder)
        throw std::runtime_error(
            "VORN_FB_FIXTURE is not set: run the integration tests through ctest, which starts "
            "the private Firebird server (scripts/fbserver start <dir>), or set it to that <dir>");
    const std::string path = std::string(folder) + "/fixture.env";
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("No Firebird test server: " + path +
                                 " is missing (scripts/fbserver start " + folder + " writes it)");
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    const auto value = [&](const char* key) {
        const auto found = values.find(key);
        if (found == values.end() || found->second.empty())
            throw std::runtime_error(path + " lacks " + key);
        return found->second;
    };
    FirebirdFixture fixture;
    fixture.dir = value("FB_DIR");
    fixture.port = std::stoi(value("FB_PORT"));
    fixture.user = value("FB_USER");
    fixture.password = value("FB_PASSWORD");
    fixture.sysdbaPassword = value("FB_SYSDBA_PASSWORD");
    return fixture;
}

// The fixture, read once per process; every call throws while it is missing.
[[nodiscard]] inline const FirebirdFixture& Fixture() {
    static std::optional<FirebirdFixture> loaded;
    if (!loaded)
        loaded = LoadFirebirdFixture();
    return *loaded;
}

#ifndef _WIN32 // mkdtemp is POSIX; the Windows tests make their folders themselves
// A new empty folder under the system's temporary folder.
[[nodiscard]] inline std::string MakeTempFolder(std::string_view prefix = "vorn-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    return pattern;
}
#endif

// One [VORNBASE<number>] section of a branch configuration file. Keys left
// empty (nullopt) are not written.
struct IniBranch {
    int number = 1;
    std::optional<std::string> nomeLoja;
    std::optional<std::string> database;
    std::optional<std::string> server;
    std::optional<std::string> port;
    std::optional<std::string> user;
    std::optional<std::string> password;
};

// A branch that reaches database `name` of `server` through it.
[[nodiscard]] inline IniBranch BranchOn(const FirebirdFixture& server, int number,
                                        std::string nomeLoja, std::string_view name) {
    IniBranch branch;
    branch.number = number;
    branch.nomeLoja = std::move(nomeLoja);
    branch.database = server.DatabasePath(name);
    branch.server = "localhost";
    branch.port = std::to_string(server.port);
    branch.user = server.user;
    branch.password = server.password;
    return branch;
}

// A branch that reaches fixture database `name` through the shared server.
[[nodiscard]] inline IniBranch FixtureBranch(int number, std::string nomeLoja,
                                             std::string_view name) {
    return BranchOn(Fixture(), number, std::move(nomeLoja), name);
}

// One branch's section: the header and the keys the branch sets, each line
// ended by `lineEnd`.
inline std::string IniSection(const IniBranch& branch, std::string_view lineEnd = "\n") {
    std::string text = "[VORNBASE" + std::to_string(branch.number) + "]" + std::string(lineEnd);
    const std::pair<const char*, const std::optional<std::string>*> keys[] = {
        {"NOME_LOJA", &branch.nomeLoja}, {"DATABASE", &branch.database},
        {"SERVER", &branch.server},      {"PORT", &branch.port},
        {"USER", &branch.user},          {"PASSWORD", &branch.password}};
    for (const auto& [key, value] : keys) {
        if (*value)
            text += std::string(key) + "=" + **value + std::string(lineEnd);
    }
    return text;
}

// Writes <folder>/FILIAIS-<suffix>.ini (UTF-8, no mark) with one section per
// branch, in the order given; returns its path.
inline std::string WriteFiliaisIni(const std::string& folder, std::string_view suffix,
                                   const std::vector<IniBranch>& branches) {
    std::ostringstream text;
    for (const IniBranch& branch : branches)
        text << IniSection(branch) << "\n";
    const std::string path = folder + "/FILIAIS-" + std::string(suffix) + ".ini";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text.str();
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace vorn::test
