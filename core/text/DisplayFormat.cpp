/*
 * Turns integer codes and quantities into display text and cuts two text columns to their byte
 * capacity. SeparatorsFromSettings reduces each optional setting to one character,
 * RegionalNumberSeparators keeps that result for the process, and FormatEstoque receives it as an
 * argument, so formatting reads no shared state.
 */
#include "core/text/DisplayFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "core/text/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {
namespace {

// The first character of a setting: the shortest non-empty prefix that
// CutUtf8 keeps whole (a whole UTF-8 sequence, or one stray byte).
std::string FirstCharacter(std::string_view setting) {
    // CutUtf8 yields nothing while the length ends inside the first sequence: a three-byte "€"
    // gives empty at 1 and 2, and the whole sign at 3.
    for (std::size_t length = 1; length <= setting.size(); ++length) {
        std::string first = CutUtf8(setting, length);
        if (!first.empty())
            return first;
    }
    return {};
}

} // namespace

NumberSeparators SeparatorsFromSettings(const std::optional<std::string>& thousands,
                                        const std::optional<std::string>& decimal) {
    constexpr std::size_t kMaxSettingBytes = 3;
    NumberSeparators separators;
    if (thousands && thousands->size() <= kMaxSettingBytes)
        separators.thousands = FirstCharacter(*thousands);
    // Unlike the thousands, an empty decimal must not replace the default, or 1.5 would be written
    // "1500".
    if (decimal && !decimal->empty() && decimal->size() <= kMaxSettingBytes)
        separators.decimal = FirstCharacter(*decimal);
    return separators;
}

const NumberSeparators& RegionalNumberSeparators() {
    // A local static is initialised once even when several threads make the first call together.
    static const NumberSeparators separators = [] {
        const platform::RegionalNumberSettings settings = platform::ReadRegionalNumberSettings();
        return SeparatorsFromSettings(settings.thousands, settings.decimal);
    }();
    return separators;
}

std::string FormatCodigo(std::int32_t value) {
    const std::int64_t wide = value; // -INT32_MIN does not fit in 32 bits
    std::string digits = std::to_string(std::llabs(wide));
    // Only digits count towards the width, so -42 becomes "-00042".
    if (digits.size() < 5)
        digits.insert(0, 5 - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::string FormatEstoque(double value, const NumberSeparators& separators) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";

    constexpr int kDecimals = 3;
    constexpr int kSignificant = 17;
    std::string digits; // integer digits then kDecimals decimals, no separator
    if (value == 0) {
        digits.assign(1 + kDecimals, '0');
    } else {
        // d.dddddddddddddddde±x: exactly rounded and independent of the C locale.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                          std::chars_format::scientific, kSignificant - 1);
        const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        const std::size_t e = text.find('e');
        std::string mantissa;
        mantissa += text[0];
        // Skips the point at index 1, leaving 17 bare digits.
        mantissa.append(text.substr(2, e - 2));
        int exponent = 0; // power of ten of mantissa[0]
        const char* expBegin = text.data() + e + 1;
        // from_chars accepts a minus but no plus, so "+03" would leave the exponent at 0.
        if (*expBegin == '+')
            ++expBegin;
        std::from_chars(expBegin, text.data() + text.size(), exponent);

        // The digit at power p is mantissa[exponent - p], zero outside the mantissa.
        const auto digitAt = [&](int power) {
            const int k = exponent - power;
            return k >= 0 && k < kSignificant ? mantissa[static_cast<std::size_t>(k)] : '0';
        };
        // Starting no lower than power 0 gives values below one their leading zero; 1234.5 has
        // exponent 3 and yields "1234500".
        for (int power = exponent > 0 ? exponent : 0; power >= -kDecimals; --power)
            digits += digitAt(power);
        // The first dropped digit decides: 2.0625 gives "2062" and then 5, so it becomes 2.063.
        if (digitAt(-kDecimals - 1) >= '5') {
            std::size_t i = digits.size();
            // The carry runs through trailing nines: 9.9996 gives "9999", then "0000", and the
            // inserted 1 makes 10.000.
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i == 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[i - 1];
        }
    }

    const std::size_t integerDigits = digits.size() - kDecimals;
    std::string out;
    if (value < 0) // also when the rounded digits are all zero
        out += '-';
    for (std::size_t i = 0; i < integerDigits; ++i) {
        // Groups are counted from the right: seven integer digits get a separator before indexes 1
        // and 4, as in 1,234,567.
        if (i > 0 && (integerDigits - i) % 3 == 0)
            out += separators.thousands;
        out += digits[i];
    }
    out += separators.decimal;
    out.append(digits, integerDigits, kDecimals);
    return out;
}

std::string CutToLoja(std::string_view nomeLoja) {
    return CutUtf8(nomeLoja, kLojaSize);
}

std::string CutToNomeProduto(std::string_view nome) {
    return CutUtf8(nome, kNomeProdutoSize);
}

} // namespace vorn
