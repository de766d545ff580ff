// The stock window over the program's sweep, each branch a fake
// (support/FakeBranches.h): what only the window shows. Its start timer's
// first tick begins the showing; rows reach the grid's model and its
// selection, steps the progress bar, failures their boxes; F1, the close
// button and the close box close it and stop the sweep; it fits the screen
// at any density and names its parts for assistive tools. The order of
// branches, boxes and progress is the sweep's own (tests/core), the texts in
// the boxes the Firebird layer's (tests/database), and the boxes' buttons and
// what they do the error report's (tst_errorreport).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <QAccessible>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "support/FakeBranches.h"
#include "support/UiTestMain.h"
#include "ui/ErrorReport.h"
#include "ui/EstoqueTableModel.h"
#include "ui/StopRequests.h"
#include "ui/TfrmEstoqueFiliais.h"
#include "ui/ToolkitStart.h"

using vorn::EstoqueRow;
using vorn::EstoqueTableModel;
using vorn::test::EveryMessageBoxAnswerer;
using vorn::test::FakeBranch;
using vorn::test::FakeBranches;
using vorn::test::MessageBoxAnswerer;
using vorn::test::WindowComponent;

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

const vorn::NumberSeparators kBrazilian{".", ","};

// The sweep of one run over fake branches (branch n's database named n), and
// the window over it once made.
struct Fixture {
    explicit Fixture(const std::map<int, FakeBranch>& byNumber)
        : branches(FakeBranches::ByNumber(byNumber)), configuration(*branches),
          sweep(std::make_unique<vorn::StockSweep>(branches)) {}
    // The visits use the branches and the test's variables: none may run
    // past the test.
    ~Fixture() {
        window.reset();
        sweep->Cancel();
        branches->Release();
        if (!sweep->WaitFinished(std::chrono::seconds(10)))
            qFatal("branch visits still running");
    }

    // As start-up does, on whichever thread.
    void StartVisits() { sweep->Start(configuration.Path(), 123); }
    // Waits until branches 1..count have delivered.
    bool WaitForDeliveries(int count) {
        for (int n = 1; n <= count; ++n) {
            if (!branches->WaitForEvent("delivered " + std::to_string(n)))
                return false;
        }
        return true;
    }

    TfrmEstoqueFiliais& MakeWindow() {
        window = std::make_unique<TfrmEstoqueFiliais>(*sweep, kBrazilian);
        return *window;
    }
    bool ShowWindow() {
        if (!window)
            MakeWindow();
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }

    QProgressBar& Progress() { return WindowComponent<QProgressBar>(*window, "progress"); }
    QTableView& Grid() { return WindowComponent<QTableView>(*window, "dbgEstoque"); }
    EstoqueTableModel& Model() { return WindowComponent<EstoqueTableModel>(*window, "bufEstoque"); }
    QTimer& Timer() { return WindowComponent<QTimer>(*window, "tmrEstoque"); }
    QPushButton& CloseButton() { return WindowComponent<QPushButton>(*window, "BtnFechar"); }

    // Waits until every branch has been shown.
    bool WaitForSweepEnd() {
        return QTest::qWaitFor([&] { return Progress().value() == vorn::kBranchCount; }, 10000);
    }

    std::shared_ptr<FakeBranches> branches;
    vorn::test::FakeConfiguration configuration;
    std::unique_ptr<vorn::StockSweep> sweep;
    std::unique_ptr<TfrmEstoqueFiliais> window;
};

FakeBranch Row(const char* nome, std::int32_t code, const char* name, double stock) {
    FakeBranch branch;
    branch.nome = nome;
    branch.row = EstoqueRow{"", code, name, stock};
    return branch;
}

FakeBranch Unreachable(const char* message) {
    FakeBranch branch;
    branch.connectError = message;
    return branch;
}

QString ShownRows(const QAbstractItemModel& model) {
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows.join(QStringLiteral("\n"));
}

// Takes the standard error report away without choosing a button: Abort
// would end the test run with exit code 0 (tst_errorreport answers it).
struct ReportHider : MessageBoxAnswerer {
    ReportHider() : MessageBoxAnswerer([](QMessageBox* box) { box->hide(); }) {}
};

// Counts the paints of one control.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Runs `before` as a timer's event arrives, ahead of its timeout handlers.
class TimerEventWatcher : public QObject {
  public:
    TimerEventWatcher(QTimer& timer, std::function<void()> before) : before_(std::move(before)) {
        timer.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            before_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> before_;
};

// Dark pixels painted in the indicator column's section of `row`, inside its
// borders: the current row's arrow.
int IndicatorInk(QTableView& grid, int row) {
    QHeaderView& indicator = *grid.verticalHeader();
    const QImage image = indicator.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect section(0, indicator.sectionViewportPosition(row), indicator.width(),
                        indicator.sectionSize(row));
    const QRect inner = section.adjusted(2, 2, -2, -2);
    int ink = 0;
    for (int y = qRound(inner.top() * ratio); y < qRound((inner.bottom() + 1) * ratio); ++y) {
        for (int x = qRound(inner.left() * ratio); x < qRound((inner.right() + 1) * ratio); ++x)
            ink += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    }
    return ink;
}

QString IndicatorMarks(QTableView& grid) {
    QCoreApplication::processEvents();
    QString marks;
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        marks += IndicatorInk(grid, r) > 0 ? u'>' : u'.';
    return marks;
}

// The device pixel ratio this run was started with: 1, or the factor of the
// denser runs.
qreal ExpectedDensity() {
    bool ok = false;
    const qreal factor = qEnvironmentVariable("VORN_TEST_SCALE_FACTOR").toDouble(&ok);
    return ok ? factor : 1.0;
}

enum VisitsStart { BeforeTheWindow, AfterTheFirstTick };
enum CloseWay { Key, ClickCloseButton, CloseBox };

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

  private slots:
    void shouldShowWhatTheVisitsFindFromTheFirstTick_data() {
        QTest::addColumn<int>("start");
        QTest::newRow("visits done before the window was made") << int(BeforeTheWindow);
        QTest::newRow("visits started after the first tick") << int(AfterTheFirstTick);
    }

    void shouldShowWhatTheVisitsFindFromTheFirstTick() {
        QFETCH(int, start);
        Fixture f({{1, Row("Um", 1, "Sal", 1.0)}, {2, Row("Dois", 2, "Açúcar", 2.0)}});
        if (start == BeforeTheWindow) {
            f.StartVisits();
            QVERIFY(f.WaitForDeliveries(2));
        }
        f.MakeWindow();
        QVERIFY(f.Timer().isActive());
        // No row, no step before the tick, however long the window takes to
        // show; the tick then shows what is there.
        f.window->show();
        QElapsedTimer clock;
        clock.start();
        while (f.Timer().isActive()) {
            QCOMPARE(f.Model().rowCount(), 0);
            QCOMPARE(f.Progress().value(), 0);
            QVERIFY2(clock.elapsed() < 10000, "the start timer never ticked");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (start == AfterTheFirstTick) {
            QCoreApplication::processEvents();
            QCOMPARE(f.Model().rowCount(), 0);
            // As start-up does when reading the plan outlasts the tick.
            std::thread starter([&] { f.StartVisits(); });
            starter.join();
        }
        QVERIFY(f.WaitForSweepEnd());
        QCOMPARE(ShownRows(f.Model()),
                 QStringLiteral("Um | 00001 | Sal | 1,000\nDois | 00002 | Açúcar | 2,000"));
        QCOMPARE(f.Progress().maximum(), vorn::kBranchCount);
        // One tick: nothing starts over, no branch is visited again.
        QTest::qWait(250);
        QVERIFY(!f.Timer().isActive());
        QCOMPARE(f.Progress().value(), vorn::kBranchCount);
        QCOMPARE(f.Model().rowCount(), 2);
        QCOMPARE(f.branches->VisitCount(), std::size_t{2});
    }

    void shouldShowTheConnectionBoxOverTheWindowAtItsBranchsTurn() {
        // The visit's message in UTF-8, as the Firebird layer gives every text.
        Fixture f(
            {{1, Row("Loja Centro", 123, "Café torrado", 1234.5)},
             {3, Unreachable("SQL Error: exception 1 E_LOJA Loja bloqueada: manutenção às 22h")},
             {4, Row("Depósito", 123, "Café torrado", -2.25)}});
        f.StartVisits();
        int progressAtBox = -1;
        int rowsAtBox = -1;
        bool openAfterF1 = false;
        MessageBoxAnswerer answer([&](QMessageBox* box) {
            progressAtBox = f.Progress().value();
            rowsAtBox = f.Model().rowCount();
            // F1 is the window's key: it does not reach through a box.
            QTest::keyClick(box, Qt::Key_F1);
            openAfterF1 = f.window->isVisible() && box->isVisible();
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(f.ShowWindow());
        QVERIFY(f.WaitForSweepEnd());
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.objectName, QString::fromLatin1(vorn::kConnectionErrorBoxName));
        QCOMPARE(answer.seen.title, QStringLiteral("Error"));
        QCOMPARE(answer.seen.text,
                 QStringLiteral("Falha o conectar\r\nSQL Error: exception 1 E_LOJA Loja bloqueada: "
                                "manutenção às 22h"));
        QCOMPARE(answer.seen.parent.data(), f.window.get());
        QVERIFY(answer.seen.modal);
        QCOMPARE(progressAtBox, 2);
        QCOMPARE(rowsAtBox, 1);
        QVERIFY(openAfterF1);
        QCOMPARE(ShownRows(f.Model()),
                 QStringLiteral("Loja Centro | 00123 | Café torrado | 1.234,500\n"
                                "Depósito | 00123 | Café torrado | -2,250"));
        QVERIFY(f.window->isVisible());
    }

    void shouldEndTheSweepWithTheStandardErrorReportForAnotherError() {
        // Given branch 3's visit failing otherwise than to connect, in UTF-8
        FakeBranch broken;
        broken.readError = "SQL Error: Table unknown – “ACADPROD”";
        Fixture f({{1, Row("Um", 7, "Sal", 1.0)}, {2, Row("Dois", 7, "Sal", 2.0)}, {3, broken}});
        f.StartVisits();
        ReportHider answer;
        QVERIFY(f.ShowWindow());
        // Then the sweep's failure is the standard error report, captioned
        // with the application title the window's creation sets
        QTRY_VERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.objectName, QString::fromLatin1(vorn::kStandardErrorReportName));
        QCOMPARE(answer.seen.title, QStringLiteral("Vorn_Estoque.exe"));
        QCOMPARE(answer.seen.buttons, QMessageBox::Ok | QMessageBox::Abort);
        QCOMPARE(answer.seen.icon, QMessageBox::Critical);
        QVERIFY(answer.seen.modal);
        QCOMPARE(answer.seen.text, vorn::StandardErrorReportText(
                                       QStringLiteral("SQL Error: Table unknown – “ACADPROD”")));
        // And the window stays with the rows shown before it, the last one
        // still current: only a finished sweep makes the first one current
        QTest::qWait(50);
        QVERIFY(f.window->isVisible());
        QCOMPARE(ShownRows(f.Model()),
                 QStringLiteral("Um | 00007 | Sal | 1,000\nDois | 00007 | Sal | 2,000"));
        QCOMPARE(f.Grid().currentIndex().row(), 1);
    }

    void shouldFinishWithNoRowCurrentWhenNoBranchIsConfigured() {
        // Given a configuration file that configures no branch
        Fixture f({});
        f.StartVisits();
        EveryMessageBoxAnswerer answer([](QMessageBox* box, int) { box->reject(); });
        QVERIFY(f.ShowWindow());
        // Then the bar fills with no row and no box, and no row is current
        QVERIFY(f.WaitForSweepEnd());
        QTest::qWait(50);
        QVERIFY(answer.seen.empty());
        QCOMPARE(f.Model().rowCount(), 0);
        QVERIFY(!f.Grid().currentIndex().isValid());
        QVERIFY(f.window->isVisible());
    }

    void shouldKeepEachNewRowCurrentThenTheFirstAndMarkIt() {
        Fixture f({{1, Row("Um", 1, "", 1.0)},
                   {2, Row("Dois", 2, "", 2.0)},
                   {3, Row("Três", 3, "", 3.0)}});
        f.branches->Hold();
        f.branches->Open(1);
        f.branches->Open(2);
        f.StartVisits();
        QVERIFY(f.ShowWindow());
        QTableView& grid = f.Grid();
        // While it runs, the row last appended is current, selected whole
        // and marked.
        QTRY_COMPARE(f.Model().rowCount(), 2);
        QCOMPARE(grid.currentIndex().row(), 1);
        QCOMPARE(grid.selectionModel()->selectedRows().value(0).row(), 1);
        QCOMPARE(IndicatorMarks(grid), QStringLiteral(".>"));
        // At the end the first row is.
        f.branches->Open(3);
        QVERIFY(f.WaitForSweepEnd());
        QCOMPARE(grid.currentIndex().row(), 0);
        QCOMPARE(grid.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(grid.selectionModel()->selectedRows().value(0).row(), 0);
        QCOMPARE(IndicatorMarks(grid), QStringLiteral(">.."));
        // A click on a cell makes its row current and selects all of it.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(f.Model().index(2, 1)).center());
        QCOMPARE(grid.currentIndex().row(), 2);
        QCOMPARE(grid.selectionModel()->selectedIndexes().size(), EstoqueTableModel::ColumnCount);
        QCOMPARE(IndicatorMarks(grid), QStringLiteral("..>"));
    }

    void shouldCloseOnlyTheWaysItShould_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("clicks"); // of the close button
        const Qt::KeyboardModifiers none;
        QTest::newRow("F1") << int(Key) << int(Qt::Key_F1) << none << true << 1;
        QTest::newRow("Shift+F1") << int(Key) << int(Qt::Key_F1)
                                  << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << 1;
        QTest::newRow("Ctrl+F1") << int(Key) << int(Qt::Key_F1)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 1;
        QTest::newRow("Alt+F1") << int(Key) << int(Qt::Key_F1)
                                << Qt::KeyboardModifiers(Qt::AltModifier) << true << 1;
        QTest::newRow("Meta+F1") << int(Key) << int(Qt::Key_F1)
                                 << Qt::KeyboardModifiers(Qt::MetaModifier) << true << 1;
        QTest::newRow("Ctrl+Shift+Alt+Meta+F1")
            << int(Key) << int(Qt::Key_F1)
            << (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)
            << true << 1;
        QTest::newRow("the close button") << int(ClickCloseButton) << 0 << none << true << 1;
        // What the window system sends for the close box and Alt+F4.
        QTest::newRow("the close box") << int(CloseBox) << 0 << none << true << 0;
        QTest::newRow("Escape does not close")
            << int(Key) << int(Qt::Key_Escape) << none << false << 0;
        QTest::newRow("F2 does not close") << int(Key) << int(Qt::Key_F2) << none << false << 0;
    }

    // Mid-sweep: branch 1 shown, branch 2 (unreachable) and 3 still running.
    void shouldCloseOnlyTheWaysItShould() {
        QFETCH(int, way);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, closes);
        QFETCH(int, clicks);
        Fixture f({{1, Row("Um", 1, "Sal", 1.0)},
                   {2, Unreachable("recusado")},
                   {3, Row("Três", 3, "Sal", 3.0)}});
        f.branches->Hold();
        f.branches->Open(1);
        f.StartVisits();
        QVERIFY(f.ShowWindow());
        QTRY_COMPARE(f.Model().rowCount(), 1);
        QSignalSpy clicked(&f.CloseButton(), &QPushButton::clicked);
        QSignalSpy inserted(&f.Model(), &QAbstractItemModel::rowsInserted);

        switch (way) {
        case Key:
            QTest::keyClick(&f.Grid(), Qt::Key(key), modifiers);
            break;
        case ClickCloseButton:
            QTest::mouseClick(&f.CloseButton(), Qt::LeftButton);
            break;
        case CloseBox: {
            QCloseEvent event;
            QApplication::sendEvent(f.window->windowHandle(), &event);
            break;
        }
        }
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(f.window->isVisible(), !closes);

        // The other branches deliver: a closed window shows nothing more and
        // keeps its table released; an open one goes on.
        EveryMessageBoxAnswerer answer(
            [](QMessageBox* box, int) { box->button(QMessageBox::Ok)->click(); });
        f.branches->Release();
        QVERIFY(f.WaitForDeliveries(3));
        if (closes) {
            QTest::qWait(100);
            QVERIFY(answer.seen.empty());
            QCOMPARE(f.Model().rowCount(), 0);
            QCOMPARE(inserted.count(), 0);
            QCOMPARE(f.Progress().value(), 1);
        } else {
            QVERIFY(f.WaitForSweepEnd());
            QCOMPARE(answer.seen.size(), std::size_t{1});
            QCOMPARE(f.Model().rowCount(), 2);
        }
    }

    void shouldShowNothingWhenClosedBeforeTheFirstTick() {
        Fixture f({{1, Row("Um", 1, "Sal", 1.0)}, {2, Unreachable("recusado")}});
        f.StartVisits();
        QVERIFY(f.WaitForDeliveries(2));
        EveryMessageBoxAnswerer answer([](QMessageBox* box, int) { box->reject(); });
        f.MakeWindow().show();
        QVERIFY(f.Timer().isActive());
        f.window->close();
        QTRY_VERIFY(!f.Timer().isActive());
        QTest::qWait(100);
        QVERIFY(answer.seen.empty());
        QCOMPARE(f.Model().rowCount(), 0);
        QCOMPARE(f.Progress().value(), 0);
    }

    void shouldStopTheSweepWhenClosedInsideABox() {
        // Branch 2's box is open when a stop request closes the window, the
        // one way to close it then: the toolkit keeps the close box and keys
        // from a window a box blocks.
        Fixture f({{1, Row("Um", 1, "Sal", 1.0)},
                   {2, Unreachable("recusado")},
                   {3, Row("Três", 3, "Sal", 3.0)},
                   {4, Unreachable("recusado também")}});
        f.StartVisits();
        QVERIFY(f.WaitForDeliveries(4));
        f.MakeWindow();
        QSignalSpy inserted(&f.Model(), &QAbstractItemModel::rowsInserted);
        int rowsAtBox = -1;
        EveryMessageBoxAnswerer answer([&](QMessageBox* box, int) {
            rowsAtBox = f.Model().rowCount();
            inserted.clear();
            vorn::CloseOnStopRequest(*f.window);
            QVERIFY(!box->isVisible());
        });
        f.window->show();
        QTRY_COMPARE(answer.seen.size(), std::size_t{1});
        QCOMPARE(rowsAtBox, 1);
        QVERIFY(!f.window->isVisible());
        QTest::qWait(200);
        // Nothing after the box: no row into the released table, no second
        // box, no step.
        QCOMPARE(answer.seen.size(), std::size_t{1});
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(f.Model().rowCount(), 0);
        QCOMPARE(f.Progress().value(), 1);
    }

    void shouldPaintTheProgressOnceWithTheRowsNotAtEachStep() {
        // Every branch has delivered when the timer ticks: the tick shows all
        // ten in one pass.
        std::map<int, FakeBranch> all;
        for (int n = 1; n <= vorn::kBranchCount; ++n)
            all[n] = Row("Loja", n, "", n);
        Fixture f(all);
        f.StartVisits();
        QVERIFY(f.WaitForDeliveries(vorn::kBranchCount));
        f.MakeWindow();
        PaintCounter paints(f.Progress());
        int paintsBeforeTick = -1;
        int paintsAfterTick = -1;
        TimerEventWatcher watcher(f.Timer(), [&] { paintsBeforeTick = paints.count; });
        connect(&f.Timer(), &QTimer::timeout, this, [&] { paintsAfterTick = paints.count; });
        QVERIFY(f.ShowWindow());
        QVERIFY(f.WaitForSweepEnd());
        QVERIFY(paintsBeforeTick >= 0);
        QCOMPARE(paintsAfterTick, paintsBeforeTick);
        QTRY_VERIFY(paints.count > paintsAfterTick);
        QCOMPARE(f.Model().rowCount(), vorn::kBranchCount);
    }

    // On every screen, however dense: the window and its frame lie within the
    // desktop, at the designed size wherever that fits, and every control and
    // every column of the grid is in view.
    void shouldFitTheDesktop() {
        Fixture f({{1, Row("Loja", 1, "Sal", 1.0)}});
        f.StartVisits();
        QVERIFY(f.ShowWindow());
        QVERIFY(f.WaitForSweepEnd());
        TfrmEstoqueFiliais& w = *f.window;
        QCOMPARE(w.devicePixelRatio(), ExpectedDensity());
        const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = w.frameGeometry();
        QVERIFY2(desktop.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                                         .arg(frame.x())
                                                         .arg(frame.y())
                                                         .arg(frame.width())
                                                         .arg(frame.height())
                                                         .arg(desktop.width())
                                                         .arg(desktop.height())));
        const QSize margins = frame.size() - w.size();
        const QSize designed(710, 281);
        if (desktop.width() >= designed.width() + margins.width() &&
            desktop.height() >= designed.height() + margins.height()) {
            QCOMPARE(w.size(), designed);
        } else {
            // Shrunk by no more than it must: the full desktop width, the
            // designed height (the desktop is high enough for it).
            QCOMPARE(frame.width(), desktop.width());
            QCOMPARE(w.height(), designed.height());
            QCOMPARE(f.Grid().height(), 220);
        }
        QCOMPARE(w.minimumSize(), w.size());
        QCOMPARE(w.maximumSize(), w.size());

        auto& panel = WindowComponent<QLabel>(w, "pnlCabecalho1");
        const auto onScreen = [](QWidget& widget) {
            return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
        };
        for (QWidget* control :
             std::initializer_list<QWidget*>{&f.CloseButton(), &panel, &f.Progress(), &f.Grid()}) {
            QVERIFY2(desktop.contains(onScreen(*control)), qPrintable(control->objectName()));
            QCOMPARE(control->window(), &w);
        }
        QCOMPARE(f.CloseButton().geometry().right(), panel.width() - 1);
        QCOMPARE(panel.width(), w.width());
        QCOMPARE(f.Progress().width(), w.width());
        QCOMPARE(f.Grid().width(), w.width());
        // Every column in view, the numbers whole: the name column gave up
        // what the grid lacks.
        QTableView& grid = f.Grid();
        QCOMPARE(grid.horizontalHeader()->offset(), 0);
        for (int c = 0; c < EstoqueTableModel::ColumnCount; ++c) {
            const QRect cell = grid.visualRect(grid.model()->index(0, c));
            QVERIFY2(grid.viewport()->rect().contains(cell), qPrintable(QString::number(c)));
        }
    }

    void shouldNameItsPartsForAssistiveTools() {
        // As start-up has assistive tools see the window.
        vorn::InstallAccessibleWindowFactory();
        Fixture f({{1, Row("Um", 1, "Sal", 1.0)}, {2, Row("Dois", 2, "Açúcar", 2.0)}});
        f.StartVisits();
        QVERIFY(f.ShowWindow());
        QVERIFY(f.WaitForSweepEnd());
        const auto accessible = [](QObject* object) {
            QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
            if (!found)
                throw std::logic_error("no accessible interface");
            return found;
        };
        // A window to them (not the filler of a plain widget).
        QAccessibleInterface* window = accessible(f.window.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Estoque nas Filiais"));
        QCOMPARE(accessible(&WindowComponent<QLabel>(*f.window, "pnlCabecalho1"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Estoque nas filiais"));
        QCOMPARE(accessible(&f.CloseButton())->text(QAccessible::Name),
                 QStringLiteral("F1 - Fechar"));
        // The progress bar named, read out with its value.
        QAccessibleInterface* bar = accessible(&f.Progress());
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Filiais consultadas"));
        QVERIFY(bar->valueInterface());
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), vorn::kBranchCount);
        // The grid a table named as the panel, its columns by their titles,
        // the current row told by its selection, not by a symbol read out.
        QAccessibleInterface* grid = accessible(&f.Grid());
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Estoque nas filiais"));
        QVERIFY(grid->tableInterface());
        QCOMPARE(grid->tableInterface()->columnCount(), 4);
        QCOMPARE(grid->tableInterface()->columnDescription(3), QStringLiteral("ESTOQUE"));
        QCOMPARE(grid->tableInterface()->rowCount(), 2);
        QCOMPARE(grid->tableInterface()->selectedRows(), QList<int>{0});
        QStringList rowHeaders;
        for (int i = 0; i < grid->childCount(); ++i) {
            QAccessibleInterface* cell = grid->child(i);
            if (cell && cell->role() == QAccessible::RowHeader)
                rowHeaders << cell->text(QAccessible::Name) + u'|' +
                                  cell->text(QAccessible::Description);
        }
        QCOMPARE(rowHeaders, (QStringList{QStringLiteral("|"), QStringLiteral("|")}));
    }

    void shouldNeverCutANumber_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("stock");
        QTest::addColumn<QString>("codeShown");
        QTest::addColumn<QString>("stockShown");
        QTest::newRow("both fit") << 123 << 98765.432 << "00123"
                                  << "98.765,432";
        QTest::newRow("millions with decimals") << 123 << 1234567.891 << "00123"
                                                << "1.234.567,891";
        QTest::newRow("huge negative stock") << 7 << -1e15 << "00007"
                                             << "-1.000.000.000.000.000,000";
        QTest::newRow("longest code, long stock")
            << int(INT32_MIN) << 123456789012.345 << "-2147483648"
            << "123.456.789.012,345";
    }

    void shouldNeverCutANumber() {
        QFETCH(int, code);
        QFETCH(double, stock);
        QFETCH(QString, codeShown);
        QFETCH(QString, stockShown);
        // A short row, then the row under test.
        Fixture f({{1, Row("Loja", 1, "Nome", 1.0)}, {2, Row("Loja", code, "Nome", stock)}});
        f.StartVisits();
        QVERIFY(f.ShowWindow());
        QVERIFY(f.WaitForSweepEnd());
        QCoreApplication::processEvents();
        // Each number column keeps its designed width while its values fit,
        // and is otherwise as wide as its widest text needs: the cell loses a
        // pixel to the grid line, and the text a margin on each side.
        QTableView& grid = f.Grid();
        const int textMargin =
            grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        const QFontMetricsF metrics(grid.font());
        const struct {
            int column;
            int designedWidth;
            QString shown;
        } numbers[] = {{EstoqueTableModel::CodProduto, 60, codeShown},
                       {EstoqueTableModel::Estoque, 70, stockShown}};
        for (const auto& number : numbers) {
            const QModelIndex cell = grid.model()->index(1, number.column);
            QCOMPARE(cell.data().toString(), number.shown);
            const qreal needed = metrics.horizontalAdvance(number.shown) + 2 * textMargin + 1;
            const int width = grid.columnWidth(number.column);
            if (needed <= number.designedWidth)
                QCOMPARE(width, number.designedWidth);
            else
                QVERIFY2(width >= needed,
                         qPrintable(QStringLiteral("%1 wide for \"%2\", which needs %3")
                                        .arg(width)
                                        .arg(number.shown)
                                        .arg(needed)));
            // And the text shows whole, in view.
            const qreal room = grid.visualRect(cell).width() - 2 * textMargin;
            QCOMPARE(metrics.elidedText(number.shown, grid.textElideMode(), room), number.shown);
            QVERIFY(grid.viewport()->rect().contains(grid.visualRect(cell)));
        }
        // The store's name keeps its width; the product's name gives up what
        // the numbers need beyond the room right of them.
        QCOMPARE(grid.columnWidth(EstoqueTableModel::Loja), 120);
        const int numbersWidth = grid.columnWidth(EstoqueTableModel::CodProduto) +
                                 grid.columnWidth(EstoqueTableModel::Estoque);
        QCOMPARE(grid.columnWidth(EstoqueTableModel::NomeProduto),
                 std::min(388, grid.viewport()->width() - 120 - numbersWidth));
    }

    void shouldStopADraggedBorderBeforeItCutsANumber() {
        Fixture f({{1, Row("Loja", 123, "Nome", 1234567.891)}});
        f.StartVisits();
        QVERIFY(f.ShowWindow());
        QVERIFY(f.WaitForSweepEnd());
        QTableView& grid = f.Grid();
        QHeaderView& titles = *grid.horizontalHeader();
        const int fitted = grid.columnWidth(EstoqueTableModel::Estoque);
        QVERIFY(fitted > 70);
        // Dragged far to the left, the border stops where the number would
        // be cut.
        titles.resizeSection(EstoqueTableModel::Estoque, 20);
        QCOMPARE(grid.columnWidth(EstoqueTableModel::Estoque), fitted);
        // It can still be widened, and a name column narrowed at will.
        titles.resizeSection(EstoqueTableModel::Estoque, 200);
        QCOMPARE(grid.columnWidth(EstoqueTableModel::Estoque), 200);
        titles.resizeSection(EstoqueTableModel::NomeProduto, 30);
        QCOMPARE(grid.columnWidth(EstoqueTableModel::NomeProduto), 30);
        // Once the table is released nothing holds the column.
        f.window->close();
        titles.resizeSection(EstoqueTableModel::Estoque, 40);
        QCOMPARE(grid.columnWidth(EstoqueTableModel::Estoque), 40);
    }
};

// As VORN_UI_TEST_MAIN, but a run can ask for a denser screen through
// VORN_TEST_SCALE_FACTOR (the common set-up clears QT_SCALE_FACTOR).
int main(int argc, char** argv) {
    vorn::test::PrepareUiTestEnvironment();
    if (qEnvironmentVariableIsSet("VORN_TEST_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", qgetenv("VORN_TEST_SCALE_FACTOR"));
    QApplication app(argc, argv);
    TestWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_window.moc"
