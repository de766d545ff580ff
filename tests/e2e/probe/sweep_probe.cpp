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
//   sweep_probe <config folder> <suffix> <product code>
//               [--close-during <text> <delay ms>]
//
// --close-during closes the window <delay ms> after the connection attempt
// whose connection string contains <text> has begun.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QTimer>

#include "e2e/SweepRun.h"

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

int main(int argc, char** argv) {
    if (argc != 4 && argc != 7) {
        std::fprintf(stderr, "usage: sweep_probe <folder> <suffix> <code> [--close-during <text> <ms>]\n");
        return 2;
    }
    vorn::test::PrepareUiTestEnvironment();
    QApplication app(argc, argv);

    vorn::test::SweepRunOptions options;
    options.description = "the probe's sweep";
    options.configFolder = argv[1];
    options.suffix = argv[2];
    options.codigoProduto = std::atoi(argv[3]);
    options.boundSeconds = 300; // the client's own time limits decide here
    options.captureOutput = false; // the parent reads it
    if (argc == 7) {
        const std::string needle = argv[5];
        const int delayMs = std::atoi(argv[6]);
        options.onConnect = [needle, delayMs](TfrmEstoqueFiliais& w, const std::string& attempt) {
            if (attempt.find(needle) != std::string::npos)
                QTimer::singleShot(delayMs, &w, [&w] { w.close(); });
        };
    }

    const vorn::test::SweepRun run = vorn::test::RunSweepWindow(options);

    for (std::size_t i = 0; i < run.attempts.size(); ++i)
        std::printf("attempt %lld %s\n", static_cast<long long>(run.attemptMs[i]), run.attempts[i].c_str());
    for (const vorn::test::BoxRecord& box : run.boxes)
        std::printf("box %lld %s %s\n", static_cast<long long>(box.elapsedMs),
                    box.box.objectName.toStdString().c_str(), Escaped(box.box.text.toStdString()).c_str());
    if (run.closedAtMs >= 0)
        std::printf("closed %lld\n", static_cast<long long>(run.closedAtMs));
    for (const std::string& row : run.rowsAppended)
        std::printf("row %s\n", row.c_str());
    std::printf("progress %d %d\n", run.progress, run.progressMax);
    std::printf("end %lld\n", static_cast<long long>(run.endedAtMs));
    return 0;
}
