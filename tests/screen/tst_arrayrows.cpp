/*
 * Checks that handing the screen handler a whole ArrayRowBatch leaves a table in the same state as
 * sending the rows singly. Two fixtures hold the same five-row display array: one takes
 * setArrayBuffer and setArrayColors row by row, the other a single setArrayRows, and contents()
 * turns each view into text for the comparison. The row-by-row fixture thus supplies the expected
 * cells, so the data rows list only input and the number of "arraydrift" incidents. Further tests
 * count the model's signals for a large batch and send a batch through the event queue.
 */
#include "TestMain.h"

#include "ArrayRowBatch.h"
#include "FieldsFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

namespace {

struct Row
{
    int index;
    QStringList values;
    QStringList backgrounds; // with colours: the cell lists and the row's two
    QStringList foregrounds;
    QString rowBackground;
    QString rowForeground;
    // Decides whether colours are sent at all, which keeps a row without colours apart from one
    // whose colour lists are empty.
    bool coloured = false;
};

Row plain(int index, const QStringList &values)
{
    return Row{index, values, {}, {}, {}, {}, false};
}

// Only backgrounds vary in these tests: the foreground list gets the same length but holds empty
// names, and the row's foreground is empty too.
Row coloured(int index, const QStringList &values, const QStringList &backgrounds, const QString &rowBackground)
{
    return Row{index, values, backgrounds, QStringList(backgrounds.size(), QString()), rowBackground, QString(), true};
}

ArrayRowBatch batchOf(const QString &table, const QList<Row> &rows)
{
    ArrayRowBatch batch;
    batch.setTableName(table);
    for (const Row &row : rows) {
        batch.appendRow(row.index, row.values);
        // setColours takes no row index, so it has to follow the appendRow of the row it belongs
        // to.
        if (row.coloured)
            batch.setColours({row.backgrounds, row.foregrounds, row.rowBackground, row.rowForeground});
    }
    return batch;
}

// Every cell's text and colours of the fixture's array, one line a cell.
QStringList contents(const FieldsFixture &f)
{
    QStringList cells;
    const QAbstractItemModel *model = f.table()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // The texts go into one arg() call because it replaces its markers in a single pass: a
            // cell text containing "%4" stays as it is. A cell without a background prints as
            // #000000, the name of an invalid QColor.
            cells << QStringLiteral("%1,%2 %3 bg=%4 fg=%5")
                         .arg(r)
                         .arg(c)
                         .arg(f.cell(r, c), index.data(Qt::BackgroundRole).value<QColor>().name(),
                              index.data(TableModel::ForegroundNameRole).toString());
        }
    }
    return cells;
}

} // namespace

// Lets addColumn and QFETCH carry the rows in a QVariant. The macro has to stand at global scope,
// outside the unnamed namespace that holds Row.
Q_DECLARE_METATYPE(QList<Row>)

// The screen handler's batch of rows writes what the same rows one by one wrote, in bulk.
class tst_ArrayRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void batchEqualsRowByRow_data();
    void batchEqualsRowByRow();
    void bulkFillAnnouncesNoCell();
    void batchCrossesTheThreadInOneCall();

private:
    std::unique_ptr<FieldsFixture> rowByRow;
    std::unique_ptr<FieldsFixture> batched;
};

// Both arrays start with five rows, so the valid indexes are 0 to 4. Incidents left from before
// are removed, since the tests compare absolute counts.
void tst_ArrayRows::init()
{
    rowByRow = std::make_unique<FieldsFixture>();
    batched = std::make_unique<FieldsFixture>();
    rowByRow->startDisplayArray(5);
    batched->startDisplayArray(5);
    removeIncidents(QStringLiteral("arraydrift"));
}

void tst_ArrayRows::cleanup()
{
    rowByRow.reset();
    batched.reset();
    removeIncidents(QStringLiteral("arraydrift"));
}

void tst_ArrayRows::batchEqualsRowByRow_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("drifts");

    // Row 1 brings two values for three columns, and the indexes 9 and -1 lie outside the array;
    // the whole list is expected to log one incident.
    QTest::newRow("the dialog's tables, drifting rows skipped")
        << QString()
        << QList<Row>{plain(0, {"1", " 2.50 ", "bolt"}), plain(1, {"x", "y"}), plain(4, {"7", "8", "9"}),
                      plain(9, {"a", "b", "c"}), plain(-1, {"a", "b", "c"})}
        << 1;
    // With a record named, too few, too many or no values at all log no incident, unlike the short
    // row in the case above.
    QTest::newRow("a record, fewer values than fields")
        << "s_arr.*" << QList<Row>{plain(2, {"4", "9.90"}), plain(3, {"5", "1.00", "nut", "extra"}), plain(0, {})}
        << 0;
    QTest::newRow("a record in another order than the table")
        << "s_rev.*" << QList<Row>{plain(4, {"bolt", "12"}), plain(1, {"nut"})} << 0;
    QTest::newRow("one column: the last value stays")
        << "s_arr.item" << QList<Row>{plain(3, {"first", "last"}), plain(2, {}), plain(1, {"only"})} << 0;
    QTest::newRow("a name that is no column") << "s_arr.nosuch" << QList<Row>{plain(1, {"x"})} << 0;
    QTest::newRow("the same row twice: the later wins")
        << "s_arr.*" << QList<Row>{plain(1, {"a", "b", "c"}), plain(1, {"d", "e", "f"})} << 0;
    // Covers a colour name with spaces and capitals, an empty name between two set ones, a row
    // colour without cell colours, and a row that sends none.
    QTest::newRow("colours of cells and rows")
        << "s_arr.*"
        << QList<Row>{coloured(0, {"a", "b", "c"}, {" RED ", "", "blue"}, QString()),
                      coloured(2, {"d", "e", "f"}, {}, "yellow"), plain(3, {"g", "h", "i"})}
        << 0;
    QTest::newRow("colours without a table name go to the dialog's first table")
        << QString() << QList<Row>{coloured(1, {"a", "b", "c"}, {"green"}, "cyan")} << 0;
}

void tst_ArrayRows::batchEqualsRowByRow()
{
    QFETCH(QString, table);
    QFETCH(QList<Row>, rows);
    QFETCH(int, drifts);

    for (const Row &row : std::as_const(rows)) {
        // An empty table name selects the overload without a table, while setArrayColors below is
        // given the empty name itself.
        if (table.isEmpty())
            rowByRow->handler->setArrayBuffer(row.index, row.values);
        else
            rowByRow->handler->setArrayBuffer(row.index, table, row.values);
        if (row.coloured)
            rowByRow->handler->setArrayColors(row.index, table, row.backgrounds, row.foregrounds, row.rowBackground,
                                              row.rowForeground);
    }
    QCOMPARE(incidentTexts(QStringLiteral("arraydrift")).size(), drifts);
    // Cleared between the two runs so that the next count holds the batch's incidents alone.
    removeIncidents(QStringLiteral("arraydrift"));

    // Watches the model while the batch is written and fails the test if its signals or indexes
    // become inconsistent.
    QAbstractItemModelTester tester(batched->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    batched->handler->setArrayRows(batchOf(table, rows));
    QCOMPARE(incidentTexts(QStringLiteral("arraydrift")).size(), drifts);
    QCOMPARE(contents(*batched), contents(*rowByRow));
}

void tst_ArrayRows::bulkFillAnnouncesNoCell()
{
    constexpr int rows = 3000;
    // Replaces the five rows from init() before the spies exist, so the resize is not counted
    // among the changes.
    batched->startDisplayArray(rows);
    QList<Row> list;
    for (int r = 0; r < rows; ++r) {
        const QStringList values{QString::number(r), QStringLiteral("%1.00").arg(r), QStringLiteral("item %1").arg(r)};
        // Every hundredth row is coloured, 0 to 2900, which makes 30 of 3000; the checks at the
        // end use 2900 and its plain neighbour 2901.
        list.append(r % 100 == 0 ? coloured(r, values, {"red"}, "yellow") : plain(r, values));
    }
    TableModel *model = batched->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy modelChanges(model, &QAbstractItemModel::dataChanged);
    QSignalSpy viewChanges(batched->table()->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    batched->handler->setArrayRows(batchOf(QStringLiteral("s_arr.*"), list));
    // One change for the texts and one for the colours, over the rows they cover.
    QCOMPARE(modelChanges.size(), 2);
    QCOMPARE(viewChanges.size(), 2);
    QCOMPARE(resets.size(), 0);
    const auto top = modelChanges.at(0).at(0).value<QModelIndex>();
    const auto bottom = modelChanges.at(0).at(1).value<QModelIndex>();
    // The first change is the one for the texts: a single range from cell (0,0) to (2999,2).
    QCOMPARE((QList<int>{top.row(), top.column(), bottom.row(), bottom.column()}), (QList<int>{0, 0, rows - 1, 2}));
    QCOMPARE(batched->cell(rows - 1, 2), QStringLiteral("item 2999"));
    QCOMPARE(model->index(2900, 0).data(TableModel::ForegroundNameRole).toString(), QString());
    // Only column 0 was given "red", so a background in column 1 comes from the row's "yellow".
    QVERIFY(model->index(2900, 1).data(Qt::BackgroundRole).isValid());
    QVERIFY(!model->index(2901, 1).data(Qt::BackgroundRole).isValid());
}

void tst_ArrayRows::batchCrossesTheThreadInOneCall()
{
    // The protocol thread's road: the batch queued by name, as a value of its own.
    ArrayRowBatch batch = batchOf(QStringLiteral("s_arr.*"), {plain(0, {"1", "2", QString::fromUtf8("Grüße")})});
    QVERIFY(QMetaObject::invokeMethod(batched->handler, "setArrayRows", Qt::QueuedConnection,
                                      Q_ARG(ArrayRowBatch, batch)));
    // Still empty, because a queued call runs only when the event loop does; QTRY_COMPARE then
    // runs the loop until the text arrives.
    QCOMPARE(batched->cell(0, 2), QString());
    QTRY_COMPARE(batched->cell(0, 2), QString::fromUtf8("Grüße"));
}

TESK_TEST_MAIN(tst_ArrayRows)
#include "tst_arrayrows.moc"
