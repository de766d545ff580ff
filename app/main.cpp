// Vorn_Estoque: shows one product's stock at every branch store. Start-up reads
// the number format and the command line, creates the stock window and runs
// the event loop until the window is closed.
#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "core/CommandLine.h"
#include "core/DisplayFormat.h"
#include "core/ExitNow.h"
#include "database/FirebirdConnection.h"
#include "ui/DoorIcon.h"
#include "ui/TfrmEstoqueFiliais.h"

int main(int argc, char** argv) {
    // Before Qt sees argv: Qt takes out the options it knows (-style, ...),
    // which are the program's arguments here.
    const std::vector<std::string> arguments = vorn::ProgramArguments(argc, argv);

    QApplication app(argc, argv);
    // Read once; the formats keep these separators for the whole run.
    const vorn::NumberSeparators separators = vorn::RegionalNumberSeparators();
    // Drawing the icon's seven sizes waits for the event loop, so that the
    // window is shown first; posted before the window exists, it comes before
    // the window's own request for the icon.
    QTimer::singleShot(0, [] { QApplication::setWindowIcon(vorn::ApplicationIcon()); });

    TfrmEstoqueFiliais frmEstoqueFiliais(
        vorn::ReadCommandLineValues(arguments), [] { return vorn::CreateFirebirdConnection(); },
        separators);
    frmEstoqueFiliais.show();
    app.exec();
    // A visit the closed window abandoned may be stuck in a connect for
    // minutes; the program does not wait for it, nor unload the client
    // library under it.
    if (!frmEstoqueFiliais.WaitForVisits(std::chrono::milliseconds(300)))
        vorn::ExitNow(0);
    return 0;
}
