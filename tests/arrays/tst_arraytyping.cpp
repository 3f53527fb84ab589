// A user types into an INPUT ARRAY on a real desktop: keys go through the window system to
// the focused cell editor, the text reaches the table model, and a cursor key in the editor
// moves to the next row with one batched event.
#include "ArrayFixture.h"
#include "Screenshot.h"
#include "TestMain.h"

class ArrayTypingTest : public QObject
{
    Q_OBJECT

private slots:
    void typeThenMoveDown()
    {
        ArrayFixture array(3);
        array.startDialog(true, 10, 3);
        array.addHandler(Fgl::AFTER_FIELD, QStringLiteral("1"), QStringLiteral("a"));
        array.addHandler(Fgl::AFTER_ROW, QStringLiteral("2"));
        array.addHandler(Fgl::BEFORE_ROW, QStringLiteral("3"));
        array.addHandler(Fgl::BEFORE_FIELD, QStringLiteral("4"), QStringLiteral("a"));
        array.form->show();
        array.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(array.form.get()));
        array.form->setCurrentWidget(array.view);
        array.placeQuietly(0, 0);

        QPointer<QWidget> editor = array.view->currentEditor();
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), editor.data());

        QWindow *window = array.form->windowHandle();
        for (const QChar c : QStringLiteral("Bolt M8"))
            QTest::keyClick(window, c.toLatin1());
        QCOMPARE(array.model->storedText(0, 0), QStringLiteral("Bolt M8"));
        saveScreenshot(array.form.get(), QStringLiteral("arrays-input-typing"));

        QSignalSpy spy(array.view, &TableView::addToQueue);
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(array.view->currentIndex().row(), 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<Fgl::Event>().id, QStringLiteral("1,2,3,4"));
        QCOMPARE(array.option("ARRLINE"), 1);
        // The value stays where it was typed, and the new row's editor has the focus.
        QCOMPARE(array.model->storedText(0, 0), QStringLiteral("Bolt M8"));
        QTRY_COMPARE(QApplication::focusWidget(), array.view->currentEditor());
    }
};

TESK_TEST_MAIN(ArrayTypingTest)
#include "tst_arraytyping.moc"
