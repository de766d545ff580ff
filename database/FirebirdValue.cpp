#include "database/FirebirdValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/text/IntegerRules.h"
#include "core/text/TextCodec.h"

namespace vorn {
namespace {

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t RoundToInt32(double value) {
    if (std::isnan(value))
        return 0;
    const double limited = std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
                                      double(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(std::llround(limited));
}

// A decimal number in the C locale's notation; 0.0 when the text is not one.
double TextToDouble(std::string_view text) {
    text = TrimControl(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0.0;
    return value;
}

std::string DoubleToText(double value) {
    char buffer[64];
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

double AsFloat(const FirebirdValue& value) {
    switch (value.kind) {
    case FirebirdValue::Kind::Integer:
        return static_cast<double>(value.integer);
    case FirebirdValue::Kind::Float:
        return value.floating;
    case FirebirdValue::Kind::Text:
        return TextToDouble(value.bytes);
    case FirebirdValue::Kind::Null:
        break;
    }
    return 0.0;
}

} // namespace vorn
