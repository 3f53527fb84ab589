// The grid of a screen array: enterable rows, read-only columns, formatted cell texts,
// alignment by 4GL type, its size and the grid it draws.
#include "ArrayFixture.h"
#include "Label.h"
#include "Screenshot.h"
#include "StderrCapture.h"
#include "TestMain.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>

// Drives the grid through real key, mouse and wheel events or through its setters, then reads the
// result back from the view, the model or the filter. Each slot starts from a fresh fixture of
// five rows and three columns whose form is shown but which has no dialog yet. A slot that needs
// an input or display array therefore calls startDialog() first, changes column settings on the
// delegates, and places the cursor with placeQuietly(). Slots that need another number of rows
// build a local ArrayFixture beside the shared one.
class ArrayViewTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for every slot and every data row, so a column type, a read-only flag or a column
    // width set by one of them cannot reach the next.
    std::unique_ptr<ArrayFixture> array;

private slots:
    void init()
    {
        array = std::make_unique<ArrayFixture>(5, QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                              QStringLiteral("c")});
        array->form->show();
    }

    // Qt Test runs this after a failed slot too, so the widgets are gone before init() builds new
    // ones.
    void cleanup() { array.reset(); }

    // Looks at a bare TableView, since the fixture has already attached a model and columns to its
    // own view.
    void builtDisabledInDisplayMode()
    {
        TableView view;
        QVERIFY(!view.isEnabled());
        QCOMPARE(view.focusPolicy(), Qt::NoFocus);
        QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(view.rowEntryPending());
        QCOMPARE(view.maxArrSize(), 1);
        QCOMPARE(view.sizeHint(), QSize(0, 0));
        // No sort arrow before the program sorted.
        QCOMPARE(view.horizontalHeader()->sortIndicatorSection(), -1);
    }

    // The model has five rows but the dialog counts only three, so rows 3 and 4 exist on screen
    // and must still be out of reach. The last row that can be entered has index 2.
    void noNewLinesKeepsCursorInCountedRows()
    {
        array->startDialog(true, 10, 3);
        array->view->setNoNewLines(true);
        array->placeQuietly(0, 0);
        QCOMPARE(array->model->rowCount(), 5);
        QCOMPARE(array->view->enterableRows(), 3);

        // Page down has to stop at the last counted row, not at the last model row, which would be
        // 4.
        QTest::keyClick(array->view, Qt::Key_PageDown);
        QCOMPARE(array->view->currentIndex().row(), 2);
        QTest::keyClick(array->view, Qt::Key_Down);
        QCOMPARE(array->view->currentIndex().row(), 2);

        // A click below the counted rows is swallowed.
        const QRect row4 = array->view->visualRect(array->filter->index(4, 1));
        // The click aims at column 1 while the cursor is in column 0, so checking row and column
        // together shows that neither part of the position moved.
        QTest::mouseClick(array->view->viewport(), Qt::LeftButton, {}, row4.center());
        QCOMPARE(array->view->currentIndex().row(), 2);
        QCOMPARE(array->view->currentIndex().column(), 0);
    }

    void cursorSkipsReadOnlyColumns()
    {
        array->startDialog(true, 10, 5);
        // The flag lives on the column's delegate. The view's isReadOnlyColumn() and the model's
        // flags() both follow it at once, without the dialog being started again.
        array->delegate(1)->readOnly = true;
        array->placeQuietly(0, 0);
        QVERIFY(array->view->isReadOnlyColumn(1));

        // Column 1 lies between two editable columns, so one key press has to go from 0 to 2, and
        // the next one back from 2 to 0.
        QTest::keyClick(array->view, Qt::Key_Right);
        QCOMPARE(array->view->currentIndex().column(), 2);
        QTest::keyClick(array->view, Qt::Key_Left);
        QCOMPARE(array->view->currentIndex().column(), 0);

        // With nothing editable to the left, the search turns right.
        array->delegate(0)->readOnly = true;
        array->placeQuietly(0, 2);
        QTest::keyClick(array->view, Qt::Key_Left);
        QCOMPARE(array->view->currentIndex().column(), 2);

        // "noentry" 0 makes a column editable again.
        array->delegate(1)->readOnly = false;
        QVERIFY(array->model->flags(array->model->index(0, 1)) & Qt::ItemIsEditable);
    }

    // In an input array the two flags trade places: a read-only cell can be selected but not
    // edited, an editable one can be edited but not selected.
    void readOnlyColumnFlags()
    {
        array->startDialog(true, 10, 5);
        array->delegate(2)->readOnly = true;
        const Qt::ItemFlags readOnly = array->model->flags(array->model->index(0, 2));
        QVERIFY(readOnly & Qt::ItemIsSelectable);
        QVERIFY(!(readOnly & Qt::ItemIsEditable));
        const Qt::ItemFlags editable = array->model->flags(array->model->index(0, 0));
        QVERIFY(editable & Qt::ItemIsEditable);
        QVERIFY(!(editable & Qt::ItemIsSelectable));
    }

    void alignmentByType_data()
    {
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<int>("alignment");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        // Being numeric is not enough for right alignment: SMALLINT, MONEY and SMALLFLOAT stay on
        // the left, while INTEGER, FLOAT, DECIMAL and SERIAL go to the right.
        QTest::newRow("CHAR") << "CHAR(10)" << left;
        QTest::newRow("SMALLINT") << "SMALLINT" << left;
        QTest::newRow("MONEY") << "MONEY(12,2)" << left;
        QTest::newRow("SMALLFLOAT") << "SMALLFLOAT" << left;
        QTest::newRow("INTEGER") << "INTEGER" << right;
        QTest::newRow("FLOAT") << "FLOAT" << right;
        QTest::newRow("DECIMAL") << "DECIMAL(16,2)" << right;
        QTest::newRow("SERIAL") << "SERIAL" << right;
    }

    void alignmentByType()
    {
        QFETCH(QString, sqlType);
        QFETCH(int, alignment);
        // The type is set on the line-field template of column 0, and the model derives the
        // alignment from it when asked, so no text has to be stored first.
        array->templateEdit(0)->setSqlType(sqlType);
        QCOMPARE(array->model->data(array->model->index(0, 0), Qt::TextAlignmentRole).toInt(), alignment);
        // A column without a line-field template has no alignment of its own.
        array->view->setItemDelegateForColumn(1, nullptr);
        QVERIFY(!array->model->data(array->model->index(0, 1), Qt::TextAlignmentRole).isValid());
    }

    void setTextFormatsAndTrims()
    {
        array->view->setText(QStringLiteral("  hello "), 1, 0);
        QCOMPARE(array->model->storedText(1, 0), QStringLiteral("hello"));
        // A cell outside the model is ignored.
        array->view->setText(QStringLiteral("lost"), 50, 0);
        // Row 50 does not exist, and writing to it must not make the model grow.
        QCOMPARE(array->model->rowCount(), 5);

        // Every value is formatted for its column.
        array->templateEdit(1)->setSqlType(QStringLiteral("INTEGER"));
        array->templateEdit(1)->format = QStringLiteral("&&&&");
        // Four & places turn 12 into 0012, and the model stores the formatted text, not the raw
        // value.
        array->view->setText(QStringLiteral("12"), 0, 1);
        QCOMPARE(array->model->storedText(0, 1), QStringLiteral("0012"));

        array->view->setText(QStringLiteral("a"), 3, 1);
        array->view->setText(QStringLiteral("b"), 4, 2);
        // Clears the texts from row 2 on, so the cells in rows 3 and 4 become empty while rows 0
        // and 1 keep theirs.
        array->view->clearRowsFrom(2);
        QCOMPARE(array->model->storedText(3, 1), QString());
        QCOMPARE(array->model->storedText(4, 2), QString());
        QCOMPARE(array->model->storedText(0, 1), QStringLiteral("0012"));
        QCOMPARE(array->model->storedText(1, 0), QStringLiteral("hello"));
    }

    void columnInformation()
    {
        QCOMPARE(array->view->getColumnName(1), QStringLiteral("b"));
        QCOMPARE(array->view->getColumnName(-1), QString());
        QCOMPARE(array->view->getColumnName(9), QString());
        // Naming a column beyond the known three extends the list up to that index: index 5 gives
        // six names.
        array->view->setColumnName(5, QStringLiteral("late"));
        QCOMPARE(array->view->getColumnName(5), QStringLiteral("late"));
        QCOMPARE(array->model->columnNames.size(), 6);

        Label header(QStringLiteral("Name"));
        array->view->setColumnLabel(0, &header);
        QCOMPARE(array->view->getColumnLabel(0), &header);
        QSignalSpy headerChanged(array->model, &QAbstractItemModel::headerDataChanged);
        header.setHeaderColor(QColor(Qt::blue));
        // A colour change on the label reaches the model by itself, which announces it exactly
        // once, so the header repaints without a further call.
        QCOMPARE(headerChanged.count(), 1);

        array->view->setTableName(QStringLiteral("sa_items"));
        // A reference holds the table name, the row counted from 1 and the column name, so index
        // row 2 becomes "3". An invalid index has row -1 and therefore gives "0" with an empty
        // column name.
        QCOMPARE(array->view->cellReference(array->filter->index(2, 1)),
                 (QStringList{QStringLiteral("sa_items"), QStringLiteral("3"), QStringLiteral("b")}));
        QCOMPARE(array->view->cellReference(QModelIndex()),
                 (QStringList{QStringLiteral("sa_items"), QStringLiteral("0"), QString()}));
    }

    // An input array without any data still needs a row to type into, so a count of 0 leads to one
    // model row.
    void maxArrSizeInInputModeGuaranteesOneRow()
    {
        ArrayFixture empty(0);
        empty.startDialog(true, 25, 0);
        QCOMPARE(empty.model->rowCount(), 1);
    }

    void displayModeOfInputDialogFillsPage()
    {
        ArrayFixture fixture(3);
        fixture.view->setInputArray(true);
        fixture.model->removeRows(0, 3);
        // Switching from input to display fills the emptied model up to its page size again, which
        // is the three rows the fixture was built with.
        fixture.view->setInputEnabled(false);
        QCOMPARE(fixture.model->rowCount(), 3);
    }

    void sizeHintUsesFormWidthOfStretchColumn()
    {
        array->view->setColumnWidth(0, 50);
        array->view->setColumnWidth(1, 60);
        array->view->setColumnWidth(2, 300);
        // The column is 300 wide at the moment, but its width from the form is 70. As the stretch
        // column it must count with 70, or the hint would grow with every stretching: 50 + 60 + 70
        // = 180 plus the frame.
        array->view->setColumnDefaults(2, 70, false);
        array->view->setStretchColumn(2);
        // With both scroll bars off, neither can add to the hint, and the sums below need only
        // columns, rows, header and frame.
        array->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        array->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int frame = 2 * array->view->frameWidth();
        QCOMPARE(array->view->sizeHint().width(), 50 + 60 + 70 + frame);
        int height = array->view->horizontalHeader()->height();
        for (int r = 0; r < 5; ++r)
            height += array->view->rowHeight(r);
        QCOMPARE(array->view->sizeHint().height(), height + frame);
    }

    void wheelScrollsDisabledView()
    {
        ArrayFixture tall(200);
        tall.startDialog(false, 200, 200);
        tall.form->show();
        tall.placeQuietly(0, 0);
        tall.view->setEnabled(false);
        const int before = tall.view->verticalScrollBar()->value();
        // An angle delta of 120 is one wheel notch, so this is four notches towards the end of the
        // table.
        QWheelEvent wheel(QPointF(20, 20), tall.view->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                          QPoint(0, -120 * 4), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(tall.view->viewport(), &wheel);
        QVERIFY(tall.view->verticalScrollBar()->value() > before);
        QVERIFY(tall.view->wheelScrolled());
        // Enabling the view drops the user's scrolling: the flag is cleared and the scroll bar
        // returns to the top, where the current row 0 is.
        tall.view->setEnabled(true);
        QVERIFY(!tall.view->wheelScrolled());
        QCOMPARE(tall.view->verticalScrollBar()->value(), 0);
    }

    void headerClickNeitherSortsNorSelects()
    {
        StderrCapture capture;
        array->startDialog(false, 10, 5);
        // Column 0 holds 5, 4, 3, 2, 1 from top to bottom, so an ascending sort would be visible
        // at once by a "1" in the first row.
        for (int r = 0; r < 5; ++r)
            array->view->setText(QString::number(5 - r), r, 0);
        array->placeQuietly(1, 0);
        QHeaderView *header = array->view->horizontalHeader();
        const QPoint section(header->sectionViewportPosition(0) + 5, header->height() / 2);
        // Setting up a display array asks for no sort.
        QVERIFY2(!capture.text().contains(QStringLiteral("BLOCKED")), qPrintable(capture.text()));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
        // The click does ask for a sort, and the refusal is written to stderr. The checks after it
        // show that neither row order, column selection nor current row changed.
        QVERIFY2(capture.text().contains(QStringLiteral("BLOCKED")), qPrintable(capture.text()));
        QCOMPARE(array->filter->index(0, 0).data().toString(), QStringLiteral("5"));
        QVERIFY(!array->view->selectionModel()->isColumnSelected(0, QModelIndex()));
        QCOMPARE(array->view->currentIndex().row(), 1);
    }

    void gridStopsBelowLastRow()
    {
        ArrayFixture few(2);
        few.startDialog(false, 10, 2);
        few.view->setText(QStringLiteral("first"), 0, 0);
        few.view->setText(QStringLiteral("ok"), 1, 1);
        few.model->setRowColor(1, QStringLiteral("yellow"), QString());
        few.form->resize(360, 240);
        few.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(few.form.get()));
        saveScreenshot(few.form.get(), QStringLiteral("arrays-display-two-rows"));
        const QImage picture = few.view->viewport()->grab().toImage();
        // A point 20 pixels under the bottom edge of the last row. The next check makes sure it
        // still lies inside the picture, since the colours read there would mean nothing
        // otherwise.
        const int below = few.view->rowViewportPosition(1) + few.view->rowHeight(1) + 20;
        QVERIFY(below < picture.height());
        // Below the last row no vertical grid line is drawn.
        const int x = few.view->columnViewportPosition(0) + few.view->columnWidth(0) - 1;
        // x is the last pixel of column 0, where its grid line would run. Three pixels further
        // right there is only background, so equal colours mean that no line is there.
        QCOMPARE(picture.pixelColor(x, below), picture.pixelColor(x + 3, below));
    }
};

// The Q_OBJECT class is declared in a .cpp file, so the moc output has to be included below for
// the test to link.
TESK_TEST_MAIN(ArrayViewTest)
#include "tst_arrayview.moc"
