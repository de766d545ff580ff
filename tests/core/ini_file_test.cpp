// The configuration file reader over the hostile files in tests/data/ini and
// over small in-memory texts.
#include "core/config/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/text/Errors.h"
#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

using namespace std::string_literals;

// Checks what the configuration reader finds in a file and what it does when the file is missing,
// unreadable or very large. The same lookup rules are tested twice: over files on disk through
// IniFile::Load, and over texts in the code through IniFile::Parse. Further tests cover the typed
// reads with their defaults, copying and moving, and the error for a file that cannot be opened.
// The folder path is joined at compile time, so VORN_TEST_DATA has to be a string literal.
const std::string kIniData = VORN_TEST_DATA "/ini/";

struct LookupCase {
    const char* description;
    const char* file;
    // Looked up as written, blanks included: " VORNBASE3 " and "VORNBASE3" are different sections.
    std::string section;
    std::string key;
    // nullopt means the key was not found; a key that is present without a value is expected as an
    // empty string.
    std::optional<std::string> expected;
};

class IniFixtureTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniFixtureTest, FindsWhatTheFileRulesSay) {
    const LookupCase& c = GetParam();
    // A missing file loads as an empty configuration instead of failing, so a mistyped file name
    // would let the rows that expect nullopt pass. Each file used here also has a row that expects
    // a value, which would then fail; keep it so when adding files.
    const IniFile ini = IniFile::Load(kIniData + c.file);
    EXPECT_EQ(ini.Find(c.section, c.key), c.expected)
        << c.description << " [" << c.file << ": " << c.section << "." << c.key << "]";
}

// The first of two equal names wins, for sections as a whole: a first VORNBASE1 without DATABASE
// hides the DATABASE of the second. A header counts only if its line ends at the bracket;
// otherwise the lines below it go to the section before, here " VORNBASE3 ". A value starts after
// the first '=', so "a=b=c" stays whole, and only a matching pair of outer quotes is removed. The
// NUL row uses the s suffix, because a plain literal would end the expected text after "ab".
INSTANTIATE_TEST_SUITE_P(
    Table, IniFixtureTest,
    ::testing::Values(
        // Encodings.
        LookupCase{"UTF-16 LE with mark", "utf16le-bom.ini", "VORNBASE1", "DATABASE",
                   "C:\\Dados\\Estoque.fdb"},
        LookupCase{"UTF-16 LE accents and euro", "utf16le-bom.ini", "VORNBASE1", "NOME_LOJA",
                   "S\xC3\xA3o Jo\xC3\xA3o \xE2\x82\xAC"},
        LookupCase{"UTF-16 LE surrogate pair", "utf16le-bom.ini", "VORNBASE1", "USER",
                   "\xF0\x9D\x84\x9Ex"},
        LookupCase{"UTF-16 BE with mark", "utf16be-bom.ini", "VORNBASE1", "NOME_LOJA",
                   "S\xC3\xA3o Jo\xC3\xA3o \xE2\x82\xAC"},
        LookupCase{"UTF-16 BE surrogate pair", "utf16be-bom.ini", "VORNBASE1", "USER",
                   "\xF0\x9D\x84\x9Ex"},
        LookupCase{"UTF-8 mark not part of the first header", "utf8-bom.ini", "VORNBASE1",
                   "DATABASE", "utf8.fdb"},
        LookupCase{"UTF-8 text", "utf8-bom.ini", "VORNBASE1", "NOME_LOJA",
                   "S\xC3\xA3o Jo\xC3\xA3o"},
        LookupCase{"no mark, valid UTF-8: bytes as they are", "no-mark-utf8.ini", "VORNBASE1",
                   "NOME_LOJA", "Filial S\xC3\xA3o Jos\xC3\xA9"},
        LookupCase{"no mark, valid UTF-8 path", "no-mark-utf8.ini", "VORNBASE1", "DATABASE",
                   "C:\\Dados\\S\xC3\xA3o Jos\xC3\xA9.fdb"},
        LookupCase{"no mark, not UTF-8: Windows-1252", "no-mark-win1252.ini", "VORNBASE1",
                   "NOME_LOJA", "Filial S\xC3\xA3o Jos\xC3\xA9"},
        LookupCase{"no mark, not UTF-8: path as UTF-8", "no-mark-win1252.ini", "VORNBASE1",
                   "DATABASE", "C:\\Dados\\S\xC3\xA3o Jos\xC3\xA9.fdb"},
        LookupCase{"Windows-1252 euro and undefined byte", "no-mark-win1252.ini", "VORNBASE1",
                   "USER", "\xE2\x82\xACuro\xC2\x81"},
        // Line ends.
        LookupCase{"CR only", "line-ends.ini", "VORNBASE1", "DATABASE", "cr.fdb"},
        LookupCase{"CR only, second key", "line-ends.ini", "VORNBASE1", "NOME_LOJA", "only CR"},
        LookupCase{"CR LF", "line-ends.ini", "VORNBASE2", "DATABASE", "crlf.fdb"},
        LookupCase{"after LF CR LF and CR CR LF", "line-ends.ini", "VORNBASE2", "NOME_LOJA",
                   "mixed"},
        LookupCase{"last line without line end", "line-ends.ini", "VORNBASE3", "DATABASE",
                   "lf.fdb"},
        // Headers.
        LookupCase{"lower-case header and key", "headers.ini", "VORNBASE2", "DATABASE",
                   "lower.fdb"},
        LookupCase{"blanks inside brackets do not match", "headers.ini", "VORNBASE3", "DATABASE",
                   std::nullopt},
        LookupCase{"blanks inside brackets are part of the name", "headers.ini", " VORNBASE3 ",
                   "DATABASE", "blank-inside.fdb"},
        LookupCase{"header with a comment is no header", "headers.ini", "VORNBASE4", "NOME_LOJA",
                   std::nullopt},
        LookupCase{"lines below it belong to the section before", "headers.ini", " VORNBASE3 ",
                   "NOME_LOJA", "below commented header"},
        LookupCase{"unclosed header is no header", "headers.ini", "VORNBASE5", "SERVER",
                   std::nullopt},
        LookupCase{"lines below an unclosed header", "headers.ini", " VORNBASE3 ", "SERVER",
                   "below unclosed header"},
        LookupCase{"key before the first header ignored", "before-header.ini", "VORNBASE1",
                   "DATABASE", std::nullopt},
        LookupCase{"first real header", "before-header.ini", "VORNBASE1", "NOME_LOJA",
                   "first real header"},
        // Duplicates.
        LookupCase{"first section wins even without the key", "duplicates.ini", "VORNBASE1",
                   "DATABASE", std::nullopt},
        LookupCase{"first section's keys", "duplicates.ini", "VORNBASE1", "NOME_LOJA",
                   "first section, no database"},
        LookupCase{"first key wins", "duplicates.ini", "VORNBASE2", "DATABASE", "first-key.fdb"},
        // Values.
        LookupCase{"semicolon inside a value", "values.ini", "VORNBASE1", "NOME_LOJA",
                   "Loja; Centro ; 2"},
        LookupCase{"number sign starts no comment", "values.ini", "VORNBASE1", "#DATABASE",
                   "hash.fdb"},
        LookupCase{"double quotes removed", "values.ini", "VORNBASE1", "DATABASE",
                   "C:\\Dados\\Loja Um.fdb"},
        LookupCase{"blanks inside double quotes kept", "values.ini", "VORNBASE1", "USER",
                   " sysdba "},
        LookupCase{"blanks inside single quotes kept", "values.ini", "VORNBASE1", "PASSWORD",
                   " master key "},
        LookupCase{"lone quote kept", "values.ini", "VORNBASE1", "SERVER", "\""},
        LookupCase{"two single quotes give empty", "values.ini", "VORNBASE1", "PORT", ""},
        LookupCase{"present empty value", "values.ini", "VORNBASE1", "EMPTY", ""},
        LookupCase{"trimmed key, value split at the first equals", "values.ini", "VORNBASE1",
                   "key with blanks", "a=b=c"},
        LookupCase{"mismatched quotes kept", "values.ini", "VORNBASE1", "MISMATCHED", "\"abc'"},
        LookupCase{"inner quotes kept", "values.ini", "VORNBASE1", "INNER", "a\"b\"c"},
        LookupCase{"comment line", "values.ini", "VORNBASE1", ";COMMENTED", std::nullopt},
        LookupCase{"indented comment line", "values.ini", "VORNBASE1", ";INDENTED", std::nullopt},
        LookupCase{"line without equals defines nothing", "values.ini", "VORNBASE1",
                   "no equals sign", std::nullopt},
        LookupCase{"missing key", "values.ini", "VORNBASE1", "HOST", std::nullopt},
        LookupCase{"missing section", "values.ini", "VORNBASE2", "DATABASE", std::nullopt},
        // NUL bytes.
        LookupCase{"NUL inside a value kept", "nul-bytes.ini", "VORNBASE1", "DATABASE", "ab\0cd"s},
        LookupCase{"NUL at the end trimmed", "nul-bytes.ini", "VORNBASE1", "NOME_LOJA", "loja"},
        LookupCase{"NUL before a key trimmed", "nul-bytes.ini", "VORNBASE1", "SERVER", "host"}),
    test::CaseName());

// The same kind of lookup as LookupCase, with the file's text in place of its name. It suits
// inputs of a few bytes, where seeing text and expectation side by side helps.
struct ParseCase {
    const char* description;
    // A std::string, so that the UTF-16 rows can carry NUL bytes.
    std::string text;
    std::string section;
    std::string key;
    std::optional<std::string> expected;
};

class IniParseTest : public ::testing::TestWithParam<ParseCase> {};

// Parses and looks up in one expression, so no state passes from one row to the next.
TEST_P(IniParseTest, FindsWhatTheFileRulesSay) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(IniFile::Parse(c.text).Find(c.section, c.key), c.expected) << c.description;
}

// Without a mark, one byte that is not UTF-8 changes how the whole text is read: the E9 in y turns
// the C3 A3 in x into two Windows-1252 characters, written C3 83 C2 A3. With a UTF-8 mark the
// bytes stay as they are, valid or not. Names fold A to Z only, so C3 A3 never matches C3 83. The
// odd byte Z after the last UTF-16 unit is dropped. That row's literal is split before the 1
// because \01 would be read as a single octal escape.
INSTANTIATE_TEST_SUITE_P(
    Table, IniParseTest,
    ::testing::Values(
        ParseCase{"empty text", "", "VORNBASE1", "DATABASE", std::nullopt},
        ParseCase{"mark only", "\xEF\xBB\xBF", "VORNBASE1", "DATABASE", std::nullopt},
        ParseCase{"only A to Z fold", "[S\xC3\xA3o]\nx=1", "S\xC3\x83O", "x", std::nullopt},
        ParseCase{"accented name matches exactly", "[S\xC3\xA3o]\nx=1", "s\xC3\xA3O", "x", "1"},
        ParseCase{"empty section name", "[]\nx=1", "", "x", "1"},
        ParseCase{"brackets inside the name", "[[a]]\nx=1", "[a]", "x", "1"},
        ParseCase{"key indented by tabs", "[s]\n\t\tx\t=\t1\t", "s", "x", "1"},
        ParseCase{"empty key name", "[s]\n=1", "s", "", "1"},
        ParseCase{"quoted key is not unquoted", "[s]\n\"x\"=1", "s", "\"x\"", "1"},
        ParseCase{"quotes removed once", "[s]\nx=\"\"a\"\"", "s", "x", "\"a\""},
        ParseCase{"blanks outside quotes trimmed first", "[s]\nx=  'a b'  ", "s", "x", "a b"},
        ParseCase{"one quote character", "[s]\nx='", "s", "x", "'"},
        ParseCase{"UTF-16 LE odd last byte",
                  "\xFF\xFE[\0s\0]\0\n\0x\0=\0"
                  "1\0Z"s,
                  "s", "x", "1"},
        ParseCase{"UTF-16 BE mark makes UTF-8 text unreadable", "\xFE\xFF[s]\nx=1", "s", "x",
                  std::nullopt},
        ParseCase{"mark not at the start", "[s]\n\xEF\xBB\xBFx=1", "s", "\xEF\xBB\xBFx", "1"},
        // Without a mark, one byte that is not UTF-8 makes the whole file Windows-1252.
        ParseCase{"Windows-1252 section name", "[S\xE3o]\nx=1", "S\xC3\xA3o", "x", "1"},
        ParseCase{"UTF-8 look-alike read as Windows-1252 too", "[s]\nx=S\xC3\xA3o\ny=\xE9", "s",
                  "x", "S\xC3\x83\xC2\xA3o"},
        ParseCase{"truncated sequence is not UTF-8", "[s]\nx=a\xC3", "s", "x", "a\xC3\x83"},
        ParseCase{"overlong is not UTF-8", "[s]\nx=\xC0\xAF", "s", "x", "\xC3\x80\xC2\xAF"},
        ParseCase{"encoded surrogate is not UTF-8", "[s]\nx=\xED\xA0\x80", "s", "x",
                  "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        ParseCase{"four-byte UTF-8 kept", "[s]\nx=\xF0\x9D\x84\x9E", "s", "x", "\xF0\x9D\x84\x9E"},
        ParseCase{"UTF-8 mark keeps bytes that are not UTF-8", "\xEF\xBB\xBF[s]\nx=S\xE3o", "s",
                  "x", "S\xE3o"}),
    test::CaseName());

// PORT is read as an integer with a default of 3099; each row gives the line as it would stand in
// the file and the number the caller gets.
struct PortCase {
    const char* description;
    std::string line; // the PORT line of the section, or none
    std::int32_t expected;
};

class IniPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(IniPortTest, ReadsPortByTheIntegerRule) {
    const PortCase& c = GetParam();
    // A row without a PORT line leaves an empty line here, which defines nothing, so the key is
    // missing and the default applies.
    const IniFile ini = IniFile::Parse("[VORNBASE1]\nDATABASE=x\n" + c.line + "\n");
    // 3099 appears in no PORT line of the table, so getting it back can only mean that the default
    // was used.
    EXPECT_EQ(ini.ReadInteger("VORNBASE1", "PORT", 3099), c.expected) << c.description;
}

// The value must be a number through to its last character: a comment or a quoted trailing blank
// gives the default, while a quoted leading blank is accepted. Hexadecimal works with 0x or $: BEA
// is 11*256 + 14*16 + 10 = 3050. The only limit is that of a 32-bit integer: 4294967296 is 2 to
// the 32nd and gives the default, while 0 and -1 come back as they are. Whether the number makes
// sense as a port is not decided by this read.
INSTANTIATE_TEST_SUITE_P(
    Table, IniPortTest,
    ::testing::Values(
        PortCase{"missing", "", 3099}, PortCase{"empty", "PORT=", 3099},
        PortCase{"plain", "PORT=3050", 3050}, PortCase{"blanks around", "PORT =  3050  ", 3050},
        PortCase{"blank between digits", "PORT=30 50", 3099},
        PortCase{"comment after the value", "PORT=3050 ; porta", 3099},
        PortCase{"trailing blank kept by quotes", "PORT=\"3050 \"", 3099},
        PortCase{"leading blank kept by quotes", "PORT=\" 3050\"", 3050},
        PortCase{"letters", "PORT=abc", 3099}, PortCase{"hex with 0x", "PORT=0x0BEA", 3050},
        PortCase{"hex with dollar", "PORT=$BEA", 3050}, PortCase{"zero", "PORT=0", 0},
        PortCase{"negative", "PORT=-1", -1}, PortCase{"out of range", "PORT=4294967296", 3099}),
    test::CaseName());

// ReadString differs here from ReadInteger: a key that is present but empty gives its empty value,
// not the default, whereas an empty PORT gives 3099.
TEST(IniFileTest, ReadStringFallsBackOnlyWhenMissing) {
    const IniFile ini = IniFile::Parse("[s]\nempty=\nx=1\n");
    EXPECT_EQ(ini.ReadString("s", "x", "d"), "1");
    EXPECT_EQ(ini.ReadString("s", "empty", "d"), "");
    EXPECT_EQ(ini.ReadString("s", "missing", "d"), "d");
    // A missing section counts as a missing key and gives the default too.
    EXPECT_EQ(ini.ReadString("other", "x", "d"), "d");
}

// Guards against lookups that still point into the text of another object after a copy or a move.
// Long texts could hide this, since moving a long std::string usually hands over its buffer at the
// same address; a short one is stored inside the object and changes address.
TEST(IniFileTest, CopiesAndMovesKeepTheirValues) {
    // Declared outside the block so that it outlives both the object it is copied from and the one
    // that is moved to.
    IniFile copy;
    {
        IniFile original = IniFile::Parse("[s]\nx=1\n"); // short enough to live inside the object
        // Copied before the move, while original still holds its text.
        copy = original;
        const IniFile moved = std::move(original);
        EXPECT_EQ(moved.Find("s", "x"), "1");
    }
    // By now original and moved are destroyed, so the copy must hold everything it needs itself.
    EXPECT_EQ(copy.Find("s", "x"), "1");
}

// Also a name no file can have (longer than a file system holds) is missing,
// not an error to report.
TEST(IniFileTest, MissingFileGivesEmptyConfiguration) {
    // Three ways to be missing: no such file, no such folder, and a name of 312 characters, which
    // the system may refuse with an error other than "not found".
    for (const std::string& path :
         {kIniData + "no-such-file.ini", kIniData + "no-such-folder/values.ini",
          kIniData + "FILIAIS-" + std::string(300, 'a') + ".ini"}) {
        // The exception is caught inside the loop, so a path that fails is reported and the
        // remaining paths are still tried.
        try {
            const IniFile ini = IniFile::Load(path);
            EXPECT_EQ(ini.Find("VORNBASE1", "DATABASE"), std::nullopt) << path;
        } catch (const FileOpenError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// Counterpart of the missing file: something that exists but cannot be read has to be reported, or
// the user would take it for an empty configuration.
TEST(IniFileTest, UnreadableFileThrowsWithPathAndReason) {
    // A folder under the file's name exists but cannot be read as a file,
    // whoever runs the test.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "vorn-ini-test-unreadable.ini";
    // Does not fail if the folder is left from an earlier run that was interrupted.
    std::filesystem::create_directories(folder);
    const std::string path = folder.string();
    try {
        (void)IniFile::Load(path);
        // Reached only when Load returns without throwing; without this line the test would then
        // pass having checked nothing.
        ADD_FAILURE() << "no error for " << path;
    } catch (const FileOpenError& error) {
        // The path is expected in the message exactly as it was given to Load, between double
        // quotes.
        const std::string prefix = "Unable to open file \"" + path + "\": ";
        const std::string text = error.what();
        // substr cuts at the end of the text if that comes first, so a message shorter than the
        // prefix fails the comparison instead of throwing.
        EXPECT_EQ(text.substr(0, prefix.size()), prefix);
        // Only the presence of a reason is checked, since its wording comes from the system and
        // differs between platforms and languages.
        EXPECT_GT(text.size(), prefix.size()) << "no system description";
    }
    // Placed after the catch block, so the folder is removed whether Load threw the expected error
    // or returned.
    std::filesystem::remove(folder);
}

// Large inputs parse in linear time: a 100 000-line file, a 1 MB line.
TEST(IniFileTest, LargeFilesParse) {
    // No time is measured: a reader whose work grows with the square of the input would show up as
    // a test that takes far too long, not as a failed assertion.
    std::string text = "[VORNBASE1]\n";
    // These lines end in CR LF while the headers end in LF, so the large input mixes line ends as
    // well.
    for (int i = 0; i < 100000; ++i)
        text += "KEY" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    // A single value of 1048576 characters, to catch a limit on line length or a reader that
    // rescans the line for each character.
    text += "[VORNBASE2]\nDATABASE=" + std::string(1 << 20, 'x') + "\n";
    const IniFile ini = IniFile::Parse(text);
    // The last of the 100000 keys, so the lookup shows that the whole section was kept.
    EXPECT_EQ(ini.Find("VORNBASE1", "KEY99999"), "value 99999");
    // Compares sizes instead of contents, so a failure does not print a megabyte of text.
    EXPECT_EQ(ini.Find("VORNBASE2", "DATABASE")->size(), std::size_t{1} << 20);
}

} // namespace
} // namespace vorn
