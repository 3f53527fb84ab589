// Cell drag and drop between the screen arrays of one form, sent to the program as its
// ON ACTION "dragdrop" with the source and target cells.
#include "ArrayFixture.h"
#include "TestMain.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

// Tests a display array of four rows named sa_items. A cell reference is three strings: table
// name, row counted from 1, and column name. It travels in the mime data, and a drop joins the
// source and target references into six strings for the program.
class ArrayDragTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ArrayFixture> array;

    // Registers the handler with id 9. Until a test calls this, the view refuses drops and a press
    // arms no drag.
    void declareDragDrop(ArrayFixture &a)
    {
        a.addHandler(Fgl::ON_ACTION, QStringLiteral("9"), QStringLiteral("dragdrop"));
    }

    // Row and column count from 0 here, while the reference counts rows from 1: dragged(0, 0)
    // carries sa_items, 1, a. The data has a reference but no text.
    std::unique_ptr<QMimeData> dragged(int row, int column)
    {
        auto data = std::make_unique<QMimeData>();
        TableView::setCellDragReference(data.get(), array->view->cellReference(array->filter->index(row, column)));
        return data;
    }

    // True when the inactive array consumed the event.
    bool sendMouse(QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The button is the one that changed and the buttons are those held down, so a move passes
        // NoButton together with LeftButton.
        QMouseEvent event(type, at, array->view->viewport()->mapToGlobal(at), button, buttons, {});
        return array->view->disabledCellDrag(&event);
    }

private slots:
    void init()
    {
        array = std::make_unique<ArrayFixture>(4);
        array->view->setTableName(QStringLiteral("sa_items"));
        // The blanks around the text show that the drag data carries it trimmed.
        for (int r = 0; r < 4; ++r)
            array->view->setText(QStringLiteral(" cell %1 ").arg(r), r, 0);
        array->form->show();
        array->startDialog(false, 10, 4);
        // True means the program waits for input; dropCell refuses while it is false.
        array->form->setWaitingForResponse(true);
    }

    void cleanup() { array.reset(); }

    void referenceFollowsTheModel()
    {
        QCOMPARE(array->view->cellReference(array->filter->index(2, 1)), (QStringList{"sa_items", "3", "b"}));
        // An invalid index still gives the table name, with row 0 and an empty column name.
        QCOMPARE(array->view->cellReference(QModelIndex()), (QStringList{"sa_items", "0", ""}));

        auto data = std::make_unique<QMimeData>();
        // An empty part in the middle must survive the round trip, or the later parts would move
        // up.
        TableView::setCellDragReference(data.get(), {"t", "", "c"});
        QCOMPARE(TableView::cellDragReference(data.get()), (QStringList{"t", "", "c"}));
        QVERIFY(TableView::cellDragReference(nullptr).isEmpty());
        QVERIFY(TableView::cellDragReference(std::make_unique<QMimeData>().get()).isEmpty());
    }

    void dragDataCarriesTextAndReference()
    {
        // The two indexes differ on purpose: the text comes from the mouse index in row 3, while
        // the reference names row 1, written as 2.
        array->view->setPressedIndex(array->filter->index(1, 0));
        array->view->setMouseModelIndex(array->filter->index(3, 0));
        std::unique_ptr<QMimeData> data(array->filter->mimeData({array->filter->index(1, 0)}));
        QVERIFY(data);
        // Dropped into a text field it pastes the cell's text.
        QCOMPARE(data->text(), QStringLiteral("cell 3"));
        QCOMPARE(TableView::cellDragReference(data.get()), (QStringList{"sa_items", "2", "a"}));
        QCOMPARE(array->model->mimeTypes(), QStringList{"text/plain"});
    }

    void whoMayDrop()
    {
        auto data = dragged(0, 0);
        // Without ON ACTION "dragdrop" in the dialog nothing is taken.
        QVERIFY(!array->view->acceptsCellDrag(array->view, data.get()));
        declareDragDrop(*array);
        QVERIFY(array->view->acceptsCellDrag(array->view, data.get()));

        // Another table of the same form is a valid source. A table of another form is not, nor is
        // a source that is no table, even though the data is the same each time.
        TableView neighbour(array->form.get());
        QVERIFY(array->view->acceptsCellDrag(&neighbour, data.get()));
        ArrayFixture other;
        QVERIFY(!array->view->acceptsCellDrag(other.view, data.get()));
        QVERIFY(!array->view->acceptsCellDrag(array->form.get(), data.get()));
        // Text alone, without a cell reference, is not a cell drag.
        QMimeData plain;
        plain.setText(QStringLiteral("x"));
        QVERIFY(!array->view->acceptsCellDrag(array->view, &plain));
    }

    void dropSendsBothCells()
    {
        declareDragDrop(*array);
        // Drop positions are in viewport coordinates; this one lies in row 2, column 1.
        const QPoint onCell = array->view->visualRect(array->filter->index(2, 1)).center();

        // Onto itself: nothing.
        auto self = dragged(2, 1);
        QVERIFY(!array->view->dropCell(self.get(), onCell));
        QVERIFY(array->form->eventQueue().isEmpty());

        // While the program is busy: refused.
        auto data = dragged(0, 0);
        array->form->setWaitingForResponse(false);
        QVERIFY(!array->view->dropCell(data.get(), onCell));
        array->form->setWaitingForResponse(true);

        QVERIFY(array->view->dropCell(data.get(), onCell));
        // The source comes first and the target second: row 0 is sent as 1 and row 2 as 3.
        QCOMPARE(array->form->lastTableDrop(), (QStringList{"sa_items", "1", "a", "sa_items", "3", "b"}));
        QCOMPARE(array->form->eventQueue().size(), 1);
        QCOMPARE(array->form->eventQueue().first().id, QStringLiteral("9"));

        // Below the last row: no target cell.
        QVERIFY(array->view->dropCell(data.get(), QPoint(5, array->view->viewport()->height() - 2)));
        // Skipping the three source strings leaves the target. The drop is still accepted, with
        // row 0 telling the program that no cell was hit.
        QCOMPARE(array->form->lastTableDrop().mid(3), (QStringList{"sa_items", "0", ""}));

        QMimeData twoTexts;
        // A reference needs three parts, so two are refused.
        TableView::setCellDragReference(&twoTexts, {"a", "b"});
        QVERIFY(!array->view->dropCell(&twoTexts, onCell));
    }

    void pressOnInactiveArrayArmsDrag()
    {
        array->view->setEnabled(false);
        const QPoint at = array->view->visualRect(array->filter->index(1, 1)).center();
        // One pixel aside, which stays below the drag distance as long as that is more than 1; the
        // check further down makes sure of it.
        const QPoint near = at + QPoint(1, 0);

        // Without the handler the press arms nothing and moves pass.
        sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!array->view->dragArmed());
        QVERIFY(!sendMouse(QEvent::MouseMove, near, Qt::NoButton, Qt::LeftButton));

        declareDragDrop(*array);
        sendMouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        QVERIFY(!array->view->dragArmed());
        // The viewport's events of the disabled view reach it.
        QMouseEvent press(QEvent::MouseButtonPress, at, array->view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, {});
        // Sent to the viewport instead of calling disabledCellDrag directly, so this press also
        // tests that the event finds its way there.
        QCoreApplication::sendEvent(array->view->viewport(), &press);
        QVERIFY(array->view->dragArmed());
        QCOMPARE(array->view->pressedIndex(), QPersistentModelIndex(array->filter->index(1, 1)));
        // A move below the drag distance starts nothing but is swallowed.
        QVERIFY(QApplication::startDragDistance() > 1);
        QVERIFY(sendMouse(QEvent::MouseMove, near, Qt::NoButton, Qt::LeftButton));
        QVERIFY(array->view->dragArmed());
        // A release without a drag disarms the view, so the next drag needs a new press.
        sendMouse(QEvent::MouseButtonRelease, near, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!array->view->dragArmed());

        // Far enough: the drag of the pressed cell starts.
        sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // The distance to the right plus one pixel down gives a Manhattan length of one more than
        // the drag distance.
        const QPoint far = at + QPoint(QApplication::startDragDistance(), 1);
        QVERIFY(sendMouse(QEvent::MouseMove, far, Qt::NoButton, Qt::LeftButton));
        // Starting the drag uses up the press.
        QVERIFY(!array->view->dragArmed());
        // The drag object is looked up among the view's children, where its data can still be read
        // after the move.
        auto *drag = array->view->findChild<QDrag *>();
        QVERIFY(drag);
        QCOMPARE(TableView::cellDragReference(drag->mimeData()), (QStringList{"sa_items", "2", "b"}));
        const QRect rect = array->view->visualRect(array->filter->index(1, 1));
        // The hot spot is the press position inside the cell, not the place where the move crossed
        // the drag distance.
        QCOMPARE(drag->hotSpot(), at - rect.topLeft());
    }
};

TESK_TEST_MAIN(ArrayDragTest)
#include "tst_arraydrag.moc"
