// Splitting a raw command line and reading the two values from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/config/CommandLine.h"
#include "core/text/IntegerRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> arguments = vorn::SplitCommandLine(raw);

    // Quotes are never part of an argument, and the text ends at a NUL.
    std::string requoted = "prog";
    for (const std::string& argument : arguments) {
        FUZZ_CHECK(argument.find('"') == std::string::npos);
        FUZZ_CHECK(argument.find('\0') == std::string::npos);
        requoted += " \"" + argument + "\"";

        // One character is dropped: one to four bytes, or the whole of a short text.
        const std::string rest = vorn::DropFirstCharacter(argument);
        FUZZ_CHECK(argument.ends_with(rest));
        FUZZ_CHECK(argument.empty()
                       ? rest.empty()
                       : argument.size() - rest.size() >= 1 && argument.size() - rest.size() <= 4);
    }
    // Each argument quoted on its own splits back to the same arguments.
    FUZZ_CHECK(vorn::SplitCommandLine(requoted) == arguments);

    const vorn::CommandLineValues values = vorn::ReadCommandLineValues(arguments);
    if (arguments.empty()) {
        FUZZ_CHECK(values.sufixoFiliais.empty() && values.codigoProduto == 0);
    } else {
        FUZZ_CHECK(values.sufixoFiliais == vorn::DropFirstCharacter(arguments[0]));
        FUZZ_CHECK(values.codigoProduto ==
                   (arguments.size() > 1
                        ? vorn::StrToIntDef(vorn::DropFirstCharacter(arguments[1]), 0)
                        : 0));
    }
    return 0;
}
