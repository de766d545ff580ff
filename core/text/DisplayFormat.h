// The two display formats of the result table, as pure functions of the value
// and the regional separators, and the cuts of its two text columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct NumberSeparators {
    std::string thousands = ","; // one UTF-8 character, or empty for no grouping
    std::string decimal = ".";   // one UTF-8 character
};

// Builds the separators from the user's regional settings as read from the
// system: each is the first character of its setting; a setting that could not
// be read (nullopt) or is longer than three bytes falls back to "," for the
// thousands and "." for the decimal separator. An empty thousands setting means
// no grouping; an empty decimal setting falls back to ".".
[[nodiscard]] NumberSeparators SeparatorsFromSettings(const std::optional<std::string>& thousands,
                                                      const std::optional<std::string>& decimal);

// The user's separators, read from the regional settings on the first call
// (done once at start-up) and unchanged for the rest of the run.
[[nodiscard]] const NumberSeparators& RegionalNumberSeparators();

// "00000": at least five digits, zero padded, minus sign before the digits.
[[nodiscard]] std::string FormatCodigo(std::int32_t value);

// ",##0.000": 17 significant digits, cut after the third decimal with halves
// rounded away from zero, three decimals always, grouping by three, a minus
// sign kept on a negative value that rounds to zero. NaN and infinities are
// written as "NaN", "Inf" and "-Inf".
[[nodiscard]] std::string FormatEstoque(double value, const NumberSeparators& separators);

// Capacities in bytes of the text columns LOJA and NOMEPRODUTO.
inline constexpr std::size_t kLojaSize = 50;
inline constexpr std::size_t kNomeProdutoSize = 70;

// The text as column LOJA, or NOMEPRODUTO, holds it: its first kLojaSize (or
// kNomeProdutoSize) bytes, never ending inside a UTF-8 sequence.
[[nodiscard]] std::string CutToLoja(std::string_view nomeLoja);
[[nodiscard]] std::string CutToNomeProduto(std::string_view nome);

} // namespace vorn
