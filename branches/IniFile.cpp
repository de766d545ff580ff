/*
 * Decodes a settings file once and answers lookups by section and key from the decoded text.
 * FromBytes keeps that text in one buffer and records names and values as offset and size pairs
 * into it. Keys of all sections share one flat list in file order, and each section holds a
 * half-open range of it. Find turns the pairs back into views and copies out only the value it
 * returns; ReadString and ReadInteger both go through it.
 */
#include "branches/IniFile.h"

#include <algorithm>

#include "app/IntegerRules.h"
#include "branches/Errors.h"
#include "branches/Platform.h"
#include "branches/TextCodec.h"

namespace vorn {
namespace {

// Folds a to z only, byte by byte, so accented letters must match in case: "Loja" equals "LOJA",
// but "é" does not equal "É".
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Unquote(std::string_view value) {
    // Removes one matching pair at most. The size test keeps a lone quote character from counting
    // as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

IniFile IniFile::Parse(std::string_view bytes) { return FromBytes(std::string(bytes)); }

IniFile IniFile::FromBytes(std::string bytes) {
    IniFile ini;
    const std::string_view marked = bytes;
    if (marked.starts_with("\xFF\xFE")) {
        ini.text_ = Utf16ToUtf8(marked.substr(2), false);
    } else if (marked.starts_with("\xFE\xFF")) {
        ini.text_ = Utf16ToUtf8(marked.substr(2), true);
    } else {
        // `marked` looks into `bytes`, so it must not be read once the erase or the move below has
        // run.
        if (marked.starts_with("\xEF\xBB\xBF"))
            bytes.erase(0, 3);
        ini.text_ = std::move(bytes);
    }

    const std::string_view text = ini.text_;
    // Works by pointer subtraction, so each part must be a view into ini.text_, never into a copy.
    // Offsets also stay right when the IniFile is moved, where views into a short string would
    // dangle.
    const auto span = [&](std::string_view part) {
        return Span{static_cast<std::size_t>(part.data() - text.data()), part.size()};
    };
    // CR LF, LF and CR all end a line; the empty line a CR LF pair would leave
    // between its two bytes is trimmed away below. The next LF and the next CR
    // are each searched for once, so a file without one of them stays linear.
    std::size_t pos = 0;
    std::size_t nextLf = std::min(text.find('\n'), text.size());
    std::size_t nextCr = std::min(text.find('\r'), text.size());
    while (pos < text.size()) {
        if (nextLf < pos)
            nextLf = std::min(text.find('\n', pos), text.size());
        if (nextCr < pos)
            nextCr = std::min(text.find('\r', pos), text.size());
        const std::size_t end = std::min(nextLf, nextCr);
        const std::string_view line = TrimControl(text.substr(pos, end - pos));
        // For "a\r\nb" the lines end at 1, 2 and 4, giving "a", an empty line and "b"; pos
        // finishes at 5, one past the size, which ends the loop.
        pos = end + 1;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::size_t next = ini.keys_.size();
            // The range starts empty at the end of the key list and grows with each key: with
            // three keys stored it begins as [3, 3) and becomes [3, 4) after the next.
            ini.sections_.push_back({span(line.substr(1, line.size() - 2)), next, next});
            continue;
        }
        // Nothing before the first header is kept.
        const std::size_t equals = line.find('=');
        if (ini.sections_.empty() || equals == std::string_view::npos)
            continue;
        ini.keys_.emplace_back(span(TrimControl(line.substr(0, equals))),
                               span(Unquote(TrimControl(line.substr(equals + 1)))));
        ini.sections_.back().endKey = ini.keys_.size();
    }
    return ini;
}

IniFile IniFile::Load(const std::string& path) {
    platform::FileContents file = platform::ReadWholeFile(path);
    switch (file.status) {
    case platform::FileContents::Status::Ok:
        return FromBytes(std::move(file.bytes));
    case platform::FileContents::Status::NotFound:
        // A missing file reads as one without sections, so lookups give their fallbacks; only a
        // failed read reaches the throw.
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
        for (std::size_t k = s.firstKey; k < s.endKey; ++k)
            if (EqualsIgnoringAsciiCase(View(keys_[k].first), key))
                return std::string(View(keys_[k].second));
        return std::nullopt;
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    std::optional<std::string> value = Find(section, key);
    // A key present with an empty value returns "", not the fallback.
    return value ? std::move(*value) : std::string(fallback);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    const std::optional<std::string> value = Find(section, key);
    return value ? StrToIntDef(*value, fallback) : fallback;
}

} // namespace vorn
