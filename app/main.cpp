// Vorn_Estoque: shows one product's stock at every branch store. Start-up reads
// the number format and the command line, creates the stock window and runs
// the event loop until the window is closed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "core/config/BranchConfig.h"
#include "core/config/CommandLine.h"
#include "core/sweep/StockSweep.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdVisit.h"
#include "platform/Platform.h"
#include "ui/DoorIcon.h"
#include "ui/StopRequests.h"
#include "ui/TfrmEstoqueFiliais.h"

namespace {

// The toolkit's messages. While it starts, they are held back: when it cannot
// start (no display), one line says so instead of its several, and the
// program ends with code 1 rather than the toolkit's abort and core dump.
// Once it has started, each is passed on as it comes.
//
// When the display goes away, the toolkit says so and calls exit(); the
// Firebird client's exit handler would then wait, spinning, for a connect
// stuck on a server that never answers (minutes). The program ends at once
// instead, with code 1: it did not finish its job, as with any exit the
// toolkit forces.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
QtMessageHandler passOn = nullptr;
std::mutex heldMutex; // the toolkit's threads may speak while it starts
bool toolkitStarting = true;
std::vector<HeldMessage> heldMessages;

QString MissingDisplayLine() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    QString reason;
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        reason = QStringLiteral("the window system \"%1\" cannot be started").arg(platform);
    else if (qEnvironmentVariableIsEmpty("DISPLAY"))
        reason = QStringLiteral("DISPLAY is not set");
    else
        reason = QStringLiteral("the X display \"%1\" cannot be opened")
                     .arg(qEnvironmentVariable("DISPLAY"));
    return QStringLiteral("Vorn_Estoque: no display to show the window on (%1)").arg(reason);
}

void ToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        const std::lock_guard lock(heldMutex);
        if (toolkitStarting) {
            if (type != QtFatalMsg) {
                heldMessages.push_back({type, context.category ? context.category : "", text});
                return;
            }
            std::fprintf(stderr, "%s\n", MissingDisplayLine().toLocal8Bit().constData());
            vorn::platform::ExitNow(1);
        }
    }
    passOn(type, context, text);
    // The toolkit's own words just before its exit() on a lost X display.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")))
        vorn::platform::ExitNow(1);
}

// How long start-up waits for the configuration before it makes the window
// anyway: a normal file is read in well under a millisecond, and a window
// held up longer would not take F1 or its close box meanwhile.
constexpr std::chrono::milliseconds kStartupReadBound{50};

// The plan as the window reads it, read before the window exists: the file
// beside the program, with no window to keep live meanwhile, so only for as
// long as kStartupReadBound.
class StartupPlan : public vorn::SweepPlanSource {
  public:
    // False when the file took longer: the window's start timer reads it
    // again then, live, and shows what it finds, as it would have.
    bool Read(const std::string& sufixoFiliais) {
        const auto deadline = std::chrono::steady_clock::now() + kStartupReadBound;
        bool gaveUp = false;
        try {
            configuration_ = vorn::ReadConfiguration(
                vorn::ConfigFilePath(vorn::PastaExecutavel(), sufixoFiliais), {}, [&] {
                    gaveUp = std::chrono::steady_clock::now() >= deadline;
                    return gaveUp;
                });
        } catch (...) {
            error_ = std::current_exception(); // the sweep reports it at its turn
        }
        return !gaveUp;
    }
    vorn::IniFile ReadConfiguration() override {
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
        return std::move(configuration_);
    }
    std::optional<vorn::ConfiguredBranch>
    ConfigurarFilial(int n, const vorn::IniFile& configuration) override {
        return vorn::ConfigurarFilial(n, configuration, {});
    }

  private:
    vorn::IniFile configuration_;
    std::exception_ptr error_;
};

} // namespace

int main(int argc, char** argv) {
    // First, while this is the only thread: every thread started later (the
    // toolkit's, the Firebird client's) inherits the blocked mask, so the
    // client's own SIGINT/SIGTERM handlers, which only shut its connections
    // down, never run, and the event loop gets the signals instead. The first
    // also starts the stop deadline, which holds whatever the loop is doing.
    const int stopSignals = vorn::platform::InterceptStopSignals(vorn::kStopBound);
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
    passOn = qInstallMessageHandler(&ToolkitMessage);
#ifdef QT_STATIC
    // Every plugin is linked in. No folder is searched for more: a static
    // toolkit would look under the prefix it was built with, a folder any
    // user may create on a till.
    QCoreApplication::setLibraryPaths({});
#endif
    QApplication app(toolkitArgc, toolkitArgv);
    {
        const std::lock_guard lock(heldMutex);
        toolkitStarting = false;
        for (const HeldMessage& held : heldMessages)
            passOn(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.c_str()),
                   held.text);
        heldMessages.clear();
    }
    // The toolkit has set the locale from the environment; under the C locale
    // a database path with "ã" could not reach the server.
    vorn::platform::KeepCharactersBeyondAscii();
    // Read once; the formats keep these separators for the whole run.
    const vorn::NumberSeparators separators = vorn::RegionalNumberSeparators();
    // Drawing the icon's seven sizes waits for the event loop, so that the
    // window is shown first; posted before the window exists, it comes before
    // the window's own request for the icon.
    QTimer::singleShot(0, [] { QApplication::setWindowIcon(vorn::ApplicationIcon()); });

    const vorn::CommandLineValues values = vorn::ReadCommandLineValues(arguments);
    const vorn::BranchVisitor visit = [](const vorn::BranchConnectionSettings& settings,
                                         std::int32_t codigoProduto) {
        return vorn::VisitFirebirdBranch(settings, codigoProduto);
    };
    // The branches are reached while the window is made and shown; its start
    // timer still shows what they find. Not before the toolkit has started:
    // it sets the locale the client library converts paths through.
    auto visits = std::make_unique<vorn::StockSweep>(visit, values.codigoProduto);
    try {
        StartupPlan plan;
        if (plan.Read(values.sufixoFiliais))
            visits->Begin(plan);
        else
            visits.reset();
    } catch (...) {
        visits.reset(); // the start timer tries again, as it would have
    }

    TfrmEstoqueFiliais frmEstoqueFiliais(values, visit, separators);
    frmEstoqueFiliais.AdoptVisits(std::move(visits));

    // A request from outside to stop (kill, Ctrl+C, taskkill, the end of the
    // session) closes the window the way its close box does, any box open
    // over it dismissed, and the process exits with the same code 0 as after
    // any other close. It is a handled request, not a death by signal, so it
    // does not end with the signal's status. Whatever holds the close up, the
    // stop deadline ends the process with code 0 vorn::kStopBound after the
    // request; a window message starts it here, a signal as it arrives.
    if (stopSignals >= 0) {
        auto* stopNotifier = new QSocketNotifier(stopSignals, QSocketNotifier::Read, &app);
        QObject::connect(stopNotifier, &QSocketNotifier::activated, &frmEstoqueFiliais,
                         [stopSignals, &frmEstoqueFiliais] {
                             if (vorn::platform::TakeStopSignal(stopSignals) != 0)
                                 vorn::CloseOnStopRequest(frmEstoqueFiliais);
                         });
    }
    vorn::StopRequestFilter stopMessages([&frmEstoqueFiliais] {
        (void)vorn::platform::EndWithin(vorn::kStopBound);
        vorn::CloseOnStopRequest(frmEstoqueFiliais);
    });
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
