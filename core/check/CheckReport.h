// The configuration checker's report: the file read, its findings, each
// configured branch's check and the exit code, and how they are written out:
// as text in Portuguese for the stores' IT staff, or as one JSON document
// for scripts that check many tills. No password is ever written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/check/BranchChecks.h"
#include "core/check/FileFindings.h"
#include "core/config/IniFile.h"
#include "core/text/DisplayFormat.h"

namespace vorn {

struct CheckReport {
    std::string path; // the file read, as named
    IniEncoding encoding = IniEncoding::Utf8;
    std::vector<Finding> findings;
    // The product looked up at every branch, and the argument it came from.
    std::optional<std::int32_t> codigoProduto;
    std::string codigoArgument;
    std::vector<BranchReport> branches; // the configured ones, in branch order
};

// Exit codes: 0 when no finding changes what the program does and every
// configured branch is OK (advice alone keeps 0); 1 otherwise; 2 when the
// file cannot be read or the arguments are wrong.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUnusable = 2;
[[nodiscard]] int ExitCode(const CheckReport& report);

// The text report in three parts, so that each branch can be written as soon
// as it is known: the file and its findings; one branch's block (its row, if
// any, in the window's formats with `separators`); the closing summary line.
[[nodiscard]] std::string FileSectionText(const CheckReport& report, std::size_t configured);
[[nodiscard]] std::string BranchText(const BranchReport& branch,
                                     std::optional<std::int32_t> codigoProduto,
                                     const NumberSeparators& separators);
[[nodiscard]] std::string SummaryText(const CheckReport& report);

// The whole report as one JSON document (UTF-8, one line, ending in a line
// break).
[[nodiscard]] std::string ReportJson(const CheckReport& report, const NumberSeparators& separators);

// A file that cannot be checked: `reason` says why (missing, a folder, the
// system's description of a read failure).
[[nodiscard]] std::string UnreadableFileText(const std::string& path, const std::string& reason);
[[nodiscard]] std::string UnreadableFileJson(const std::string& path, const std::string& reason);

} // namespace vorn
