/*
 * Drives the modal-style dialog from the user's side: text layout, lookup of options by name,
 * closing, key blocking, arrow keys and hiding. MenuDialog builds a form with a dialog on it and
 * collects each triggered option in chosen, so that a test can press a key and compare what the
 * program would have been told. The closing tests contrast this with a dialog on a plain window,
 * which goes away on Escape instead of staying. Focus and key tests first wait until the window is
 * exposed or active, because the keys and focus changes depend on it.
 */
#include "TestMain.h"

#include "Action.h"
#include "Dialog.h"
#include "DialogKeyBlocker.h"
#include "FglForm.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// A MENU dialog on a form in the given dialog state, with one button per option; it records
// the options the program would hear of.
struct MenuDialog
{
    FglForm *form = nullptr;
    // The dialog can delete itself when it closes, so it is held by a QPointer and tested before
    // use in the destructor.
    QPointer<Dialog> dialog;
    QStringList chosen;

    // A state of 0 leaves the form in the state it was created with. Button ids count up from 1 in
    // the order of the options, and the form is given the dialog before the dialog is shown.
    MenuDialog(const QStringList &options, int state)
    {
        form = new FglForm(QStringLiteral("w_menu"), 0, 0);
        if (state)
            form->setState(Fgl::State(state));
        form->show();
        dialog = new Dialog(QStringLiteral("Title"), QStringLiteral("Choose"), QString(), QString(), form,
                            Qt::WindowStaysOnTopHint, true);
        int id = 1;
        for (const QString &option : options) {
            dialog->createButton(id++, option, QString(), QString());
            // The lookup returns the later of two equal names. With two options "Neu", both
            // connections therefore land on the second button's action.
            QAction *action = dialog->getAction(option);
            // The lambda keeps a pointer to this object, so a MenuDialog must stay where it was
            // created and must not be copied.
            QObject::connect(action, &QAction::triggered, [this, option] { chosen << option; });
        }
        form->setDialog(dialog);
        dialog->show();
    }
    ~MenuDialog()
    {
        if (dialog) {
            // The flag has to be set before close(), while the dialog is still there. The form is
            // the dialog's parent and is deleted last.
            dialog->closingByProgram = true;
            dialog->close();
        }
        delete form;
    }
};

// The tests index this list as the order in which the buttons were created.
QList<QPushButton *> buttonsOf(Dialog *dialog)
{
    return dialog->findChildren<QPushButton *>();
}

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT

private slots:
    void textAndWidth();
    void getActionByName();
    void closeRules_data();
    void closeRules();
    void messageBoxClosesOnEscape();
    void keyBlockSwallowsTheFirstKeys();
    void arrowsMoveAlongTheButtons();
    void hideAndShowByName();
};

void TestDialog::textAndWidth()
{
    // The C++ literal holds a backslash followed by the letter n. The dialog has to turn these two
    // characters into a real line break, which the label check below looks for.
    auto *dialog = new Dialog(QStringLiteral("T"), QStringLiteral("first\\nsecond"), QString(), QStringLiteral("stop"),
                              nullptr, Qt::WindowStaysOnTopHint, true);
    QStringList texts;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        texts << l->text();
    QVERIFY2(texts.contains(QStringLiteral("first\nsecond")), qPrintable(texts.join(QLatin1Char('|'))));

    // A long text is bounded by two thirds of the screen less the margins.
    dialog->setText(QString(400, QLatin1Char('x')) + QLatin1Char(' ') + QString(400, QLatin1Char('y')));
    const int screenWidth = dialog->screen()->availableGeometry().width();
    int widest = 0;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        widest = std::max(widest, l->width());
    // On a screen 1920 wide, 1280 - 108 = 1172 is cut to 800; on one 800 wide, 533 - 108 = 425 is
    // the limit. The outer max keeps the limit from dropping below 160.
    QVERIFY(widest <= std::max(160, std::min(800, (2 * screenWidth) / 3 - 108)));
    delete dialog;

    // Embedded in a narrow host the text keeps the 160 pixel floor.
    QWidget host;
    host.resize(200, 300);
    auto *embedded = new Dialog(QStringLiteral("T"), QString(300, QLatin1Char('w')), QString(), QString(), &host,
                                Qt::FramelessWindowHint, true);
    // Qt::Widget turns the dialog from a window of its own into an ordinary child of the host,
    // which is the situation fitIntoHost() is called for. By the formula above a width of 200
    // would give just 133 - 108 = 25, so the floor applies.
    embedded->setWindowFlags(Qt::Widget);
    embedded->fitIntoHost();
    for (QLabel *l : embedded->findChildren<QLabel *>()) {
        if (l->text().startsWith(QLatin1Char('w')))
            QCOMPARE(l->width(), 160);
    }
}

void TestDialog::getActionByName()
{
    Dialog dialog(QStringLiteral("T"), QString(), QString(), QString(), nullptr, {}, true);
    // The dialog lives on the stack, so closing must not delete it.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.createButton(1, QStringLiteral("Ok"), QString(), QString());
    dialog.createButton(2, QStringLiteral("Ok"), QString(), QString());
    dialog.createButton(3, QStringLiteral("Help"), QString(), QString());
    const QList<QPushButton *> buttons = buttonsOf(&dialog);
    // Letter case does not matter and the later of two equal names wins.
    QCOMPARE(dialog.getAction(QStringLiteral("OK")), buttons.at(1)->actions().value(0));
    // A key-name option is found under its text.
    QCOMPARE(dialog.getAction(QStringLiteral("Help")), buttons.at(2)->actions().value(0));
    QPointer<QAction> placeholder = dialog.getAction(QStringLiteral("none"));
    // For an unknown name no Action comes back, and what does is not listed among the dialog's own
    // actions.
    QVERIFY(!qobject_cast<Action *>(placeholder));
    QVERIFY(!dialog.actions().contains(placeholder.data()));
    QCOMPARE(dialog.actions().size(), 3);
    // Disabling a button takes its action out of the dialog's actions(), so the count falls from 3
    // to 2.
    buttons.at(0)->setEnabled(false);
    QCOMPARE(dialog.actions().size(), 2);
}

// The same options Ja and Nein lead to different results by form state: in a MENU the dialog
// chooses "Nein", while in INPUT it chooses nothing and queues an INTERRUPT. Exit names are
// matched with their letter case, so "ende" gives neither.
void TestDialog::closeRules_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("interrupt");

    QTest::newRow("MENU clicks Abbrechen") << QStringList{"Drucken", "Abbrechen"} << int(Fgl::MENU)
                                           << QStringList{"Abbrechen"} << false;
    QTest::newRow("MENU with Ja and Nein clicks Nein") << QStringList{"Ja", "Nein"} << int(Fgl::MENU)
                                                       << QStringList{"Nein"} << false;
    QTest::newRow("lower-case ende is no exit") << QStringList{"Drucken", "ende"} << int(Fgl::MENU) << QStringList{}
                                                << false;
    QTest::newRow("INPUT queues an INTERRUPT") << QStringList{"Ja", "Nein"} << int(Fgl::INPUT) << QStringList{}
                                               << true;
}

void TestDialog::closeRules()
{
    QFETCH(QStringList, options);
    QFETCH(int, state);
    QFETCH(QStringList, chosen);
    QFETCH(bool, interrupt);

    MenuDialog m(options, state);
    QVERIFY(QTest::qWaitForWindowExposed(m.dialog));
    QTest::keyClick(m.dialog, Qt::Key_Escape);
    // For rows that expect no choice this passes at once, as the list starts empty. The wait and
    // second comparison below are what catch a late or repeated trigger.
    QTRY_COMPARE(m.chosen, chosen);
    QTest::qWait(150); // past the click animation: nothing more comes
    QCOMPARE(m.chosen, chosen);
    int interrupts = 0;
    for (const Fgl::Event &event : m.form->eventQueue())
        interrupts += event.id == QLatin1String("INTERRUPT");
    QCOMPARE(interrupts, interrupt ? 1 : 0);
    // The program ends the MENU; until then the dialog stays.
    QVERIFY(m.dialog);
    QVERIFY(m.dialog->isVisible());
}

// On a plain window the dialog closes by itself on Escape and is deleted. The deletion happens
// through the event loop, so the QPointer is polled and not checked right away.
void TestDialog::messageBoxClosesOnEscape()
{
    QWidget mainWindow;
    mainWindow.show();
    QPointer<Dialog> box = new Dialog(QStringLiteral("TESK5"), QStringLiteral("Done"), QString(), QString(),
                                      &mainWindow, Qt::WindowStaysOnTopHint, true);
    box->createButton(1, QStringLiteral("Ok"), QString(), QStringLiteral("ok_gruen.png"));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!box);
}

void TestDialog::keyBlockSwallowsTheFirstKeys()
{
    QWidget mainWindow;
    mainWindow.show();
    auto *box = new Dialog(QStringLiteral("T"), QStringLiteral("Sure?"), QString(), QString(), &mainWindow,
                           Qt::WindowStaysOnTopHint, true);
    QPushButton *yes = box->createButton(1, QStringLiteral("Ja"), QString(), QString());
    QSignalSpy clicked(yes, &QPushButton::clicked);
    box->show();
    QVERIFY(QTest::qWaitForWindowActive(box));
    yes->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), yes);

    // Both keys and the 150 ms wait lie within the 300 ms block, so neither Return nor the first
    // letter of "Ja" may click the button.
    box->blockKeys(300);
    QTest::keyClick(yes, Qt::Key_Return);
    QTest::keyClick(yes, Qt::Key_J);
    QTest::qWait(150);
    QCOMPARE(clicked.count(), 0);
    // The blocker is a child object of the dialog that disappears when the block is over. Waiting
    // for that, and not for a fixed time, makes the next Return a fair test that keys work again.
    QTRY_VERIFY(!box->findChild<DialogKeyBlocker *>());
    QTest::keyClick(yes, Qt::Key_Return);
    QTRY_COMPARE(clicked.count(), 1);
    box->close();
}

void TestDialog::arrowsMoveAlongTheButtons()
{
    MenuDialog m({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")}, Fgl::MENU);
    QVERIFY(QTest::qWaitForWindowActive(m.dialog));
    const QList<QPushButton *> buttons = buttonsOf(m.dialog);
    buttons.at(0)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), buttons.at(0));
    // Movement wraps at both ends: Left from the first button goes to the third, and Right from
    // there returns to the first.
    QTest::keyClick(buttons.at(0), Qt::Key_Left);
    QTRY_COMPARE(QApplication::focusWidget(), buttons.at(2));
    QTest::keyClick(buttons.at(2), Qt::Key_Right);
    QTRY_COMPARE(QApplication::focusWidget(), buttons.at(0));
}

void TestDialog::hideAndShowByName()
{
    MenuDialog m({QStringLiteral("Neu"), QStringLiteral("Neu"), QStringLiteral("Ende")}, Fgl::MENU);
    const QList<QPushButton *> buttons = buttonsOf(m.dialog);
    // Hiding takes the first button of that name that is in question, showing brings back both.
    // Unlike getAction(), hideButton() respects letter case, so "neu" leaves "Neu" alone.
    m.dialog->hideButton(QStringLiteral("Neu"));
    QVERIFY(buttons.at(0)->isHidden());
    QVERIFY(!buttons.at(1)->isHidden());
    m.dialog->hideButton(QStringLiteral("Neu"));
    m.dialog->showButton(QStringLiteral("Neu"));
    QVERIFY(!buttons.at(0)->isHidden() && !buttons.at(1)->isHidden());
    m.dialog->hideButton(QStringLiteral("neu"));
    QVERIFY(!buttons.at(0)->isHidden());
}

TESK_TEST_MAIN(TestDialog)
#include "tst_dialog.moc"
