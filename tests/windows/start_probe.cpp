// Stands in for the program at start: writes what the core makes of this
// process's own start to the file that VORN_START_PROBE_OUTPUT names, as
// NUL-terminated UTF-8 fields: the folder (PastaExecutavel), sufixoFiliais,
// codigoProduto, then every argument split from the raw command line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/config/BranchConfig.h"
#include "core/config/CommandLine.h"
#include "platform/Platform.h"

int main() {
    wchar_t output[MAX_PATH * 4];
    const DWORD length = GetEnvironmentVariableW(L"VORN_START_PROBE_OUTPUT", output, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4)
        return 2;

    const std::vector<std::string> arguments =
        vorn::platform::RawCommandLine() ? vorn::SplitCommandLine(*vorn::platform::RawCommandLine())
                                         : std::vector<std::string>{"<none>"};
    const vorn::CommandLineValues values = vorn::ReadCommandLineValues(arguments);
    std::string fields;
    for (const std::string& field :
         {vorn::PastaExecutavel(), values.sufixoFiliais, std::to_string(values.codigoProduto)})
        fields += field + '\0';
    for (const std::string& argument : arguments)
        fields += argument + '\0';

    std::FILE* const file = _wfopen(output, L"wb");
    if (!file)
        return 3;
    const bool written = std::fwrite(fields.data(), 1, fields.size(), file) == fields.size();
    return std::fclose(file) == 0 && written ? 0 : 3;
}
