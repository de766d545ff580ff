/*
 * Turns the process's command line into a file suffix and a number. ProgramArguments runs first,
 * and SplitCommandLine is used only where the platform hands over raw text. ReadCommandLineValues
 * then takes the first two arguments by position, each without its first character.
 */
#include "core/config/CommandLine.h"

#include "core/text/IntegerRules.h"
#include "core/text/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {

std::vector<std::string> SplitCommandLine(std::string_view raw) {
    // The system's text ends at a NUL, whatever follows it.
    raw = raw.substr(0, raw.find('\0'));
    // Without the cast, bytes above 127 would be negative where char is signed, and UTF-8 letters
    // would split arguments.
    const auto separates = [](char c) { return static_cast<unsigned char>(c) <= 32; };

    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (true) {
        while (i < raw.size() && separates(raw[i]))
            ++i;
        if (i == raw.size())
            break;
        std::string token;
        bool quoted = false;
        for (; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '"') {
                // Quoting survives the pair: "a"" b" gives the single token a b.
                if (i + 1 < raw.size() && raw[i + 1] == '"')
                    ++i; // a doubled quote adds nothing and leaves quoting as it is
                else
                    quoted = !quoted;
            } else if (!quoted && separates(c)) {
                break;
            } else {
                token += c;
            }
        }
        // A token of quotes alone is kept as an empty argument, so later ones hold their
        // positions.
        tokens.push_back(std::move(token));
    }
    if (!tokens.empty())
        tokens.erase(tokens.begin()); // the program's own name
    return tokens;
}

std::string DropFirstCharacter(std::string_view argument) {
    // The first character is the shortest non-empty prefix CutUtf8 keeps whole.
    for (std::size_t length = 1; length <= argument.size(); ++length) {
        // For a two-byte first character, length 1 yields nothing and length 2 succeeds, so both
        // bytes go.
        if (!CutUtf8(argument, length).empty())
            return std::string(argument.substr(length));
    }
    return {};
}

CommandLineValues ReadCommandLineValues(const std::vector<std::string>& arguments) {
    CommandLineValues values;
    if (!arguments.empty())
        values.sufixoFiliais = DropFirstCharacter(arguments[0]);
    if (arguments.size() > 1)
        values.codigoProduto = StrToIntDef(DropFirstCharacter(arguments[1]), 0);
    return values;
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    // Raw text wins even when it is empty; argv is then not consulted.
    if (const auto raw = platform::RawCommandLine())
        return SplitCommandLine(*raw);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

} // namespace vorn
