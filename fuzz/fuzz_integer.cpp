// The integer rules over any text, against std::from_chars for the plain forms.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/text/IntegerRules.h"

namespace {

// The value the rules give for [blanks][sign][prefix]digits, computed another
// way; nullopt when the text is not of that shape (then no expectation).
std::optional<std::optional<std::int32_t>> Expected(std::string_view text) {
    if (text.size() >= 256)
        return std::optional<std::int32_t>();
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(i);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    int base = 10;
    for (const auto& [prefix, prefixBase] :
         {std::pair{"0x", 16}, {"0X", 16}, {"$", 16}, {"x", 16}, {"X", 16}, {"%", 2}, {"&", 8}}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(std::string_view(prefix).size());
            base = prefixBase;
            break;
        }
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (end != text.data() + text.size())
        return std::nullopt; // not digits of the base throughout (or a sign from_chars took)
    const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
    if (error == std::errc::result_out_of_range || magnitude > limit)
        return std::optional<std::int32_t>();
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    return std::optional<std::int32_t>(static_cast<std::int32_t>(bits));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> result = vorn::TryStrToInt(text);

    FUZZ_CHECK(vorn::StrToIntDef(text, 12345) == result.value_or(12345));
    if (size >= 256)
        FUZZ_CHECK(!result);
    if (result) // what is written in decimal reads back the same
        FUZZ_CHECK(vorn::TryStrToInt(std::to_string(*result)) == result);
    if (const auto expected = Expected(text))
        FUZZ_CHECK(*expected == result);
    return 0;
}
