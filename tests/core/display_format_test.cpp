// The "00000" and ",##0.000" display formats, the separators they use and the
// separators read from a real regional setting.
#include "core/text/DisplayFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

// Checks how whole numbers padded to five digits and doubles with three decimals become text, and
// where their separators come from. The first tables give the formatters and
// SeparatorsFromSettings fixed inputs, with the separators written in each row. Outside Windows, a
// further table follows the whole path: ScopedEnv sets the locale variables,
// platform::ReadRegionalNumberSettings reads them, SeparatorsFromSettings turns the result into
// separators and FormatEstoque prints with them. The environment belongs to the whole process, so
// each change has to be undone before the next test starts. The last test covers the separators
// that are read once and then kept.
const NumberSeparators kDotThousands{".", ","}; // as in Brazil or Germany
const NumberSeparators kCommaThousands{",", "."};
// Turns grouping off while keeping a comma for the decimals: 1234567.891 gives "1234567,891".
const NumberSeparators kNoGrouping{"", ","};
// One character but three bytes in UTF-8, so a formatter that assumes a one-byte separator would
// cut it or misplace the groups.
const NumberSeparators kNarrowSpace{"\xE2\x80\xAF", ","};

struct CodigoCase {
    const char* description;
    std::int32_t value;
    std::string expected;
};

class FormatCodigoTest : public ::testing::TestWithParam<CodigoCase> {};

// Five digits is a minimum, not a width to cut to: 1234567 keeps all seven of its digits.
TEST_P(FormatCodigoTest, PadsToFiveDigits) {
    EXPECT_EQ(FormatCodigo(GetParam().value), GetParam().expected) << GetParam().description;
}

// The sign stands outside the padding, so -12 becomes a minus and five digits, "-00012". The
// smallest value guards the sign handling: its magnitude, 2147483648, does not fit in an int32_t,
// so negating the value in its own type would overflow before any digit is written.
INSTANTIATE_TEST_SUITE_P(Table, FormatCodigoTest,
                         ::testing::Values(CodigoCase{"three digits", 123, "00123"},
                                           CodigoCase{"zero", 0, "00000"},
                                           CodigoCase{"five digits", 12345, "12345"},
                                           CodigoCase{"more than five digits", 1234567, "1234567"},
                                           CodigoCase{"negative", -12, "-00012"},
                                           CodigoCase{"negative six digits", -123456, "-123456"},
                                           CodigoCase{"largest", INT32_MAX, "2147483647"},
                                           CodigoCase{"smallest", INT32_MIN, "-2147483648"}),
                         test::CaseName());

struct EstoqueCase {
    const char* description;
    double value;
    // Carried by the row, so the expected text does not depend on the regional settings of the
    // machine that runs the test.
    NumberSeparators separators;
    std::string expected;
};

class FormatEstoqueTest : public ::testing::TestWithParam<EstoqueCase> {};

// The expected texts fix the order of work: round to three decimals first, then group the digits
// that result. Grouping first would miss the group that 999.9996 gains when it becomes
// "1.000,000".
TEST_P(FormatEstoqueTest, RendersThreeDecimalsGrouped) {
    const EstoqueCase& c = GetParam();
    EXPECT_EQ(FormatEstoque(c.value, c.separators), c.expected) << c.description;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Rounding works on the 17-digit decimal form, with halves going away from zero. The double
// nearest 1e12 + 0.0005 is exactly 1000000000000.00048828125, which alone would round down; its
// 17-digit form ends in .0005, so the row expects ",001". Digits past the seventeenth print as
// zeros, hence the 292 zeros of the largest double. The sign comes from the value before rounding:
// -0.0004 gives "-0,000", while -0.0 is not below zero and shows none. NaN and the infinities are
// plain words without decimals.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatEstoqueTest,
    ::testing::Values(
        EstoqueCase{"thousands", 1234.5, kDotThousands, "1.234,500"},
        EstoqueCase{"below one", 0.5, kDotThousands, "0,500"},
        EstoqueCase{"zero", 0, kDotThousands, "0,000"},
        EstoqueCase{"negative zero shows no sign", -0.0, kDotThousands, "0,000"},
        EstoqueCase{"millions", 1234567.891, kDotThousands, "1.234.567,891"},
        EstoqueCase{"negative thousands", -1234.5, kDotThousands, "-1.234,500"},
        EstoqueCase{"carry into a new group", 999.9996, kDotThousands, "1.000,000"},
        EstoqueCase{"stored above the half rounds up", 2.0005, kDotThousands, "2,001"},
        EstoqueCase{"stored below the half rounds down", 1.0005, kDotThousands, "1,000"},
        EstoqueCase{"negative rounding to zero keeps its sign", -0.0004, kDotThousands, "-0,000"},
        EstoqueCase{"three digits, no separator", 999, kDotThousands, "999,000"},
        EstoqueCase{"exactly a thousand", 1000, kDotThousands, "1.000,000"},
        EstoqueCase{"negative carry", -999.9996, kDotThousands, "-1.000,000"},
        EstoqueCase{"half in the fourth decimal", 0.0005, kDotThousands, "0,001"},
        EstoqueCase{"negative half in the fourth decimal", -0.0005, kDotThousands, "-0,001"},
        EstoqueCase{"just below a tenth of a thousandth", 0.0001, kDotThousands, "0,000"},
        EstoqueCase{"carry through six nines", 999999.9995, kDotThousands, "1.000.000,000"},
        EstoqueCase{"17-digit form decides, not the exact value", 1e12 + 0.0005, kDotThousands,
                    "1.000.000.000.000,001"},
        EstoqueCase{"digits beyond 17 are zeros", 123456789012345678.0, kDotThousands,
                    "123.456.789.012.345.680,000"},
        EstoqueCase{"smallest subnormal", 5e-324, kDotThousands, "0,000"},
        EstoqueCase{"negative smallest subnormal", -5e-324, kDotThousands, "-0,000"},
        EstoqueCase{"largest double", std::numeric_limits<double>::max(), kNoGrouping,
                    "17976931348623157" + std::string(292, '0') + ",000"},
        EstoqueCase{"not a number", std::numeric_limits<double>::quiet_NaN(), kDotThousands, "NaN"},
        EstoqueCase{"infinity", kInf, kDotThousands, "Inf"},
        EstoqueCase{"negative infinity", -kInf, kDotThousands, "-Inf"},
        EstoqueCase{"comma thousands", 1234.5, kCommaThousands, "1,234.500"},
        EstoqueCase{"comma thousands millions", -1234567.891, kCommaThousands, "-1,234,567.891"},
        EstoqueCase{"comma thousands small", 0.5, kCommaThousands, "0.500"},
        EstoqueCase{"no grouping", 1234567.891, kNoGrouping, "1234567,891"},
        EstoqueCase{"no grouping negative", -1234.5, kNoGrouping, "-1234,500"},
        EstoqueCase{"multi-byte thousands separator", 1234567.5, kNarrowSpace,
                    "1\xE2\x80\xAF"
                    "234\xE2\x80\xAF"
                    "567,500"}),
    test::CaseName());

struct SettingsCase {
    const char* description;
    // nullopt stands for a setting that could not be read, which is not the same as one read as
    // empty: the first falls back to ",", the second switches grouping off.
    std::optional<std::string> thousands;
    // Here nullopt and empty end alike, in the fallback ".", since a number with decimals cannot
    // do without a decimal separator.
    std::optional<std::string> decimal;
    NumberSeparators expected;
};

class SeparatorsFromSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// The two settings are judged apart, so one may fall back while the other is kept. With only the
// thousands unreadable and a decimal of ",", both come out as ",".
TEST_P(SeparatorsFromSettingsTest, TakesFirstCharacterOrFallsBack) {
    const SettingsCase& c = GetParam();
    const NumberSeparators separators = SeparatorsFromSettings(c.thousands, c.decimal);
    EXPECT_EQ(separators.thousands, c.expected.thousands) << c.description;
    EXPECT_EQ(separators.decimal, c.expected.decimal) << c.description;
}

// The length limit applies to the whole setting in bytes, before its first character is taken:
// "abc" has three bytes and gives "a", but "abcd" has four and falls back. The first character is
// a UTF-8 character, not a byte, so C2 A0 followed by x gives both bytes C2 A0. A single four-byte
// character goes over the limit too and falls back.
INSTANTIATE_TEST_SUITE_P(
    Table, SeparatorsFromSettingsTest,
    ::testing::Values(
        SettingsCase{"Brazilian settings", ".", ",", {".", ","}},
        SettingsCase{"American settings", ",", ".", {",", "."}},
        SettingsCase{"unreadable settings", std::nullopt, std::nullopt, {",", "."}},
        SettingsCase{"unreadable thousands only", std::nullopt, ",", {",", ","}},
        SettingsCase{"empty thousands means no grouping", "", ",", {"", ","}},
        SettingsCase{"empty decimal falls back", ".", "", {".", "."}},
        SettingsCase{"first of three characters", "abc", "xyz", {"a", "x"}},
        SettingsCase{"four bytes are too long", "abcd", "wxyz", {",", "."}},
        SettingsCase{"narrow no-break space whole", "\xE2\x80\xAF", ",", {"\xE2\x80\xAF", ","}},
        SettingsCase{"no-break space then more", "\xC2\xA0x", ",", {"\xC2\xA0", ","}},
        SettingsCase{"right single quote", "\xE2\x80\x99", ".", {"\xE2\x80\x99", "."}},
        SettingsCase{
            "four-byte character is too long", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", {",", "."}}),
    test::CaseName());

#ifndef _WIN32

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    // A null value removes the variable instead of setting it. The name is kept as a pointer and
    // read again by the destructor, so it must outlive the object; the string literals passed here
    // do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the text getenv points to.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that did not exist before is removed again rather than left empty. Several
    // objects in one scope are undone in reverse order of their creation.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    // A copy would restore the same variable a second time, possibly after later code had changed
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    // nullopt means the variable was not set at all; a variable set to nothing holds an empty
    // string.
    std::optional<std::string> old_;
};

struct LocaleCase {
    const char* description;
    const char* lcAll; // nullptr: unset, so LC_NUMERIC decides
    // Takes effect only in the rows that leave lcAll null, since LC_ALL overrides every single
    // category.
    const char* lcNumeric;
    // Expected in UTF-8 whatever the locale's own character set: the no-break space is the single
    // byte 9A in KOI8-R, and that row expects C2 A0.
    std::optional<std::string> thousands;
    std::optional<std::string> decimal;
    std::string shown; // 1234567.5 through the separators
};

class RegionalSettingsTest : public ::testing::TestWithParam<LocaleCase> {};

// Each row sets its own locale in the same process, so the reader has to look at the environment
// on every call; a result kept from an earlier row would fail the next one that differs.
TEST_P(RegionalSettingsTest, ReadsTheUsersNumericSettings) {
    const LocaleCase& c = GetParam();
    // LANG is the last resort when neither LC_ALL nor LC_NUMERIC is set; it is removed so that the
    // locale of whoever runs the tests cannot stand in.
    const ScopedEnv lang("LANG", nullptr);
    // A UTF-8 LC_CTYPE throughout: the separators' bytes are in the numeric
    // locale's character set, whatever LC_CTYPE says.
    const ScopedEnv ctype("LC_CTYPE", "en_US.UTF-8");
    // Created even when the row has no value, because an LC_ALL inherited from the shell would
    // otherwise override the LC_NUMERIC under test.
    const ScopedEnv all("LC_ALL", c.lcAll);
    const ScopedEnv numeric("LC_NUMERIC", c.lcNumeric);

    const platform::RegionalNumberSettings settings = platform::ReadRegionalNumberSettings();
    EXPECT_EQ(settings.thousands, c.thousands) << c.description;
    EXPECT_EQ(settings.decimal, c.decimal) << c.description;
    // An unknown locale leaves both settings at nullopt, and this step turns them into "," and
    // ".", which gives the row's "1,234,567.500".
    const NumberSeparators separators =
        SeparatorsFromSettings(settings.thousands, settings.decimal);
    EXPECT_EQ(FormatEstoque(1234567.5, separators), c.shown) << c.description;
}

// Needs the compiled locales of the locales-all package.
INSTANTIATE_TEST_SUITE_P(
    Table, RegionalSettingsTest,
    ::testing::Values(
        LocaleCase{"German", "de_DE.UTF-8", nullptr, ".", ",", "1.234.567,500"},
        LocaleCase{"Brazilian", "pt_BR.UTF-8", nullptr, ".", ",", "1.234.567,500"},
        LocaleCase{"American", "en_US.UTF-8", nullptr, ",", ".", "1,234,567.500"},
        LocaleCase{"French narrow no-break space", "fr_FR.UTF-8", nullptr, "\xE2\x80\xAF", ",",
                   "1\xE2\x80\xAF"
                   "234\xE2\x80\xAF"
                   "567,500"},
        LocaleCase{"Russian UTF-8", "ru_RU.UTF-8", nullptr, "\xE2\x80\xAF", ",",
                   "1\xE2\x80\xAF"
                   "234\xE2\x80\xAF"
                   "567,500"},
        // Locales in a character set of their own: the no-break space is byte
        // A0 in ISO-8859-1, ISO-8859-5 and Windows-1251, and 9A in KOI8-R.
        LocaleCase{"French ISO-8859-1", "fr_FR", nullptr, "\xC2\xA0", ",",
                   "1\xC2\xA0"
                   "234\xC2\xA0"
                   "567,500"},
        LocaleCase{"Russian KOI8-R", "ru_RU.KOI8-R", nullptr, "\xC2\xA0", ",",
                   "1\xC2\xA0"
                   "234\xC2\xA0"
                   "567,500"},
        LocaleCase{"Russian ISO-8859-5", "ru_RU", nullptr, "\xC2\xA0", ",",
                   "1\xC2\xA0"
                   "234\xC2\xA0"
                   "567,500"},
        LocaleCase{"Russian Windows-1251", "ru_RU.CP1251", nullptr, "\xC2\xA0", ",",
                   "1\xC2\xA0"
                   "234\xC2\xA0"
                   "567,500"},
        LocaleCase{"Brazilian ISO-8859-1", "pt_BR", nullptr, ".", ",", "1.234.567,500"},
        LocaleCase{"LC_NUMERIC alone", nullptr, "de_DE.UTF-8", ".", ",", "1.234.567,500"},
        LocaleCase{"LC_NUMERIC alone, ISO-8859-1", nullptr, "fr_FR", "\xC2\xA0", ",",
                   "1\xC2\xA0"
                   "234\xC2\xA0"
                   "567,500"},
        LocaleCase{"C locale has no grouping", "C", nullptr, "", ".", "1234567.500"},
        LocaleCase{"unknown locale cannot be read", "xx_NOWHERE.UTF-8", nullptr, std::nullopt,
                   std::nullopt, "1,234,567.500"}),
    test::CaseName());

TEST(RegionalNumberSeparatorsTest, ReadOnceAndKeptForTheRun) {
    const NumberSeparators& first = RegionalNumberSeparators();
    // A copy by value is needed: first is a reference, so if the kept object were changed, first
    // would change with it and the comparison would prove nothing.
    const NumberSeparators copy = first;
    // Settings that differ from whatever the first call found.
    const ScopedEnv all("LC_ALL", first.decimal == "," ? "en_US.UTF-8" : "de_DE.UTF-8");
    const NumberSeparators& again = RegionalNumberSeparators();
    // The same address shows that the second call returns the kept object, not a new one that
    // happens to be equal.
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.thousands, copy.thousands);
    EXPECT_EQ(again.decimal, copy.decimal);
}

#endif

} // namespace
} // namespace vorn
