// Vorn_Estoque: shows one product's stock at every branch store. Start-up reads
// the number format and the command line, creates the stock window and runs
// the event loop until the window is closed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "core/config/BranchConfig.h"
#include "core/config/CommandLine.h"
#include "core/sweep/BranchVisits.h"
#include "core/sweep/SweepPlan.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdVisit.h"
#include "platform/Platform.h"
#include "platform/ThreadSafety.h"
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
vorn::Mutex heldMutex; // the toolkit's threads may speak while it starts
QtMessageHandler passOn VORN_GUARDED_BY(heldMutex) = nullptr;
bool toolkitStarting VORN_GUARDED_BY(heldMutex) = true;
std::vector<HeldMessage> heldMessages VORN_GUARDED_BY(heldMutex);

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
    QtMessageHandler next = nullptr;
    {
        const vorn::MutexLock lock(heldMutex);
        next = passOn;
        if (toolkitStarting) {
            if (type != QtFatalMsg) {
                heldMessages.push_back({type, context.category ? context.category : "", text});
                return;
            }
            std::fprintf(stderr, "%s\n", MissingDisplayLine().toLocal8Bit().constData());
            vorn::platform::ExitNow(1);
        }
    }
    next(type, context, text);
    // The toolkit's own words just before its exit() on a lost X display.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")))
        vorn::platform::ExitNow(1);
}

// Holds the toolkit's messages from now on, until it has started.
void HoldToolkitMessages() {
    const vorn::MutexLock lock(heldMutex);
    passOn = qInstallMessageHandler(&ToolkitMessage);
}

// Releases the toolkit's messages held while it started, and passes on each
// later one as it comes.
void ToolkitStarted() {
    const vorn::MutexLock lock(heldMutex);
    toolkitStarting = false;
    for (const HeldMessage& held : heldMessages)
        passOn(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.c_str()),
               held.text);
    heldMessages.clear();
}

// Reads the plan and starts the branch visits on a thread of its own, while
// the toolkit starts and the window is made: the visits need not wait for
// either, and a large configuration file or a slow share never holds up the
// window.
class VisitStarter {
  public:
    VisitStarter(vorn::BranchVisits& visits, std::optional<std::string> configPath,
                 std::int32_t codigoProduto) {
        try {
            thread_ =
                std::thread([this, &visits, configPath = std::move(configPath), codigoProduto] {
                    // The visits it starts inherit it (Linux).
                    vorn::platform::RunBelowNormalPriority();
                    visits.Start(vorn::ReadSweepPlan(configPath, codigoProduto));
                    done_ = true;
                });
        } catch (const std::system_error&) {
            // No thread to spare: planned here, before the window.
            visits.Start(vorn::ReadSweepPlan(configPath, codigoProduto));
            done_ = true;
        }
    }
    VisitStarter(const VisitStarter&) = delete;
    VisitStarter& operator=(const VisitStarter&) = delete;
    // A thread still reading (a huge file, a share that does not answer) is
    // not waited for: the program ends without it, by ExitNow().
    ~VisitStarter() {
        if (thread_.joinable())
            thread_.detach();
    }
    // True, and the thread joined, once the visits have been started.
    bool Finish() {
        if (!done_)
            return false;
        if (thread_.joinable())
            thread_.join();
        return true;
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    // First, while this is the only thread: every thread started later (the
    // toolkit's, the visits', the Firebird client's) inherits the blocked
    // mask, so the client's own SIGINT/SIGTERM handlers, which only shut its
    // connections down, never run, and the event loop gets the signals
    // instead. The first also starts the stop deadline, which holds whatever
    // the loop is doing.
    const int stopSignals = vorn::platform::InterceptStopSignals(vorn::kStopBound);
    // Before any library is loaded by name: a client library lying in the
    // folder a shortcut starts the program in must never be loaded.
    vorn::platform::KeepWorkingFolderOutOfLibrarySearch();

    const vorn::CommandLineValues values =
        vorn::ReadCommandLineValues(vorn::ProgramArguments(argc, argv));
    // Read once; the formats keep these separators for the whole run.
    const vorn::NumberSeparators separators = vorn::RegionalNumberSeparators();
    vorn::BranchVisits visits(std::make_shared<vorn::FirebirdVisitor>(separators));
    VisitStarter starter(visits,
                         vorn::ConfigFilePath(vorn::PastaExecutavel(), values.sufixoFiliais),
                         values.codigoProduto);

    // Every argument is the program's own: the toolkit sees only the program's
    // name, so no argument (-reverse, -platform, -display, ...) changes it. Its
    // own settings come from its environment variables. QApplication keeps
    // references to both for its whole life.
    int toolkitArgc = 1;
    char fallbackName[] = "Vorn_Estoque";
    char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    HoldToolkitMessages();
#ifdef QT_STATIC
    // Every plugin is linked in. No folder is searched for more: a static
    // toolkit would look under the prefix it was built with, a folder any
    // user may create on a till.
    QCoreApplication::setLibraryPaths({});
#endif
    QApplication app(toolkitArgc, toolkitArgv);
    ToolkitStarted();
    // Drawing the icon's seven sizes waits for the event loop, so that the
    // window is shown first; posted before the window exists, it comes before
    // the window's own request for the icon.
    QTimer::singleShot(0, [] { QApplication::setWindowIcon(vorn::ApplicationIcon()); });

    TfrmEstoqueFiliais frmEstoqueFiliais(visits, separators);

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
        (void)vorn::platform::ExitWithin(vorn::kStopBound);
        vorn::CloseOnStopRequest(frmEstoqueFiliais);
    });
    app.installNativeEventFilter(&stopMessages);

    frmEstoqueFiliais.show();
    app.exec();
    // A visit the closed window let go of may be stuck in a connect for
    // minutes, and the plan may still be read from a huge file; the program
    // does not wait for them, nor unload the client library under them. Once
    // none runs, every worker's thread has ended, so the normal exit's
    // destructors run under none.
    visits.Cancel();
    if (!starter.Finish() || !visits.WaitFinished(std::chrono::milliseconds(300)))
        vorn::platform::ExitNow(0);
    return 0;
}
