// Branch visits over the Firebird layer from many threads at once, as the
// sweep makes them: one visitor and one client, each thread with an
// attachment of its own, rows, failures after attaching and connection
// failures mixed. Run under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/sweep/BranchVisitor.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/VisitOnce.h"

namespace vorn {
namespace {

using test::Fixture;

TEST(ConcurrentVisitsTest, BranchesVisitedAtOnceEachGetTheirOwnRowOrError) {
    // Given one visitor over one client, the ten branch databases, and four
    // more branches that fail: on a closed port, with a wrong password, with
    // no table, with a stock that is no number
    FirebirdClient client;
    FirebirdVisitor visitor(test::BrazilianSeparators(), client);
    struct Branch {
        BranchConnectionSettings settings;
        std::int32_t code = test::kProductCode;
        BranchResult::Kind kind = BranchResult::Kind::Row;
        std::string messagePart = {};
    };
    std::vector<Branch> branches;
    constexpr std::size_t kReachable = 10; // b1..b10
    for (std::size_t i = 0; i < kReachable; ++i)
        branches.push_back({Fixture().SettingsFor(test::kProduct123[i].database)});
    Branch closed{Fixture().SettingsFor("b1"), test::kProductCode,
                  BranchResult::Kind::ConnectionFailed, "Unable to complete network request"};
    closed.settings.port = test::ClosedLoopbackPort();
    Branch refused{Fixture().SettingsFor("b2"), test::kProductCode,
                   BranchResult::Kind::ConnectionFailed, "user name and password"};
    refused.settings.password = "Senha-Errada-Concorrente-9";
    branches.push_back(closed);
    branches.push_back(refused);
    branches.push_back({Fixture().SettingsFor("no_table"), test::kProductCode,
                        BranchResult::Kind::Failed, "Table unknown"});
    branches.push_back(
        {Fixture().SettingsFor("text_stock"), 127, BranchResult::Kind::Failed, "is not a number"});

    // When every visit runs at once, each on a thread of its own
    std::vector<std::optional<BranchResult>> results(branches.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < branches.size(); ++i) {
        threads.emplace_back([&results, &branches, &visitor, i] {
            results[i] = test::VisitOnce(visitor, branches[i].settings, branches[i].code);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Then every branch got its own row or its own error, none holding a
    // password
    for (std::size_t i = 0; i < branches.size(); ++i) {
        SCOPED_TRACE(branches[i].settings.database);
        ASSERT_TRUE(results[i].has_value());
        const BranchResult& result = *results[i];
        ASSERT_EQ(result.kind, branches[i].kind) << result.message;
        if (i < kReachable) {
            EXPECT_EQ(result.row.CODPRODUTO, test::kProduct123[i].codigo);
            EXPECT_EQ(result.row.NOMEPRODUTO, test::kProduct123[i].nome);
            EXPECT_LT(std::fabs(result.row.ESTOQUE - test::kProduct123[i].saldo), 1e-9);
        } else {
            EXPECT_NE(result.message.find(branches[i].messagePart), std::string::npos)
                << result.message;
        }
        EXPECT_EQ(result.message.find(refused.settings.password), std::string::npos);
        EXPECT_EQ(result.message.find(Fixture().password), std::string::npos);
    }
}

} // namespace
} // namespace vorn
