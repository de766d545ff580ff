// A child process for the integration tests whose scenario needs a client
// library loaded afresh, with the environment the test gives it (FIREBIRD
// pointing at a firebird.conf of the test's own). Runs one stock window's
// sweep offscreen, answering every box with OK, and prints what happened,
// one event a line, times in milliseconds since the window was shown:
//
//   attempt <ms> <connection string>
//   box <ms> <object name> <text, CR and LF written as \r and \n>
//   closed <ms>
//   row <row as the grid showed it when appended>
//   progress <position> <maximum>
//   end <ms>
//
//   painted <paint events the window got in the half second before F1>
//   f1 <ms>
//
//   sweep_probe <config folder> <suffix> <product code> [--f1-after-first-row]
//
// --f1-after-first-row presses F1 half a second after the progress bar first
// moves, and exits as the program does: when branch visits are still running
// 300 ms after the window has closed, the process ends at once with code 0.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "e2e/SweepRun.h"
#include "platform/Platform.h"

namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace

void Print(const vorn::test::SweepRun& run) {
    for (std::size_t i = 0; i < run.attempts.size(); ++i)
        std::printf("attempt %lld %s\n", static_cast<long long>(run.attemptMs[i]),
                    run.attempts[i].c_str());
    for (const vorn::test::BoxRecord& box : run.boxes)
        std::printf("box %lld %s %s\n", static_cast<long long>(box.elapsedMs),
                    box.box.objectName.toStdString().c_str(),
                    Escaped(box.box.text.toStdString()).c_str());
    if (run.closedAtMs >= 0)
        std::printf("closed %lld\n", static_cast<long long>(run.closedAtMs));
    for (const std::string& row : run.rowsAppended)
        std::printf("row %s\n", row.c_str());
    std::printf("progress %d %d\n", run.progress, run.progressMax);
    std::printf("end %lld\n", static_cast<long long>(run.endedAtMs));
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    const bool pressF1 = argc == 5 && std::string(argv[4]) == "--f1-after-first-row";
    if (argc != 4 && !pressF1) {
        std::fprintf(stderr,
                     "usage: sweep_probe <folder> <suffix> <code> [--f1-after-first-row]\n");
        return 2;
    }
    vorn::test::PrepareUiTestEnvironment();
    QApplication app(argc, argv);

    vorn::test::SweepRunOptions options;
    options.description = "the probe's sweep";
    options.configFolder = argv[1];
    options.suffix = argv[2];
    options.codigoProduto = std::atoi(argv[3]);
    options.boundSeconds = 300;    // the client's own time limits decide here
    options.captureOutput = false; // the parent reads it
    std::unique_ptr<vorn::test::PaintCounter> paints;
    QElapsedTimer clock;
    clock.start();
    if (pressF1) {
        options.onProgress = [&](TfrmEstoqueFiliais& w, int position) {
            if (position < 1 || paints)
                return;
            // From here the window is asked to repaint and must do so while
            // a branch still waits on the network.
            paints = std::make_unique<vorn::test::PaintCounter>(w);
            w.update();
            QTimer::singleShot(500, &w, [&] {
                std::printf("painted %d\nf1 %lld\n", paints->count,
                            static_cast<long long>(clock.elapsed()));
                std::fflush(stdout);
                QTest::keyClick(&vorn::test::WindowComponent<QTableView>(w, "dbgEstoque"),
                                Qt::Key_F1);
            });
        };
        options.visitsBoundMs = 300;
        options.onVisitsStuck = [](const vorn::test::SweepRun& run) {
            Print(run);
            vorn::platform::ExitNow(0);
        };
    }

    const vorn::test::SweepRun run = vorn::test::RunSweepWindow(options);
    paints.reset();
    Print(run);
    return 0;
}
