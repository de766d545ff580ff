/*
 * Turns one fetched column value into the integer, text or number its caller wants. Each public
 * function switches on the value's kind, reads the one field that kind fills, and lets Null fall
 * out to a neutral result. Nothing is shared between calls. Unreadable text is treated unevenly:
 * the integer path settles for 0, while the floating path throws, so a bad stock cannot pass for
 * an empty one.
 */
#include "database/FirebirdValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "core/text/Errors.h"
#include "core/text/IntegerRules.h"
#include "core/text/TextCodec.h"

namespace vorn {
namespace {

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t RoundToInt32(double value) {
    // NaN passes through std::clamp unchanged, and llround has no defined result for it.
    if (std::isnan(value))
        return 0;
    // Limiting comes before rounding so that the cast always fits: 3e9 becomes 2147483647, while
    // -2.5 rounds to -3.
    const double limited = std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
                                      double(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(std::llround(limited));
}

// A finite decimal number in the C locale's notation, the whole text.
std::optional<double> CNumber(std::string_view text) {
    // std::from_chars takes a leading minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Stopping short of the end rejects "12,5", which parses as 12 up to the comma; from_chars
    // also accepts "inf" and "nan", hence the finiteness test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A stock kept as text, as a user of the store's system typed it: in the
// regional notation ("12,5" in Brazil) or in C notation ("12.5").
double TextToDouble(std::string_view bytes, const NumberSeparators& separators) {
    const std::string utf8 = Win1252ToUtf8(bytes);
    const std::string_view text = TrimControl(utf8);
    if (auto value = CNumber(text))
        return *value;
    const std::string& decimal = separators.decimal;
    // An empty separator would be found at position 0, and a point has already been tried above.
    const std::size_t at =
        decimal.empty() || decimal == "." ? std::string_view::npos : text.find(decimal);
    // Text holding both marks, such as "1.234,5", is refused. Only the first separator is
    // replaced, so "1,2,3" becomes "1.2,3" and fails too.
    if (at != std::string_view::npos && text.find('.') == std::string_view::npos) {
        std::string c(text);
        c.replace(at, decimal.size(), ".");
        if (auto value = CNumber(c))
            return *value;
    }
    throw DatabaseError("\"" + std::string(text) + "\" is not a number");
}

std::string DoubleToText(double value) {
    char buffer[64];
    // Gives the shortest digits that read back as the same double, with a point whatever the
    // locale.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

std::int32_t AsInteger(const FirebirdValue& value) {
    switch (value.kind) {
    case FirebirdValue::Kind::Integer:
        return ClampToInt32(value.integer);
    case FirebirdValue::Kind::Float:
        return RoundToInt32(value.floating);
    case FirebirdValue::Kind::Text:
        return StrToIntDef(value.bytes, 0);
    case FirebirdValue::Kind::Null:
        break;
    }
    return 0;
}

std::string AsString(const FirebirdValue& value) {
    switch (value.kind) {
    case FirebirdValue::Kind::Integer:
        return std::to_string(value.integer);
    case FirebirdValue::Kind::Float:
        return DoubleToText(value.floating);
    case FirebirdValue::Kind::Text:
        return Win1252ToUtf8(value.bytes);
    case FirebirdValue::Kind::Null:
        break;
    }
    return {};
}

double AsFloat(const FirebirdValue& value, const NumberSeparators& separators) {
    switch (value.kind) {
    case FirebirdValue::Kind::Integer:
        return static_cast<double>(value.integer);
    case FirebirdValue::Kind::Float:
        return value.floating;
    case FirebirdValue::Kind::Text:
        return TextToDouble(value.bytes, separators);
    case FirebirdValue::Kind::Null:
        break;
    }
    return 0.0;
}

} // namespace vorn
