// bufEstoque, the grid's table model: it owns the rows the sweep appends and
// gives the grid their display formats, alignment and titles, read-only.
// The formats' own rules are the core's (display_format_test): here, that
// each column shows its value through the right one, with the separators the
// model was given. Every model here runs under QAbstractItemModelTester.
#include <memory>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "support/UiTestMain.h"
#include "ui/EstoqueTableModel.h"

using vorn::EstoqueRow;
using vorn::EstoqueTableModel;
using vorn::NumberSeparators;

// The tests feed rows to the table model through AppendRow and read them back only as a view
// would, through index, data, headerData and the model's signals. Each test builds its own
// TestedModel, so no rows or separators carry over from one test to the next. Qt Test runs the
// slot ending in _data first and then the slot of the same name once per table row. The metatype
// declarations let those tables hold the separators and rows as QVariant values.
Q_DECLARE_METATYPE(NumberSeparators)
Q_DECLARE_METATYPE(EstoqueRow)

namespace {

const NumberSeparators kBrazilian{".", ","};
const NumberSeparators kEnglish{",", "."};

// One row's shown texts joined by " | ".
QString ShownRow(const QAbstractItemModel& model, int row) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c)
        cells << model.index(row, c).data(Qt::DisplayRole).toString();
    return cells.join(QStringLiteral(" | "));
}

// A model and its tester, which checks every change the model announces.
struct TestedModel {
    explicit TestedModel(const NumberSeparators& separators = kBrazilian) : model(separators) {}
    EstoqueTableModel model;
    // Declared after the model because members are built in order and destroyed in reverse, so the
    // tester never outlives the model it points to. QtTest mode turns a broken model rule into a
    // failure of the running test.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class TestEstoqueModel : public QObject {
    Q_OBJECT

  private slots:
    void shouldStartWithFourTitledColumnsAndNoRows() {
        TestedModel t;
        QCOMPARE(t.model.rowCount(), 0);
        QStringList titles;
        for (int c = 0; c < t.model.columnCount(); ++c)
            titles << t.model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"LOJA", "PRODUTO", "NOME", "ESTOQUE"}));
        // Sections count from 0, so 4 is one past the last column and must give an invalid
        // QVariant, not an empty title.
        QCOMPARE(t.model.headerData(4, Qt::Horizontal), QVariant());
    }

    void shouldShowEachColumnInItsDisplayFormat_data() {
        QTest::addColumn<NumberSeparators>("separators");
        QTest::addColumn<EstoqueRow>("row");
        QTest::addColumn<QString>("shown");

        // Code 123 is padded with zeros to five digits, and 1234.5 gets a thousands separator and
        // three decimals: 1.234,500.
        QTest::newRow("Brazilian separators, text as stored")
            << kBrazilian << EstoqueRow{"Loja Centro", 123, "Café torrado", 1234.5}
            << QStringLiteral("Loja Centro | 00123 | Café torrado | 1.234,500");
        QTest::newRow("English separators")
            << kEnglish << EstoqueRow{"Loja Centro", 123, "Café torrado", 1234.5}
            << QStringLiteral("Loja Centro | 00123 | Café torrado | 1,234.500");
        // Zeros are shown, not left blank: code 0 gives 00000 and stock 0.0 gives 0,000. Only the
        // empty name leaves a gap.
        QTest::newRow("the empty row of a product a branch lacks")
            << kBrazilian << EstoqueRow{"Filial", 0, "", 0.0}
            << QStringLiteral("Filial | 00000 |  | 0,000");
    }

    void shouldShowEachColumnInItsDisplayFormat() {
        QFETCH(NumberSeparators, separators);
        QFETCH(EstoqueRow, row);
        QFETCH(QString, shown);
        TestedModel t(separators);
        t.model.AppendRow(row);
        QCOMPARE(t.model.rowCount(), 1);
        QCOMPARE(ShownRow(t.model, 0), shown);
    }

    void shouldAlignNumbersRightAndTextsLeft() {
        TestedModel t;
        t.model.AppendRow(EstoqueRow{"Loja", 42, "Nome", 2.5});
        // Reads row 0, so a row must be appended before the first call.
        const auto alignment = [&](int column) {
            return t.model.index(0, column).data(Qt::TextAlignmentRole).toInt();
        };
        const int right = int(Qt::AlignRight | Qt::AlignVCenter);
        const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(alignment(EstoqueTableModel::Loja), left);
        QCOMPARE(alignment(EstoqueTableModel::CodProduto), right);
        QCOMPARE(alignment(EstoqueTableModel::NomeProduto), left);
        QCOMPARE(alignment(EstoqueTableModel::Estoque), right);
        // Every title left, over numbers too.
        for (int c = 0; c < t.model.columnCount(); ++c)
            QCOMPARE(t.model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), left);
    }

    void shouldNeverBeEditable() {
        TestedModel t;
        t.model.AppendRow(EstoqueRow{"Loja", 1, "Nome", 1.0});
        for (int c = 0; c < t.model.columnCount(); ++c) {
            const QModelIndex cell = t.model.index(0, c);
            QCOMPARE(t.model.flags(cell),
                     Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
            const QString before = cell.data().toString();
            // The refusal must show in the return value and in the unchanged text compared next.
            QVERIFY(!t.model.setData(cell, QStringLiteral("x")));
            QCOMPARE(cell.data().toString(), before);
        }
    }

    void shouldAnnounceEachAppendedRowAloneAtTheEnd() {
        TestedModel t;
        QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&t.model, &QAbstractItemModel::modelReset);
        for (int i = 0; i < 3; ++i) {
            t.model.AppendRow(EstoqueRow{"Loja " + std::to_string(i + 1), i, "", 0.0});
            QCOMPARE(inserted.count(), i + 1);
            // Arguments 1 and 2 of rowsInserted are the first and last new row. Both equal i, so
            // the third append (i = 2) announces rows 2 to 2 and nothing else.
            QCOMPARE(inserted.last().at(1).toInt(), i);
            QCOMPARE(inserted.last().at(2).toInt(), i);
            QCOMPARE(t.model.index(i, 0).data().toString(), QStringLiteral("Loja %1").arg(i + 1));
        }
        // Earlier rows stay where they were.
        QCOMPARE(t.model.index(0, 0).data().toString(), QStringLiteral("Loja 1"));
        // A reset would make views drop their selection and scroll position, so appending must not
        // cause one.
        QCOMPARE(reset.count(), 0);
    }

    void shouldShowNoRowsOnceReleasedAndTheNextFromTheTop() {
        TestedModel t;
        t.model.AppendRow(EstoqueRow{"Um", 1, "", 0.0});
        t.model.AppendRow(EstoqueRow{"Dois", 2, "", 0.0});
        // Rows are still readable when the views are told to drop them.
        int rowsWhenTold = -1;
        QString secondWhenTold;
        // The handler runs inside Release, before it returns, so it sees the model as a view does
        // at that moment. The initial -1 tells a signal that never came from a model already
        // emptied.
        connect(&t.model, &QAbstractItemModel::modelAboutToBeReset, this, [&] {
            rowsWhenTold = t.model.rowCount();
            secondWhenTold = t.model.index(1, 0).data().toString();
        });
        QSignalSpy reset(&t.model, &QAbstractItemModel::modelReset);

        t.model.Release();

        QCOMPARE(reset.count(), 1);
        QCOMPARE(rowsWhenTold, 2);
        QCOMPARE(secondWhenTold, QStringLiteral("Dois"));
        QCOMPARE(t.model.rowCount(), 0);
        QVERIFY(!t.model.index(0, 0).isValid());
        QCOMPARE(t.model.headerData(0, Qt::Vertical), QVariant());

        // A released model can be filled again, and the new row takes index 0 with nothing left of
        // the old two.
        t.model.AppendRow(EstoqueRow{"Três", 3, "", 0.0});
        QCOMPARE(t.model.rowCount(), 1);
        QCOMPARE(ShownRow(t.model, 0), QStringLiteral("Três | 00003 |  | 0,000"));
    }

    void shouldGiveTheIndicatorColumnNoText() {
        // The current row's mark is drawn, never text an assistive tool
        // would read out for every row.
        TestedModel t;
        t.model.AppendRow(EstoqueRow{"Um", 1, "", 0.0});
        t.model.AppendRow(EstoqueRow{"Dois", 2, "", 0.0});
        // toString makes an invalid value and an empty text compare equal, so either one passes.
        for (int r = 0; r < t.model.rowCount(); ++r)
            QCOMPARE(t.model.headerData(r, Qt::Vertical).toString(), QString());
    }
};

// The test class is defined in a .cpp file, so its moc output has to be included after it for the
// meta-object code to be built.
VORN_UI_TEST_MAIN(TestEstoqueModel)
#include "tst_estoquemodel.moc"
