// What a sweep will do, decided before any branch is visited: the product
// code and, for branch numbers 1 to 10, whether each is configured and how it
// is reached. Made from the configuration file in one reading, so every
// branch follows the file as it was at the sweep's start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/BranchConfig.h"
#include "core/config/IniFile.h"

namespace vorn {

inline constexpr int kBranchCount = 10;

struct PlannedBranch {
    int n = 0;                              // 1..10
    std::optional<ConfiguredBranch> branch; // nothing: not configured, skipped silently
};

struct SweepPlan {
    std::int32_t codigoProduto = 0;
    // In branch order, from 1; fewer than ten only when `error` cut the plan.
    std::vector<PlannedBranch> branches;
    // An error met while planning: it ends the sweep at the turn of the
    // branch after the last one planned (reading the file: branch 1).
    std::optional<std::string> error;
};

// The plan over a configuration already read.
[[nodiscard]] SweepPlan PlanSweep(const IniFile& configuration, std::int32_t codigoProduto);

// Reads the configuration file at `configPath` (none, or a missing file: no
// branch is configured) and plans over it. A file that cannot be read is the
// plan's error, with the reader's text ("Unable to open file ..."); one too
// large for memory too, with a sentence that names it. Never throws.
[[nodiscard]] SweepPlan ReadSweepPlan(const std::optional<std::string>& configPath,
                                      std::int32_t codigoProduto) noexcept;

} // namespace vorn
