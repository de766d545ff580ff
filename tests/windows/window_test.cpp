// The stock window of the Windows build, run under Wine on an X display,
// against the private Linux Firebird server on loopback through the
// cross-built fbclient.dll (scripts/windows-toolkit): what the Windows build
// alone shows of it. The rows as a user sees them, with the number
// separators of the Windows user locale; one connection error box for each
// configured branch when the default search finds no client library; F1 as
// the system delivers it; and the stop requests Windows sends. What a visit
// gives and every text it fails with are the Firebird layer's table, run
// under Wine too (windows_client_tests); the boxes' form is the window's own
// test (tests/ui). VORN_WINDOWS_LOCALE names the locale the run was started
// with (pt_BR or en_US); the rows are written for it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include "core/config/BranchConfig.h"
#include "core/sweep/StockSweep.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "support/CaseName.h"
#include "support/ClientLibrary.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/UiTest.h"
#include "ui/ErrorReport.h"
#include "ui/EstoqueTableModel.h"
#include "ui/StopRequests.h"
#include "ui/TfrmEstoqueFiliais.h"

namespace vorn::test {
namespace {

// The toolkit for Windows has no Qt Test: its waiting and key presses, as
// they are used here.

// Runs the event loop until `done` holds or `ms` have passed; whether it
// holds.
template <typename Predicate> bool WaitFor(Predicate done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
    return true;
}

// A key pressed and released on `window` as the system delivers a typed one:
// window messages, which the toolkit's platform plugin turns into its key
// events and shortcuts. The window must be the active one, as it is for a
// user typing into it.
void PressKey(QWidget& window, WPARAM virtualKey) {
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    const UINT scanCode = MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
    PostMessageW(hwnd, WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scanCode) << 16));
    PostMessageW(hwnd, WM_KEYUP, virtualKey,
                 1 | (static_cast<LPARAM>(scanCode) << 16) | (LPARAM{3} << 30));
}

bool BrazilianRun() {
    const char* locale = std::getenv("VORN_WINDOWS_LOCALE");
    if (!locale || (std::string(locale) != "pt_BR" && std::string(locale) != "en_US"))
        throw std::runtime_error("VORN_WINDOWS_LOCALE must be pt_BR or en_US (the run's locale)");
    return std::string(locale) == "pt_BR";
}

// A number as written in the rows below (pt_BR: "1.234,567") with the
// separators of the run's locale.
std::string Localized(std::string number) {
    if (BrazilianRun())
        return number;
    for (char& c : number)
        c = c == '.' ? ',' : c == ',' ? '.' : c;
    return number;
}

struct Row {
    const char* loja;
    const char* database;
    const char* shownWithoutStock; // LOJA | PRODUTO | NOME |
    const char* estoque;           // pt_BR separators
};

// The rows the Linux sweep shows for the fixture databases (tests/e2e), names
// cut to the bytes of their columns.
const Row kRows[] = {
    {"Matriz – São Paulo", "b1", "Matriz – São Paulo | 00123 | Café torrado e moído – 500 g | ",
     "1.234,567"},
    {"Filial Nº 7 – Avenida Brigadeiro Faria Lima, São Paulo", "b2",
     "Filial Nº 7 – Avenida Brigadeiro Faria Lima, S | 00123 | Chocolate “Noir” 70% – 4,99 € | ",
     "2,500"},
    {"Conveniência 24h – Rodovia Anhanguera km 104 € Jundiaí", "b3",
     "Conveniência 24h – Rodovia Anhanguera km 104  | 00123 | "
     "Panela de pressão 4,5L antiaderente, válvula dupla, alça térmica  | ",
     "42,000"},
    {"Depósito Ribeirão Preto", "b4", "Depósito Ribeirão Preto | 00000 |  | ", "0,000"},
    {"Loja “Água Branca”", "b5", "Loja “Água Branca” | 00123 |  | ", "0,000"},
    {"Filial Jundiaí", "b6", "Filial Jundiaí | 00123 | Primeira linha | ", "10,500"},
    {"Quiosque € Shopping Iguatemi", "b7",
     "Quiosque € Shopping Iguatemi | 00123 | Fósforo longo – caixa | ", "-3,750"},
    {"Filial Florianópolis", "b8", "Filial Florianópolis | 00123 | Óleo d'oliva extra virgem | ",
     "1.234.567,891"},
    {"Loja São José dos Campos", "b9", "Loja São José dos Campos | 00123 | Maçã Fuji – bandeja | ",
     "0,001"},
    {"Açougue & Mercearia Itú", "b10", "Açougue & Mercearia Itú | 00123 | Ração para cães 15 kg | ",
     "10,000"},
};

std::string Shown(const Row& row) {
    return row.shownWithoutStock + Localized(row.estoque);
}

IniBranch BranchOf(int number, const Row& row) {
    return FixtureBranch(number, row.loja, row.database);
}

struct WindowRun {
    std::vector<std::string> rows;
    std::vector<BoxSeen> boxes;
    int progress = -1;
    bool visibleAtEnd = false;
};

std::string RowText(const QAbstractItemModel& model, int row) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c)
        cells << model.index(row, c).data().toString();
    return cells.join(QStringLiteral(" | ")).toStdString();
}

// The sweep of one run as start-up makes it: the Firebird visit over
// `client` with the system's regional separators, started with FILIAIS-01.ini
// in `folder` for product 123.
struct Sweep {
    Sweep(const TempFolder& folder, FirebirdClient& client)
        : sweep(std::make_shared<FirebirdVisitor>(RegionalNumberSeparators(), client)) {
        sweep.Start(ConfigFilePath(folder.Folder(), "01"), 123);
    }
    // Whatever the window abandoned ends before the next run: the server and
    // the client library are shared.
    ~Sweep() {
        sweep.Cancel();
        if (!sweep.WaitFinished(std::chrono::seconds(60)))
            ADD_FAILURE() << "branch visits still running a minute after the run";
    }
    StockSweep sweep;
};

// Until the sweep has shown every branch, or ended on an error reported and
// answered.
bool SweepEnded(QWidget& window, const std::vector<BoxSeen>& boxes) {
    if (WindowComponent<QProgressBar>(window, "progress").value() == kBranchCount)
        return true;
    for (const BoxSeen& box : boxes) {
        if (box.objectName == QLatin1String(kStandardErrorReportName))
            return QApplication::activeModalWidget() == nullptr;
    }
    return false;
}

// Opens the window on a FILIAIS-01.ini of `branches`, product 123, with the
// regional separators of the system; answers every box with OK and waits
// until the sweep has ended.
WindowRun RunWindow(const std::vector<IniBranch>& branches, FirebirdClient& client) {
    TempFolder folder;
    WriteFiliaisIni(folder.Path(), "01", branches);
    Sweep sweep(folder, client);
    TfrmEstoqueFiliais window(sweep.sweep, RegionalNumberSeparators());
    EveryMessageBoxAnswerer answerer([](QMessageBox* box, int) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
    window.show();
    auto& model = WindowComponent<EstoqueTableModel>(window, "bufEstoque");
    (void)WaitFor([&] { return SweepEnded(window, answerer.seen); }, 120000);
    QCoreApplication::processEvents();
    WindowRun run;
    for (int r = 0; r < model.rowCount(); ++r)
        run.rows.push_back(RowText(model, r));
    run.boxes = answerer.seen;
    run.progress = WindowComponent<QProgressBar>(window, "progress").value();
    run.visibleAtEnd = window.isVisible();
    return run;
}

std::string Lines(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

void ExpectNoPassword(const BoxSeen& box, const std::vector<std::string>& passwords) {
    for (const std::string& password : passwords)
        EXPECT_FALSE(box.text.toStdString().find(password) != std::string::npos)
            << "a password in the box: " << box.text.toStdString();
}

TEST(WindowsWindow, ShowsTheTenBranchesRowsAsOnLinux) {
    std::vector<IniBranch> branches;
    std::vector<std::string> expected;
    for (int n = 1; n <= 10; ++n) {
        branches.push_back(BranchOf(n, kRows[n - 1]));
        expected.push_back(Shown(kRows[n - 1]));
    }
    const WindowRun run = RunWindow(branches, ClientUnderTest());
    EXPECT_EQ(Lines(run.rows), Lines(expected));
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front().text.toStdString();
    EXPECT_EQ(run.progress, 10);
    EXPECT_TRUE(run.visibleAtEnd);
}

TEST(WindowsWindow, WithoutTheClientLibraryEachConfiguredBranchGetsItsBox) {
    // The default names, searched from this executable's folder, which has no
    // client library; none may be loaded in this process yet.
    ASSERT_EQ(GetModuleHandleW(L"fbclient.dll"), nullptr)
        << "run this test in a process of its own (--gtest_filter)";
    FirebirdClient client;
    const WindowRun run =
        RunWindow({BranchOf(2, kRows[0]), BranchOf(6, kRows[5]), BranchOf(9, kRows[8])}, client);
    EXPECT_TRUE(run.rows.empty());
    ASSERT_EQ(run.boxes.size(), 3u);
    for (const BoxSeen& box : run.boxes) {
        EXPECT_EQ(box.objectName, QString::fromLatin1(kConnectionErrorBoxName));
        EXPECT_EQ(box.text.toStdString(),
                  "Falha o conectar\r\n" + NoneLoadableText(FirebirdClient::DefaultLibraryNames()));
        ExpectNoPassword(box, {Fixture().password});
    }
    EXPECT_EQ(run.progress, 10);
    EXPECT_EQ(GetModuleHandleW(L"fbclient.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"fbclient25.dll"), nullptr);
}

TEST(WindowsWindow, F1ClosesTheWindow) {
    TempFolder folder;
    WriteFiliaisIni(folder.Path(), "01", {BranchOf(1, kRows[0])});
    Sweep sweep(folder, ClientUnderTest());
    TfrmEstoqueFiliais window(sweep.sweep, RegionalNumberSeparators());
    window.show();
    ASSERT_TRUE(WaitFor([&] { return SweepEnded(window, {}); }, 30000));
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }, 5000))
        << "the window never became the active one";
    auto& model = WindowComponent<EstoqueTableModel>(window, "bufEstoque");
    ASSERT_EQ(model.rowCount(), 1);
    PressKey(window, VK_F1);
    EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(model.rowCount(), 0) << "closing releases the result table";
}

// Requests to stop as Windows sends them: taskkill without /F posts WM_CLOSE
// to each of the program's top-level windows, a log-off sends
// WM_QUERYENDSESSION and then WM_ENDSESSION. The program's filter gives them
// the path of the stop signals on Linux: any box is dismissed and the window
// closes. The user's own close box (the window menu's close command, which
// sends WM_CLOSE itself) stays as on Linux: it closes a box as Escape does.
enum class Situation { Idle, ConnectionBox, ErrorReport };
enum class Request {
    CloseToWindow,
    CloseToBox,
    UserClosesBox,
    UserClosesWindow,
    LogOff,
    CancelledLogOff
};

struct StopCase {
    const char* description;
    Situation situation;
    Request request;
    bool filter;      // the program's filter installed
    bool stopRequest; // the filter made it a stop request
    bool closes;      // the window closed, every box with it
};

// Wine's own part of hiding a window, for each window hidden (the box, then
// the main window): about 0.2 s on the tests' Xvfb, with room here for a busy
// machine. Wine runs without its window-manager mode there; with it, and no
// manager to acknowledge a hide, each would take 2 s. Windows has no such
// part.
constexpr qint64 kWineHideMs = 500;

struct StopRun {
    bool reached = false;
    qint64 stopAfterMs = -1;   // when the filter made it a stop request
    qint64 closedAfterMs = -1; // -1: still open when the run gave up
    bool boxLeftOpen = false;  // a box was still open then
    qintptr queryAnswer = -1;  // WM_QUERYENDSESSION's answer
    int stops = 0;
    bool tableReleased = false;
};

StopRun RunStopRequest(const StopCase& c) {
    TempFolder folder;
    std::vector<IniBranch> branches;
    const char* boxName = nullptr;
    switch (c.situation) {
    case Situation::Idle:
        branches = {BranchOf(1, kRows[0])};
        break;
    case Situation::ConnectionBox:
        branches = {BranchOf(1, kRows[0]), BranchOf(2, kRows[1])};
        branches[0].port = std::to_string(ClosedLoopbackPort());
        boxName = kConnectionErrorBoxName;
        break;
    case Situation::ErrorReport:
        branches = {FixtureBranch(1, "Sem tabela", "no_table")};
        boxName = kStandardErrorReportName;
        break;
    }
    WriteFiliaisIni(folder.Path(), "01", branches);
    Sweep sweep(folder, ClientUnderTest());
    TfrmEstoqueFiliais window(sweep.sweep, RegionalNumberSeparators());
    auto& model = WindowComponent<EstoqueTableModel>(window, "bufEstoque");
    StopRun run;
    QElapsedTimer clock;
    StopRequestFilter filter([&] {
        if (run.stops++ == 0)
            run.stopAfterMs = clock.elapsed();
        CloseOnStopRequest(window);
    });
    if (c.filter)
        qApp->installNativeEventFilter(&filter);

    // Driven from a timer, which also runs inside a box's own event loop.
    int state = 0; // 0: waiting for the situation, 1: request sent, 2: done
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (state == 0) {
            const bool reached =
                boxName ? box && box->isVisible() && box->objectName() == QLatin1String(boxName)
                        : SweepEnded(window, {}) && window.isVisible();
            if (!reached)
                return;
            run.reached = true;
            state = 1;
            clock.start();
            const auto hwnd = reinterpret_cast<HWND>(window.winId());
            switch (c.request) {
            case Request::CloseToWindow:
                PostMessageW(hwnd, WM_CLOSE, 0, 0);
                break;
            case Request::CloseToBox:
                PostMessageW(reinterpret_cast<HWND>(box->winId()), WM_CLOSE, 0, 0);
                break;
            case Request::UserClosesBox:
                PostMessageW(reinterpret_cast<HWND>(box->winId()), WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case Request::UserClosesWindow:
                PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case Request::LogOff:
                run.queryAnswer = SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
                break;
            case Request::CancelledLogOff:
                run.queryAnswer = SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                SendMessageW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
                break;
            }
        } else if (state == 1) {
            if (!window.isVisible() && box == nullptr) {
                run.closedAfterMs = clock.elapsed();
                state = 2;
            } else if (clock.elapsed() > 1000 + 2 * kWineHideMs + 1000) {
                // Left open: cleared away so that the next case starts afresh.
                run.boxLeftOpen = box != nullptr;
                if (box)
                    box->reject();
                window.close();
                state = 2;
            }
        }
    });
    window.show();
    poll.start();
    (void)WaitFor([&] { return state == 2; }, 120000);
    poll.stop();
    qApp->removeNativeEventFilter(&filter);
    run.tableReleased = model.rowCount() == 0;
    return run;
}

class StopRequestTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRequestTest, ClosesTheWindowAndAnyBoxAtOnce) {
    const StopCase& c = GetParam();
    const StopRun run = RunStopRequest(c);
    ASSERT_TRUE(run.reached) << "the situation never came about";
    if (c.closes) {
        EXPECT_GE(run.closedAfterMs, 0)
            << "still open " << 1000 + 2 * kWineHideMs + 1000 << " ms after the request";
        EXPECT_LE(run.closedAfterMs, 1000 + 2 * kWineHideMs);
        std::cout << c.description << ": stop request after " << run.stopAfterMs
                  << " ms, closed after " << run.closedAfterMs << " ms\n";
    } else {
        EXPECT_EQ(run.closedAfterMs, -1) << "closed after " << run.closedAfterMs << " ms";
    }
    EXPECT_EQ(run.stops > 0, c.stopRequest) << run.stops << " stop requests";
    if (c.stopRequest) {
        EXPECT_LE(run.stopAfterMs, 1000) << "the request was taken late";
    }
    if (c.request == Request::UserClosesBox) {
        EXPECT_FALSE(run.boxLeftOpen) << "the user's close box left the box open";
    }
    EXPECT_TRUE(run.tableReleased);
    if (c.request == Request::LogOff || c.request == Request::CancelledLogOff) {
        EXPECT_EQ(run.queryAnswer, TRUE) << "the log-off must be allowed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopRequestTest,
    ::testing::Values(
        StopCase{"taskkill idle", Situation::Idle, Request::CloseToWindow, true, true, true},
        StopCase{"taskkill to the window under the connection box", Situation::ConnectionBox,
                 Request::CloseToWindow, true, true, true},
        StopCase{"taskkill to the connection box", Situation::ConnectionBox, Request::CloseToBox,
                 true, true, true},
        StopCase{"taskkill to the window under the error report", Situation::ErrorReport,
                 Request::CloseToWindow, true, true, true},
        StopCase{"taskkill to the error report", Situation::ErrorReport, Request::CloseToBox, true,
                 true, true},
        StopCase{"log off idle", Situation::Idle, Request::LogOff, true, true, true},
        StopCase{"log off under the connection box", Situation::ConnectionBox, Request::LogOff,
                 true, true, true},
        StopCase{"cancelled log off", Situation::Idle, Request::CancelledLogOff, true, false,
                 false},
        // The user's close box: as on Linux, the window closes by itself, and
        // a box closes as with Escape while the sweep goes on.
        StopCase{"the users close box idle", Situation::Idle, Request::UserClosesWindow, true,
                 false, true},
        StopCase{"the users close box on the connection box", Situation::ConnectionBox,
                 Request::UserClosesBox, true, false, false},
        // Without the filter the toolkit drops a close request for a window
        // a modal box blocks: the reason for the filter.
        StopCase{"taskkill under the connection box without the filter", Situation::ConnectionBox,
                 Request::CloseToWindow, false, false, false}),
    CaseName());

} // namespace
} // namespace vorn::test

int main(int argc, char** argv) {
    // Wine's own X11 windows: the Windows platform plugin, as at the stores.
    qunsetenv("FIREBIRD");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
