// The grid's data source over the result table: columns, titles, formats,
// alignment, appends, release and the current-row indicator.
#include <memory>

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include "support/UiTestMain.h"
#include "ui/EstoqueTableModel.h"

using vorn::EstoqueRow;
using vorn::EstoqueTableModel;
using vorn::NumberSeparators;
using vorn::ResultTable;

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

std::unique_ptr<ResultTable> OpenTable() {
    auto table = std::make_unique<ResultTable>();
    table->Open();
    return table;
}

// Ways a bound table stops giving the model rows.
enum Loss { Released, Closed, Unbound };

} // namespace

class TestEstoqueModel : public QObject {
    Q_OBJECT

  private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void shouldShowTitledColumnsButNoRowsWhenUnbound() {
        // Given a model that no table was bound to
        EstoqueTableModel model(kBrazilian);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Then it has the four titled columns and no rows
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), int(EstoqueTableModel::ColumnCount));
        QCOMPARE(model.columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < model.columnCount(); ++c)
            titles << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"LOJA", "PRODUTO", "NOME", "ESTOQUE"}));
        QCOMPARE(model.DataSet(), nullptr);
    }

    void shouldFormatEachColumn_data() {
        QTest::addColumn<NumberSeparators>("separators");
        QTest::addColumn<EstoqueRow>("row");
        QTest::addColumn<QString>("shown");

        QTest::newRow("thousands and decimals, Brazilian")
            << kBrazilian << EstoqueRow{"Loja Centro", 123, "Café torrado", 1234.5}
            << QStringLiteral("Loja Centro | 00123 | Café torrado | 1.234,500");
        QTest::newRow("thousands and decimals, English")
            << kEnglish << EstoqueRow{"Loja Centro", 123, "Café torrado", 1234.5}
            << QStringLiteral("Loja Centro | 00123 | Café torrado | 1,234.500");
        QTest::newRow("zero code and stock, empty name")
            << kBrazilian << EstoqueRow{"Filial", 0, "", 0.0}
            << QStringLiteral("Filial | 00000 |  | 0,000");
        QTest::newRow("negative code, tiny negative stock keeps its sign")
            << kBrazilian << EstoqueRow{"A", -12, "B", -0.0004}
            << QStringLiteral("A | -00012 | B | -0,000");
        QTest::newRow("long code not cut, millions grouped")
            << kEnglish << EstoqueRow{"A", 1234567, "B", 1234567.891}
            << QStringLiteral("A | 1234567 | B | 1,234,567.891");
        QTest::newRow("rounding carries into the thousands")
            << kBrazilian << EstoqueRow{"A", 1, "B", 999.9996}
            << QStringLiteral("A | 00001 | B | 1.000,000");
        QTest::newRow("no grouping when the thousands setting is empty")
            << NumberSeparators{"", ","} << EstoqueRow{"A", 1, "B", -1234.5}
            << QStringLiteral("A | 00001 | B | -1234,500");
    }

    void shouldFormatEachColumn() {
        QFETCH(NumberSeparators, separators);
        QFETCH(EstoqueRow, row);
        QFETCH(QString, shown);
        // Given a bound table with one row
        auto table = OpenTable();
        EstoqueTableModel model(separators);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetDataSet(table.get());
        // When the row is appended
        table->AppendRow(row);
        // Then the grid shows it through the display formats
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(ShownRow(model, 0), shown);
    }

    void shouldGiveRawValuesAndAlignNumbersRight() {
        auto table = OpenTable();
        table->AppendRow(EstoqueRow{"Loja", 42, "Nome", 2.5});
        EstoqueTableModel model(kBrazilian);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetDataSet(table.get());

        const int role = EstoqueTableModel::RawValueRole;
        QCOMPARE(model.index(0, EstoqueTableModel::Loja).data(role),
                 QVariant(QStringLiteral("Loja")));
        QCOMPARE(model.index(0, EstoqueTableModel::CodProduto).data(role), QVariant(42));
        QCOMPARE(model.index(0, EstoqueTableModel::NomeProduto).data(role),
                 QVariant(QStringLiteral("Nome")));
        QCOMPARE(model.index(0, EstoqueTableModel::Estoque).data(role), QVariant(2.5));

        const auto alignment = [&](int column) {
            return model.index(0, column).data(Qt::TextAlignmentRole).toInt();
        };
        const int right = int(Qt::AlignRight | Qt::AlignVCenter);
        const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(alignment(EstoqueTableModel::Loja), left);
        QCOMPARE(alignment(EstoqueTableModel::CodProduto), right);
        QCOMPARE(alignment(EstoqueTableModel::NomeProduto), left);
        QCOMPARE(alignment(EstoqueTableModel::Estoque), right);
    }

    void shouldNeverBeEditable() {
        auto table = OpenTable();
        table->AppendRow(EstoqueRow{"Loja", 1, "Nome", 1.0});
        EstoqueTableModel model(kBrazilian);
        model.SetDataSet(table.get());
        // A flat table: cells have no children.
        QCOMPARE(model.columnCount(model.index(0, 0)), 0);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        for (int c = 0; c < model.columnCount(); ++c) {
            const Qt::ItemFlags flags = model.flags(model.index(0, c));
            QCOMPARE(flags, Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            QVERIFY(!model.setData(model.index(0, c), QStringLiteral("x")));
        }
    }

    void shouldAnnounceEachAppendedRowAtTheEnd() {
        // Given an empty bound table
        auto table = OpenTable();
        EstoqueTableModel model(kBrazilian);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetDataSet(table.get());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // When three rows are appended one by one
        for (int i = 0; i < 3; ++i) {
            table->AppendRow(EstoqueRow{"Loja " + std::to_string(i + 1), i, "", 0.0});
            // Then each is announced alone, at the end, and shown at once
            QCOMPARE(inserted.count(), i + 1);
            QCOMPARE(inserted.last().at(1).toInt(), i);
            QCOMPARE(inserted.last().at(2).toInt(), i);
            QCOMPARE(model.rowCount(), i + 1);
            QCOMPARE(model.index(i, 0).data().toString(), QStringLiteral("Loja %1").arg(i + 1));
        }
        QCOMPARE(reset.count(), 0);
    }

    void shouldShowRowsAlreadyInTheTableWhenBound() {
        auto table = OpenTable();
        table->AppendRow(EstoqueRow{"Um", 1, "", 0.0});
        table->AppendRow(EstoqueRow{"Dois", 2, "", 0.0});
        EstoqueTableModel model(kBrazilian);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.SetDataSet(table.get());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Dois"));
    }

    void shouldShowNoRowsOnceTheTableIsGone_data() {
        QTest::addColumn<int>("loss");
        QTest::newRow("released (destroyed)") << int(Released);
        QTest::newRow("closed, which drops its rows") << int(Closed);
        QTest::newRow("unbound from the model") << int(Unbound);
    }

    void shouldShowNoRowsOnceTheTableIsGone() {
        QFETCH(int, loss);
        // Given a bound table with rows, the second one current
        auto table = OpenTable();
        EstoqueTableModel model(kBrazilian);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetDataSet(table.get());
        table->AppendRow(EstoqueRow{"Um", 1, "", 0.0});
        table->AppendRow(EstoqueRow{"Dois", 2, "", 0.0});
        QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Rows are still readable when the views are told to let go of them
        int rowsWhenTold = -1;
        QString firstWhenTold;
        connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] {
            rowsWhenTold = model.rowCount();
            firstWhenTold = model.index(0, 0).data().toString();
        });
        ResultTable* const bound = table.get();

        // When the table goes that way
        switch (loss) {
        case Released:
            table.reset();
            break;
        case Closed:
            table->Close();
            break;
        case Unbound:
            model.SetDataSet(nullptr);
            break;
        }

        // Then the model was reset once to no rows, bound still only to a
        // closed table
        QCOMPARE(aboutToReset.count(), 1);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(rowsWhenTold, 2);
        QCOMPARE(firstWhenTold, QStringLiteral("Um"));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.CurrentRow(), -1);
        QCOMPARE(model.DataSet(), loss == Closed ? bound : nullptr);
        QVERIFY(!model.index(0, 0).data().isValid());
        if (loss == Released)
            return;

        // And later appends reach the model only from the table still bound,
        // shown from the top again
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        table->Open();
        table->AppendRow(EstoqueRow{"Três", 3, "", 0.0});
        if (loss == Unbound) {
            QCOMPARE(inserted.count(), 0);
            QCOMPARE(model.rowCount(), 0);
            return;
        }
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.last().at(1).toInt(), 0);
        QCOMPARE(inserted.last().at(2).toInt(), 0);
        QCOMPARE(ShownRow(model, 0), QStringLiteral("Três | 00003 |  | 0,000"));
        QCOMPARE(model.CurrentRow(), 0);
    }

    void shouldMarkOnlyTheCurrentRow() {
        // Given a bound table
        auto table = OpenTable();
        EstoqueTableModel model(kBrazilian);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetDataSet(table.get());
        QSignalSpy moved(&model, &EstoqueTableModel::currentRowChanged);
        const auto markers = [&] {
            QString marks;
            for (int r = 0; r < model.rowCount(); ++r)
                marks +=
                    model.headerData(r, Qt::Vertical, EstoqueTableModel::CurrentRowRole).toBool()
                        ? u'>'
                        : u'.';
            return marks;
        };
        // When three rows are appended, the last appended is current
        for (int i = 0; i < 3; ++i)
            table->AppendRow(EstoqueRow{"L", i, "", 0.0});
        QCOMPARE(markers(), QStringLiteral("..>"));
        // The mark is drawn by the grid, never text an assistive tool reads.
        QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QString());
        QCOMPARE(moved.count(), 3);
        // When the table moves to its first row
        table->First();
        QCOMPARE(markers(), QStringLiteral(">.."));
        QCOMPARE(model.CurrentRow(), 0);
        QCOMPARE(moved.last().at(0).toInt(), 0);
        // When the grid moves its cursor
        model.SetCurrentRow(1);
        QCOMPARE(markers(), QStringLiteral(".>."));
        QCOMPARE(table->CurrentRow().value_or(99), std::size_t{1});
        // A row beyond the end is ignored
        model.SetCurrentRow(7);
        QCOMPARE(markers(), QStringLiteral(".>."));
    }
};

VORN_UI_TEST_MAIN(TestEstoqueModel)
#include "tst_estoquemodel.moc"
