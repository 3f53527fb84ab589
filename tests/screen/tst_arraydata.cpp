/*
 * Checks how array data sent by the program reaches the tables of the current dialog, from single
 * rows and cells to bulk fills, clearing, colours and the current line. Every test gets a new
 * FieldsFixture from init(), and most start a DISPLAY ARRAY, call the handler and compare the
 * cells stored in the model. Rows whose value count does not fit a table must be skipped and leave
 * an "arraydrift" incident file, so these files are removed before and after each test. Row
 * arguments count from 0, while array lines and the number in "s_arr[3].*" count from 1.
 */
#include "TestMain.h"

#include "FieldsFixture.h"
#include "MyFilter.h"
#include "StderrCapture.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QHeaderView>

#include <memory>

namespace {

// Consecutive values make each cell tell its own place: after a bulk fill of the three-column
// table with numbers(1, n), row r and column c hold 3 * r + c + 1.
QStringList numbers(int from, int count)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QString::number(from + i);
    return values;
}

} // namespace

// DISPLAY ARRAY rows, bulk fills, CLEAR of array rows, colours and the array line.
class tst_ArrayData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowIntoTheContextTables();
    void driftIsSkippedWithAnIncident_data();
    void driftIsSkippedWithAnIncident();
    void driftStopsAtTheFirstMismatchingTable();
    void namedRowAndCell();
    void bulkFillCutsRowsAndDropsTheRest();
    void bulkFillOfTenThousandRows();
    void bulkFillKeepsTheSortIndicator_data();
    void bulkFillKeepsTheSortIndicator();
    void bulkFillByTableName();
    void clearRows_data();
    void clearRows();
    void clearRowsFromALine();
    void colours();
    void arrayAndScreenLine();
    void nothingWithoutAFormOrContext();

private:
    // A second screen array of two columns, added to the newest context after s_arr.
    TableView *addSecondTable();

    // Replaced in init() and released in cleanup(), so no window or context carries over between
    // tests or data rows.
    std::unique_ptr<FieldsFixture> f;
};

// Qt Test calls this before each data row too. Old files go here as well as in cleanup(), because
// a run that was broken off may have left some that would spoil the counts.
void tst_ArrayData::init()
{
    f = std::make_unique<FieldsFixture>();
    removeIncidents(QStringLiteral("arraydrift"));
}

// The fixture goes first, so that anything written while it is torn down is removed too.
void tst_ArrayData::cleanup()
{
    f.reset();
    removeIncidents(QStringLiteral("arraydrift"));
}

// Needs a running dialog, since the table is added to the current context. The view belongs to the
// form widget, the model to the view and the filter to the form, so nothing has to be deleted
// here.
TableView *tst_ArrayData::addSecondTable()
{
    auto *view = new TableView(f->form->formWidget());
    view->setObjectName(QStringLiteral("s_two"));
    // Two columns against the three of s_arr, so no row without a table name can fit both.
    auto *model = new TableModel(5, 2, view);
    auto *filter = new MyFilter(f->form);
    filter->setSourceModel(model);
    view->setModel(filter);
    model->setTableView(view);
    view->setForm(f->form);
    f->handler->getCurrentContext()->addScreenRecord(view, false);
    return view;
}

void tst_ArrayData::rowIntoTheContextTables()
{
    f->startDisplayArray(5);
    // Checks the model's signals and indexes during the writes below and reports a violation as a
    // test failure, so it has to be created before them.
    QAbstractItemModelTester tester(f->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f->handler->setArrayBuffer(1, QStringList{"1", "2.50", "bolt"});
    QCOMPARE((QStringList{f->cell(1, 0), f->cell(1, 1), f->cell(1, 2)}), (QStringList{"1", "2.50", "bolt"}));
    // Rows outside the model are not written, and nothing breaks.
    f->handler->setArrayBuffer(7, QStringList{"x", "y", "z"});
    f->handler->setArrayBuffer(-1, QStringList{"x", "y", "z"});
    QCOMPARE(f->model()->rowCount(), 5);
    QVERIFY(incidentTexts(QStringLiteral("arraydrift")).isEmpty());
}

void tst_ArrayData::driftIsSkippedWithAnIncident_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("preview");
    QTest::newRow("too few values") << 2 << "1 | 2";
    // The preview shows eight values and counts the rest: 10 - 8 = 2 more.
    QTest::newRow("ten values") << 10 << "1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | \u2026 (2 more)";
}

void tst_ArrayData::driftIsSkippedWithAnIncident()
{
    QFETCH(int, count);
    QFETCH(QString, preview);
    f->startDisplayArray(5);
    // Must exist before the call, or the message would go to the real stderr.
    StderrCapture capture;
    f->handler->setArrayBuffer(0, numbers(1, count));
    // A mismatched row is dropped as a whole: even with two values, which would fit the first two
    // columns, nothing is written.
    for (int c = 0; c < 3; ++c)
        QCOMPARE(f->cell(0, c), QString());
    const QStringList incidents = incidentTexts(QStringLiteral("arraydrift"));
    QCOMPARE(incidents.size(), 1);
    const QString &text = incidents.first();
    QVERIFY2(text.startsWith(QStringLiteral("Form / 4GL column-count mismatch (skipped, not fatal)\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Form:             w_fields\n")));
    QVERIFY(text.contains(QStringLiteral("Table:            s_arr\n")));
    QVERIFY(text.contains(QStringLiteral("Expected columns: 3\n")));
    QVERIFY(text.contains(QStringLiteral("Received values:  %1\n").arg(count)));
    // The blank line after the preview is part of the match, so extra values behind the expected
    // ones would fail.
    QVERIFY2(text.contains(QStringLiteral("Received row preview:\n") + preview + QStringLiteral("\n\n")), qPrintable(text));
    QVERIFY(capture.text().contains(
        QStringLiteral("[ARRAY-DRIFT] skipped stale setArrayBuffer form=w_fields table=s_arr row=0 expected=3 received=%1")
            .arg(count)));
}

// Without a table name a row goes to the context's tables in the order they were added, here s_arr
// with three columns and then s_two with two. The first misfit ends the walk; tables already
// written keep the row.
void tst_ArrayData::driftStopsAtTheFirstMismatchingTable()
{
    f->startDisplayArray(5);
    TableView *second = addSecondTable();
    // Fits s_arr, drifts at the second table: the first keeps the row.
    f->handler->setArrayBuffer(0, QStringList{"a", "b", "c"});
    QCOMPARE(f->cell(0, 2), QStringLiteral("c"));
    QCOMPARE(second->tableModel()->storedText(0, 0), QString());
    QCOMPARE(incidentTexts(QStringLiteral("arraydrift")).size(), 1);
    // Starts the count afresh, so the single incident below belongs to the second call.
    removeIncidents(QStringLiteral("arraydrift"));
    // Fits the second, drifts at the first: the second is never reached.
    f->handler->setArrayBuffer(1, QStringList{"x", "y"});
    QCOMPARE(second->tableModel()->storedText(1, 0), QString());
    QCOMPARE(f->cell(1, 0), QString());
    QCOMPARE(incidentTexts(QStringLiteral("arraydrift")).size(), 1);
}

void tst_ArrayData::namedRowAndCell()
{
    f->startDisplayArray(5);
    // With a record name a short row is accepted: two values fill qty and price, and item stays
    // empty.
    f->handler->setArrayBuffer(2, QStringLiteral("s_arr.*"), QStringList{"4", "9.90"});
    QCOMPARE((QStringList{f->cell(2, 0), f->cell(2, 1), f->cell(2, 2)}), (QStringList{"4", "9.90", ""}));
    // A record in another order than the table: each value under its own column.
    f->handler->setArrayBuffer(4, QStringLiteral("s_rev.*"), QStringList{"bolt", "12"});
    QCOMPARE((QStringList{f->cell(4, 0), f->cell(4, 1), f->cell(4, 2)}), (QStringList{"12", "", "bolt"}));
    // One column: the values go one after another into the cell, the last stays.
    f->handler->setArrayBuffer(3, QStringLiteral("s_arr.item"), QStringList{"first", "last"});
    QCOMPARE(f->cell(3, 2), QStringLiteral("last"));
    // A column that does not exist and a field outside any array are ignored; the plain field "a"
    // must not receive the value.
    f->handler->setArrayBuffer(3, QStringLiteral("s_arr.nosuch"), QStringList{"x"});
    f->handler->setArrayBuffer(3, QStringLiteral("a"), QStringList{"x"});
    QCOMPARE(f->text("a"), QString());
}

void tst_ArrayData::bulkFillCutsRowsAndDropsTheRest()
{
    f->startDisplayArray(4);
    // Raising the limit alone adds no rows, as ARRCOUNT is still 4.
    f->handler->getCurrentContext()->setOption(QStringLiteral("MAXARRSIZE"), 10);
    QCOMPARE(f->model()->rowCount(), 4);
    QAbstractItemModelTester tester(f->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Seven values make 7 / 3 = 2 whole rows; the seventh is dropped and the model shrinks from
    // four rows to two.
    f->handler->loadArrayValues(numbers(1, 7));
    QCOMPARE(f->model()->rowCount(), 2);
    QCOMPARE((QStringList{f->cell(1, 0), f->cell(1, 1), f->cell(1, 2)}), (QStringList{"4", "5", "6"}));
    QCOMPARE(f->table()->currentIndex().row(), 0);
}

void tst_ArrayData::bulkFillOfTenThousandRows()
{
    constexpr int rows = 10000;
    f->startDisplayArray(rows);
    QCOMPARE(f->model()->rowCount(), rows);
    QStringList values;
    values.reserve(rows * 3);
    for (int r = 0; r < rows; ++r)
        values << QString::number(r + 1) << QStringLiteral("%1.00").arg(r) << QStringLiteral("item %1").arg(r);
    // Shown before the timer starts, so the measured fill works on a visible form.
    f->form->show();
    QElapsedTimer timer;
    timer.start();
    f->handler->loadArrayValues(values);
    const qint64 elapsed = timer.elapsed();
    // The time is printed and not checked, so a slow machine cannot fail the test.
    qInfo("bulk fill of %d rows: %lld ms", rows, static_cast<long long>(elapsed));
    QCOMPARE(f->model()->rowCount(), rows);
    QCOMPARE(f->cell(rows - 1, 2), QStringLiteral("item 9999"));
    // Read through the view's own model, so the filter in front must have followed the fill too.
    // Column 0 holds r + 1, hence 10000 in the row whose item is 9999.
    QCOMPARE(f->table()->model()->index(rows - 1, 0).data().toString(), QStringLiteral("10000"));
}

void tst_ArrayData::bulkFillKeepsTheSortIndicator_data()
{
    QTest::addColumn<bool>("clientSortAllowed");
    QTest::newRow("client sort allowed") << true;
    QTest::newRow("ON KEY F29 registered") << false;
}

void tst_ArrayData::bulkFillKeepsTheSortIndicator()
{
    QFETCH(bool, clientSortAllowed);
    f->startDisplayArray(3);
    f->form->setSortAllowed(clientSortAllowed);
    f->table()->setSortingEnabled(true);
    // Set before the fill, because the point is that new data leaves the chosen column and
    // direction alone, whether or not the client may sort.
    f->table()->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    f->handler->loadArrayValues(QStringList{"1", "a", "z", "2", "b", "y"});
    QVERIFY(f->table()->isSortingEnabled());
    QCOMPARE(f->table()->horizontalHeader()->sortIndicatorSection(), 2);
    QCOMPARE(f->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The program owns the order: rows stay as sent.
    QCOMPARE(f->table()->model()->index(0, 0).data().toString(), QStringLiteral("1"));
}

void tst_ArrayData::bulkFillByTableName()
{
    f->startDisplayArray(3);
    // No table matches "other.*", and it uses up no values: s_arr takes all nine, three rows
    // ending in "9".
    f->handler->loadArrayValues(QStringList{"other.*", "s_arr.*"}, numbers(1, 9));
    QCOMPARE(f->model()->rowCount(), 3);
    QCOMPARE(f->cell(2, 2), QStringLiteral("9"));
    // A name without "*" is no table name.
    f->handler->loadArrayValues(QStringList{"s_arr"}, numbers(1, 3));
    // Had the three values been loaded, one row would be left; three rows show that the call did
    // nothing.
    QCOMPARE(f->model()->rowCount(), 3);
}

void tst_ArrayData::clearRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("emptied");
    QTest::newRow("line 3") << "s_arr[3].*" << 2;
    QTest::newRow("no line is the first row") << "s_arr.*" << 0;
    QTest::newRow("line 0 changes nothing") << "s_arr[0].*" << -1;
    QTest::newRow("no number changes nothing") << "s_arr[x].*" << -1;
}

void tst_ArrayData::clearRows()
{
    QFETCH(QString, name);
    QFETCH(int, emptied);
    f->startDisplayArray(4);
    f->handler->loadArrayValues(numbers(1, 12));
    f->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->form));
    f->handler->clearDisplayArrayRows(QStringList{name});
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            QCOMPARE(f->cell(r, c).isEmpty(), r == emptied);
    }
}

void tst_ArrayData::clearRowsFromALine()
{
    f->startDisplayArray(4);
    f->handler->loadArrayValues(numbers(1, 12));
    // The number is a row counted from 0, so rows 2 and 3 are emptied and row 1 still ends in 1 *
    // 3 + 2 + 1 = 6. The rows stay in the model without text.
    f->handler->clearArrayRowsFrom(QStringLiteral("s_arr.*"), 2);
    QCOMPARE(f->model()->rowCount(), 4);
    QCOMPARE(f->cell(1, 2), QStringLiteral("6"));
    QCOMPARE(f->cell(2, 0), QString());
    QCOMPARE(f->cell(3, 2), QString());
    // A negative start counts as the first row, so row 0 is emptied as well.
    f->handler->clearArrayRowsFrom(QStringLiteral("s_arr.*"), -3);
    QCOMPARE(f->cell(0, 0), QString());
}

void tst_ArrayData::colours()
{
    f->startDisplayArray(3);
    f->handler->loadArrayValues(numbers(1, 9));
    const QAbstractItemModel *model = f->model();
    // The first list colours backgrounds column by column. Spaces and capitals in a name do not
    // matter, and the third column, which has no entry, stays uncoloured.
    f->handler->setArrayColors(1, QStringLiteral("s_arr.*"), QStringList{" RED ", "blue"}, QStringList{}, QString(), QString());
    QVERIFY(model->index(1, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(model->index(1, 1).data(Qt::BackgroundRole).isValid());
    QVERIFY(!model->index(1, 2).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model->index(1, 0).data(TableModel::ForegroundNameRole).toString(), QString());
    // Without a table name: the newest dialog's first table; a row colour covers every cell.
    f->handler->setArrayColors(2, QString(), QStringList{}, QStringList{}, QStringLiteral("yellow"), QStringLiteral("Green"));
    QVERIFY(model->index(2, 2).data(Qt::BackgroundRole).isValid());
    // The name is stored in lower case, whatever way it was sent.
    QCOMPARE(model->index(2, 2).data(TableModel::ForegroundNameRole).toString(), QStringLiteral("green"));
    // Clears the whole table: both the column colours of row 1 and the row colour of row 2 go.
    f->handler->clearArrayColors(QStringLiteral("s_arr.*"));
    QVERIFY(!model->index(1, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(!model->index(2, 2).data(Qt::BackgroundRole).isValid());
}

void tst_ArrayData::arrayAndScreenLine()
{
    f->startDisplayArray(5);
    Context *context = f->handler->getCurrentContext();
    f->handler->setArrLine(1);
    QCOMPARE(f->table()->currentIndex().row(), 0);
    QCOMPARE(context->option(QStringLiteral("ARRLINE")), 1);
    f->handler->setArrLine(4);
    QCOMPARE(f->table()->currentIndex().row(), 3);
    QCOMPARE(context->option(QStringLiteral("ARRLINE")), 4);
    f->handler->setScrLine(2);
    QCOMPARE(context->option(QStringLiteral("SCRLINE")), 2);
    // A context without a table gets no option.
    f->handler->setFormOpts(QStringLiteral("INPUT"), true, 1);
    f->handler->setArrLine(3);
    // Asks for the current context again, because the pointer above still refers to the DISPLAY
    // ARRAY, which has its ARRLINE.
    QVERIFY(!f->handler->getCurrentContext()->hasOption(QStringLiteral("ARRLINE")));
}

void tst_ArrayData::nothingWithoutAFormOrContext()
{
    // The form exists here but no dialog was started, so there is no context whose tables could
    // take the row.
    f->handler->setArrayBuffer(0, QStringList{"a", "b", "c"});
    f->handler->setArrLine(2);
    f->handler->setArrayColors(0, QString(), QStringList{"red"}, QStringList{}, QString(), QString());
    QCOMPARE(f->cell(0, 0), QString());
    // A handler without any window: the calls below have to return without touching a form or
    // context.
    ScreenHandler bare;
    bare.loadArrayValues(numbers(1, 3));
    bare.loadArrayValues(QStringList{"s_arr.*"}, numbers(1, 3));
    bare.clearDisplayArrayRows(QStringList{"s_arr.*"});
    bare.clearArrayRowsFrom(QStringLiteral("s_arr.*"), 0);
    bare.clearArrayColors(QString());
    bare.setScrLine(1);
    // Having no table to write to is not a column mismatch, so no incident may be left.
    QVERIFY(incidentTexts(QStringLiteral("arraydrift")).isEmpty());
}

TESK_TEST_MAIN(tst_ArrayData)
#include "tst_arraydata.moc"
