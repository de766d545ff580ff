// The application's standard error report and the connection error box: text,
// caption, icon, buttons, what OK and Abort do, and the guard around handlers.
//
// Abort ends the process, and an answer that wrongly chose it would end a
// test run with exit code 0, unnoticed: every way of answering is tested on a
// child, this executable started again with --answer-child <way>, which shows
// a report and has its own timer answer it that way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <QCloseEvent>
#include <QProcess>
#include <QWidget>
#include <QtTest>

#include "support/UiTestMain.h"
#include "ui/ErrorReport.h"

using vorn::test::MessageBoxAnswerer;

namespace {

const QString kTail = QStringLiteral(
    "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");

constexpr char kAnswerChildOption[] = "--answer-child";

// Takes the next report away without choosing a button: in this process no
// answer may risk Abort, which would end the run with exit code 0.
struct ReportHider : MessageBoxAnswerer {
    ReportHider() : MessageBoxAnswerer([](QMessageBox* box) { box->hide(); }) {}
};

// Child mode: prints a line (left in the stdio buffer on purpose), shows the
// report and answers it `way` (ok, escape, closebox, abort). A line after the
// report means the report returned; an exit handler's line means the process
// ended the normal way.
int RunAnswerChild(int argc, char** argv) {
    const QByteArray way = argv[2];
    QApplication app(argc, argv);
    std::atexit([] { std::fputs("exit handlers ran\n", stdout); });
    vorn::SetApplicationTitle(QStringLiteral("Vorn_Estoque.exe"));
    std::fputs("before the report\n", stdout);
    MessageBoxAnswerer answer([&way](QMessageBox* box) {
        if (way == "ok")
            box->button(QMessageBox::Ok)->click();
        else if (way == "abort")
            box->button(QMessageBox::Abort)->click();
        else if (way == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (way == "closebox")
            box->close();
    });
    vorn::ShowStandardErrorReport(QStringLiteral("Table unknown"));
    std::fputs("after the report\n", stdout);
    return answer.seen.seen ? 3 : 4;
}

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT

  private slots:
    void init() { vorn::SetApplicationTitle(QStringLiteral("Vorn_Estoque.exe")); }

    void shouldBuildTheReportText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("a full stop is appended")
            << QStringLiteral("Table unknown") << QStringLiteral("Table unknown.") + kTail;
        QTest::newRow("a final full stop is kept")
            << QStringLiteral("Operation failed.") << QStringLiteral("Operation failed.") + kTail;
        QTest::newRow("other final punctuation gets a full stop")
            << QStringLiteral("Is it open?") << QStringLiteral("Is it open?.") + kTail;
        QTest::newRow("a full stop inside is not enough")
            << QStringLiteral("a.b c") << QStringLiteral("a.b c.") + kTail;
        QTest::newRow("line breaks in the message stay")
            << QStringLiteral("SQL Error: x\r\nTable unknown")
            << QStringLiteral("SQL Error: x\r\nTable unknown.") + kTail;
        QTest::newRow("an empty message") << QString() << QStringLiteral(".") + kTail;
    }

    void shouldBuildTheReportText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(vorn::StandardErrorReportText(message), text);
    }

    void shouldShowTheReportAsAModalErrorBox() {
        ReportHider answer;
        vorn::ShowStandardErrorReport(QStringLiteral("Unable to open file \"x\": Is a directory"));
        // A modal error box captioned with the application title.
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.objectName, QString::fromLatin1(vorn::kStandardErrorReportName));
        QCOMPARE(answer.seen.title, QStringLiteral("Vorn_Estoque.exe"));
        QCOMPARE(answer.seen.text,
                 QStringLiteral("Unable to open file \"x\": Is a directory.") + kTail);
        QCOMPARE(answer.seen.icon, QMessageBox::Critical);
        QCOMPARE(answer.seen.buttons, QMessageBox::Ok | QMessageBox::Abort);
        QVERIFY(answer.seen.modal);
    }

    void shouldTakeTheCaptionFromTheApplicationTitle() {
        vorn::SetApplicationTitle(QStringLiteral("Outro"));
        ReportHider answer;
        vorn::ShowStandardErrorReport(QStringLiteral("x"));
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.title, QStringLiteral("Outro"));
    }

    void shouldReportWhatLeavesAGuardedHandler_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("standard exception") << 0 << QStringLiteral("Falhou") + QChar('.') + kTail;
        QTest::newRow("anything else") << 1 << QStringLiteral("Unknown error.") + kTail;
    }

    void shouldReportWhatLeavesAGuardedHandler() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        ReportHider answer;
        vorn::RunGuarded([&] {
            if (kind == 0)
                throw std::runtime_error("Falhou");
            throw 42;
        });
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.text, text);
    }

    void shouldShowNothingWhenAGuardedHandlerSucceeds() {
        ReportHider answer;
        bool ran = false;
        vorn::RunGuarded([&] { ran = true; });
        QVERIFY(ran);
        // Give a wrongly shown box the time to be seen.
        QTest::qWait(100);
        QVERIFY(!answer.seen.seen);
    }

    void shouldGoOnOrEndTheProgramAsAnswered_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        const QString goesOn =
            QStringLiteral("before the report\nafter the report\nexit handlers ran\n");
        QTest::newRow("OK returns") << "ok" << 3 << goesOn;
        // Escape and the close box never kill the program.
        QTest::newRow("Escape returns as OK") << "escape" << 3 << goesOn;
        QTest::newRow("the close box returns as OK") << "closebox" << 3 << goesOn;
        // At once, with exit code 0, its output flushed, without going back to
        // the caller or running exit handlers.
        QTest::newRow("Abort ends the program")
            << "abort" << 0 << QStringLiteral("before the report\n");
    }

    void shouldGoOnOrEndTheProgramAsAnswered() {
        QFETCH(QString, way);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kAnswerChildOption), way});
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        QVERIFY2(child.waitForFinished(30000), "the child did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()), output);
        QCOMPARE(child.exitCode(), exitCode);
    }

    void shouldShowTheConnectionErrorBox() {
        // Given a window the box belongs to
        QWidget window;
        window.show();
        MessageBoxAnswerer answer(QMessageBox::Ok);
        const QString text = QStringLiteral(
            "Falha o conectar\r\nSQL Error: Unable to complete network request to host \"x\".");
        // When the box is shown
        vorn::ShowConnectionErrorBox(&window, text);
        // Then it was modal, of the error kind, captioned "Error", with the text
        // unchanged and one OK button, over the window
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.objectName, QString::fromLatin1(vorn::kConnectionErrorBoxName));
        QCOMPARE(answer.seen.title, QStringLiteral("Error"));
        QCOMPARE(answer.seen.text, text);
        QCOMPARE(answer.seen.icon, QMessageBox::Critical);
        QCOMPARE(answer.seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(answer.seen.parent.data(), &window);
        QVERIFY(answer.seen.modal);
    }

    void shouldReturnFromTheConnectionBoxWhicheverWayItCloses() {
        QWidget window;
        window.show();
        MessageBoxAnswerer answer([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        vorn::ShowConnectionErrorBox(&window, QStringLiteral("Falha o conectar\r\nx"));
        QVERIFY(answer.seen.seen);
    }
};

int main(int argc, char** argv) {
    vorn::test::PrepareUiTestEnvironment();
    if (argc > 2 && std::strcmp(argv[1], kAnswerChildOption) == 0)
        return RunAnswerChild(argc, argv);
    QApplication app(argc, argv);
    TestErrorReport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorreport.moc"
