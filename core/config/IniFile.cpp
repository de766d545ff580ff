#include "core/config/IniFile.h"

#include <algorithm>

#include "core/text/Errors.h"
#include "core/text/IntegerRules.h"
#include "core/text/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {
namespace {

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The lines of a text, trimmed. CR LF, LF and CR all end a line; the empty
// line a CR LF pair would leave between its two bytes is trimmed away. The
// next LF and the next CR are each searched for once, so a text without one
// of them stays linear.
class Lines {
  public:
    explicit Lines(std::string_view text)
        : text_(text), nextLf_(Find('\n', 0)), nextCr_(Find('\r', 0)) {}

    // The next line, trimmed, and the offset where it began untrimmed;
    // false after the last line.
    bool Next(std::string_view& line, std::size_t& begin) {
        if (pos_ >= text_.size())
            return false;
        if (nextLf_ < pos_)
            nextLf_ = Find('\n', pos_);
        if (nextCr_ < pos_)
            nextCr_ = Find('\r', pos_);
        const std::size_t end = std::min(nextLf_, nextCr_);
        line = TrimControl(text_.substr(pos_, end - pos_));
        begin = pos_;
        pos_ = end + 1;
        return true;
    }

    // Where the line after the last one returned begins.
    [[nodiscard]] std::size_t Position() const { return std::min(pos_, text_.size()); }

  private:
    std::size_t Find(char c, std::size_t from) const {
        return std::min(text_.find(c, from), text_.size());
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t nextLf_;
    std::size_t nextCr_;
};

// Trimmed lines that are empty or start with ";" hold nothing.
bool IsBlankOrComment(std::string_view line) {
    return line.empty() || line.front() == ';';
}

bool IsHeader(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

} // namespace

IniFile IniFile::Parse(std::string bytes) {
    IniFile ini;
    const std::string_view marked = bytes;
    if (marked.starts_with("\xFF\xFE")) {
        ini.text_ = Utf16ToUtf8(marked.substr(2), false);
        ini.encoding_ = IniEncoding::Utf16LittleEndian;
    } else if (marked.starts_with("\xFE\xFF")) {
        ini.text_ = Utf16ToUtf8(marked.substr(2), true);
        ini.encoding_ = IniEncoding::Utf16BigEndian;
    } else if (marked.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
        ini.text_ = std::move(bytes);
        ini.encoding_ = IniEncoding::Utf8WithMark;
    } else if (IsValidUtf8(marked)) {
        ini.text_ = std::move(bytes);
    } else {
        // No mark and not UTF-8: saved in the Windows ANSI code page by an
        // older editor, where every byte is a character. (Text in that code
        // page that happens to be valid UTF-8 is rare enough to read as such.)
        ini.text_ = Win1252ToUtf8(marked);
        ini.encoding_ = IniEncoding::Windows1252;
    }

    // Each header closes the body of the section before it; lines before the
    // first header belong to no section and are never looked at again.
    const std::string_view text = ini.text_;
    Lines lines(text);
    std::string_view line;
    std::size_t begin = 0;
    while (lines.Next(line, begin)) {
        if (IsBlankOrComment(line) || !IsHeader(line))
            continue;
        if (!ini.sections_.empty()) {
            Span& body = ini.sections_.back().body;
            body.size = begin - body.offset;
        }
        const std::string_view name = line.substr(1, line.size() - 2);
        ini.sections_.push_back(
            {Span{static_cast<std::size_t>(name.data() - text.data()), name.size()},
             Span{lines.Position(), 0}});
    }
    if (!ini.sections_.empty()) {
        Span& body = ini.sections_.back().body;
        body.size = text.size() - body.offset;
    }
    return ini;
}

IniFile IniFile::Load(const std::string& path) {
    platform::FileContents file = platform::ReadWholeFile(path);
    switch (file.status) {
    case platform::FileContents::Status::Ok:
        return Parse(std::move(file.bytes));
    case platform::FileContents::Status::NotFound:
        return IniFile();
    case platform::FileContents::Status::Failed:
        break;
    }
    throw FileOpenError("Unable to open file \"" + path + "\": " + file.error);
}

std::string_view IniFile::View(Span span) const {
    return std::string_view(text_).substr(span.offset, span.size);
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!EqualsIgnoringAsciiCase(View(s.name), section))
            continue;
        // Only the first section of a name counts, even when it lacks the key.
        Lines lines(View(s.body));
        std::string_view line;
        std::size_t begin = 0;
        while (lines.Next(line, begin)) {
            const std::size_t equals = line.find('=');
            if (IsBlankOrComment(line) || equals == std::string_view::npos)
                continue;
            if (EqualsIgnoringAsciiCase(TrimControl(line.substr(0, equals)), key))
                return std::string(Unquote(TrimControl(line.substr(equals + 1))));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

IniLayout IniFile::Layout() const {
    IniLayout layout;
    IniSectionLines* current = &layout.beforeFirstHeader;
    const std::string_view text = text_;
    Lines lines(text);
    std::string_view line;
    std::size_t begin = 0;
    // Line numbers as an editor shows them: the line ends between the last
    // line counted and this one, a CR LF pair counting once.
    std::size_t number = 1;
    std::size_t counted = 0;
    while (lines.Next(line, begin)) {
        for (; counted < begin; ++counted) {
            const char c = text[counted];
            if (c == '\n' ||
                (c == '\r' && (counted + 1 == text.size() || text[counted + 1] != '\n')))
                ++number;
        }
        if (IsBlankOrComment(line))
            continue;
        if (IsHeader(line)) {
            current = &layout.sections.emplace_back();
            current->line = number;
            current->name = std::string(line.substr(1, line.size() - 2));
        } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            current->keys.push_back({number, std::string(TrimControl(line.substr(0, equals))),
                                     std::string(Unquote(TrimControl(line.substr(equals + 1))))});
        } else {
            current->others.push_back({number, std::string(line)});
        }
    }
    return layout;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    std::optional<std::string> value = Find(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    const std::optional<std::string> value = Find(section, key);
    return value ? StrToIntDef(*value, fallback) : fallback;
}

} // namespace vorn
