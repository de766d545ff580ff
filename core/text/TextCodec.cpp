/*
 * Checks, cuts and converts text at byte level. SequenceLength decides where a UTF-8 sequence ends
 * for both CutUtf8 and IsValidUtf8, so the two agree on what is well formed, and AppendUtf8 writes
 * the output of both converters. No state is kept between calls. TrimControl returns a view into
 * the caller's text, which must outlive it; the other text results are owned strings.
 */
#include "core/text/TextCodec.h"

#include <cstdint>
#include <cstring>

namespace vorn {
namespace {

// Length of the well-formed UTF-8 sequence at `pos` (no overlongs, no
// surrogates, nothing above U+10FFFF), or 1 for a byte that starts none.
std::size_t SequenceLength(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would encode less than U+0800; after ED, one above 9F
        // would encode a surrogate.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0, a second byte below 90 would encode less than U+10000; after F4, one above 8F
        // would pass U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 1;
    }
    // A sequence cut off by the end of the text counts as single bytes, and no read goes past the
    // end.
    if (text.size() - pos < length)
        return 1;
    if (byte(pos + 1) < low || byte(pos + 1) > high)
        return 1;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 1;
    return length;
}

// Expects a code point no higher than U+10FFFF and does not check it; U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters would be trimmed.
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto upper = [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

std::string_view TrimControl(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsControl(text[begin]))
        ++begin;
    while (end > begin && IsControl(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t end = 0;
    // Walks whole sequences from the start: "aé" cut to 2 bytes stops at 1, because the next
    // sequence would end at 3.
    while (end < text.size()) {
        const std::size_t next = end + SequenceLength(text, end);
        if (next > maxBytes)
            break;
        end = next;
    }
    return std::string(text.substr(0, end));
}

bool IsValidUtf8(std::string_view text) {
    // Configuration files are mostly ASCII: eight bytes at a time while no
    // byte of them has its high bit.
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (std::size_t pos = 0; pos < text.size();) {
        std::uint64_t eight = 0;
        if (text.size() - pos >= sizeof eight) {
            // Copying avoids an unaligned read, and the mask test gives the same answer in either
            // byte order.
            std::memcpy(&eight, text.data() + pos, sizeof eight);
            if ((eight & kHighBits) == 0) {
                pos += sizeof eight;
                continue;
            }
        }
        const std::size_t length = SequenceLength(text, pos);
        // A length of 1 means either ASCII or a malformed byte; the high bit tells them apart.
        if (length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80)
            return false;
        pos += length;
    }
    return true;
}

std::string Win1252ToUtf8(std::string_view bytes) {
    // 0x80..0x9F; 81, 8D, 8F, 90 and 9D are undefined and keep their C1 value.
    static constexpr std::uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Outside 0x80..0x9F the byte value is already its code point, so 0xE9 becomes U+00E9.
        AppendUtf8(out, b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : b);
    }
    return out;
}

std::string Utf8OrWin1252ToUtf8(std::string_view bytes) {
    // Validity decides alone, so Windows-1252 bytes that happen to form valid UTF-8, such as C3
    // A9, are kept as "é".
    return IsValidUtf8(bytes) ? std::string(bytes) : Win1252ToUtf8(bytes);
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = unit(i);
        // The bound check keeps a high surrogate in the last unit from reading beyond the text.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
                // U+1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Only unpaired surrogates still lie in this range; the unit after a lone high one was not
        // consumed and is converted in its own turn.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace vorn
