// One column's value as fetched, and what it reads as: an integer, a text or
// a number. Text arrives as Windows-1252 bytes and is handed out as UTF-8; a
// char value comes without the blanks it is padded with, so that a char code
// "123" reads as the number 123 and a char name ends where its text does.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/DisplayFormat.h"

namespace vorn {

struct FirebirdValue {
    // Numbers come as a 64-bit integer when they have no decimals and as a
    // double otherwise, whatever their declared type; dates, times and
    // booleans as the text the server writes for them; a blob as text too,
    // but only as far as its first kilobyte: no more of it is ever shown.
    enum class Kind { Null, Integer, Float, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double floating = 0.0;
    std::string bytes; // Windows-1252, as delivered, without the padding of a char
};

// Null reads as 0, "" and 0.0. An integer beyond 32 bits is clamped, a
// decimal rounded half away from zero; a text is read by the integer rules
// (StrToIntDef), 0 when it is none.
[[nodiscard]] std::int32_t AsInteger(const FirebirdValue& value);
[[nodiscard]] std::string AsString(const FirebirdValue& value);
// A text is read as a decimal number written with the user's decimal
// separator (`separators`) or with a point; a text that is no such number
// (blank, "12,5x", "inf") throws DatabaseError: "<text>" is not a number.
[[nodiscard]] double AsFloat(const FirebirdValue& value, const NumberSeparators& separators);

} // namespace vorn
