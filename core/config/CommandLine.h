// The two command-line values of a run and the splitting of a raw command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct CommandLineValues {
    std::string sufixoFiliais; // first argument without its first character
    std::int32_t codigoProduto =
        0; // second argument, after its first character, by the integer rules
};

// Splits a raw command line (as handed over by an operating system that gives
// one text) into arguments: the first token, the program name, is dropped;
// characters 1..32 separate arguments; a double quote toggles quoting and is
// dropped; two double quotes in a row are dropped together and do not toggle.
[[nodiscard]] std::vector<std::string> SplitCommandLine(std::string_view raw);

// Drops the first character (a whole UTF-8 sequence when the text starts with
// one, otherwise one byte). Empty or one-character text gives the empty text.
[[nodiscard]] std::string DropFirstCharacter(std::string_view argument);

// `arguments` excludes the program name. Missing arguments give "" and 0;
// arguments after the second are ignored.
[[nodiscard]] CommandLineValues ReadCommandLineValues(const std::vector<std::string>& arguments);

// The arguments after the program name. Where the system hands over one
// command-line text, our own splitting rules apply to it and argv is not
// used; elsewhere argv is taken as the system delivers it (bytes, UTF-8 here).
[[nodiscard]] std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

} // namespace vorn
