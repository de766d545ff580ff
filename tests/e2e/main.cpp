// The integration tests' entry point. A QApplication exists for the tests
// that drive the window; the offscreen platform is chosen unless the caller
// chose one, so the tests run without a display.
#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // FIREBIRD in the environment would make the client library under test
    // read another installation's configuration.
    qunsetenv("FIREBIRD");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
