// Text-to-integer conversion shared by the product code on the command line and
// the PORT key of the branch configuration file.
//
// Rules: a text of 256 bytes or more fails; leading blanks and tabs are skipped;
// an optional sign; an optional base prefix ("$", "x", "X", "0x", "0X" hex,
// "%" binary, "&" octal); leading zeros skipped; then at least one digit of the
// base and nothing else up to the end. Decimal must fit -2147483648..2147483647;
// other bases may reach 4294967295 and their 32-bit pattern is read as signed.
// A leading "-" negates the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// Returns the converted value, or nullopt when any rule fails.
[[nodiscard]] std::optional<std::int32_t> TryStrToInt(std::string_view text);

// Returns the converted value, or `fallback` when any rule fails.
[[nodiscard]] std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

} // namespace vorn
