// Loading the client library without a server: a library that loads but is no
// Firebird client (no fb_get_master_interface, no fb_interpret, ...) is let go
// again at once, not kept in the process beside the client that is used.
#include "database/FirebirdClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/DatabaseErrorOf.h"
#include "support/Helpers.h"
#include "support/UnloadMarker.h"

namespace vorn {
namespace {

const std::string kFoundNotLoadable = " found but could not be loaded. Check compile-target and "
                                      "library compatibility!";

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

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        // When the client is asked for, it is found but could not be used
        const std::string text = test::DatabaseErrorOf([&] { (void)client.Master(); });
        EXPECT_EQ(text, "Client-Library " + library.string() + kFoundNotLoadable);
        EXPECT_FALSE(client.Loaded());
        // Then it was loaded, and let go again
        EXPECT_EQ(test::MarkText(library, ".loaded"), "loaded");
        EXPECT_EQ(test::MarkText(library, ".unloaded"), test::kLetGo);
        std::filesystem::remove(test::MarkOf(library, ".loaded"));
        std::filesystem::remove(test::MarkOf(library, ".unloaded"));
    }
}

} // namespace
} // namespace vorn
