// The configuration checker's branch checks (BranchChecks over the
// FirebirdChecker, as Vorn_Verifica runs them) against the private Firebird
// server of scripts/fbserver (VORN_FB_FIXTURE), through a latency relay of
// our own (bench/DelayRelay.h) that makes the server look far away:
//
//   BM_CheckBranches/branches:1    one branch checked
//   BM_CheckBranches/branches:10   ten branches (b1..b10), checked at once
//
// each at rtt:0 and rtt:50 (ms). With the checks at once, ten branches at a
// 50 ms round trip take about as long as one, not ten times as long. With a
// product code (code:1) each check also reads the product's row. Every
// benchmark reports its median; anything that goes wrong (no server, a
// branch not OK) ends the run with the reason.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DelayRelay.h"
#include "core/check/BranchChecks.h"
#include "core/config/IniFile.h"
#include "core/sweep/SweepPlan.h"
#include "database/FirebirdCheck.h"
#include "support/Fixture.h"

namespace {

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "verifica_bench: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

// `count` branches b1.. on the private server, reached through port `port`.
vorn::IniFile Branches(int count, int port) {
    std::string text;
    for (int n = 1; n <= count; ++n) {
        vorn::test::IniBranch branch = vorn::test::FixtureBranch(
            n, "Loja " + std::to_string(n), std::string("b").append(std::to_string(n)));
        branch.server = "127.0.0.1";
        branch.port = std::to_string(port);
        text += vorn::test::IniSection(branch);
    }
    return vorn::IniFile::Parse(text);
}

void BM_CheckBranches(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::chrono::milliseconds roundTrip(state.range(1));
    const std::optional<std::int32_t> code =
        state.range(2) != 0 ? std::optional<std::int32_t>(vorn::test::kProductCode) : std::nullopt;
    std::optional<vorn::test::DelayRelay> relay;
    vorn::SweepPlan plan;
    try {
        relay.emplace(vorn::test::Fixture().port, roundTrip);
        plan = vorn::PlanSweep(Branches(count, relay->Port()), code.value_or(0));
    } catch (const std::exception& error) {
        Die(error.what());
    }
    const auto checker = std::make_shared<vorn::FirebirdChecker>(vorn::test::BrazilianSeparators());
    for (auto _ : state) {
        vorn::BranchChecks checks(checker);
        const std::vector<vorn::BranchReport> reports = checks.Run(plan, code);
        // Timed to the last report, as the checker's user waits for it; the
        // detaches after it are not, but the next round must not meet them.
        state.PauseTiming();
        for (const vorn::BranchReport& report : reports) {
            if (report.check.outcome != vorn::CheckOutcome::Ok)
                Die("branch " + std::to_string(report.n) + " not OK: " + report.check.message);
        }
        if (reports.size() != static_cast<std::size_t>(count))
            Die("checked " + std::to_string(reports.size()) + " branches");
        if (!checks.WaitFinished(std::chrono::seconds(30)))
            Die("checks still running 30 s after their reports");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CheckBranches)
    ->ArgNames({"branches", "rtt", "code"})
    ->ArgsProduct({{1, 10}, {0, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
