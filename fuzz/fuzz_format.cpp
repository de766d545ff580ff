// The display formats over any double and any separator settings.
//
// Input: 8 bytes of a double (also the int32 of FormatCodigo from its first
// 4), then one byte each giving the length of the thousands and decimal
// settings (0..4, 5 and above meaning "cannot be read"), then their bytes.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/text/DisplayFormat.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Separators that cannot be mistaken for digits, signs or each other.
bool Plain(const vorn::NumberSeparators& s) {
    const auto plain = [](std::string_view x) {
        return x.find_first_of("0123456789-") == std::string_view::npos;
    };
    return plain(s.thousands) && plain(s.decimal) && !s.decimal.empty() &&
           (s.thousands.empty() || (s.thousands.find(s.decimal) == std::string::npos &&
                                    s.decimal.find(s.thousands) == std::string::npos));
}

void CheckCodigo(std::int32_t value) {
    const std::string text = vorn::FormatCodigo(value);
    const std::size_t digits = text.size() - (value < 0 ? 1 : 0);
    FUZZ_CHECK(digits >= 5);
    FUZZ_CHECK((text[0] == '-') == (value < 0));
    std::int32_t back = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
    FUZZ_CHECK(error == std::errc() && end == text.data() + text.size() && back == value);
}

void CheckEstoque(double value, const vorn::NumberSeparators& separators) {
    const std::string text = vorn::FormatEstoque(value, separators);
    if (std::isnan(value)) {
        FUZZ_CHECK(text == "NaN");
        return;
    }
    if (std::isinf(value)) {
        FUZZ_CHECK(text == (value < 0 ? "-Inf" : "Inf"));
        return;
    }
    // Always three decimals after the decimal separator.
    const std::size_t decimals = text.size() - 3;
    FUZZ_CHECK(text.size() >= separators.decimal.size() + 4);
    FUZZ_CHECK(IsDigit(text[decimals]) && IsDigit(text[decimals + 1]) &&
               IsDigit(text[decimals + 2]));
    FUZZ_CHECK(text.compare(decimals - separators.decimal.size(), separators.decimal.size(),
                            separators.decimal) == 0);
    FUZZ_CHECK((text[0] == '-') == (value < 0));
    if (!Plain(separators))
        return;

    // Integer part: digits in groups of three between thousands separators,
    // the first group of one to three; no grouping without a separator.
    const std::size_t integerEnd = decimals - separators.decimal.size();
    std::string number = value < 0 ? "-" : "";
    std::size_t group = 0; // digits in the current group
    bool grouped = false;
    for (std::size_t i = value < 0 ? 1 : 0; i < integerEnd;) {
        if (!separators.thousands.empty() &&
            text.compare(i, separators.thousands.size(), separators.thousands) == 0) {
            FUZZ_CHECK(group >= 1 && group <= 3 && (!grouped || group == 3));
            grouped = true;
            group = 0;
            i += separators.thousands.size();
            continue;
        }
        FUZZ_CHECK(IsDigit(text[i]));
        number += text[i++];
        ++group;
    }
    FUZZ_CHECK(group >= 1);
    if (grouped)
        FUZZ_CHECK(group == 3);
    else if (!separators.thousands.empty())
        FUZZ_CHECK(group <= 3);

    // Read back, the number is the value to within the rounding of the third
    // decimal and the 17 significant digits.
    number += '.';
    number.append(text, decimals, 3);
    double back = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), back);
    FUZZ_CHECK(error == std::errc() && end == number.data() + number.size());
    FUZZ_CHECK(std::fabs(back - value) <= 0.0005 + std::fabs(value) * 1e-15);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char raw[8] = {};
    std::memcpy(raw, data, size < 8 ? size : 8);
    double value = 0;
    std::memcpy(&value, raw, sizeof value);
    std::int32_t codigo = 0;
    std::memcpy(&codigo, raw, sizeof codigo);

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    rest.remove_prefix(size < 8 ? size : 8);
    const auto take = [&](std::size_t n) {
        const std::string_view part = rest.substr(0, n);
        rest.remove_prefix(part.size());
        return std::string(part);
    };
    const std::string lengths = take(2);
    const auto setting = [&](std::size_t i) -> std::optional<std::string> {
        const auto length = i < lengths.size() ? static_cast<unsigned char>(lengths[i]) : 0u;
        if (length > 4)
            return std::nullopt;
        return take(length);
    };
    const std::optional<std::string> thousands = setting(0);
    const std::optional<std::string> decimal = setting(1);
    const vorn::NumberSeparators separators = vorn::SeparatorsFromSettings(thousands, decimal);
    FUZZ_CHECK(separators.thousands.size() <= 3 && !separators.decimal.empty() &&
               separators.decimal.size() <= 3);

    CheckCodigo(codigo);
    CheckEstoque(value, separators);
    CheckEstoque(-value, separators);
    return 0;
}
