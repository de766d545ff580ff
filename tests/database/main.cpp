// The Firebird layer tests' entry point.
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // FIREBIRD in the environment would make the client library under test
    // read another installation's configuration.
    unsetenv("FIREBIRD");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
