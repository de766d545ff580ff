// Vorn_Estoque: shows one product's stock at every branch store. Start-up
// takes the stop requests, reads the command line and the number format,
// starts the run's sweep, creates the stock window and runs the event loop
// until the window is closed.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QSocketNotifier>

#include "core/config/BranchConfig.h"
#include "core/config/CommandLine.h"
#include "core/sweep/StockSweep.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdVisit.h"
#include "platform/Platform.h"
#include "ui/Icons.h"
#include "ui/StopRequests.h"
#include "ui/TfrmEstoqueFiliais.h"
#include "ui/ToolkitStart.h"

int main(int argc, char** argv) {
    // First, while this is the only thread: every thread started later (the
    // toolkit's, the sweep's, the Firebird client's) inherits the blocked
    // stop signals, so the client's own SIGINT/SIGTERM handlers, which only
    // shut its connections down, never run, and the event loop gets the
    // signals instead. Then the stop deadline's watchdog, while a thread can
    // still be made: a program that could not be stopped is not started.
    vorn::platform::KeepRunningOnBrokenPipes();
    const vorn::platform::StopSignals stopSignals = vorn::platform::InterceptStopSignals();
    std::string unstoppable = stopSignals.failure;
    if (unstoppable.empty())
        unstoppable = vorn::platform::PrepareStopDeadline(vorn::kStopBound);
    if (!unstoppable.empty()) {
        std::fprintf(stderr, "Vorn_Estoque: not started, as it could not be stopped (%s)\n",
                     unstoppable.c_str());
        return 1;
    }
    // Before any library is loaded by name: a client library lying in the
    // folder a shortcut starts the program in must never be loaded.
    vorn::platform::KeepWorkingFolderOutOfLibrarySearch();

    const vorn::CommandLineValues values =
        vorn::ReadCommandLineValues(vorn::ProgramArguments(argc, argv));
    // Read once; the formats keep these separators for the whole run.
    const vorn::NumberSeparators separators = vorn::RegionalNumberSeparators();
    // The run's one job: from now on it reads the configuration file and
    // visits the branches on threads of its own, while the toolkit starts and
    // the window is made.
    vorn::StockSweep sweep(std::make_shared<vorn::FirebirdVisitor>(separators));
    sweep.Start(vorn::ConfigFilePath(vorn::PastaExecutavel(), values.sufixoFiliais),
                values.codigoProduto);

    // Every argument is the program's own: the toolkit sees only the program's
    // name, so no argument (-reverse, -platform, -display, ...) changes it. Its
    // own settings come from its environment variables. QApplication keeps
    // references to both for its whole life.
    int toolkitArgc = 1;
    char fallbackName[] = "Vorn_Estoque";
    char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    vorn::HoldToolkitMessages();
#ifdef QT_STATIC
    // Every plugin is linked in. No folder is searched for more: a static
    // toolkit would look under the prefix it was built with, a folder any
    // user may create on a till.
    QCoreApplication::setLibraryPaths({});
#endif
    QApplication app(toolkitArgc, toolkitArgv);
    vorn::ToolkitStarted();
    QApplication::setWindowIcon(vorn::ApplicationIcon());
    vorn::InstallAccessibleWindowFactory();

    // Shows what the sweep finds from its start timer's first tick on.
    TfrmEstoqueFiliais frmEstoqueFiliais(sweep, separators);

    // A request from outside to stop (kill, Ctrl+C, taskkill, the end of the
    // session) closes the window the way its close box does, any box open
    // over it dismissed, and the process exits with the same code 0 as after
    // any other close. It is a handled request, not a death by signal, so it
    // does not end with the signal's status. Whatever holds the close up, the
    // stop deadline ends the process with code 0 vorn::kStopBound after the
    // request; a window message starts it here, a signal as it arrives.
    if (stopSignals.descriptor >= 0) {
        auto* stopNotifier =
            new QSocketNotifier(stopSignals.descriptor, QSocketNotifier::Read, &app);
        QObject::connect(stopNotifier, &QSocketNotifier::activated, &frmEstoqueFiliais,
                         [descriptor = stopSignals.descriptor, &frmEstoqueFiliais] {
                             if (vorn::platform::TakeStopSignal(descriptor) != 0)
                                 vorn::CloseOnStopRequest(frmEstoqueFiliais);
                         });
    }
    vorn::StopRequestFilter stopMessages([&frmEstoqueFiliais] {
        vorn::platform::StartStopDeadline();
        vorn::CloseOnStopRequest(frmEstoqueFiliais);
    });
    app.installNativeEventFilter(&stopMessages);

    frmEstoqueFiliais.show();
    app.exec();
    // A visit the closed window abandoned may be stuck in a connect for
    // minutes, and the file may still be being read; the program does not
    // wait for them, nor unload the client library under them. Once none
    // runs, the normal exit's destructors run under none.
    sweep.Cancel();
    if (!sweep.WaitFinished(std::chrono::milliseconds(300)))
        vorn::platform::ExitNow(0);
    return 0;
}
