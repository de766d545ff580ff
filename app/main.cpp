// Vorn_Estoque: shows one product's stock at every branch store. Start-up reads
// the number format and the command line, creates the stock window and runs
// the event loop until the window is closed.
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "app/CommandLine.h"
#include "branches/Platform.h"
#include "ui/DisplayFormat.h"
#include "ui/DoorIcon.h"
#include "ui/TfrmEstoqueFiliais.h"

namespace {

// The arguments after the program name. Where the system hands over one
// command-line text, our own splitting rules apply; elsewhere the argument
// list is taken as the system delivers it (bytes, which are UTF-8 here).
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    if (auto arguments = vorn::platform::ArgumentsFromRawCommandLine())
        return std::move(*arguments);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // Before Qt sees argv: Qt takes out the options it knows (-style, ...),
    // which are the program's arguments here.
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);

    QApplication app(argc, argv);
    // Read once; the formats keep these separators for the whole run.
    const vorn::NumberSeparators separators = vorn::RegionalNumberSeparators();
    // Drawing the icon's seven sizes waits for the event loop, so that the
    // window is shown first; posted before the window exists, it comes before
    // the window's own request for the icon.
    QTimer::singleShot(0, [] { QApplication::setWindowIcon(vorn::ApplicationIcon()); });

    TfrmEstoqueFiliais frmEstoqueFiliais(vorn::ReadCommandLineValues(arguments), separators);
    frmEstoqueFiliais.show();
    app.exec();
    return 0;
}
