// Cursor moves in a screen array become one batched event naming the dialog's handlers in
// 4GL order, with the array position in SCRLINE and ARRLINE; rows are inserted and deleted
// within the dialog's limits.
#include "ArrayFixture.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>

namespace {

// Returns the event of the i-th emission, counted from 0. Check the spy's count first, since an
// index past the end is not caught here.
Fgl::Event queued(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<Fgl::Event>();
}

} // namespace

// Most tests start a dialog, register handlers, place the cursor quietly and only then create the
// spy, so it records just the move under test. The handler ids of one batched event are joined by
// commas, and their order is what the comparisons check.
class ArrayEventsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ArrayFixture> array;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Column b has no AFTER FIELD handler, so leaving a cell there adds no id for the field. The
    // ids rise in the order in which a row change names them.
    void registerAllHandlers()
    {
        array->addHandler(Fgl::AFTER_FIELD, QStringLiteral("11"), QStringLiteral("a"));
        array->addHandler(Fgl::AFTER_ROW, QStringLiteral("12"));
        array->addHandler(Fgl::BEFORE_ROW, QStringLiteral("13"));
        array->addHandler(Fgl::BEFORE_FIELD, QStringLiteral("14"), QStringLiteral("a"));
        array->addHandler(Fgl::BEFORE_FIELD, QStringLiteral("15"), QStringLiteral("b"));
    }

private slots:
    void init()
    {
        array = std::make_unique<ArrayFixture>(4);
        // Checks the model's signals and indexes during every test and reports a breach as a test
        // failure.
        tester = std::make_unique<QAbstractItemModelTester>(
            array->model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        array->form->show();
    }

    void cleanup()
    {
        // The tester watches the model that the fixture owns, so it goes first.
        tester.reset();
        array.reset();
    }

    void rowMoveNamesHandlersInOrder()
    {
        array->startDialog(true, 10, 4);
        registerAllHandlers();
        // The start cell is set without events; otherwise the later move would not be the first
        // one reported.
        array->placeQuietly(0, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);

        QTest::keyClick(array->view, Qt::Key_Down);

        QCOMPARE(array->view->currentIndex().row(), 1);
        QCOMPARE(spy.count(), 1);
        // Leaving comes before entering: AFTER FIELD a, AFTER ROW, BEFORE ROW, BEFORE FIELD a.
        QCOMPARE(queued(spy, 0).id, QStringLiteral("11,12,13,14"));
        // The reply reports the cell being left.
        QCOMPARE(array->option("SCRLINE"), 1);
        QCOMPARE(array->option("ARRLINE"), 1);
        // Two leave events are owed before the new cell counts as told.
        QCOMPARE(array->view->pendingLeaveCount(), 1 + 1);
        QCOMPARE(array->view->pendingCell(), QPersistentModelIndex(array->filter->index(1, 0)));
        // Each call pays one of the two owed leave events. After the first, the program still
        // stands on the old cell in row 0; after the second, the new cell in row 1 counts as sent.
        array->view->batchEventConsumed();
        QCOMPARE(array->view->sentCell(), QPersistentModelIndex(array->filter->index(0, 0)));
        array->view->batchEventConsumed();
        QCOMPARE(array->view->sentCell(), QPersistentModelIndex(array->filter->index(1, 0)));
    }

    void moveInsideRowSendsFieldEventsOnly()
    {
        array->startDialog(true, 10, 4);
        registerAllHandlers();
        array->placeQuietly(2, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);

        QTest::keyClick(array->view, Qt::Key_Right);

        QCOMPARE(array->view->currentIndex().column(), 1);
        QCOMPARE(spy.count(), 1);
        // From a to b in one row: AFTER FIELD a, then BEFORE FIELD b. The row handlers 12 and 13
        // are left out.
        QCOMPARE(queued(spy, 0).id, QStringLiteral("11,15"));
        // The row does not change, so row 2 is reported as 3.
        QCOMPARE(array->option("ARRLINE"), 3);
    }

    void moveWithoutHandlersStillTracksLines()
    {
        array->startDialog(false, 10, 4);
        array->placeQuietly(0, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);

        QTest::keyClick(array->view, Qt::Key_Down);
        QTest::keyClick(array->view, Qt::Key_Down);

        QCOMPARE(spy.count(), 0);
        // With no event to send, the lines follow the cursor itself: two steps from row 0 end in
        // row 2, reported as 3. A move that names handlers reports the row being left instead.
        QCOMPARE(array->option("SCRLINE"), 3);
        QCOMPARE(array->option("ARRLINE"), 3);
    }

    void busyProgramHearsNothing()
    {
        array->startDialog(true, 10, 4);
        registerAllHandlers();
        array->placeQuietly(0, 0);
        // False means that the program is busy. The cursor still moves to row 1, but no event is
        // sent.
        array->form->setWaitingForResponse(false);
        QSignalSpy spy(array->view, &TableView::addToQueue);
        QTest::keyClick(array->view, Qt::Key_Down);
        QCOMPARE(spy.count(), 0);

        // Nor does an auto-repeated key replayed from the type-ahead buffer.
        array->form->setWaitingForResponse(true);
        // The second step reaches row 2 and is silent too, although the program now waits for
        // input and the handlers are registered.
        array->view->setAutoRepeatMove(true);
        QTest::keyClick(array->view, Qt::Key_Down);
        QCOMPARE(array->view->currentIndex().row(), 2);
        QCOMPARE(spy.count(), 0);
    }

    void clickWhileBusyWaitsForTheProgram()
    {
        array->startDialog(false, 10, 4);
        registerAllHandlers();
        array->placeQuietly(0, 0);
        array->form->setWaitingForResponse(false);
        QSignalSpy spy(array->view, &TableView::addToQueue);
        const QRect cell = array->view->visualRect(array->filter->index(2, 0));
        QTest::mouseClick(array->view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(array->view->currentIndex().row(), 2);
        // Not sent now: the click's event goes to the form's queue for the next input wait.
        QCOMPARE(spy.count(), 0);
        // The clicked cell already counts as sent, so the view does not report the same move a
        // second time, while ARRLINE still holds the old row until the queued event goes out.
        QCOMPARE(array->view->sentCell(), QPersistentModelIndex(array->filter->index(2, 0)));
        QCOMPARE(array->option("ARRLINE"), 1);
    }

    void sentCellMoveUpdatesTracking()
    {
        array->startDialog(true, 10, 4);
        Fgl::Event move;
        // Built by hand as a queued move: from row 1, column 0 to row 2, column 1, with two leave
        // events owed.
        move.cellMove = true;
        move.cell = array->filter->index(1, 0);
        move.nextCell = array->filter->index(2, 1);
        move.leaveCount = 2;
        // The cell being left becomes the sent cell and the next cell becomes the pending one,
        // along with the number of leave events still to be consumed.
        array->view->queuedCellChangeSent(move);
        QCOMPARE(array->view->sentCell(), QPersistentModelIndex(array->filter->index(1, 0)));
        QCOMPARE(array->view->pendingCell(), QPersistentModelIndex(array->filter->index(2, 1)));
        QCOMPARE(array->view->pendingLeaveCount(), 2);

        // A cell of another table is none of this view's business.
        ArrayFixture other(2);
        // These indexes belong to another model, so the tracking must stay as the first move left
        // it.
        move.cell = other.filter->index(0, 0);
        move.nextCell = other.filter->index(1, 0);
        array->view->queuedCellChangeSent(move);
        QCOMPARE(array->view->sentCell(), QPersistentModelIndex(array->filter->index(1, 0)));
    }

    void spareRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("maxArrSize");
        QTest::addColumn<bool>("noNewLines");
        QTest::addColumn<int>("expected");
        // Four rows in an array that may hold ten: reaching the last row adds one, which makes
        // five.
        QTest::newRow("room left: one spare row") << 4 << 10 << false << 5;
        QTest::newRow("array full") << 10 << 10 << false << 10;
        QTest::newRow("no new lines") << 4 << 10 << true << 4;
    }

    void spareRow()
    {
        QFETCH(int, rows);
        QFETCH(int, maxArrSize);
        QFETCH(bool, noNewLines);
        QFETCH(int, expected);
        // The fixture has four rows; for the full array, the count of ten makes the input array
        // grow to ten before the move.
        array->startDialog(true, maxArrSize, rows);
        array->view->setNoNewLines(noNewLines);
        // The cursor starts on the last row but one, so a single step down lands on the last row,
        // where the spare row is added.
        array->placeQuietly(rows - 2, 0);

        QTest::keyClick(array->view, Qt::Key_Down);

        QCOMPARE(array->view->currentIndex().row(), rows - 1);
        QCOMPARE(array->model->rowCount(), expected);
    }

    void insertRefusedWhenFull()
    {
        array->startDialog(true, 4, 4);
        // ARRCOUNT and MAXARRSIZE are both 4 here, so there is no room for another row.
        array->placeQuietly(1, 0);
        // Must come before the call. It also makes the test fail if the warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, "Max rows reached. Insert row failed.");
        array->view->insertRow();
        QCOMPARE(array->model->rowCount(), 4);
        QCOMPARE(array->option("ARRCOUNT"), 4);

        // MAXARRSIZE keeps its start value 1 until the dialog sets it.
        ArrayFixture fresh(3);
        // No dialog is started for this array, so the limit is still 1, and an ARRCOUNT of 1
        // already reaches it.
        fresh.form->context()->setOption(QStringLiteral("ARRCOUNT"), 1);
        fresh.view->setCurrentIndex(fresh.filter->index(0, 0));
        QCOMPARE(fresh.view->maxArrSize(), 1);
        QTest::ignoreMessage(QtWarningMsg, "Max rows reached. Insert row failed.");
        fresh.view->insertRow();
        QCOMPARE(fresh.model->rowCount(), 3);
    }

    void insertAddsEmptyRowAndEntryEvents()
    {
        array->startDialog(true, 10, 3);
        array->model->setData(array->model->index(1, 0), QStringLiteral("second"));
        array->addHandler(Fgl::BEFORE_INSERT, QStringLiteral("21"));
        array->addHandler(Fgl::BEFORE_ROW, QStringLiteral("22"));
        array->addHandler(Fgl::AFTER_ROW, QStringLiteral("23"));
        array->addHandler(Fgl::BEFORE_FIELD, QStringLiteral("24"), QStringLiteral("a"));
        array->placeQuietly(1, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);

        // The new row takes the cursor's place at row 1, and the old row with its text "second"
        // moves down to row 2.
        array->view->insertRow();

        QCOMPARE(array->option("ARRCOUNT"), 4);
        // Row 1 of the model is row 2 for the program, which counts from 1.
        QCOMPARE(array->context()->firstChangedRow, 2);
        QCOMPARE(array->model->storedText(1, 0), QString());
        QCOMPARE(array->model->storedText(2, 0), QStringLiteral("second"));
        QCOMPARE(array->view->currentIndex(), array->filter->index(1, 0));
        // The move onto the new row reports nothing; one event names the entry handlers.
        QCOMPARE(spy.count(), 1);
        // BEFORE ROW, BEFORE INSERT, then BEFORE FIELD a. This is not the order of registration,
        // where 21 came first. AFTER ROW, id 23, is not named.
        QCOMPARE(queued(spy, 0).id, QStringLiteral("22,21,24"));
    }

    void afterInsertWhenTheInsertedRowIsLeft_data()
    {
        // A target of 0 or more is the row to move to; -1 stands for column b of the inserted row.
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("firstMoveIds");
        QTest::addColumn<QString>("outOfTheRowIds");
        // The row is done when it is left: AFTER FIELD, AFTER INSERT, AFTER ROW, then the entry;
        // it is owed once, so back in and out again is a plain row change.
        QTest::newRow("down to the next row") << 2 << "1,31,32,33" << "1,32,33";
        QTest::newRow("up to the row above") << 0 << "1,31,32,33" << "1,32,33";
        // A move inside the row keeps it open until the row is left.
        QTest::newRow("to the next field of the row") << -1 << "1" << "1,31,32,33";
    }

    void afterInsertWhenTheInsertedRowIsLeft()
    {
        QFETCH(int, target);
        QFETCH(QString, firstMoveIds);
        QFETCH(QString, outOfTheRowIds);
        array->startDialog(true, 10, 3);
        array->addHandler(Fgl::AFTER_FIELD, QStringLiteral("1"), QStringLiteral("a"));
        array->addHandler(Fgl::AFTER_INSERT, QStringLiteral("31"));
        array->addHandler(Fgl::AFTER_ROW, QStringLiteral("32"));
        array->addHandler(Fgl::BEFORE_ROW, QStringLiteral("33"));
        array->placeQuietly(1, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);

        array->view->insertRow();
        QCOMPARE(spy.count(), 1);
        // Without a BEFORE INSERT handler, the entry names BEFORE ROW alone.
        QCOMPARE(queued(spy, 0).id, QStringLiteral("33"));
        array->model->setData(array->model->index(1, 0), QStringLiteral("typed"));

        const QModelIndex to = target < 0 ? array->filter->index(1, 1) : array->filter->index(target, 0);
        array->view->setCurrentIndex(to);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(queued(spy, 1).id, firstMoveIds);
        if (target >= 0) {
            // The reply reports the row that was left, which holds the typed value.
            QCOMPARE(array->option("ARRLINE"), 2);
            QCOMPARE(array->model->storedText(1, 0), QStringLiteral("typed"));
        }

        // Goes back to the inserted row and out to row 2. If the first move left the row, AFTER
        // INSERT has been paid and 31 is missing now; if it only changed the field, 31 is still
        // owed and appears here.
        array->view->setCurrentIndex(array->filter->index(1, 0));
        array->view->setCurrentIndex(array->filter->index(2, 0));
        // Reads the last event, because the step back onto the row may have queued one of its own.
        QCOMPARE(queued(spy, int(spy.count()) - 1).id, outOfTheRowIds);
        // Nothing may be left owing once the cursor stands on row 2.
        QVERIFY(!array->view->takeAfterInsertOfCurrentRow());
    }

    void afterInsertOfARowLeftByAnotherInsertOrDeleted()
    {
        array->startDialog(true, 10, 3);
        array->addHandler(Fgl::AFTER_INSERT, QStringLiteral("31"));
        array->addHandler(Fgl::BEFORE_INSERT, QStringLiteral("34"));
        array->placeQuietly(1, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);

        // A second insert on the inserted row ends that row first.
        array->view->insertRow();
        // The cursor is still on the row just inserted, so this call ends it with AFTER INSERT, id
        // 31, before BEFORE INSERT, id 34, announces the new one.
        array->view->insertRow();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(queued(spy, 0).id, QStringLiteral("34"));
        QCOMPARE(queued(spy, 1).id, QStringLiteral("31,34"));

        // A deleted inserted row owes nothing any more.
        array->addHandler(Fgl::AFTER_ROW, QStringLiteral("32"));
        // Deletes the second inserted row while its AFTER INSERT is still owed; the cursor goes to
        // the row above.
        array->view->deleteRow();
        array->view->setCurrentIndex(array->filter->index(2, 0));
        QCOMPARE(queued(spy, int(spy.count()) - 1).id, QStringLiteral("32"));
    }

    void deleteRow_data()
    {
        QTest::addColumn<int>("arrCount");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<int>("expectedRows");
        // Count 4 and row 0: three rows are left, and the cursor stays on row 0 as there is no row
        // above it.
        QTest::newRow("first row: cursor stays on the new first row") << 4 << 0 << 3 << 0 << 3;
        QTest::newRow("later row: cursor on the row above") << 4 << 2 << 3 << 1 << 3;
        // The cursor lands on the last counted row, which gets a new spare row below it.
        QTest::newRow("spare row beyond the count is not counted") << 3 << 3 << 3 << 2 << 4;
        // With a count of 0 the row itself is still removed, leaving three of four; the count just
        // does not drop to -1.
        QTest::newRow("never below zero") << 0 << 0 << 0 << 0 << 3;
    }

    void deleteRow()
    {
        QFETCH(int, arrCount);
        QFETCH(int, row);
        QFETCH(int, expectedCount);
        QFETCH(int, expectedRow);
        QFETCH(int, expectedRows);
        array->startDialog(true, 10, 4);
        // Changes the option alone, so the model keeps its four rows. With a count of 3, row 3 is
        // then a spare row beyond the count.
        array->context()->setOption(QStringLiteral("ARRCOUNT"), arrCount);
        // Each row holds its own number, which shows which one went: deleting row 2 leaves 0, 1
        // and 3.
        for (int r = 0; r < 4; ++r)
            array->model->setData(array->model->index(r, 0), QString::number(r));
        array->addHandler(Fgl::AFTER_DELETE, QStringLiteral("31"));
        array->placeQuietly(row, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);

        array->view->deleteRow();

        QCOMPARE(array->option("ARRCOUNT"), expectedCount);
        QCOMPARE(array->model->rowCount(), expectedRows);
        QCOMPARE(array->view->currentIndex().row(), expectedRow);
        // The deleted row's value is gone, the others keep theirs.
        for (int r = 0; r < 3; ++r)
            QCOMPARE(array->model->storedText(r, 0), QString::number(r < row ? r : r + 1));
        QCOMPARE(spy.count(), 1);
        // The cursor's change of row adds nothing of its own; the deletion sends a single event.
        QCOMPARE(queued(spy, 0).id, QStringLiteral("31"));
    }

    void doubleClick()
    {
        array->startDialog(false, 10, 4);
        array->placeQuietly(1, 0);
        // The two signals tell the outcomes apart: a display array sends the accept action, an
        // input array asks for the next field.
        QSignalSpy actions(array->view, &TableView::fieldEvent);
        QSignalSpy next(array->view, &TableView::nextfield);
        const QRect cell = array->view->visualRect(array->filter->index(1, 0));
        // The first click of a double click is a click of its own.
        QTest::mouseClick(array->view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(array->view->viewport(), Qt::LeftButton, {}, cell.center());
        // The single click before the double click must not send an accept too.
        QCOMPARE(actions.count(), 1);
        const Fgl::Event accept = actions.at(0).at(0).value<Fgl::Event>();
        QCOMPARE(accept.type, int(Fgl::ON_ACTION));
        QCOMPARE(accept.attribute, QStringLiteral("accept"));
        QCOMPARE(next.count(), 0);

        // In an input array the same gesture moves on to the next field, without row events.
        ArrayFixture input(4);
        input.startDialog(true, 10, 4);
        QSignalSpy inputActions(input.view, &TableView::fieldEvent);
        QSignalSpy inputNext(input.view, &TableView::nextfield);
        // Calls the step directly, without mouse events.
        input.view->accept();
        QCOMPARE(inputActions.count(), 0);
        QCOMPARE(inputNext.count(), 1);
        // The flag is still set after the call returns.
        QVERIFY(input.view->ignoreFocus());
    }

    void serverPlacement()
    {
        array->startDialog(false, 10, 4);
        registerAllHandlers();
        array->placeQuietly(0, 0);
        QSignalSpy spy(array->view, &TableView::addToQueue);
        // The program moves the cursor while it is busy, before it waits for input again.
        array->form->setWaitingForResponse(false);

        // SETARRLINE to the current row changes nothing.
        array->view->setArrLine(0);
        QCOMPARE(array->view->currentIndex().row(), 0);

        // Marks the entry into the row as still owed, so the test can see setArrLine clear it.
        array->view->setRowEntryPending(true);
        array->view->setArrLine(2);
        QCOMPARE(array->view->currentIndex().row(), 2);
        // The argument counts from 0 and the options from 1: row 2 gives 3.
        QCOMPARE(array->option("ARRLINE"), 3);
        QCOMPARE(array->option("SCRLINE"), 3);
        // Its entry handlers are queued as the dialog's entry events, so the row entry is paid.
        QVERIFY(!array->view->rowEntryPending());
        // The spy stays empty because the view does not emit these entry events through
        // addToQueue.
        QCOMPARE(spy.count(), 0);
    }

    void setCurrentField()
    {
        array->startDialog(false, 10, 4);
        array->form->setWaitingForResponse(false);
        // Row and column count from 1 here, unlike in setArrLine: 3 and 2 mean index(2, 1).
        array->view->setCurrentField(3, 2, false);
        QCOMPARE(array->view->currentIndex(), array->filter->index(2, 1));
        QCOMPARE(array->option("ARRLINE"), 3);
        // In a display array the whole row is selected, not just the cell.
        QVERIFY(array->view->selectionModel()->isRowSelected(2, QModelIndex()));

        // Rows beyond the model are ignored.
        array->view->setCurrentField(99, 1, false);
        QCOMPARE(array->view->currentIndex(), array->filter->index(2, 1));
    }

    void arrayCountShrinksOnlyDisplayArrays()
    {
        ArrayFixture display(10);
        display.startDialog(false, 10, 10);
        display.placeQuietly(6, 1);
        // Rows 2 to 9 go, and with them the cursor's row 6. The cursor falls back to row 0, and
        // ARRLINE follows to 1.
        display.view->setArrCount(2);
        QCOMPARE(display.model->rowCount(), 2);
        QCOMPARE(display.view->currentIndex().row(), 0);
        QCOMPARE(display.option("ARRLINE"), 1);

        ArrayFixture input(10);
        input.startDialog(true, 20, 10);
        // An input array keeps its ten rows when the count drops to 2.
        input.view->setArrCount(2);
        QCOMPARE(input.model->rowCount(), 10);
        // A count above the number of rows still makes an input array grow, here from 10 to 12,
        // within the limit of 20.
        input.view->setArrCount(12);
        QCOMPARE(input.model->rowCount(), 12);
    }
};

TESK_TEST_MAIN(ArrayEventsTest)
#include "tst_arrayevents.moc"
