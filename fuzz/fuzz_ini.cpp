// The configuration reader over any bytes, and the sweep's plan made from it:
// every lookup ConfigurarFilial makes, and what it makes of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/config/BranchConfig.h"
#include "core/config/IniFile.h"
#include "core/sweep/SweepPlan.h"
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
    const vorn::IniFile ini = vorn::IniFile::Parse(std::string(bytes));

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

    // A branch is configured exactly when its DATABASE holds more than
    // blanks; its texts come from its own section, the trimmed ones with
    // nothing to trim left.
    const vorn::SweepPlan plan = vorn::PlanSweep(ini, 123);
    FUZZ_CHECK(!plan.error && plan.codigoProduto == 123);
    FUZZ_CHECK(plan.branches.size() == static_cast<std::size_t>(vorn::kBranchCount));
    for (int n = 1; n <= vorn::kBranchCount; ++n) {
        const std::string section = "VORNBASE" + std::to_string(n);
        const auto trimmed = [&](const char* key) {
            return std::string(vorn::TrimControl(ini.ReadString(section, key, "")));
        };
        const std::optional<vorn::ConfiguredBranch> branch = vorn::ConfigurarFilial(n, ini);
        const vorn::PlannedBranch& planned = plan.branches[static_cast<std::size_t>(n - 1)];
        FUZZ_CHECK(planned.n == n);
        FUZZ_CHECK(planned.branch.has_value() == branch.has_value());
        FUZZ_CHECK(branch.has_value() == !trimmed("DATABASE").empty());
        if (!branch)
            continue;
        const vorn::BranchConnectionSettings& settings = branch->settings;
        FUZZ_CHECK(settings.database == trimmed("DATABASE"));
        FUZZ_CHECK(settings.hostName == trimmed("SERVER"));
        FUZZ_CHECK(branch->nomeLoja == trimmed("NOME_LOJA"));
        FUZZ_CHECK(settings.user == ini.ReadString(section, "USER", ""));
        FUZZ_CHECK(settings.password == ini.ReadString(section, "PASSWORD", ""));
        FUZZ_CHECK(settings.port == ini.ReadInteger(section, "PORT", 3099));
        FUZZ_CHECK(settings.clientCodepage == "WIN1252");
        FUZZ_CHECK(planned.branch->nomeLoja == branch->nomeLoja &&
                   planned.branch->settings.database == settings.database &&
                   planned.branch->settings.password == settings.password);
    }
    return 0;
}
