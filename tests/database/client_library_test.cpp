// Loading the client library without a server: a visit fails at the library
// before anything reaches the network. A library that loads but is no
// Firebird client (no fb_get_master_interface, no fb_interpret, ...) is let
// go again at once, not kept in the process beside the client that is used;
// without a client, a visit's bound is Firebird's own default.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sweep/BranchVisitor.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "support/ClientLibrary.h"
#include "support/Helpers.h"
#include "support/UnloadMarker.h"
#include "support/VisitOnce.h"

namespace vorn {
namespace {

// A branch no visit in these tests gets as far as.
BranchConnectionSettings Branch() {
    BranchConnectionSettings settings;
    settings.hostName = "localhost";
    settings.database = "estoque.fdb";
    settings.user = "SYSDBA";
    settings.password = "Senha-Da-Filial";
    settings.clientCodepage = "WIN1252";
    return settings;
}

TEST(FirebirdClientLoadTest, LibraryThatIsNoClientIsLetGoAgainAndTriedAgainLater) {
    // Given a library that loads but offers none of the client's entry points
    // (named unlike the client: ThreadSanitizer's suppressions name it, and
    // it takes the unloading of a library they name for a fault)
    const test::TempFolder folder("vorn-client-load");
    const std::filesystem::path library =
        std::filesystem::path(folder.Path()) / (std::string("vorn-no-client") +
#ifdef _WIN32
                                                ".dll");
#else
                                                ".so");
#endif
    test::PlaceUnloadMarker(library);
    FirebirdClient client({library.string()});
    FirebirdVisitor visitor(test::BrazilianSeparators(), client);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        // When a visit needs the client, it is found but could not be used
        const BranchResult result = test::VisitOnce(visitor, Branch());
        EXPECT_EQ(result.kind, BranchResult::Kind::ConnectionFailed);
        EXPECT_EQ(result.message, test::FoundNotLoadableText({library.string()}));
        // Then it was loaded, and unloaded again
        EXPECT_EQ(test::MarkText(library, ".loaded"), "loaded");
        EXPECT_EQ(test::MarkText(library, ".unloaded"), test::kUnloaded);
        std::filesystem::remove(test::MarkOf(library, ".loaded"));
        std::filesystem::remove(test::MarkOf(library, ".unloaded"));
    }
}

// Every visit then reports the missing library at once; the bounds only must
// not cut them short.
TEST(FirebirdClientLoadTest, WithoutAClientTheBoundsAreFirebirdsDefault) {
    FirebirdClient client({"vorn-no-such-client-library"});
    FirebirdVisitor visitor(test::BrazilianSeparators(), client);

    const VisitBounds bounds = visitor.Bounds();
    EXPECT_EQ(bounds.reach, std::chrono::seconds(180));
    EXPECT_EQ(bounds.whole, std::chrono::seconds(180));
}

} // namespace
} // namespace vorn
