// Splitting a raw command line, dropping the first character and reading the
// two values of a run.
#include "core/config/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

using Arguments = std::vector<std::string>;

// Runs tables of raw command lines through the splitter, single arguments through the
// first-character drop, and whole command lines through the splitter and then the reader. The last
// table therefore covers the full path from the system's text to the branch suffix and product
// code. The splitter leaves the program name out of its result, so an expected list starts at the
// first real argument. Arguments reach the reader with their first character still on; the reader
// removes it before it interprets the rest. The rows share no state and can run in any order.
struct SplitCase {
    const char* description;
    std::string raw;
    Arguments expected;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

// The raw text is printed in brackets on failure because many rows differ only in leading or
// trailing blanks, which would not be visible otherwise.
TEST_P(SplitCommandLineTest, SplitsIntoArguments) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitCommandLine(c.raw), c.expected) << c.description << " [" << c.raw << "]";
}

// Bytes 1 to 32 separate arguments outside quotes; byte 127 does not. A lone quote switches
// quoting on or off, while a doubled one inside an argument vanishes and leaves the quoting as it
// was: in prog "a "" b" c the pair falls inside the quotes, both blanks stay, and the result is "a
// b" and "c". An argument of quotes alone still counts, as an empty string. The NUL row passes its
// length, 14, because a plain literal would be cut at the NUL before the splitter saw it. Literals
// are split after \xA9 because a hex escape would swallow the digits that follow.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"empty", "", {}}, SplitCase{"program name only", "Vorn_Estoque.exe", {}},
        SplitCase{"blanks only", " \t ", {}},
        SplitCase{"two arguments", "Vorn_Estoque.exe -01 -123", {"-01", "-123"}},
        SplitCase{"runs of blanks and tabs", "  prog\t -01 \t  -123  ", {"-01", "-123"}},
        SplitCase{"control characters separate", "prog\x01-01\x1f-123\x7f", {"-01", "-123\x7f"}},
        SplitCase{"quoted program name with blanks",
                  "\"C:\\Program Files\\Vorn\\Vorn_Estoque.exe\" -01 -123",
                  {"-01", "-123"}},
        SplitCase{"quoted minus blank seven", "prog -01 \"- 7\"", {"-01", "- 7"}},
        SplitCase{"quote inside the argument", "prog -01 -\" 7\"", {"-01", "- 7"}},
        SplitCase{"quoted trailing blank", "prog -01 \"-7 \"", {"-01", "-7 "}},
        SplitCase{"quoted tab", "prog \"a\tb\"", {"a\tb"}},
        SplitCase{"doubled quote dropped", "prog a\"\"b", {"ab"}},
        SplitCase{"doubled quote does not end quoting", "prog \"a \"\" b\" c", {"a  b", "c"}},
        SplitCase{"doubled quote does not start quoting", "prog a\"\" b", {"a", "b"}},
        SplitCase{"empty quoted argument", "prog \"\" -5", {"", "-5"}},
        SplitCase{"three quotes", "prog \"\"\"a b\"", {"a b"}},
        SplitCase{"unterminated quote runs to the end", "prog \"a b  ", {"a b  "}},
        SplitCase{"quotes join pieces", "prog \"a\"b\"c d\"", {"abc d"}},
        SplitCase{"text ends at a NUL", std::string("prog -01\0 -123", 14), {"-01"}},
        SplitCase{"UTF-8 kept",
                  "prog \xC3\xA9"
                  "01",
                  {"\xC3\xA9"
                   "01"}}),
    test::CaseName());

// Both strings are compared byte for byte, and either may hold bytes that are not valid UTF-8.
struct DropCase {
    const char* description;
    std::string argument;
    std::string expected;
};

class DropFirstCharacterTest : public ::testing::TestWithParam<DropCase> {};

// An empty argument is valid input too and must come back empty.
TEST_P(DropFirstCharacterTest, DropsOneCharacter) {
    const DropCase& c = GetParam();
    EXPECT_EQ(DropFirstCharacter(c.argument), c.expected) << c.description;
}

// A well-formed UTF-8 sequence goes as a whole; where the bytes at the front form none, exactly
// one byte goes. So E2 82 AC 35 leaves "5", but the truncated E2 82 leaves 82. Overlong forms and
// surrogates count as malformed: ED A0 80 31 loses only ED and keeps A0 80 31. A rule that trusted
// the lead byte's length alone would remove too much in these rows.
INSTANTIATE_TEST_SUITE_P(
    Table, DropFirstCharacterTest,
    ::testing::Values(DropCase{"empty", "", ""}, DropCase{"one character", "/", ""},
                      DropCase{"ASCII", "-01", "01"}, DropCase{"digit first", "01", "1"},
                      DropCase{"two-byte sequence",
                               "\xC3\xA9"
                               "01",
                               "01"},
                      DropCase{"three-byte sequence",
                               "\xE2\x82\xAC"
                               "5",
                               "5"},
                      DropCase{"four-byte sequence", "\xF0\x9F\x98\x80x", "x"},
                      DropCase{"lone multi-byte character", "\xC3\xA9", ""},
                      DropCase{"invalid byte",
                               "\xFF"
                               "01",
                               "01"},
                      DropCase{"lead byte without continuation", "\xC3x1", "x1"},
                      DropCase{"truncated sequence", "\xE2\x82", "\x82"},
                      DropCase{"overlong sequence",
                               "\xC0\xAF"
                               "1",
                               "\xAF"
                               "1"},
                      DropCase{"surrogate",
                               "\xED\xA0\x80"
                               "1",
                               "\xA0\x80"
                               "1"},
                      DropCase{"continuation byte first",
                               "\x80"
                               "12",
                               "12"}),
    test::CaseName());

// A codigoProduto of 0 stands both for a missing argument and for one that cannot be read as a
// number, so the caller cannot tell the two apart.
struct RunCase {
    const char* description;
    std::string raw; // as the system hands it over, program name first
    std::string sufixoFiliais;
    std::int32_t codigoProduto;
};

class CommandLineValuesTest : public ::testing::TestWithParam<RunCase> {};

// The splitter's result goes straight into the reader, so a change to either one can fail a row
// here; the split table above tells which of them moved.
TEST_P(CommandLineValuesTest, ReadsSuffixAndProductCode) {
    const RunCase& c = GetParam();
    const CommandLineValues values = ReadCommandLineValues(SplitCommandLine(c.raw));
    EXPECT_EQ(values.sufixoFiliais, c.sufixoFiliais) << c.description << " [" << c.raw << "]";
    EXPECT_EQ(values.codigoProduto, c.codigoProduto) << c.description << " [" << c.raw << "]";
}

// The first character is dropped before the number is read, so a negative code needs two minus
// signs: -2147483648 becomes 2147483648, one above the largest 32-bit value, and gives 0, while
// --2147483648 gives INT32_MIN. Hex may fill all 32 bits, so $FFFFFFFF is -1. Prefixes select the
// base: &17 is 8 + 7 = 15, and plain leading zeros stay decimal, 00123 being 123. A blank before
// the digits is accepted and one after them is not: "- 7" gives 7, "-7 " gives 0. The suffix, by
// contrast, keeps its blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineValuesTest,
    ::testing::Values(
        RunCase{"no arguments", "Vorn_Estoque.exe", "", 0},
        RunCase{"usual run", "Vorn_Estoque.exe -01 -123", "01", 123},
        RunCase{"one-character suffix argument", "Vorn_Estoque.exe /", "", 0},
        RunCase{"one-character product argument", "Vorn_Estoque.exe -01 -", "01", 0},
        RunCase{"first character dropped whatever it is", "Vorn_Estoque.exe X01 X00123", "01", 123},
        RunCase{"digits lose their first character too", "Vorn_Estoque.exe 01 123", "1", 23},
        RunCase{"suffix kept untrimmed", "Vorn_Estoque.exe \"- 01 \" -1", " 01 ", 1},
        RunCase{"0x hex", "Vorn_Estoque.exe -01 -0x1F", "01", 31},
        RunCase{"dollar hex", "Vorn_Estoque.exe -01 -$FF", "01", 255},
        RunCase{"binary", "Vorn_Estoque.exe -01 -%101", "01", 5},
        RunCase{"octal", "Vorn_Estoque.exe -01 -&17", "01", 15},
        RunCase{"negative", "Vorn_Estoque.exe -01 --5", "01", -5},
        RunCase{"2147483648 after the dropped minus", "Vorn_Estoque.exe -01 -2147483648", "01", 0},
        RunCase{"smallest value", "Vorn_Estoque.exe -01 --2147483648", "01", INT32_MIN},
        RunCase{"all-ones hex pattern", "Vorn_Estoque.exe -01 -$FFFFFFFF", "01", -1},
        RunCase{"trailing letter", "Vorn_Estoque.exe -01 -12a", "01", 0},
        RunCase{"decimal point", "Vorn_Estoque.exe -01 -12.0", "01", 0},
        RunCase{"exponent", "Vorn_Estoque.exe -01 -1e3", "01", 0},
        RunCase{"lone minus sign", "Vorn_Estoque.exe -01 -", "01", 0},
        RunCase{"quoted minus blank seven", "Vorn_Estoque.exe -01 \"- 7\"", "01", 7},
        RunCase{"quoted minus seven blank", "Vorn_Estoque.exe -01 \"-7 \"", "01", 0},
        RunCase{"300 digits", "Vorn_Estoque.exe -01 -" + std::string(300, '9'), "01", 0},
        RunCase{"third argument ignored", "Vorn_Estoque.exe -01 -123 -999", "01", 123},
        RunCase{"multi-byte first character",
                "Vorn_Estoque.exe \xC3\xA9"
                "01 \xC2\xA7"
                "7",
                "01", 7}),
    test::CaseName());

// Calls the reader with lists of zero and one element, so it has to check the list's size before
// it takes either value. The suite name can be shared with the table above because googletest
// registers the table's tests under the prefix Table/.
TEST(CommandLineValuesTest, MissingArgumentsGiveEmptySuffixAndZero) {
    const CommandLineValues none = ReadCommandLineValues({});
    EXPECT_EQ(none.sufixoFiliais, "");
    EXPECT_EQ(none.codigoProduto, 0);
    const CommandLineValues suffixOnly = ReadCommandLineValues({"-07"});
    EXPECT_EQ(suffixOnly.sufixoFiliais, "07");
    EXPECT_EQ(suffixOnly.codigoProduto, 0);
}

} // namespace
} // namespace vorn
