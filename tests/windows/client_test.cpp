// The Firebird layer of the Windows build through the cross-built
// fbclient.dll (scripts/windows-toolkit), under Wine, against the private
// Linux Firebird server on loopback. The layer's table of what a visit gives
// (tests/database/visit_table_test.cpp) is built into this executable and
// runs here as it runs natively; this file holds what is the Windows
// client's own: the configuration it finds beside itself. Needs no Qt.
#include <winsock2.h> // before windows.h, which support/ClientLibrary.h includes

#include <gtest/gtest.h>

#include <chrono>

#include "database/FirebirdVisit.h"
#include "support/ClientLibrary.h"
#include "support/Fixture.h"

namespace vorn::test {
namespace {

// client/firebird.conf beside the client library sets it (tests/windows/CMakeLists.txt).
constexpr std::chrono::seconds kClientTimeout{45};

// A visit gets as long as the client's own ConnectionTimeout, from the
// firebird.conf beside the client library, to reach its server before its
// branch is reported as not answering.
TEST(ClientBound, IsTheConnectionTimeoutOfTheClientsConfiguration) {
    FirebirdVisitor visitor(BrazilianSeparators(), ClientUnderTest());
    EXPECT_EQ(visitor.Bounds().reach, kClientTimeout);
}

} // namespace
} // namespace vorn::test
