// Trimming, UTF-8 cuts and the UTF-16 and Windows-1252 conversions.
#include "core/text/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

using namespace std::string_literals;

// Checks the text functions through tables: each parameterized suite pairs a struct of input and
// expected output with a fixture class, a TEST_P body that makes the call, and an instantiation
// whose rows run as separate tests named through test::CaseName(). The two Windows-1252 suites
// share ConvertCase, and one plain test goes through a whole byte range in a loop. Non-ASCII text
// is written as byte escapes, so an expectation states the exact bytes. A row containing NUL needs
// the s suffix, because a std::string built from a plain literal ends at the first NUL.
struct TrimCase {
    const char* description;
    std::string text;
    std::string expected;
};

class TrimControlTest : public ::testing::TestWithParam<TrimCase> {};

// The limit includes 32, the space itself. Bytes from 0x80 up must survive although they are
// negative where char is signed: a signed comparison with 32 would strip the no-break space C2 A0
// at the end of the last row.
TEST_P(TrimControlTest, RemovesBytesUpTo32AtBothEnds) {
    EXPECT_EQ(TrimControl(GetParam().text), GetParam().expected) << GetParam().description;
}

// In "both ends" the space and tab in front and the CR LF behind go, while the space between "ab"
// and "c" stays. The DEL literal is split because a hex escape takes every hex digit that follows,
// so "\x7fa" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(Table, TrimControlTest,
                         ::testing::Values(TrimCase{"empty", "", ""},
                                           TrimCase{"controls only", " \t\r\n\x01\x1f", ""},
                                           TrimCase{"both ends", " \tab c\r\n", "ab c"},
                                           TrimCase{"NUL at the ends", "\0x\0"s, "x"},
                                           TrimCase{"NUL inside kept", "a\0b"s, "a\0b"s},
                                           TrimCase{"DEL and no-break space kept",
                                                    "\x7f"
                                                    "a\xC2\xA0",
                                                    "\x7f"
                                                    "a\xC2\xA0"}),
                         test::CaseName());

// The limit counts bytes, not characters, so a result may be shorter than maxBytes when the next
// character does not fit whole.
struct CutCase {
    const char* description;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
};

class CutUtf8Test : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutUtf8Test, CutsAtCharacterBoundary) {
    EXPECT_EQ(CutUtf8(GetParam().text, GetParam().maxBytes), GetParam().expected)
        << GetParam().description;
}

// The four-byte character after "a" occupies bytes 2 to 5: a limit of 4 drops it whole and leaves
// "a", a limit of 5 keeps it. Bytes that form no complete sequence count one each, so
// "ab\xE2\x82z" cut at 4 keeps E2 82, as the "z" shows that the sequence never completes. In the
// last row the accent takes bytes 50 and 51, so a limit of 50 gives 49 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, CutUtf8Test,
    ::testing::Values(CutCase{"short text whole", "abc", 50, "abc"},
                      CutCase{"exact length", "abc", 3, "abc"},
                      CutCase{"ASCII cut", "abcdef", 4, "abcd"},
                      CutCase{"zero bytes", "abc", 0, ""},
                      CutCase{"before a two-byte character", "ab\xC3\xA9", 3, "ab"},
                      CutCase{"after a two-byte character", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
                      CutCase{"inside a three-byte euro", "a\xE2\x82\xAC", 3, "a"},
                      CutCase{"inside a four-byte character", "a\xF0\x9F\x98\x80", 4, "a"},
                      CutCase{"whole four-byte character",
                              "a\xF0\x9F\x98\x80"
                              "b",
                              5, "a\xF0\x9F\x98\x80"},
                      CutCase{"invalid bytes count one each",
                              "a\xFF\xFE"
                              "bc",
                              3, "a\xFF\xFE"},
                      CutCase{"stray continuation bytes", "\x80\x80\x80\x80", 2, "\x80\x80"},
                      CutCase{"truncated sequence counts bytewise", "ab\xE2\x82z", 4, "ab\xE2\x82"},
                      CutCase{"50-byte column cut inside an accent",
                              std::string(49, 'a') + "\xC3\xA7"
                                                     "b",
                              50, std::string(49, 'a')}),
    test::CaseName());

struct ValidityCase {
    const char* description;
    std::string text;
    bool valid;
};

class IsValidUtf8Test : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(IsValidUtf8Test, AcceptsOnlyWellFormedSequences) {
    EXPECT_EQ(IsValidUtf8(GetParam().text), GetParam().valid) << GetParam().description;
}

// Several rejected rows have well-formed lead and continuation bits, so checking those bits alone
// would accept them: C0 AF and E0 80 AF both decode to 0x2F, ED A0 80 to the surrogate U+D800, and
// F4 90 80 80 to 0x110000, one past the highest code point. In the long rows, C3 is the eighth
// byte and A3 the ninth, FF is the first byte after two full blocks, and E2 82 lies in a tail
// shorter than a block.
INSTANTIATE_TEST_SUITE_P(
    Table, IsValidUtf8Test,
    ::testing::Values(
        ValidityCase{"empty", "", true},
        ValidityCase{"ASCII with NUL and controls", "a\0\r\n\x7f"s, true},
        ValidityCase{"two, three and four bytes", "\xC3\xA3\xE2\x82\xAC\xF0\x9D\x84\x9E", true},
        ValidityCase{"highest code point", "\xF4\x8F\xBF\xBF", true},
        ValidityCase{"Windows-1252 letter", "S\xE3o", false},
        ValidityCase{"Windows-1252 euro", "\x80", false},
        ValidityCase{"truncated at the end", "ab\xE2\x82", false},
        ValidityCase{"lead byte followed by ASCII",
                     "\xC3"
                     "a",
                     false},
        ValidityCase{"overlong slash", "\xC0\xAF", false},
        ValidityCase{"overlong three bytes", "\xE0\x80\xAF", false},
        ValidityCase{"encoded surrogate", "\xED\xA0\x80", false},
        ValidityCase{"above U+10FFFF", "\xF4\x90\x80\x80", false},
        ValidityCase{"stray continuation byte",
                     "a\x80"
                     "b",
                     false},
        ValidityCase{"byte FF", "\xFF", false},
        // Long ASCII runs are checked eight bytes at a time.
        ValidityCase{"a sequence across the eighth byte", "abcdefg\xC3\xA3xyz", true},
        ValidityCase{"a stray byte after sixteen ASCII bytes", "abcdefghijklmnop\xFFqrstuvwx",
                     false},
        ValidityCase{"a truncated sequence after eight ASCII bytes", "abcdefgh\xE2\x82", false}),
    test::CaseName());

// The input's encoding depends on the suite that uses the row; the expected text is UTF-8 in both.
struct ConvertCase {
    const char* description;
    std::string bytes;
    std::string expected;
};

class Win1252Test : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Win1252Test, ConvertsToUtf8) {
    EXPECT_EQ(Win1252ToUtf8(GetParam().bytes), GetParam().expected) << GetParam().description;
}

// Byte E3 is U+00E3 and becomes C3 A3, whereas 80 is U+20AC and needs three bytes, E2 82 AC. The
// five bytes without a character become the control code of the same number, so 81 gives C2 81 and
// no input byte is dropped or replaced.
INSTANTIATE_TEST_SUITE_P(
    Table, Win1252Test,
    ::testing::Values(ConvertCase{"ASCII unchanged", "ABC 123", "ABC 123"},
                      ConvertCase{"NUL kept", "a\0b"s, "a\0b"s},
                      ConvertCase{"euro", "\x80", "\xE2\x82\xAC"},
                      ConvertCase{"accents",
                                  "S\xE3o Jo\xE3o A\xC7\xDA"
                                  "CAR",
                                  "S\xC3\xA3o Jo\xC3\xA3o A\xC3\x87\xC3\x9A"
                                  "CAR"},
                      ConvertCase{"quotes and dashes", "\x93x\x94\x96\x97",
                                  "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94"},
                      ConvertCase{"S caron and Y diaeresis", "\x8A\x9F", "\xC5\xA0\xC5\xB8"},
                      ConvertCase{"trade mark", "\x99", "\xE2\x84\xA2"},
                      ConvertCase{"undefined bytes map to C1", "\x81\x8D\x8F\x90\x9D",
                                  "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
                      ConvertCase{"no-break space and y diaeresis", "\xA0\xFF",
                                  "\xC2\xA0\xC3\xBF"}),
    test::CaseName());

// Every byte of 0x80..0x9F against the Windows code page table.
TEST(Win1252Test, UpperControlRangeMatchesCodePage) {
    // Indexed by the byte minus 0x80, eight entries to a row: 0x99 is entry 25, 0x2122. The
    // entries equal to their own byte are the undefined ones.
    const char32_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int b = 0x80; b <= 0x9F; ++b) {
        const std::string utf8 = Win1252ToUtf8(std::string(1, static_cast<char>(b)));
        // Decode the (two- or three-byte) result by hand.
        char32_t cp = 0;
        const auto u = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
        // For byte 0x80 the result E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. A result of any
        // other length leaves cp at 0, which is no entry of the table, so the comparison below
        // fails.
        if (utf8.size() == 2)
            cp = (u(0) & 0x1F) << 6 | (u(1) & 0x3F);
        else if (utf8.size() == 3)
            cp = (u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F);
        // b is an int, so a failure prints the byte as a decimal number, 128 for 0x80, rather than
        // as a raw character.
        EXPECT_EQ(cp, expected[b - 0x80]) << "byte " << b;
    }
}

class Utf8OrWin1252Test : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Utf8OrWin1252Test, KeepsUtf8AndConvertsTheRest) {
    const std::string converted = Utf8OrWin1252ToUtf8(GetParam().bytes);
    EXPECT_EQ(converted, GetParam().expected) << GetParam().description;
    // Whichever way the text was taken, the result must be valid UTF-8; this also checks the
    // expected bytes of each row that passes the comparison above.
    EXPECT_TRUE(IsValidUtf8(converted)) << GetParam().description;
}

// The choice is made once for the whole text. In "\xC3\xA7 \x96 x" the byte 96 makes the text
// invalid, so C3 A7, a valid pair by itself, is also converted byte by byte into C3 83 and C2 A7.
// A sequence cut short at the end has the same effect: E2 82 becomes the two characters U+00E2 and
// U+201A.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8OrWin1252Test,
    ::testing::Values(ConvertCase{"empty", "", ""},
                      ConvertCase{"ASCII", "Table unknown", "Table unknown"},
                      ConvertCase{"UTF-8 kept", "manuten\xC3\xA7\xC3\xA3o \xE2\x82\xAC",
                                  "manuten\xC3\xA7\xC3\xA3o \xE2\x82\xAC"},
                      ConvertCase{"Windows-1252 converted", "manuten\xE7\xE3o \xE0s 22h",
                                  "manuten\xC3\xA7\xC3\xA3o \xC3\xA0s 22h"},
                      ConvertCase{"one stray byte converts the whole text", "\xC3\xA7 \x96 x",
                                  "\xC3\x83\xC2\xA7 \xE2\x80\x93 x"},
                      ConvertCase{"truncated UTF-8 sequence read as Windows-1252", "ab\xE2\x82",
                                  "ab\xC3\xA2\xE2\x80\x9A"}),
    test::CaseName());

// The caller states the byte order through bigEndian; no row starts with a byte order mark.
struct Utf16Case {
    const char* description;
    std::string bytes;
    bool bigEndian;
    std::string expected;
};

class Utf16Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Test, ConvertsToUtf8) {
    EXPECT_EQ(Utf16ToUtf8(GetParam().bytes, GetParam().bigEndian), GetParam().expected)
        << GetParam().description;
}

// The pair D834 DD1E gives 0x10000 + (0x34 << 10) + 0x11E = U+1D11E, in UTF-8 F0 9D 84 9E. An
// unpaired surrogate becomes U+FFFD (EF BF BD) and must not consume the unit after it: with D834
// D834 DD1E the first is replaced and the second still forms a pair, and a letter after a lone
// high surrogate is kept. An odd last byte, by contrast, disappears without a replacement
// character. U+FFFF is converted as it stands, to EF BF BF.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Test,
    ::testing::Values(
        Utf16Case{"empty", "", false, ""}, Utf16Case{"ASCII little-endian", "A\0b\0"s, false, "Ab"},
        Utf16Case{"ASCII big-endian", "\0A\0b"s, true, "Ab"},
        Utf16Case{"accent little-endian", "\xE3\0"s, false, "\xC3\xA3"},
        Utf16Case{"euro big-endian", "\x20\xAC", true, "\xE2\x82\xAC"},
        Utf16Case{"euro little-endian", "\xAC\x20", false, "\xE2\x82\xAC"},
        Utf16Case{"last code unit", "\xFF\xFF", false, "\xEF\xBF\xBF"},
        Utf16Case{"NUL kept", "\0\0a\0"s, false, "\0a"s},
        Utf16Case{"odd last byte dropped", "A\0B"s, false, "A"},
        Utf16Case{"single byte", "A", true, ""},
        Utf16Case{"surrogate pair little-endian", "\x34\xD8\x1E\xDD", false, "\xF0\x9D\x84\x9E"},
        Utf16Case{"surrogate pair big-endian", "\xD8\x34\xDD\x1E", true, "\xF0\x9D\x84\x9E"},
        Utf16Case{"highest code point", "\xDB\xFF\xDF\xFF", true, "\xF4\x8F\xBF\xBF"},
        Utf16Case{"lone high surrogate at the end", "\xD8\x34", true, "\xEF\xBF\xBD"},
        Utf16Case{"high surrogate before a letter", "\xD8\x34\0A"s, true,
                  "\xEF\xBF\xBD"
                  "A"},
        Utf16Case{"lone low surrogate", "\xDD\x1E\0A"s, true,
                  "\xEF\xBF\xBD"
                  "A"},
        Utf16Case{"two high surrogates", "\xD8\x34\xD8\x34\xDD\x1E", true,
                  "\xEF\xBF\xBD\xF0\x9D\x84\x9E"},
        Utf16Case{"reversed pair", "\xDD\x1E\xD8\x34", true, "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    test::CaseName());

} // namespace
} // namespace vorn
