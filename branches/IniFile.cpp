#include "branches/IniFile.h"

#include "app/IntegerRules.h"
#include "branches/Errors.h"
#include "branches/Platform.h"
#include "branches/TextCodec.h"

namespace vorn {
namespace {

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
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

IniFile IniFile::Parse(std::string_view bytes) {
    std::string converted;
    if (bytes.starts_with("\xFF\xFE")) {
        converted = Utf16ToUtf8(bytes.substr(2), false);
        bytes = converted;
    } else if (bytes.starts_with("\xFE\xFF")) {
        converted = Utf16ToUtf8(bytes.substr(2), true);
        bytes = converted;
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }

    IniFile ini;
    Section* current = nullptr; // nothing before the first header is kept
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // CR LF, LF and CR all end a line; the empty line a CR LF pair would
        // leave between its two bytes is trimmed away below.
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = TrimControl(bytes.substr(pos, end - pos));
        pos = end + 1;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &ini.sections_.emplace_back();
            current->name = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current && equals != std::string_view::npos)
            current->keys.emplace_back(TrimControl(line.substr(0, equals)),
                                       Unquote(TrimControl(line.substr(equals + 1))));
    }
    return ini;
}

IniFile IniFile::Load(const std::string& path) {
    const platform::FileContents file = platform::ReadWholeFile(path);
    switch (file.status) {
    case platform::FileContents::Status::Ok:
        return Parse(file.bytes);
    case platform::FileContents::Status::NotFound:
        return IniFile();
    case platform::FileContents::Status::Failed:
        break;
    }
    throw FileOpenError("Unable to open file \"" + path + "\": " + file.error);
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!EqualsIgnoringAsciiCase(s.name, section))
            continue;
        // Only the first section of a name counts, even when it lacks the key.
        for (const auto& [name, value] : s.keys)
            if (EqualsIgnoringAsciiCase(name, key))
                return value;
        return std::nullopt;
    }
    return std::nullopt;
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
