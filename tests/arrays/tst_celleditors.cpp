// Cell editors of an INPUT ARRAY are real field widgets: what the user types reaches the
// table model at every keystroke, values the program sent are edited in full, and an editor
// never wipes a cell with a value it did not read.
#include "ArrayFixture.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "ProtocolTrace.h"
#include "Screenshot.h"
#include "TestMain.h"
#include "ThemeColors.h"

#include <QFocusEvent>

// Checks both directions between a cell editor and the table model: keystrokes written into the
// cell, and program values shown in an editor that is already open. Before each slot init() shows
// a four-row fixture and starts an input array on it; openEditor() then makes one cell current and
// returns its editor. Slots about reading and writing values build a LineEditDelegate of their own
// and call setModelData() by hand. The key trace is switched on once for the whole run, before the
// first fixture is built.
class CellEditorsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ArrayFixture> array;

    // Gives the table the form's focus before the cursor is placed. The result is null when the
    // cell has no editor or one that is not a LineEdit, so callers check it before use. The view
    // keeps the editor; callers must not delete it.
    LineEdit *openEditor(int row, int column)
    {
        array->form->setCurrentWidget(array->view);
        array->placeQuietly(row, column);
        return qobject_cast<LineEdit *>(array->view->currentEditor());
    }

private slots:
    void initTestCase()
    {
        // Read once, on the first question, so it is set before any editor exists.
        qputenv("TESK_KEYTRACE", "1");
    }

    void init()
    {
        array = std::make_unique<ArrayFixture>(4);
        array->form->show();
        array->startDialog(true, 10, 4);
    }

    void cleanup() { array.reset(); }

    void currentCellIsEditedByAFieldWidget()
    {
        LineEdit *editor = openEditor(1, 0);
        QVERIFY(editor);
        // The view works on the filter, so cell positions are compared with filter indexes, while
        // stored texts are read from the model.
        QCOMPARE(array->view->editorIndex(), QPersistentModelIndex(array->filter->index(1, 0)));
        QVERIFY(editor->isEnabled());
        QVERIFY(editor->styleSheet().contains(QStringLiteral("border-top-style: none")));
    }

    void typingReachesModelAtEveryKeystroke()
    {
        LineEdit *editor = openEditor(2, 1);
        QVERIFY(editor);
        // One key is checked alone first, which shows that the text is written at the keystroke
        // and not when the editor closes.
        QTest::keyClick(editor, Qt::Key_H);
        QCOMPARE(array->model->storedText(2, 1), QStringLiteral("h"));
        QTest::keyClicks(editor, QStringLiteral("ello"));
        QCOMPARE(array->model->storedText(2, 1), QStringLiteral("hello"));
        // The cursor stands behind the five typed letters, so the model's change notifications did
        // not reset the editor while the user was typing.
        QCOMPARE(editor->cursorPosition(), 5);
        // The form learns that the buffer was touched, as for any form field.
        QVERIFY(array->form->bufferTouched());

        // Outside an INPUT ARRAY the editor's typing is not written through.
        array->form->setState(Fgl::INPUT);
        // The key goes to the same open editor, but the form's state is now INPUT, so the cell
        // keeps its old text.
        QTest::keyClick(editor, Qt::Key_X);
        QCOMPARE(array->model->storedText(2, 1), QStringLiteral("hello"));
    }

    void longValueFromProgramIsEditedInFull()
    {
        const QString value = QStringLiteral("0123456789");
        array->view->setText(value, 0, 0);
        LineEdit *editor = openEditor(0, 0);
        QVERIFY(editor);
        QCOMPARE(editor->text(), value);
        QVERIFY(editor->programValueSize >= 10);
    }

    void programValueShowsInOpenEditor()
    {
        LineEdit *editor = openEditor(1, 0);
        QVERIFY(editor);
        array->model->beginBulkFill();
        array->view->setText(QStringLiteral("from server"), 1, 0);
        // The editor's own row is written first and another row last. Both arrive in one
        // notification after the bulk fill, and the editor has to pick the text of its own cell,
        // not the latest one.
        array->view->setText(QStringLiteral("elsewhere"), 2, 0);
        array->model->endBulkFill();
        QCOMPARE(editor->text(), QStringLiteral("from server"));
        array->view->setText(QStringLiteral("single"), 1, 0);
        QCOMPARE(editor->text(), QStringLiteral("single"));
    }

    void leftStaysInCellAndBacktabLeavesTable()
    {
        array->view->setText(QStringLiteral("ab"), 1, 1);
        LineEdit *editor = openEditor(1, 1);
        QVERIFY(editor);
        // At position 0 there is no character left to move over, and this is where Left must not
        // turn into a step to the previous column.
        editor->setCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Left);
        QCOMPARE(array->view->currentIndex(), array->filter->index(1, 1));
        QCOMPARE(editor->cursorPosition(), 0);

        QSignalSpy back(array->view, &TableView::prevfield);
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(back.count(), 1);
    }

    void otherWindowDoesNotCloseEditor()
    {
        LineEdit *editor = openEditor(0, 1);
        QVERIFY(editor);
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(editor, &out);
        // Lets anything that was queued by the focus change run, so an editor that closes a little
        // later would be noticed as well.
        QCoreApplication::processEvents();
        QVERIFY(array->view->currentEditor());
        QCOMPARE(array->view->indexWidget(array->filter->index(0, 1)), editor);
    }

    void editorWritesOnlyValuesItRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("inner");
        QTest::newRow("check box") << "CheckBox" << "";
        QTest::newRow("text field") << "TextEdit" << "";
        QTest::newRow("combo box without a choice") << "ComboBox" << "";
    }

    void editorWritesOnlyValuesItRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, inner);
        LineEditDelegate delegate(columnElement(QStringLiteral("a"), kind, inner));
        array->model->setData(array->model->index(3, 0), QStringLiteral("kept"));
        // Created straight from the delegate, so the view does not manage this editor and the test
        // owns it. setEditorData() is never called: the editor has read nothing, and writing it
        // back must leave the cell alone.
        std::unique_ptr<QWidget> editor(
            delegate.createEditor(array->view->viewport(), QStyleOptionViewItem(), array->filter->index(3, 0)));
        QVERIFY(editor);
        delegate.setModelData(editor.get(), array->filter, array->filter->index(3, 0));
        QCOMPARE(array->model->storedText(3, 0), QStringLiteral("kept"));
    }

    void comboColumnShowsFormItems()
    {
        const QString items = QStringLiteral("<Item name=\"Open\" text=\"O\"/><Item name=\"Closed\" text=\"C\"/>");
        // setItemDelegateForColumn() does not take ownership, so the view is passed as parent and
        // deletes the delegate. It must be installed before the cursor is placed, because the
        // editor is created at that moment.
        auto *delegate = new LineEditDelegate(columnElement(QStringLiteral("b"), QStringLiteral("ComboBox"), items),
                                              array->view);
        delegate->setForm(array->form.get());
        array->view->setItemDelegateForColumn(1, delegate);
        array->form->setCurrentWidget(array->view);
        array->placeQuietly(2, 1);
        auto *combo = qobject_cast<ComboBox *>(array->view->currentEditor());
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), QStringLiteral("Closed"));
        combo->setCurrentIndex(1);
        delegate->setModelData(combo, array->filter, array->filter->index(2, 1));
        // The cell receives what the item shows, "Closed" from its name attribute, and not the "C"
        // of its text attribute.
        QCOMPARE(array->model->storedText(2, 1), QStringLiteral("Closed"));
    }

    void editorCreationIsTracedWithKeyTrace()
    {
        // init() has already started a dialog, so the trace is emptied to let only lines written
        // by openEditor() match.
        ProtocolTrace::clear();
        QVERIFY(openEditor(0, 0));
        QVERIFY(ProtocolTrace::dump().contains(QStringLiteral("editor col=0 colName=a")));
    }

    void columnColourFillsCellsWithoutOwnColour()
    {
        ArrayFixture display(3);
        display.startDialog(false, 10, 3);
        display.delegate(0)->columnColor = QStringLiteral("cyan");
        display.model->setRowColor(1, QStringLiteral("magenta"), QString());
        display.form->resize(300, 200);
        display.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(display.form.get()));
        // A selected row is painted in the highlight colour, which would hide the colours read
        // below.
        display.view->clearSelection();
        saveScreenshot(display.form.get(), QStringLiteral("arrays-column-colour"));
        const QImage picture = display.view->viewport()->grab().toImage();
        // Reads the colour near the right edge at half height, four pixels in, to stay clear of
        // the grid line.
        auto pixel = [&](int row, int column) {
            const QRect cell = display.view->visualRect(display.filter->index(row, column));
            return picture.pixelColor(cell.right() - 4, cell.center().y());
        };
        const QColor cyan = ThemeColors::serverBackgroundColor(QStringLiteral("cyan"));
        const QColor magenta = ThemeColors::serverBackgroundColor(QStringLiteral("magenta"));
        // Empty cells of the column are filled too; a row colour wins over the column colour.
        QCOMPARE(pixel(0, 0).rgb(), cyan.rgb());
        QCOMPARE(pixel(2, 0).rgb(), cyan.rgb());
        QCOMPARE(pixel(1, 0).rgb(), magenta.rgb());
        QVERIFY(pixel(0, 1).rgb() != cyan.rgb());
    }
};

TESK_TEST_MAIN(CellEditorsTest)
#include "tst_celleditors.moc"
