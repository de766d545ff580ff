// The main of a Qt Test widget test: headless, at a fixed 96 pixels per inch.
#pragma once

#include <QApplication>
#include <QtTest>

#include "support/UiTest.h"

// Expands to a whole main that runs one default-constructible test object and exits with qExec's
// result, nonzero when a test fails. The environment is set before QApplication is built, because
// Qt reads the platform and scaling variables then; the test object comes after it, so widgets it
// holds are created and destroyed while the application exists.
#define VORN_UI_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv) {                                                              \
        vorn::test::PrepareUiTestEnvironment();                                                    \
        QApplication app(argc, argv);                                                              \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
