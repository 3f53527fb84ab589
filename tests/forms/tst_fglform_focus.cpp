// Real keyboard focus on a desktop: the form hands the focus on through the event loop and
// Tab never lets Qt's own focus chain move it.
#include "FormFixture.h"

#include "Screenshot.h"
#include "TestMain.h"
#include "WindowManagerWait.h"

using H = FormFixture;

class TestFglFormFocus : public QObject
{
    Q_OBJECT

private slots:
    void tabWalksTheDialogOrder();
    void tabOnTheLastFieldAccepts();
};

void TestFglFormFocus::tabWalksTheDialogOrder()
{
    FormFixture f(3);
    // The dialog's order (f0, f2, f1) differs from the widgets' order on the form.
    auto *context = new Context(f.form);
    for (int i : {0, 2, 1})
        context->addField(f.fields.at(i));
    f.form->setContext(context);
    context->setOption("WRAP", 1);
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form, kWindowManagerMs));
    f.form->setCurrentWidget(f.fields.at(0));
    f.form->setFocusOnWidget(f.fields.at(0));
    QTRY_COMPARE(QApplication::focusWidget(), f.fields.at(0));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), f.fields.at(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), f.fields.at(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), f.fields.at(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), f.fields.at(1));
    saveScreenshot(f.form, QStringLiteral("fglform-focus-after-backtab"));
}

void TestFglFormFocus::tabOnTheLastFieldAccepts()
{
    FormFixture f(2);
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    f.form->addFormEvent(H::handler(Fgl::AFTER_FIELD, "a1", "f1"));
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form, kWindowManagerMs));
    f.form->setCurrentWidget(f.fields.at(1));
    f.form->setFocusOnWidget(f.fields.at(1));
    QTRY_COMPARE(QApplication::focusWidget(), f.fields.at(1));
    QSignalSpy response(f.form, &FglForm::processResponse);

    QTest::keyClick(f.fields.at(1), Qt::Key_Tab);
    QCOMPARE(f.queuedIds(), (QStringList{"a1", "ACCEPT"}));
    QCOMPARE(response.count(), 1);
    // The focus left the field for the program's answer; Qt did not move it elsewhere.
    QVERIFY(QApplication::focusWidget() != f.fields.at(0));
}

TESK_TEST_MAIN(TestFglFormFocus)
#include "tst_fglform_focus.moc"
