/*
 * Turns the configuration into a plan covering branches 1 to kBranchCount. ReadSweepPlan loads the
 * file and passes it to PlanSweep, and an exception from either becomes the plan's error.
 */
#include "core/sweep/SweepPlan.h"

#include <exception>
#include <new>

#include "core/text/Errors.h"

namespace vorn {

SweepPlan PlanSweep(const IniFile& configuration, std::int32_t codigoProduto) {
    SweepPlan plan;
    plan.codigoProduto = codigoProduto;
    for (int n = 1; n <= kBranchCount; ++n)
        plan.branches.push_back({n, ConfigurarFilial(n, configuration)});
    return plan;
}

SweepPlan ReadSweepPlan(const std::optional<std::string>& configPath,
                        std::int32_t codigoProduto) noexcept {
    try {
        return PlanSweep(configPath ? IniFile::Load(*configPath) : IniFile(), codigoProduto);
    } catch (const std::bad_alloc&) {
        SweepPlan plan;
        plan.codigoProduto = codigoProduto;
        plan.error = "There is not enough memory to read the configuration file \"" +
                     configPath.value_or(std::string()) + "\".";
        return plan;
    } catch (...) {
        // Starts from an empty plan: if planning threw at branch 4, branches 1 to 3 are dropped
        // too and the error falls due at branch 1.
        SweepPlan plan;
        plan.codigoProduto = codigoProduto;
        plan.error = MessageOf(std::current_exception());
        return plan;
    }
}

} // namespace vorn
