// The configuration checker's findings over small configuration files: what
// the program would read otherwise than the file seems to say, and advice;
// each at its line, and never quoting a password. And the encoding the
// reader found, which the checker reports.
#include "core/check/FileFindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/IniFile.h"
#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

// A branch section as it should be; its password must never be written out.
constexpr const char* kSecret = "s3gr3d0";
const std::string kGoodBranch = std::string("[VORNBASE1]\n"
                                            "NOME_LOJA=Loja Centro\n"
                                            "SERVER=10.0.0.1\n"
                                            "PORT=3050\n"
                                            "DATABASE=/srv/loja1.fdb\n"
                                            "USER=LEITOR\n"
                                            "PASSWORD=") +
                                kSecret + "\n";

struct FindingCase {
    // Printed by no assertion in this test; a mismatch shows the findings' own texts instead.
    const char* description;
    std::string file;
    // "<line> [<section>] <key> <kind> ERRO|AVISO", in the findings' order.
    std::vector<std::string> expected;
    // Words some finding's text must hold (the value the program uses, the
    // key it most likely means).
    std::vector<std::string> mentions = {};
};

// Puts a finding into one line that can be compared as text. A finding about a whole section has
// an empty key, which leaves two blanks in a row, as in "8 [VORNBASE1]  RepeatedSection ERRO"; the
// expected strings must keep both.
std::string Describe(const Finding& finding) {
    // Indexed by the numeric value of the finding's kind, so the names must stand in the order of
    // that enumeration. A kind inserted in the middle without its name here would mislabel all the
    // kinds after it.
    static const char* const kKinds[] = {
        "SimilarSection", "RepeatedSection", "RepeatedKey",       "UnknownKey",    "InvalidPort",
        "PortOutOfRange", "MissingPort",     "UnusedPort",        "NoDatabase",    "SysdbaUser",
        "EmptyPassword",  "IgnoredLine",     "KeyOutsideSection", "LongStoreName", "NoBranch"};
    // ERRO marks a finding that changes what the program reads or does, AVISO one that is only
    // advice. The finding's text is left out, so its wording can change without touching the
    // expected lines.
    return std::to_string(finding.line) + " [" + finding.section + "] " + finding.key + " " +
           kKinds[static_cast<int>(finding.kind)] + (finding.changesProgram ? " ERRO" : " AVISO");
}

// Each case goes from text to IniFile::Parse to FindFindings and is then checked in three ways:
// the exact list of findings, the words their texts must hold, and the absence of the password.
class FileFindingsTest : public ::testing::TestWithParam<FindingCase> {};

TEST_P(FileFindingsTest, FindsWhatTheProgramWouldReadOtherwise) {
    const FindingCase& c = GetParam();

    // The file is parsed from memory, so the findings depend on the row's text alone.
    const std::vector<Finding> findings = FindFindings(IniFile::Parse(c.file));

    std::vector<std::string> described;
    // All the texts joined, used both for searching and for explaining a failure.
    std::string texts;
    for (const Finding& finding : findings) {
        described.push_back(Describe(finding));
        texts += finding.text + "\n";
    }
    // Compares the complete list in order, so an extra finding fails just as a missing one does.
    EXPECT_EQ(described, c.expected) << texts;
    // Searches the joined texts, so a word counts whichever finding mentions it; the test does not
    // tie it to one of them.
    for (const std::string& word : c.mentions)
        EXPECT_NE(texts.find(word), std::string::npos) << word << " in:\n" << texts;
    // Checked for every row, but it can only catch something where the file holds kSecret. That is
    // why the SENHA row and the line without '=' use it as their value.
    EXPECT_EQ(texts.find(kSecret), std::string::npos) << "a password in:\n" << texts;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileFindingsTest,
    ::testing::Values(
        FindingCase{"a branch as it should be", kGoodBranch, {}},
        FindingCase{"names in lower case are read all the same",
                    "[vornbase1]\ndatabase=/srv/a.fdb\nserver=h\nport=3050\nuser=u\npassword=" +
                        std::string(kSecret) + "\n",
                    {}},
        FindingCase{"sections close to a branch's that the program does not read",
                    kGoodBranch + "[VORNBASE11]\n[VORNBASE 2]\n[VORNBASE03]\n[VORNBASE0]\n"
                                  "[VORBASE4]\n[GERAL]\n[ VORNBASE5 ]\n",
                    {"8 [VORNBASE11]  SimilarSection ERRO", "9 [VORNBASE 2]  SimilarSection ERRO",
                     "10 [VORNBASE03]  SimilarSection ERRO", "11 [VORNBASE0]  SimilarSection ERRO",
                     "12 [VORBASE4]  SimilarSection ERRO", "14 [ VORNBASE5 ]  SimilarSection ERRO"},
                    {"[VORNBASE2]?", "[VORNBASE3]?", "[VORNBASE4]?", "[VORNBASE5]?"}},
        FindingCase{"a repeated section is ignored whole, even where the first lacks a key",
                    kGoodBranch + "[VORNBASE1]\nDATABASE=/srv/outra.fdb\nSERVER=10.0.0.9\n",
                    {"8 [VORNBASE1]  RepeatedSection ERRO"},
                    {"linha 1"}},
        FindingCase{"a repeated key: the first counts; the same value again is advice",
                    kGoodBranch + "DATABASE=/srv/outra.fdb\nPORT=3050\nPASSWORD=outra\n",
                    {"8 [VORNBASE1] DATABASE RepeatedKey ERRO",
                     "9 [VORNBASE1] PORT RepeatedKey AVISO",
                     "10 [VORNBASE1] PASSWORD RepeatedKey ERRO"},
                    {"\"/srv/loja1.fdb\""}},
        FindingCase{"unknown keys, with the known one meant",
                    kGoodBranch + "DATABSE=/srv/x.fdb\nSENHA=" + kSecret + "\nOBSERVACAO=nova\n",
                    {"8 [VORNBASE1] DATABSE UnknownKey ERRO", "9 [VORNBASE1] SENHA UnknownKey ERRO",
                     "10 [VORNBASE1] OBSERVACAO UnknownKey ERRO"},
                    {"Quis dizer DATABASE?", "Quis dizer PASSWORD?", "NOME_LOJA, SERVER"}},
        FindingCase{"a comment after PORT makes it no number: 3099 is used",
                    "[VORNBASE1]\nDATABASE=/srv/a.fdb\nSERVER=h\nPORT=3050 ; porta\nUSER=u\n"
                    "PASSWORD=p\n",
                    {"4 [VORNBASE1] PORT InvalidPort ERRO"},
                    {"3099", "\"3050 ; porta\""}},
        FindingCase{"PORT missing, PORT without SERVER, PORT beyond 65535",
                    "[VORNBASE1]\nDATABASE=/srv/a.fdb\nSERVER=h\nUSER=u\nPASSWORD=p\n"
                    "[VORNBASE2]\nDATABASE=h:/srv/b.fdb\nPORT=3050\nUSER=u\nPASSWORD=p\n"
                    "[VORNBASE3]\nDATABASE=/srv/c.fdb\nSERVER=h\nPORT=70000\nUSER=u\nPASSWORD=p\n",
                    {"1 [VORNBASE1] PORT MissingPort AVISO", "8 [VORNBASE2] PORT UnusedPort AVISO",
                     "14 [VORNBASE3] PORT PortOutOfRange AVISO"},
                    {"3099"}},
        FindingCase{"a misspelt DATABASE and a PORT no number in one section: both at once",
                    "[VORNBASE1]\nDATABSE=/srv/a.fdb\nSERVER=h\nPORT=3050 ; porta\n",
                    {"1 [VORNBASE1] DATABASE NoDatabase ERRO",
                     "2 [VORNBASE1] DATABSE UnknownKey ERRO", "4 [VORNBASE1] PORT InvalidPort ERRO",
                     "0 []  NoBranch ERRO"},
                    {"Quis dizer DATABASE?", "3099"}},
        FindingCase{"a section without DATABASE is skipped; with none left, no branch at all",
                    "[VORNBASE2]\nNOME_LOJA=Loja Dois\nDATABASE=  \n",
                    {"3 [VORNBASE2] DATABASE NoDatabase ERRO", "0 []  NoBranch ERRO"}},
        FindingCase{
            "SYSDBA and an empty password are advice",
            "[VORNBASE1]\nDATABASE=/srv/a.fdb\nSERVER=h\nPORT=3050\nUSER=sysdba\n"
            "PASSWORD=\"  \"\n",
            {"5 [VORNBASE1] USER SysdbaUser AVISO", "6 [VORNBASE1] PASSWORD EmptyPassword AVISO"}},
        FindingCase{"a header with a comment after it: its lines go to the section before",
                    kGoodBranch + "[VORNBASE2] ; loja 2\nDATABASE=/srv/loja2.fdb\n",
                    {"8 [VORNBASE1]  IgnoredLine ERRO", "9 [VORNBASE1] DATABASE RepeatedKey ERRO"},
                    {"[VORNBASE1]"}},
        FindingCase{"a line without '=' is ignored, and not quoted: it may hold a password",
                    kGoodBranch + "PASSWORD " + kSecret + "\n",
                    {"8 [VORNBASE1]  IgnoredLine ERRO"}},
        FindingCase{"a key before the first section is ignored",
                    "DATABASE=/srv/a.fdb\n" + kGoodBranch,
                    {"1 [] DATABASE KeyOutsideSection ERRO"}},
        FindingCase{"a store name longer than the column is shown cut",
                    "[VORNBASE1]\nNOME_LOJA=Supermercado Bom Preço – Filial Jardim Paulista Norte\n"
                    "DATABASE=/srv/a.fdb\nSERVER=h\nPORT=3050\nUSER=u\nPASSWORD=p\n",
                    {"2 [VORNBASE1] NOME_LOJA LongStoreName AVISO"},
                    {"\"Supermercado Bom Preço – Filial Jardim Paulista\""}},
        FindingCase{"lines count as an editor counts them, whatever ends them",
                    "; Filiais\r\n\r\n[VORNBASE1]\rDATABASE=/srv/a.fdb\r\nSERVER=h\n\nPORTA=1\r"
                    "USER=u\r\nPASSWORD=p",
                    {"3 [VORNBASE1] PORT MissingPort AVISO", "7 [VORNBASE1] PORTA UnknownKey ERRO"},
                    {"Quis dizer PORT?"}},
        FindingCase{"an empty file configures no branch", "", {"0 []  NoBranch ERRO"}}),
    test::CaseName());

// --- The encoding the reader found -----------------------------------------

struct EncodingCase {
    const char* description;
    // Raw bytes as they would stand on disk, not text: some rows hold NUL bytes or bytes that are
    // not UTF-8.
    std::string bytes;
    IniEncoding expected;
};

// The encoding is a by-product of parsing: no row looks up a key, only what Parse recorded about
// how it read the bytes.
class IniEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(IniEncodingTest, SaysHowTheFileWasRead) {
    EXPECT_EQ(IniFile::Parse(GetParam().bytes).Encoding(), GetParam().expected);
}

// A mark at the start decides first: EF BB BF, FF FE or FE FF. Without one, bytes that are valid
// UTF-8 count as Utf8, plain ASCII included, and anything else counts as Windows1252: S, E3, o is
// not valid UTF-8 because E3 must be followed by two continuation bytes. The UTF-16 rows give the
// length 4 explicitly, since a string built from the bare literal would stop at its first NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, IniEncodingTest,
    ::testing::Values(
        EncodingCase{"ASCII", "[VORNBASE1]\n", IniEncoding::Utf8},
        EncodingCase{"UTF-8 without a mark", "NOME_LOJA=S\xC3\xA3o\n", IniEncoding::Utf8},
        EncodingCase{"UTF-8 with its mark", "\xEF\xBB\xBF[VORNBASE1]\n", IniEncoding::Utf8WithMark},
        EncodingCase{"UTF-16 little-endian", std::string("\xFF\xFE[\0", 4),
                     IniEncoding::Utf16LittleEndian},
        EncodingCase{"UTF-16 big-endian", std::string("\xFE\xFF\0[", 4),
                     IniEncoding::Utf16BigEndian},
        EncodingCase{"no mark, not UTF-8", "NOME_LOJA=S\xE3o\n", IniEncoding::Windows1252}),
    test::CaseName());

} // namespace
} // namespace vorn
