// Byte-level text helpers: trimming, UTF-8 cuts and the conversions between
// UTF-16, Windows-1252 and UTF-8 that the configuration file and the database
// need. All text inside the program is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Equal when only the case of the letters A-Z differs; every other byte,
// accented letters included, must match exactly.
[[nodiscard]] bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Removes every byte 0..32 from both ends.
[[nodiscard]] std::string_view TrimControl(std::string_view text);

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// inside a UTF-8 sequence. Bytes that are not valid UTF-8 count as one
// character each.
[[nodiscard]] std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// True when every byte belongs to a well-formed UTF-8 sequence (no overlongs,
// no surrogates, nothing above U+10FFFF). ASCII, NUL included, is valid.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// Windows-1252 bytes to UTF-8. The five bytes Windows-1252 leaves undefined
// map to the C1 code points of the same value, as Windows itself does.
[[nodiscard]] std::string Win1252ToUtf8(std::string_view bytes);

// `bytes` as they are when they are valid UTF-8, else read as Windows-1252:
// text from a source that sends either, such as a server's messages.
[[nodiscard]] std::string Utf8OrWin1252ToUtf8(std::string_view bytes);

// UTF-16 (little- or big-endian, no mark) to UTF-8. An odd last byte is
// dropped; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

} // namespace vorn
