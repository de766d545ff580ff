// Vorn_Estoque: shows one product's stock at every branch store. Start-up reads
// the number format and the command line, creates the stock window and runs
// the event loop until the window is closed.
#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "core/CommandLine.h"
#include "core/DisplayFormat.h"
#include "database/FirebirdConnection.h"
#include "platform/Platform.h"
#include "ui/DoorIcon.h"
#include "ui/StopRequests.h"
#include "ui/TfrmEstoqueFiliais.h"

int main(int argc, char** argv) {
    // First, while this is the only thread: every thread started later (the
    // toolkit's, the Firebird client's) inherits the blocked mask, so the
    // client's own SIGINT/SIGTERM handlers, which only shut its connections
    // down, never run, and the event loop gets the signals instead.
    const int stopSignals = vorn::platform::InterceptStopSignals();
    // Before any library is loaded by name: a client library lying in the
    // folder a shortcut starts the program in must never be loaded.
    vorn::platform::KeepWorkingFolderOutOfLibrarySearch();

    const std::vector<std::string> arguments = vorn::ProgramArguments(argc, argv);

    // Every argument is the program's own: the toolkit sees only the program's
    // name, so no argument (-reverse, -platform, -display, ...) changes it. Its
    // own settings come from its environment variables. QApplication keeps
    // references to both for its whole life.
    int toolkitArgc = 1;
    char fallbackName[] = "Vorn_Estoque";
    char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    // Read once; the formats keep these separators for the whole run.
    const vorn::NumberSeparators separators = vorn::RegionalNumberSeparators();
    // Drawing the icon's seven sizes waits for the event loop, so that the
    // window is shown first; posted before the window exists, it comes before
    // the window's own request for the icon.
    QTimer::singleShot(0, [] { QApplication::setWindowIcon(vorn::ApplicationIcon()); });

    TfrmEstoqueFiliais frmEstoqueFiliais(
        vorn::ReadCommandLineValues(arguments), [] { return vorn::CreateFirebirdConnection(); },
        separators);

    // A request from outside to stop (kill, Ctrl+C, taskkill, the end of the
    // session) closes the window the way its close box does, any box open
    // over it dismissed, and the process exits with the same code 0 as after
    // any other close. It is a handled request, not a death by signal, so it
    // does not end with the signal's status.
    if (stopSignals >= 0) {
        auto* stopNotifier = new QSocketNotifier(stopSignals, QSocketNotifier::Read, &app);
        QObject::connect(stopNotifier, &QSocketNotifier::activated, &frmEstoqueFiliais,
                         [stopSignals, &frmEstoqueFiliais] {
                             if (vorn::platform::TakeStopSignal(stopSignals) != 0)
                                 vorn::CloseOnStopRequest(frmEstoqueFiliais);
                         });
    }
    vorn::StopRequestFilter stopMessages(
        [&frmEstoqueFiliais] { vorn::CloseOnStopRequest(frmEstoqueFiliais); });
    app.installNativeEventFilter(&stopMessages);

    frmEstoqueFiliais.show();
    app.exec();
    // A visit the closed window abandoned may be stuck in a connect for
    // minutes; the program does not wait for it, nor unload the client
    // library under it. Once none runs, every worker's thread has ended, so
    // the normal exit's destructors run under none.
    if (!frmEstoqueFiliais.WaitForVisits(std::chrono::milliseconds(300)))
        vorn::platform::ExitNow(0);
    return 0;
}
