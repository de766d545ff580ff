// The text-to-integer rules shared by the product code and the PORT key.
#include "core/text/IntegerRules.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

// Each row pairs one text with the number it must give, or with no value when it must be refused.
// The rows in the table at the end reach the test body one at a time, and the body puts each text
// through both TryStrToInt and StrToIntDef, so the two functions are held to the same rules. The
// rows share no state and can run in any order.
struct IntegerCase {
    const char* description;
    // Held as a std::string so that rows can build long inputs by repetition; lengths count bytes,
    // so "\xD9\xA3" is two.
    std::string text;
    // No value means the text is refused, which is distinct from a converted zero: "-0" expects 0,
    // while "" expects nothing.
    std::optional<std::int32_t> expected;
};

// Adds no set-up of its own. The suite name must match in TEST_P and in the instantiation, which
// is how the rows find the body.
class IntegerRulesTest : public ::testing::TestWithParam<IntegerCase> {};

// The second check repeats the row through the fallback. No row expects 4242, so a refused text
// cannot pass for a converted one: "12a" must give 4242, "$FF" 255.
TEST_P(IntegerRulesTest, ConvertsOrRejects) {
    const IntegerCase& c = GetParam();
    // Comparing optionals checks acceptance and value together. The brackets make leading and
    // trailing blanks visible in a failure, and EXPECT lets the fallback check run even when this
    // one fails.
    EXPECT_EQ(TryStrToInt(c.text), c.expected) << c.description << " [" << c.text << "]";
    // The fallback shows only on rejection.
    EXPECT_EQ(StrToIntDef(c.text, 4242), c.expected.value_or(4242)) << c.description;
}

// At 300 bytes this is over the 255-byte limit as well as out of range; the 20-digit row tests
// range alone.
const std::string k300Digits(300, '7');

// Decimal text must fit the signed range, but prefixed digits fill a 32-bit pattern that is then
// read as signed: 2147483648 is refused, while $80000000 gives INT32_MIN. A minus applies after
// that reading, so -$FFFFFFFF is -(-1) = 1, and -$80000000 wraps back to INT32_MIN. Leading zeros
// count towards the length limit but not towards the 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerRulesTest,
    ::testing::Values(
        // Decimal and signs.
        IntegerCase{"plain decimal", "123", 123}, IntegerCase{"plus sign", "+5", 5},
        IntegerCase{"minus sign", "-5", -5}, IntegerCase{"lone zero", "0", 0},
        IntegerCase{"only zeros", "00", 0}, IntegerCase{"negative zero", "-0", 0},
        IntegerCase{"leading zeros", "00123", 123},
        IntegerCase{"leading zeros beyond the range", "0000000000000000000002147483647", INT32_MAX},
        IntegerCase{"largest decimal", "2147483647", INT32_MAX},
        IntegerCase{"smallest decimal", "-2147483648", INT32_MIN},
        IntegerCase{"one above the largest", "2147483648", std::nullopt},
        IntegerCase{"one below the smallest", "-2147483649", std::nullopt},
        IntegerCase{"far out of range", "99999999999999999999", std::nullopt},
        IntegerCase{"300 digits", k300Digits, std::nullopt},
        // Blanks.
        IntegerCase{"leading blank", " 7", 7}, IntegerCase{"leading tab and blanks", "\t  7", 7},
        IntegerCase{"blanks before the sign", "  -7", -7},
        IntegerCase{"blank after the sign", "- 7", std::nullopt},
        IntegerCase{"trailing blank", "7 ", std::nullopt},
        IntegerCase{"leading line feed", "\n7", std::nullopt},
        IntegerCase{"blanks only", "   ", std::nullopt},
        // Not numbers.
        IntegerCase{"empty", "", std::nullopt}, IntegerCase{"lone minus", "-", std::nullopt},
        IntegerCase{"lone plus", "+", std::nullopt}, IntegerCase{"two signs", "--5", std::nullopt},
        IntegerCase{"plus minus", "+-5", std::nullopt},
        IntegerCase{"trailing letter", "12a", std::nullopt},
        IntegerCase{"decimal point", "12.0", std::nullopt},
        IntegerCase{"exponent", "1e3", std::nullopt},
        IntegerCase{"blank between digits", "30 50", std::nullopt},
        IntegerCase{"hex digit in decimal", "1F", std::nullopt},
        IntegerCase{"sign after the prefix", "$-5", std::nullopt},
        IntegerCase{"non-ASCII digit", "\xD9\xA3", std::nullopt},
        // Prefixes.
        IntegerCase{"0x hex", "0x1F", 31}, IntegerCase{"0X hex lower digits", "0X1f", 31},
        IntegerCase{"x hex", "x1F", 31}, IntegerCase{"X hex", "X1F", 31},
        IntegerCase{"dollar hex", "$FF", 255}, IntegerCase{"dollar zero", "$0", 0},
        IntegerCase{"port as 0x", "0x0BEA", 3050}, IntegerCase{"port as dollar", "$BEA", 3050},
        IntegerCase{"binary", "%101", 5}, IntegerCase{"octal", "&17", 15},
        IntegerCase{"negative hex", "-$FF", -255},
        IntegerCase{"0x without digits", "0x", std::nullopt},
        IntegerCase{"dollar without digits", "$", std::nullopt},
        IntegerCase{"percent without digits", "%", std::nullopt},
        IntegerCase{"minus and prefix only", "-&", std::nullopt},
        IntegerCase{"prefix after a zero", "00x5", std::nullopt},
        IntegerCase{"two prefixes", "$0x5", std::nullopt},
        IntegerCase{"non-hex letter", "$G", std::nullopt},
        IntegerCase{"2 in binary", "%102", std::nullopt},
        IntegerCase{"8 in octal", "&18", std::nullopt},
        // 32-bit patterns.
        IntegerCase{"hex all ones", "$FFFFFFFF", -1},
        IntegerCase{"hex sign bit", "$80000000", INT32_MIN},
        IntegerCase{"hex largest positive", "$7FFFFFFF", INT32_MAX},
        IntegerCase{"hex beyond 32 bits", "$100000000", std::nullopt},
        IntegerCase{"hex pattern negated", "-$FFFFFFFF", 1},
        IntegerCase{"hex sign bit negated", "-$80000000", INT32_MIN},
        IntegerCase{"hex with leading zeros", "$000000000000FFFFFFFF", -1},
        IntegerCase{"binary 32 ones", "%" + std::string(32, '1'), -1},
        IntegerCase{"binary 33 digits", "%1" + std::string(32, '0'), std::nullopt},
        IntegerCase{"octal all ones", "&37777777777", -1},
        IntegerCase{"octal beyond 32 bits", "&40000000000", std::nullopt},
        // Length limit: 255 bytes pass, 256 fail whatever they hold.
        IntegerCase{"255 bytes", std::string(254, '0') + "1", 1},
        IntegerCase{"256 bytes", std::string(255, '0') + "1", std::nullopt},
        IntegerCase{"256 bytes of blanks and a digit", std::string(255, ' ') + "1", std::nullopt}),
    test::CaseName());

} // namespace
} // namespace vorn
