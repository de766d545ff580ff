// The stock window: layout at 96 dpi, keys, closing, the read-only grid, the
// start timer and the operations the sweep uses, with the sweep itself run
// over fake branch connections and a real configuration file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QAccessible>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "core/config/IniFile.h"
#include "core/text/Errors.h"
#include "support/FakeBranches.h"
#include "support/UiTestMain.h"
#include "ui/ErrorReport.h"
#include "ui/EstoqueTableModel.h"
#include "ui/TfrmEstoqueFiliais.h"

using vorn::BranchConnectionSettings;
using vorn::EstoqueRow;
using vorn::VisitResult;
using vorn::test::MessageBoxAnswerer;

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

const vorn::NumberSeparators kBrazilian{".", ","};

// One of the window's components, found by the name the layout gives it.
template <typename T> T* Component(QObject& window, const char* name) {
    const QList<T*> found = window.findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1)
        throw std::logic_error(std::string("no single component named ") + name);
    return found.front();
}

struct Components {
    explicit Components(TfrmEstoqueFiliais& w)
        : pnlCabecalho1(Component<QLabel>(w, "pnlCabecalho1")),
          BtnFechar(Component<QPushButton>(w, "BtnFechar")),
          progress(Component<QProgressBar>(w, "progress")),
          dbgEstoque(Component<QTableView>(w, "dbgEstoque")),
          dtsEstoque(Component<vorn::EstoqueTableModel>(w, "dtsEstoque")),
          tmrEstoque(Component<QTimer>(w, "tmrEstoque")) {}

    QLabel* pnlCabecalho1;
    QPushButton* BtnFechar;
    QProgressBar* progress;
    QTableView* dbgEstoque;
    vorn::EstoqueTableModel* dtsEstoque;
    QTimer* tmrEstoque;
};

// A window over the fake world, reading FILIAIS-<suffix>.ini from a folder of
// its own.
struct Fixture {
    explicit Fixture(vorn::CommandLineValues values = {"01", 123})
        : window(std::make_unique<TfrmEstoqueFiliais>(
              std::move(values),
              [this](const BranchConnectionSettings& settings, std::int32_t codigoProduto) {
                  return world.Visit(settings, codigoProduto);
              },
              kBrazilian)),
          ui(*window) {
        window->SetConfigFolder(folder.path().toStdString() + "/");
    }
    // The visits use the world: none may run past it.
    ~Fixture() {
        if (!window->WaitForVisits(std::chrono::seconds(10)))
            qFatal("branch visits still running");
    }

    std::vector<std::string> SortedConnects() {
        std::vector<std::string> connects = world.Visited();
        std::sort(connects.begin(), connects.end());
        return connects;
    }

    void WriteConfig(const QByteArray& text, const QString& suffix = QStringLiteral("01")) {
        QFile file(folder.filePath(QStringLiteral("FILIAIS-%1.ini").arg(suffix)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    bool ShowAndActivate() {
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Waits for the start timer's tick and the sweep it starts to end.
    bool WaitForSweep() {
        return QTest::qWaitFor([&] { return !ui.tmrEstoque->isActive() && window->SweepEnded(); },
                               5000);
    }

    QTemporaryDir folder;
    vorn::test::FakeBranches world;
    std::unique_ptr<TfrmEstoqueFiliais> window;
    Components ui;
};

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

// Counts the paints of one control.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Counts the presses of one key that reach a control.
class KeyCounter : public QObject {
  public:
    explicit KeyCounter(int key) : key_(key) {}
    int presses = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_)
            ++presses;
        return false;
    }

  private:
    int key_;
};

// The device pixel ratio this run was started with: 1, or the factor of the
// double-density run.
qreal ExpectedDensity() {
    bool ok = false;
    const qreal factor = qEnvironmentVariable("VORN_TEST_SCALE_FACTOR").toDouble(&ok);
    return ok ? factor : 1.0;
}

// Ways to close the window besides F1 on the grid.
enum CloseWay { CloseButton, CloseBox, F1InsideTheGrid };

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

  private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void shouldHaveTheDesignedLayoutAt96Dpi() {
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        QVERIFY(f.ShowAndActivate());

        QCOMPARE(w.windowTitle(), QStringLiteral("Estoque nas Filiais"));
        // Every control carries its name, as tools and tests look it up.
        QCOMPARE(w.objectName(), QStringLiteral("frmEstoqueFiliais"));
        QStringList controls;
        for (const QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            controls << child->objectName();
        for (const QWidget* child :
             f.ui.pnlCabecalho1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            controls << child->objectName();
        QCOMPARE(controls, (QStringList{"pnlCabecalho1", "progress", "dbgEstoque", "BtnFechar"}));
        QCOMPARE(w.size(), QSize(710, 281));
        QCOMPARE(w.minimumSize(), QSize(710, 281));
        QCOMPARE(w.maximumSize(), QSize(710, 281));
        QCOMPARE(f.ui.pnlCabecalho1->geometry(), QRect(0, 0, 710, 31));
        QCOMPARE(f.ui.progress->geometry(), QRect(0, 31, 710, 25));
        QCOMPARE(f.ui.dbgEstoque->geometry(), QRect(0, 56, 710, 220));
        // The button is docked at the panel's right edge.
        QCOMPARE(f.ui.BtnFechar->parentWidget(), f.ui.pnlCabecalho1);
        QCOMPARE(f.ui.BtnFechar->geometry(), QRect(710 - 91, 0, 91, 31));

        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        // Desktop centre: the window placed where the designed size is centred
        // on the primary screen's work area.
        const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(w.pos(), desktop.topLeft() +
                              QPoint((desktop.width() - 710) / 2, (desktop.height() - 281) / 2));
    }

    void shouldShowCaptionsAndFontsOfTheDesign() {
        Fixture f;
        QCOMPARE(f.ui.pnlCabecalho1->text(), QStringLiteral("Estoque nas filiais"));
        QCOMPARE(f.ui.pnlCabecalho1->alignment(), Qt::AlignCenter);
        QCOMPARE(f.ui.pnlCabecalho1->font().pixelSize(), 16);
        QVERIFY(f.ui.pnlCabecalho1->font().bold());
        QCOMPARE(f.ui.pnlCabecalho1->font().families().value(0), QStringLiteral("Tahoma"));
        QCOMPARE(f.ui.pnlCabecalho1->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(f.ui.pnlCabecalho1->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Active, QPalette::Highlight));
        QVERIFY(f.ui.pnlCabecalho1->autoFillBackground());

        QCOMPARE(f.ui.BtnFechar->text(), QStringLiteral("F1 - Fechar"));
        QCOMPARE(f.ui.BtnFechar->font().pixelSize(), 11);
        QVERIFY(!f.ui.BtnFechar->font().bold());
        QCOMPARE(f.ui.BtnFechar->palette().color(QPalette::ButtonText), QColor(Qt::black));
        QVERIFY(!f.ui.BtnFechar->icon().isNull());
        QCOMPARE(f.ui.BtnFechar->iconSize(), QSize(16, 16));
        QCOMPARE(f.ui.BtnFechar->focusPolicy(), Qt::NoFocus);

        QCOMPARE(f.ui.dbgEstoque->font().pixelSize(), 11);
        QVERIFY(f.ui.dbgEstoque->font().bold());
        QCOMPARE(f.ui.dbgEstoque->horizontalHeader()->font(), f.ui.dbgEstoque->font());

        QVERIFY(!f.ui.progress->isTextVisible());
        QCOMPARE(f.ui.progress->orientation(), Qt::Horizontal);
        QCOMPARE(f.ui.progress->focusPolicy(), Qt::NoFocus);
        // The creation handler sets the application title.
        QCOMPARE(vorn::ApplicationTitle(), QStringLiteral("Vorn_Estoque.exe"));
    }

    void shouldNameItsControlsForAssistiveTools() {
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        QVERIFY(f.ShowAndActivate());
        const auto name = [](QObject* object) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
            return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
        };
        QCOMPARE(name(&w), QStringLiteral("Estoque nas Filiais"));
        QCOMPARE(name(f.ui.pnlCabecalho1), QStringLiteral("Estoque nas filiais"));
        QCOMPARE(name(f.ui.BtnFechar), QStringLiteral("F1 - Fechar"));
        QCOMPARE(name(f.ui.dbgEstoque), QStringLiteral("Estoque nas filiais"));
        // The grid is a table whose column headers are the titles.
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f.ui.dbgEstoque);
        QVERIFY(grid && grid->tableInterface());
        QCOMPARE(grid->tableInterface()->columnCount(), 4);
        QCOMPARE(grid->tableInterface()->columnDescription(3), QStringLiteral("ESTOQUE"));
    }

    void shouldGiveAssistiveToolsAWindowANamedProgressBarAndNoMarkerText() {
        // Given a sweep that has shown two rows, the first current
        Fixture f;
        f.WriteConfig("[VORNBASE1]\nNOME_LOJA=Um\nDATABASE=db1\n[VORNBASE2]\nDATABASE=db2\n");
        f.world.databases["db1"] = {"", "", "", EstoqueRow{"", 1, "Sal", 1.0}};
        f.world.databases["db2"] = {"", "", "", EstoqueRow{"", 2, "Açúcar", 2.0}};
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        // Then the window is a window to them (not the filler of a plain
        // widget), the progress bar is named, and the current row is told by
        // its selection, not by a symbol read out as text
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(f.window.get());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Estoque nas Filiais"));
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(f.ui.progress);
        QVERIFY(bar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Filiais consultadas"));
        QVERIFY(bar->valueInterface());
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), 10);

        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f.ui.dbgEstoque);
        QVERIFY(grid && grid->tableInterface());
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
        for (int r = 0; r < 2; ++r)
            QCOMPARE(grid->tableInterface()->rowDescription(r), QString());
    }

    // On every screen, however dense: the window and its frame lie within the
    // desktop, at the designed size wherever that fits.
    void shouldFitTheDesktop() {
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        QVERIFY(f.ShowAndActivate());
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
            // designed height (the desktop is high enough for it)
            QCOMPARE(frame.width(), desktop.width());
            QCOMPARE(w.height(), designed.height());
            QCOMPARE(f.ui.dbgEstoque->height(), 220);
        }
        QCOMPARE(w.minimumSize(), w.size());
        QCOMPARE(w.maximumSize(), w.size());
    }

    // Whatever the window's size: the close button, the whole of the panel,
    // the progress bar and the grid are on the desktop, the button at the
    // panel's right edge, and the grid scrolls to columns it cannot show.
    void shouldHaveItsControlsOnTheScreen() {
        Fixture f;
        f.WriteConfig("[VORNBASE1]\nDATABASE=db1\n");
        f.world.databases["db1"] = {"", "", "", EstoqueRow{"Loja", 1, "Sal", 1.0}};
        TfrmEstoqueFiliais& w = *f.window;
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
        const auto onScreen = [&](QWidget* widget) {
            return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        };
        for (QWidget* control : std::initializer_list<QWidget*>{f.ui.BtnFechar, f.ui.pnlCabecalho1,
                                                                f.ui.progress, f.ui.dbgEstoque})
            QVERIFY2(desktop.contains(onScreen(control)), qPrintable(control->objectName()));
        QCOMPARE(f.ui.BtnFechar->geometry().right(), f.ui.pnlCabecalho1->width() - 1);
        QCOMPARE(f.ui.pnlCabecalho1->width(), w.width());
        QCOMPARE(f.ui.progress->width(), w.width());
        QCOMPARE(f.ui.dbgEstoque->width(), w.width());
        // Every column in view, the numbers whole: the name column gave up
        // what the grid lacks.
        QTableView& grid = *f.ui.dbgEstoque;
        QCOMPARE(grid.horizontalHeader()->offset(), 0);
        for (int c = 0; c < vorn::EstoqueTableModel::ColumnCount; ++c) {
            const QRect cell = grid.visualRect(grid.model()->index(0, c));
            QVERIFY2(grid.viewport()->rect().contains(cell), qPrintable(QString::number(c)));
        }
        QTest::mouseClick(f.ui.BtnFechar, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    void shouldCloseAtOnceWhileALargeFileIsRead() {
        // Given a configuration file of 200 MB without a branch section
        Fixture f;
        {
            QFile file(f.folder.filePath(QStringLiteral("FILIAIS-01.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray line = "; " + QByteArray(97, 'c') + "\n";
            QByteArray block;
            for (int i = 0; i < 10000; ++i)
                block += line;
            for (qint64 written = 0; written < 200LL * 1024 * 1024; written += block.size())
                QVERIFY(file.write(block) == block.size());
        }
        TfrmEstoqueFiliais& w = *f.window;
        // When F1 comes 100 ms after the sweep has started (the grid bound to
        // the table), while the file is being read
        std::atomic<qint64> pressedAt{-1};
        QElapsedTimer clock;
        clock.start();
        std::thread presser;
        QObject::connect(f.ui.dtsEstoque, &QAbstractItemModel::modelReset, &w, [&] {
            if (presser.joinable() || w.Table() == nullptr)
                return;
            // Made here: a key event's first making sets up the keyboard
            // device, which belongs to this thread.
            auto* f1 = new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            presser = std::thread([&, f1] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                pressedAt = clock.elapsed();
                QCoreApplication::postEvent(f.ui.dbgEstoque, f1);
            });
        });
        qint64 closedAt = -1;
        w.show();
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (pressedAt >= 0 && !w.isVisible() && closedAt < 0)
                    closedAt = clock.elapsed();
                return closedAt >= 0;
            },
            60000));
        presser.join();
        // Then the window closed within a second, and no branch was visited
        qInfo("F1 to closed: %lld ms", closedAt - pressedAt.load());
        QVERIFY2(closedAt - pressedAt < 1000,
                 qPrintable(QStringLiteral("closed %1 ms after F1").arg(closedAt - pressedAt)));
        QCOMPARE(w.Table(), nullptr);
        QVERIFY(f.WaitForSweep());
        QCOMPARE(f.world.VisitCount(), std::size_t{0});
        // And the close came while the file was being read: a read of it
        // alone lasts longer than the wait for F1 and the close together.
        QElapsedTimer reading;
        reading.start();
        (void)vorn::IniFile::Load(
            f.folder.filePath(QStringLiteral("FILIAIS-01.ini")).toStdString());
        QVERIFY2(reading.elapsed() > 100 + (closedAt - pressedAt),
                 qPrintable(QStringLiteral("the whole read takes %1 ms").arg(reading.elapsed())));
    }

    void shouldShowAReadOnlyGridWithFourTitledColumns() {
        Fixture f;
        QVERIFY(f.ShowAndActivate());
        QTableView& grid = *f.ui.dbgEstoque;

        QStringList titles;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            titles << grid.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"LOJA", "PRODUTO", "NOME", "ESTOQUE"}));
        QCOMPARE(grid.columnWidth(0), 120);
        QCOMPARE(grid.columnWidth(1), 60);
        QCOMPARE(grid.columnWidth(2), 388);
        QCOMPARE(grid.columnWidth(3), 70);

        QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid.selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(grid.showGrid());
        QVERIFY(!grid.horizontalHeader()->sectionsMovable());
        QCOMPARE(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(grid.horizontalHeader()->isVisible());
        QVERIFY(grid.verticalHeader()->isVisible());
        QVERIFY(grid.verticalHeader()->width() <= 14);
        // The grid is the one control that takes the keyboard focus.
        QCOMPARE(QApplication::focusWidget(), &grid);
        QCOMPARE(f.ui.pnlCabecalho1->focusPolicy(), Qt::NoFocus);

        // With a row in it, nothing can be edited.
        f.ui.dtsEstoque->SetDataSet(f.window->Table());
        f.window->Table()->AppendRow(EstoqueRow{"Loja", 1, "Nome", 2.0});
        const QModelIndex cell = grid.model()->index(0, 2);
        QVERIFY(!(grid.model()->flags(cell) & Qt::ItemIsEditable));
        grid.setCurrentIndex(cell);
        QTest::keyClick(&grid, Qt::Key_F2);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        // No editor was opened (editors live on the viewport).
        QVERIFY(grid.viewport()->findChildren<QWidget*>().isEmpty());
        QCOMPARE(grid.model()->index(0, 2).data().toString(), QStringLiteral("Nome"));
        // A click selects the whole row.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 4);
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
        QTest::newRow("huge stock") << 123 << 1e15 << "00123"
                                    << "1.000.000.000.000.000,000";
        QTest::newRow("huge negative stock") << 7 << -1e15 << "00007"
                                             << "-1.000.000.000.000.000,000";
        QTest::newRow("longest code") << int(INT32_MIN) << 0.0 << "-2147483648"
                                      << "0,000";
        QTest::newRow("longest code, long stock")
            << int(INT32_MAX) << 123456789012.345 << "2147483647"
            << "123.456.789.012,345";
    }

    void shouldNeverCutANumber() {
        QFETCH(int, code);
        QFETCH(double, stock);
        QFETCH(QString, codeShown);
        QFETCH(QString, stockShown);
        // Given the open window, at the density this run was started with
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        f.ui.tmrEstoque->stop(); // the test fills the table
        QVERIFY(f.ShowAndActivate());
        QCOMPARE(w.devicePixelRatio(), ExpectedDensity());
        f.ui.dtsEstoque->SetDataSet(w.Table());
        // When a short row and then the row under test are appended
        w.Table()->AppendRow(EstoqueRow{"Loja", 1, "Nome", 1.0});
        w.Table()->AppendRow(EstoqueRow{"Loja", code, "Nome", stock});
        QCoreApplication::processEvents();
        // Then each number column keeps its designed width while its values
        // fit, and is otherwise as wide as its widest text needs: the cell
        // loses a pixel to the grid line, and the text a margin on each side
        QTableView& grid = *f.ui.dbgEstoque;
        const int textMargin =
            grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        const QFontMetricsF metrics(grid.font());
        const struct {
            int column;
            int designedWidth;
            QString shown;
        } numbers[] = {{vorn::EstoqueTableModel::CodProduto, 60, codeShown},
                       {vorn::EstoqueTableModel::Estoque, 70, stockShown}};
        for (const auto& number : numbers) {
            const QModelIndex cell = grid.model()->index(1, number.column);
            QCOMPARE(cell.data().toString(), number.shown);
            const qreal textWidth = metrics.horizontalAdvance(number.shown);
            const qreal needed = textWidth + 2 * textMargin + 1;
            const int width = grid.columnWidth(number.column);
            if (needed <= number.designedWidth)
                QCOMPARE(width, number.designedWidth);
            else
                QVERIFY2(width >= needed,
                         qPrintable(QStringLiteral("%1 wide for \"%2\", which needs %3")
                                        .arg(width)
                                        .arg(number.shown)
                                        .arg(needed)));
            // And the text shows whole, in view
            const qreal room = grid.visualRect(cell).width() - 2 * textMargin;
            QCOMPARE(metrics.elidedText(number.shown, grid.textElideMode(), room), number.shown);
            QVERIFY(grid.viewport()->rect().contains(grid.visualRect(cell)));
        }
        // The store's name keeps its designed width; the product's name gives
        // up what the numbers need beyond the room right of them
        QCOMPARE(grid.columnWidth(vorn::EstoqueTableModel::Loja), 120);
        const int numbersWidth = grid.columnWidth(vorn::EstoqueTableModel::CodProduto) +
                                 grid.columnWidth(vorn::EstoqueTableModel::Estoque);
        QCOMPARE(grid.columnWidth(vorn::EstoqueTableModel::NomeProduto),
                 std::min(388, grid.viewport()->width() - 120 - numbersWidth));
    }

    void shouldStopADraggedBorderBeforeItCutsANumber() {
        // Given a grid whose stock column widened for 1.234.567,891
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        f.ui.tmrEstoque->stop();
        QVERIFY(f.ShowAndActivate());
        f.ui.dtsEstoque->SetDataSet(w.Table());
        w.Table()->AppendRow(EstoqueRow{"Loja", 123, "Nome", 1234567.891});
        QTableView& grid = *f.ui.dbgEstoque;
        QHeaderView& titles = *grid.horizontalHeader();
        const int fitted = grid.columnWidth(vorn::EstoqueTableModel::Estoque);
        QVERIFY(fitted > 70);
        // When the user drags its border far to the left, it stops where the
        // number would be cut
        titles.resizeSection(vorn::EstoqueTableModel::Estoque, 20);
        QCOMPARE(grid.columnWidth(vorn::EstoqueTableModel::Estoque), fitted);
        // It can still be widened, and a name column narrowed at will
        titles.resizeSection(vorn::EstoqueTableModel::Estoque, 200);
        QCOMPARE(grid.columnWidth(vorn::EstoqueTableModel::Estoque), 200);
        titles.resizeSection(vorn::EstoqueTableModel::NomeProduto, 30);
        QCOMPARE(grid.columnWidth(vorn::EstoqueTableModel::NomeProduto), 30);
        // Once the table is released nothing holds the column
        w.close();
        titles.resizeSection(vorn::EstoqueTableModel::Estoque, 40);
        QCOMPARE(grid.columnWidth(vorn::EstoqueTableModel::Estoque), 40);
    }

    void shouldShowNoRowsBeforeTheTimerTicks() {
        // Given a window just created, with a branch configured
        Fixture f;
        f.WriteConfig("[VORNBASE1]\nDATABASE=db1\n");
        f.world.databases["db1"] = {"", "", "", EstoqueRow{"", 123, "Café", 1.0}};
        TfrmEstoqueFiliais& w = *f.window;
        // Then the table exists, empty and open, not yet shown, and the timer
        // is running at 100 ms
        QVERIFY(w.Table() != nullptr);
        QVERIFY(w.Table()->Active());
        QCOMPARE(w.Table()->RowCount(), std::size_t{0});
        QVERIFY(f.ui.tmrEstoque->isActive());
        QCOMPARE(f.ui.tmrEstoque->interval(), 100);
        QCOMPARE(f.ui.dtsEstoque->DataSet(), nullptr);
        w.show();
        QCoreApplication::processEvents();
        QCOMPARE(f.ui.dbgEstoque->model()->rowCount(), 0);
        QCOMPARE(f.ui.progress->value(), 0);
        QCOMPARE(f.world.VisitCount(), std::size_t{0});
        // When the timer has ticked, the sweep has run once and stopped it,
        // the grid bound to the table and the progress bar counting branches
        QVERIFY(f.WaitForSweep());
        QCOMPARE(f.world.VisitCount(), std::size_t{1});
        QCOMPARE(f.ui.dtsEstoque->DataSet(), w.Table());
        QCOMPARE(f.ui.progress->maximum(), 10);
        QCOMPARE(f.ui.progress->value(), 10);
        QCOMPARE(f.ui.dbgEstoque->model()->rowCount(), 1);
        QTest::qWait(250);
        QCOMPARE(f.world.VisitCount(), std::size_t{1});
    }

    void shouldBeginVisitsAtCreationAndShowThemOnlyWhenTheTimerTicks() {
        // Given branches 1 to 3, branch 2 unreachable
        Fixture f;
        f.WriteConfig("[VORNBASE1]\nNOME_LOJA=Um\nDATABASE=db1\n[VORNBASE2]\nDATABASE=db2\n"
                      "[VORNBASE3]\nNOME_LOJA=Três\nDATABASE=db3\n");
        f.world.databases["db1"] = {"", "", "", EstoqueRow{"", 1, "Sal", 1.0}};
        f.world.databases["db2"] = {"", "recusado", "", {}};
        f.world.databases["db3"] = {"", "", "", EstoqueRow{"", 3, "Sal", 3.0}};
        TfrmEstoqueFiliais& w = *f.window;
        // When the visits begin before the window is shown
        w.BeginVisits();
        // Then every branch is visited before the timer ticks, and all they
        // found waits for it
        QVERIFY(f.world.WaitForVisits(3));
        QVERIFY(w.WaitForVisits(std::chrono::seconds(5)));
        QCoreApplication::processEvents();
        QVERIFY(f.ui.tmrEstoque->isActive());
        QCOMPARE(f.ui.dtsEstoque->DataSet(), nullptr);
        QCOMPARE(w.Table()->RowCount(), std::size_t{0});
        QCOMPARE(f.ui.progress->value(), 0);
        // When the timer ticks, everything is shown in branch order: the box
        // of branch 2 over row 1 and progress 1, then the rest
        int progressAtBox = -1;
        std::size_t rowsAtBox = 0;
        MessageBoxAnswerer answer([&](QMessageBox* box) {
            progressAtBox = f.ui.progress->value();
            rowsAtBox = w.Table() ? w.Table()->RowCount() : 0;
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.text, QStringLiteral("Falha o conectar\r\nrecusado"));
        QCOMPARE(progressAtBox, 1);
        QCOMPARE(rowsAtBox, std::size_t{1});
        QCOMPARE(ShownRows(*f.ui.dbgEstoque->model()),
                 QStringLiteral("Um | 00001 | Sal | 1,000\nTrês | 00003 | Sal | 3,000"));
        QCOMPARE(f.ui.progress->value(), 10);
        QCOMPARE(f.ui.dbgEstoque->currentIndex().row(), 0);
        // And no branch was visited twice
        QCOMPARE(f.SortedConnects(), (std::vector<std::string>{"db1", "db2", "db3"}));
    }

    void shouldShowVisitsBegunBeforeItWhenTheTimerTicks() {
        // Given visits begun before the window took them, over its configuration
        Fixture f;
        f.WriteConfig("[VORNBASE2]\nNOME_LOJA=Dois\nDATABASE=db2\n");
        f.world.databases["db2"] = {"", "", "", EstoqueRow{"", 2, "Sal", 2.0}};
        TfrmEstoqueFiliais& w = *f.window;
        auto sweep = std::make_unique<vorn::StockSweep>(
            [&f](const BranchConnectionSettings& settings, std::int32_t codigoProduto) {
                return f.world.Visit(settings, codigoProduto);
            },
            123);
        sweep->Begin(w);
        QVERIFY(f.world.WaitForVisits(1));
        // When the window adopts them and its timer ticks
        w.AdoptVisits(std::move(sweep));
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        // Then their row is shown, and no branch was visited again
        QCOMPARE(ShownRows(*f.ui.dbgEstoque->model()),
                 QStringLiteral("Dois | 00002 | Sal | 2,000"));
        QCOMPARE(f.ui.progress->value(), 10);
        QCOMPARE(f.SortedConnects(), (std::vector<std::string>{"db2"}));
    }

    void shouldAbandonBegunVisitsWhenClosedBeforeTheTimerTicks() {
        // Given visits begun at creation, held at their connect
        Fixture f;
        f.WriteConfig("[VORNBASE1]\nDATABASE=db1\n[VORNBASE2]\nDATABASE=db2\n");
        f.world.databases["db1"] = {"", "", "", EstoqueRow{"", 1, "Sal", 1.0}};
        f.world.databases["db2"] = {"", "recusado", "", {}};
        f.world.Hold();
        TfrmEstoqueFiliais& w = *f.window;
        w.BeginVisits();
        QVERIFY(f.world.WaitForVisits(2));
        MessageBoxAnswerer answer(QMessageBox::Ok);
        // When the window is closed before the timer ticks, and the visits
        // finish afterwards
        w.show();
        w.close();
        f.world.Open("db1");
        f.world.Open("db2");
        QVERIFY(w.WaitForVisits(std::chrono::seconds(5)));
        QTest::qWait(300);
        // Then nothing they found was shown, and no box came
        QCOMPARE(w.Table(), nullptr);
        QVERIFY(w.SweepEnded());
        QVERIFY(!answer.seen.seen);
        QCOMPARE(f.ui.dtsEstoque->rowCount(), 0);
        QCOMPARE(f.ui.progress->value(), 0);
    }

    void shouldPaintTheProgressWithTheRowsOfThePassNotAtEachStep() {
        // Given the window on the screen, its sweep played by the test
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        f.ui.tmrEstoque->stop();
        f.ui.progress->setMaximum(10);
        QVERIFY(f.ShowAndActivate());
        QCoreApplication::processEvents();
        PaintCounter paints(f.ui.progress);
        // When one pass sets five steps
        vorn::SweepView& view = w;
        for (int n = 1; n <= 5; ++n)
            view.SetProgress(n);
        // Then none was painted on the spot; the last one is, afterwards
        QCOMPARE(paints.count, 0);
        QCOMPARE(f.ui.progress->value(), 5);
        QTRY_VERIFY(paints.count >= 1);
    }

    void shouldCloseOnF1WithAnyModifiers_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("F1") << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("Shift+F1") << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl+F1") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Alt+F1") << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Ctrl+Shift+F1") << (Qt::ControlModifier | Qt::ShiftModifier);
    }

    void shouldCloseOnF1WithAnyModifiers() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // Given the open window with the focus on the grid
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        QVERIFY(f.ShowAndActivate());
        QSignalSpy clicked(f.ui.BtnFechar, &QPushButton::clicked);
        KeyCounter gridKeys(Qt::Key_F1);
        f.ui.dbgEstoque->installEventFilter(&gridKeys);
        // When F1 is pressed
        QTest::keyClick(f.ui.dbgEstoque, Qt::Key_F1, modifiers);
        // Then the close button was clicked once, the window is closed and the
        // table released, and the grid still got the key
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.Table(), nullptr);
        QCOMPARE(f.ui.dtsEstoque->rowCount(), 0);
        QCOMPARE(gridKeys.presses, 1);
    }

    void shouldCloseAndReleaseTheTable_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("clicks"); // of the close button
        QTest::newRow("close button") << int(CloseButton) << 1;
        QTest::newRow("close box or Alt+F4") << int(CloseBox) << 0;
        // The key goes to a control inside the grid, which passes it on to
        // its parents: the window handles it once.
        QTest::newRow("F1 bubbling up from inside the grid") << int(F1InsideTheGrid) << 1;
    }

    void shouldCloseAndReleaseTheTable() {
        QFETCH(int, way);
        QFETCH(int, clicks);
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        QVERIFY(f.ShowAndActivate());
        QSignalSpy clicked(f.ui.BtnFechar, &QPushButton::clicked);
        switch (way) {
        case CloseButton:
            QTest::mouseClick(f.ui.BtnFechar, Qt::LeftButton);
            break;
        case CloseBox: {
            // What the window system sends for the close box and Alt+F4.
            QCloseEvent event;
            QApplication::sendEvent(f.window->windowHandle(), &event);
            QVERIFY(event.isAccepted());
            break;
        }
        case F1InsideTheGrid:
            QTest::keyClick(f.ui.dbgEstoque->viewport(), Qt::Key_F1);
            break;
        }
        QCOMPARE(clicked.count(), clicks);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.Table(), nullptr);
    }

    void shouldIgnoreOtherKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("F2") << int(Qt::Key_F2) << Qt::KeyboardModifiers();
        QTest::newRow("F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers();
        QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
        QTest::newRow("letter") << int(Qt::Key_F) << Qt::KeyboardModifiers();
        QTest::newRow("Alt+F") << int(Qt::Key_F) << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers();
    }

    void shouldIgnoreOtherKeys() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Fixture f;
        TfrmEstoqueFiliais& w = *f.window;
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        QSignalSpy clicked(f.ui.BtnFechar, &QPushButton::clicked);
        QTest::keyClick(f.ui.dbgEstoque, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
        QVERIFY(w.isVisible());
        QVERIFY(w.Table() != nullptr);
        QCOMPARE(clicked.count(), 0);
    }

    void shouldOfferTheSweepTheWindowOperations() {
        // Given a window with two branches in its configuration file
        Fixture f({"01", -42});
        f.WriteConfig("[VORNBASE2]\nNOME_LOJA= Loja Dois \nDATABASE=/dados/b2.fdb\nSERVER=srv\n"
                      "PORT=3050\nUSER=sysdba\nPASSWORD=segredo\n");
        TfrmEstoqueFiliais& w = *f.window;
        f.ui.tmrEstoque->stop(); // the test plays the sweep
        vorn::SweepView& view = w;
        vorn::SweepPlanSource& plan = w;

        QCOMPARE(w.CodigoProduto(), -42);
        QCOMPARE(w.SufixoFiliais(), std::string("01"));

        // Rows go to bufEstoque, which the grid shows once bound; the
        // progress bar shows the branches done.
        QVERIFY(view.IsOpen());
        f.ui.dtsEstoque->SetDataSet(w.Table());
        view.AppendRow(EstoqueRow{"Loja Um", 7, "Sal", 2.5});
        QCOMPARE(w.Table()->RowCount(), std::size_t{1});
        QCOMPARE(w.Table()->Row(0).NOMEPRODUTO, std::string("Sal"));
        QCOMPARE(f.ui.dbgEstoque->model()->rowCount(), 1);
        view.SetProgress(3);
        QCOMPARE(f.ui.progress->value(), 3);

        // Branch 2 is read from FILIAIS-01.ini in the configured folder, once.
        const vorn::IniFile configuration = plan.ReadConfiguration();
        QVERIFY(QFile::remove(f.folder.filePath(QStringLiteral("FILIAIS-01.ini"))));
        const std::optional<vorn::ConfiguredBranch> branch =
            plan.ConfigurarFilial(2, configuration);
        QVERIFY(branch.has_value());
        QCOMPARE(branch->nomeLoja, std::string("Loja Dois"));
        QCOMPARE(branch->settings.Database, std::string("/dados/b2.fdb"));
        QCOMPARE(branch->settings.HostName, std::string("srv"));
        QCOMPARE(branch->settings.Port, 3050);
        QCOMPARE(branch->settings.User, std::string("sysdba"));
        QCOMPARE(branch->settings.Password, std::string("segredo"));
        QVERIFY(!plan.ConfigurarFilial(1, configuration).has_value());

        // The connection error box, over the window.
        w.show();
        MessageBoxAnswerer answer(QMessageBox::Ok);
        view.ShowConnectionError(2, "SQL Error: recusado");
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.title, QStringLiteral("Error"));
        QCOMPARE(answer.seen.text, QStringLiteral("Falha o conectar\r\nSQL Error: recusado"));
        QCOMPARE(answer.seen.parent.data(), &w);

        // Once closed, the window has no table for the sweep.
        w.close();
        QVERIFY(!view.IsOpen());
        QCOMPARE(w.Table(), nullptr);
    }

    void shouldFillTheGridBranchByBranch() {
        // Given branches 1, 3 and 4 configured, branch 3 unreachable
        Fixture f;
        f.WriteConfig("[VORNBASE1]\nNOME_LOJA=Loja Centro\nDATABASE=db1\n"
                      "[VORNBASE3]\nNOME_LOJA=Loja Três\nDATABASE=db3\n"
                      "[VORNBASE4]\nNOME_LOJA=Depósito\nDATABASE=db4\n");
        f.world.databases["db1"] = {"", "", "", EstoqueRow{"", 123, "Café torrado", 1234.5}};
        f.world.databases["db3"] = {"", "Unable to complete network request", "", {}};
        f.world.databases["db4"] = {"", "", "", EstoqueRow{"", 123, "Café torrado", -2.25}};
        TfrmEstoqueFiliais& w = *f.window;
        MessageBoxAnswerer answer(QMessageBox::Ok);
        // When the window opens and the sweep runs
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        // Then the unreachable branch was reported and skipped, the others are
        // in the grid in branch order, the progress bar is full and the first
        // row is current
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.text,
                 QStringLiteral("Falha o conectar\r\nUnable to complete network request"));
        QCOMPARE(answer.seen.objectName, QString::fromLatin1(vorn::kConnectionErrorBoxName));
        QCOMPARE(ShownRows(*f.ui.dbgEstoque->model()),
                 QStringLiteral("Loja Centro | 00123 | Café torrado | 1.234,500\n"
                                "Depósito | 00123 | Café torrado | -2,250"));
        QCOMPARE(f.ui.progress->maximum(), 10);
        QCOMPARE(f.ui.progress->value(), 10);
        QCOMPARE(f.ui.dbgEstoque->currentIndex().row(), 0);
        QCOMPARE(f.ui.dtsEstoque->CurrentRow(), 0);
        const auto marked = [&](int row) {
            return f.ui.dbgEstoque->model()
                ->headerData(row, Qt::Vertical, vorn::EstoqueTableModel::CurrentRowRole)
                .toBool();
        };
        QVERIFY(marked(0));
        QVERIFY(!marked(1));
        QVERIFY(w.isVisible());
    }

    void shouldReportAnErrorThatEndsTheSweep() {
        // Given branch 2's database without the stock table
        Fixture f;
        f.WriteConfig("[VORNBASE1]\nNOME_LOJA=Um\nDATABASE=db1\n"
                      "[VORNBASE2]\nNOME_LOJA=Dois\nDATABASE=db2\n"
                      "[VORNBASE3]\nNOME_LOJA=Três\nDATABASE=db3\n");
        f.world.databases["db1"] = {"", "", "", EstoqueRow{"", 7, "Sal", 1.0}};
        f.world.databases["db2"] = {"", "", "SQL Error: Table unknown", {}};
        f.world.databases["db3"] = {"", "", "", EstoqueRow{"", 7, "Sal", 3.0}};
        TfrmEstoqueFiliais& w = *f.window;
        MessageBoxAnswerer answer(QMessageBox::Ok);
        // When the sweep runs and OK is pressed on the report
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        // Then the standard error report showed the error, and the window
        // stays open with the rows so far
        QVERIFY(answer.seen.seen);
        QCOMPARE(answer.seen.objectName, QString::fromLatin1(vorn::kStandardErrorReportName));
        QCOMPARE(answer.seen.title, QStringLiteral("Vorn_Estoque.exe"));
        QCOMPARE(answer.seen.text,
                 vorn::StandardErrorReportText(QStringLiteral("SQL Error: Table unknown")));
        QCOMPARE(answer.seen.buttons, QMessageBox::Ok | QMessageBox::Abort);
        QVERIFY(w.isVisible());
        QCOMPARE(ShownRows(*f.ui.dbgEstoque->model()), QStringLiteral("Um | 00007 | Sal | 1,000"));
        QCOMPARE(f.ui.progress->value(), 1);
        // Every branch was visited at once; branch 3's row was never shown.
        QVERIFY(w.WaitForVisits(std::chrono::seconds(5)));
        QCOMPARE(f.SortedConnects(), (std::vector<std::string>{"db1", "db2", "db3"}));
    }

    void shouldStopTheSweepWhenClosedMidway() {
        // Given five branches, and F1 pressed while they connect
        Fixture f;
        QByteArray config;
        for (int n = 1; n <= 5; ++n) {
            config += QStringLiteral("[VORNBASE%1]\nDATABASE=db%1\n").arg(n).toUtf8();
            f.world.databases["db" + std::to_string(n)] = {"", "", "", EstoqueRow{"", n, "", 0.0}};
        }
        f.WriteConfig(config);
        TfrmEstoqueFiliais& w = *f.window;
        f.world.onVisit = [&](const std::string& database) {
            if (database == "db2")
                QCoreApplication::postEvent(
                    f.ui.dbgEstoque, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
        };
        QSignalSpy released(f.ui.dtsEstoque, &QAbstractItemModel::modelReset);
        // When the sweep runs
        QVERIFY(f.ShowAndActivate());
        QVERIFY(f.WaitForSweep());
        QTest::qWait(50);
        // Then the window closed, and nothing the visits found afterwards
        // touched the released table
        QVERIFY(!w.isVisible());
        QVERIFY(w.WaitForVisits(std::chrono::seconds(5)));
        QTest::qWait(50);
        QCOMPARE(w.Table(), nullptr);
        QCOMPARE(f.ui.dtsEstoque->rowCount(), 0);
        QCOMPARE(f.SortedConnects(), (std::vector<std::string>{"db1", "db2", "db3", "db4", "db5"}));
        QVERIFY(released.count() >= 1);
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
