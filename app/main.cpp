// Vorn_Estoque: shows one product's stock at every branch store. Start-up reads
// the number format and the command line, creates the stock window and runs
// the event loop until the window is closed.
#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include "core/CommandLine.h"
#include "core/DisplayFormat.h"
#include "core/ExitNow.h"
#include "database/FirebirdConnection.h"
#include "platform/Platform.h"
#include "ui/DoorIcon.h"
#include "ui/TfrmEstoqueFiliais.h"

namespace {

// A request from outside to stop (kill, Ctrl+C, the end of the session)
// closes the window the way its close box does: the sweep stops at its next
// message point and detaches cleanly, and the process exits with the same
// code 0 as after any other close. It is a handled request, not a death by
// signal, so it does not end with the signal's status.
//
// A box open over the window runs an event loop of its own and would keep the
// program waiting for a click; it is dismissed first, as with Escape (the
// error report's Abort is never chosen this way). Quitting afterwards ends
// the application even when another top-level window is still shown.
void CloseOnStopRequest(QWidget& window) {
    for (int i = 0; i < 8; ++i) { // boxes seldom nest deeper than two
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == &window)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    window.close();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    // First, while this is the only thread: every thread started later (the
    // toolkit's, the Firebird client's) inherits the blocked mask, so the
    // client's own SIGINT/SIGTERM handlers, which only shut its connections
    // down, never run, and the event loop gets the signals instead.
    const int stopSignals = vorn::platform::InterceptStopSignals();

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

    if (stopSignals >= 0) {
        auto* stopNotifier = new QSocketNotifier(stopSignals, QSocketNotifier::Read, &app);
        QObject::connect(stopNotifier, &QSocketNotifier::activated, &frmEstoqueFiliais,
                         [stopSignals, &frmEstoqueFiliais] {
                             if (vorn::platform::TakeStopSignal(stopSignals) != 0)
                                 CloseOnStopRequest(frmEstoqueFiliais);
                         });
    }

    frmEstoqueFiliais.show();
    app.exec();
    // A visit the closed window abandoned may be stuck in a connect for
    // minutes; the program does not wait for it, nor unload the client
    // library under it.
    if (!frmEstoqueFiliais.WaitForVisits(std::chrono::milliseconds(300)))
        vorn::ExitNow(0);
    return 0;
}
