// The configuration reader over any bytes, looked up the way ConfigurarFilial
// looks it up.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/config/IniFile.h"
#include "core/text/IntegerRules.h"
#include "core/text/TextCodec.h"

namespace {

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vorn::IniFile ini = vorn::IniFile::Parse(bytes);

    // Without a mark of its own, the text must mean the same behind a UTF-8
    // mark: as it is when it is UTF-8, converted from Windows-1252 otherwise.
    const bool marked = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
                        bytes.starts_with("\xEF\xBB\xBF");
    const vorn::IniFile withMark =
        marked ? vorn::IniFile()
               : vorn::IniFile::Parse("\xEF\xBB\xBF" + (vorn::IsValidUtf8(bytes)
                                                            ? std::string(bytes)
                                                            : vorn::Win1252ToUtf8(bytes)));
    // Only a UTF-8 mark lets bytes through unchecked; every other text is UTF-8.
    const bool utf8Out = !bytes.starts_with("\xEF\xBB\xBF");

    static const char* const kKeys[] = {"DATABASE", "NOME_LOJA", "SERVER",
                                        "PORT",     "USER",      "PASSWORD"};
    for (int n = 1; n <= 10; ++n) {
        const std::string section = "VORNBASE" + std::to_string(n);
        for (const char* key : kKeys) {
            const auto value = ini.Find(section, key);
            if (value) // lines end at CR and at LF, so no value holds one
                FUZZ_CHECK(value->find_first_of("\r\n") == std::string::npos);
            if (value && utf8Out)
                FUZZ_CHECK(vorn::IsValidUtf8(*value));
            FUZZ_CHECK(ini.Find(AsciiLower(section), AsciiLower(key)) == value);
            if (!marked)
                FUZZ_CHECK(withMark.Find(section, key) == value);
            FUZZ_CHECK(ini.ReadString(section, key, "\x01") == value.value_or("\x01"));
        }
        const auto port = ini.Find(section, "PORT");
        FUZZ_CHECK(ini.ReadInteger(section, "PORT", 3099) ==
                   (port ? vorn::StrToIntDef(*port, 3099) : 3099));
    }
    return 0;
}
