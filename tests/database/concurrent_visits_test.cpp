// Branch visits over the Firebird layer from many threads at once, as the
// sweep makes them: each thread with an attachment of its own, reachable and
// failing branches mixed. Run under ThreadSanitizer by the test command.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/sweep/BranchVisit.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "support/Fixture.h"

namespace vorn {
namespace {

using test::Fixture;

int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = fd >= 0 &&
                    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
        close(fd);
    return ok ? ntohs(address.sin_port) : 1;
}

TEST(ConcurrentVisitsTest, TenBranchesAtOnceEachGetItsOwnRowOrError) {
    // Given one client, the ten fixture databases, and two more branches that
    // fail: one on a closed port, one with a wrong password
    FirebirdClient client;
    std::vector<BranchConnectionSettings> settings;
    constexpr std::size_t kReachable = 10; // b1..b10; the others need no server
    for (std::size_t i = 0; i < kReachable; ++i)
        settings.push_back(Fixture().SettingsFor(test::kProduct123[i].database));
    BranchConnectionSettings closed = Fixture().SettingsFor("b1");
    closed.Port = ClosedPort();
    BranchConnectionSettings refused = Fixture().SettingsFor("b2");
    refused.Password = "Senha-Errada-Concorrente-9";
    settings.push_back(closed);
    settings.push_back(refused);

    // When every visit runs at once, each on a thread and attachment of its own
    std::vector<VisitResult> results(settings.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        threads.emplace_back([&results, &settings, &client, i] {
            results[i] = VisitFirebirdBranch(settings[i], test::kProductCode, client);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Then every reachable branch gave its own row, and the two others their
    // own errors, none holding the password
    for (std::size_t i = 0; i < kReachable; ++i) {
        SCOPED_TRACE(test::kProduct123[i].database);
        ASSERT_EQ(results[i].kind, VisitResult::Kind::Row) << results[i].message;
        EXPECT_EQ(results[i].row.CODPRODUTO, test::kProduct123[i].codigo);
        EXPECT_LT(std::fabs(results[i].row.ESTOQUE - test::kProduct123[i].saldo), 1e-9);
    }
    const VisitResult& closedResult = results[settings.size() - 2];
    EXPECT_EQ(closedResult.kind, VisitResult::Kind::ConnectionFailed);
    EXPECT_NE(closedResult.message.find("Unable to complete network request"), std::string::npos)
        << closedResult.message;
    const VisitResult& refusedResult = results[settings.size() - 1];
    EXPECT_EQ(refusedResult.kind, VisitResult::Kind::ConnectionFailed);
    EXPECT_NE(refusedResult.message.find("user name and password"), std::string::npos)
        << refusedResult.message;
    for (const VisitResult& result : results) {
        EXPECT_EQ(result.message.find(refused.Password), std::string::npos);
        EXPECT_EQ(result.message.find(Fixture().password), std::string::npos);
    }

    // And every row's attachment, still open after the row was read, ends
    // cleanly (commit, detach) on a thread of its own; the failed ones have none
    std::vector<std::optional<std::string>> endings(results.size());
    threads.clear();
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(static_cast<bool>(results[i].ending), i < kReachable) << i;
        if (!results[i].ending)
            continue;
        threads.emplace_back(
            [&endings, &results, i] { endings[i] = std::exchange(results[i].ending, {})(); });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < kReachable; ++i)
        EXPECT_EQ(endings[i], std::nullopt) << test::kProduct123[i].database << ": " << *endings[i];
}

} // namespace
} // namespace vorn
