// What a configuration file holds that the program reads otherwise than its
// author most likely meant, or that is worth a word of advice: found in the
// file's lines (IniFile::Layout()) before any branch is visited.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/config/IniFile.h"

namespace vorn {

struct Finding {
    enum class Kind {
        SimilarSection,    // close to VORNBASEn, but not a section the program reads
        RepeatedSection,   // a later section of a name already used: ignored entirely
        RepeatedKey,       // a later line of a key already set: ignored
        UnknownKey,        // not one of the six keys: ignored
        InvalidPort,       // PORT that is no whole number by the integer rules: 3099 used
        PortOutOfRange,    // PORT that no TCP port has
        MissingPort,       // SERVER without PORT: 3099 used, not Firebird's 3050
        UnusedPort,        // PORT without SERVER: not used
        NoDatabase,        // a branch section without DATABASE: skipped
        SysdbaUser,        // USER=SYSDBA
        EmptyPassword,     // PASSWORD missing or blank
        IgnoredLine,       // a line that defines nothing (a header with text after it, ...)
        KeyOutsideSection, // a key before the first header: ignored
        LongStoreName,     // NOME_LOJA longer than the column shows
        NoBranch,          // no branch configured at all
    };
    Kind kind = Kind::NoBranch;
    std::string section;  // as written between the brackets; empty for the file as a whole
    std::string key;      // empty when the finding is about a section or a line
    std::size_t line = 0; // 0 for the file as a whole
    // The program does something other than the file seems to say (a
    // section, key or line ignored, another port); false for advice.
    bool changesProgram = false;
    std::string text; // one Portuguese sentence or two; never holds a password
};

// The findings of `configuration`, in the order of their lines, the file's
// own last. The values of PASSWORD, of unknown keys and of lines that define
// nothing are never quoted: any of them may be a password.
[[nodiscard]] std::vector<Finding> FindFindings(const IniFile& configuration);

} // namespace vorn
