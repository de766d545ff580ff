// The branch configuration file reader. Parses from a buffer; Load() is the
// thin file wrapper.
//
// Rules: a UTF-8 or UTF-16 byte-order mark selects the encoding (UTF-16 is
// converted to UTF-8); without a mark, text that is valid UTF-8 is taken as it
// is and any other is Windows-1252, converted to UTF-8; lines end at CR LF, LF
// or CR; lines are trimmed of bytes 0..32 and empty ones skipped; ";" starts a
// comment only as a line's first character; "[name]" as a whole line opens a
// section (name untrimmed), also when the name repeats; "key=value" splits at
// the first "=", both sides trimmed; lines before the first header are ignored;
// names compare case-insensitively for A-Z only; the first matching section and
// the first matching key in it win; one pair of matching enclosing quotes is
// removed from a value of two or more bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// How the file's bytes were read: by their byte-order mark, else as UTF-8
// when they are valid UTF-8, else as Windows-1252.
enum class IniEncoding { Utf8, Utf8WithMark, Utf16LittleEndian, Utf16BigEndian, Windows1252 };

// One line that defines a key: its name and value as Find() reads them.
struct IniKeyLine {
    std::size_t line = 0; // 1-based, as an editor counts (CR LF ends one line)
    std::string key;
    std::string value;
};

// A line that is not blank, not a comment, not a header and has no "=": it
// defines nothing.
struct IniOtherLine {
    std::size_t line = 0;
    std::string text; // trimmed
};

// The lines of one section, or of the part before the first header.
struct IniSectionLines {
    std::size_t line = 0; // of its header; 0 for the part before the first
    std::string name;     // as between the brackets, untrimmed
    std::vector<IniKeyLine> keys;
    std::vector<IniOtherLine> others;
};

// Everything Parse() found, in file order.
struct IniLayout {
    IniSectionLines beforeFirstHeader;
    std::vector<IniSectionLines> sections;
};

class IniFile {
  public:
    IniFile() = default; // an empty configuration

    // The configuration these bytes hold; the text is kept, converted to
    // UTF-8 where it is not, without a second copy of a UTF-8 file.
    [[nodiscard]] static IniFile Parse(std::string bytes);

    // Reads the whole file. A file that does not exist gives an empty
    // configuration; one that exists but cannot be read throws FileOpenError
    // with the text: Unable to open file "<path>": <system description>
    [[nodiscard]] static IniFile Load(const std::string& path);

    // The value of the first matching key in the first matching section, or
    // nullopt when either is missing. A present empty value gives "".
    [[nodiscard]] std::optional<std::string> Find(std::string_view section,
                                                  std::string_view key) const;

    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view fallback) const;

    // The value by the integer rules; `fallback` when missing or rejected.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                           std::int32_t fallback) const;

    [[nodiscard]] IniEncoding Encoding() const { return encoding_; }

    // The file line by line, for a reader that reports on the file rather
    // than looking values up. Made on each call: the lookups never pay for it.
    [[nodiscard]] IniLayout Layout() const;

  private:
    // Offsets into text_ rather than copies, so that they stay valid when the
    // object is copied or moved. Only the section headers are indexed: a
    // sweep looks up ten branches, each in the few lines of one section, so
    // a file of many thousand lines costs one pass over its bytes rather than
    // an entry per line.
    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    struct Section {
        Span name;
        Span body; // the lines after the header, up to the next header
    };
    [[nodiscard]] std::string_view View(Span span) const;

    std::string text_; // the file as UTF-8
    std::vector<Section> sections_;
    IniEncoding encoding_ = IniEncoding::Utf8;
};

} // namespace vorn
