/*
 * Exercises the ring menu: creating options, hiding and showing them, choosing one, moving with
 * the arrow keys, arming the next option and writing a trace. MenuWindow puts a menu and an input
 * field into one window, so that focus can move between them, and notes the name of each triggered
 * action. Options are recognised by their button text without ampersands, while the actions carry
 * a normalised name. The trace must be switched on through the environment before the first menu
 * exists, which initTestCase() takes care of. Focus changes are polled, because they need an
 * active window and the event loop.
 */
#include "TestMain.h"

#include "Action.h"
#include "RingMenu.h"
#include "StderrCapture.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A window standing in for the form, holding the menu and one field.
struct MenuWindow
{
    QWidget window;
    RingMenu *menu = nullptr;
    QLineEdit *field = nullptr;
    QStringList triggered;

    // A new menu is hidden and disabled, so it has to be enabled and shown explicitly once its
    // options are in. The layout makes the menu and the field children of the window, which
    // deletes them.
    explicit MenuWindow(const QStringList &options)
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("kunde"));
        layout->addWidget(field);
        menu = new RingMenu(QStringLiteral("Kunden"), nullptr, QString(), nullptr);
        layout->addWidget(menu);
        int id = 1;
        for (const QString &option : options)
            add(id++, option);
        menu->setEnabled(true);
        menu->show();
        window.show();
        window.activateWindow();
    }

    // The option's Action is the first entry in the button's actions(). The lambda records its
    // held name, so choosing "Neu" adds "neu". It also keeps a pointer to this object, which
    // therefore must not be copied.
    QPushButton *add(int id, const QString &option)
    {
        QPushButton *button = menu->createButton(id, option, QString());
        auto *action = qobject_cast<Action *>(button->actions().value(0));
        QObject::connect(action, &QAction::triggered, [this, action] { triggered << action->name(); });
        return button;
    }

    // Returns the first button with this text, or nullptr. All ampersands are removed before
    // comparing, so "&Neu" is found as "Neu", but "Drucken & Ende" would have to be asked for with
    // two spaces.
    QPushButton *button(const QString &name) const
    {
        for (QPushButton *b : menu->buttons()) {
            if (QString(b->text()).remove(QLatin1Char('&')) == name)
                return b;
        }
        return nullptr;
    }

    QStringList visible() const
    {
        QStringList names;
        for (QPushButton *b : menu->buttons()) {
            if (!b->isHidden() && b->isEnabled())
                names << QString(b->text()).remove(QLatin1Char('&'));
        }
        return names;
    }
};

} // namespace

class TestRingMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void optionsAndActions();
    void hideAndShow_data();
    void hideAndShow();
    void choosing_data();
    void choosing();
    void upAndDownWrapOverVisibleOptions();
    void nextOptionArming();
    void getActionNeverNull();
    void menuTrace();
};

void TestRingMenu::initTestCase()
{
    // Read once per process, so set before the first menu is made.
    qputenv("TESK_MENUTRACE", "1");
}

void TestRingMenu::optionsAndActions()
{
    RingMenu menu(QStringLiteral("Title"), nullptr, QString(), nullptr);
    QVERIFY(menu.isHidden());
    QVERIFY(!menu.isEnabled());
    QSignalSpy changed(&menu, &RingMenu::buttonsChanged);

    QPushButton *search = menu.createButton(7, QStringLiteral("Suchen"), QStringLiteral("Datensatz suchen"));
    QPushButton *print = menu.createButton(8, QStringLiteral("Drucken & Ende"), QString());
    menu.createAction(9, QStringLiteral("Export"));
    // Three options were made but two signals are expected: createAction() does not announce its
    // option.
    QCOMPARE(changed.count(), 2);

    // The first letter becomes the mnemonic, and it works as plain S without Alt. A text that
    // contains an ampersand of its own is left as it is.
    QCOMPARE(search->text(), QStringLiteral("&Suchen"));
    QCOMPARE(search->shortcut(), QKeySequence(QStringLiteral("S")));
    QCOMPARE(search->toolTip(), QStringLiteral("Datensatz suchen"));
    QCOMPARE(print->text(), QStringLiteral("Drucken & Ende"));

    const QList<QPushButton *> buttons = menu.buttons();
    // createAction() also makes a button, but keeps it hidden. Its action still counts among the
    // menu's three.
    QCOMPARE(buttons.size(), 3);
    QVERIFY(buttons.at(2)->isHidden());
    QCOMPARE(menu.actions().size(), 3);
    auto *action = qobject_cast<Action *>(search->actions().value(0));
    QVERIFY(action);
    QCOMPARE(action->name(), QStringLiteral("suchen"));
    QCOMPARE(action->text(), QStringLiteral("Suchen"));
    QCOMPARE(action->toolTip(), QStringLiteral("Datensatz suchen"));
    // The button is the parent of its action, so the two are deleted together.
    QCOMPARE(action->parent(), search);

    // "none" hides the menu at once.
    RingMenu none(QStringLiteral("T"), nullptr, QStringLiteral("none"), nullptr);
    none.show();
    none.setMenuStyle(QStringLiteral("none"));
    QVERIFY(none.isHidden());
}

void TestRingMenu::hideAndShow_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("hideMode");
    QTest::addColumn<QStringList>("steps"); // "-name" hides, "+name" shows
    QTest::addColumn<QStringList>("visible");

    const QStringList three = {"Suchen", "Neu", "Ende"};
    QTest::newRow("hide one") << three << "" << QStringList{"-Neu"} << QStringList{"Suchen", "Ende"};
    // The word for all options is accepted in either letter case. Showing all of them leaves
    // "fgl_exit_menu" hidden.
    QTest::newRow("all, then all but the exit option")
        << QStringList{"Suchen", "fgl_exit_menu", "Ende"} << "" << QStringList{"-_all_", "+_ALL_"}
        << QStringList{"Suchen", "Ende"};
    QTest::newRow("hide takes the first of a shared name")
        << QStringList{"Neu", "Neu", "Ende"} << "" << QStringList{"-Neu"} << QStringList{"Neu", "Ende"};
    // Two hide steps take the two buttons of that name one after the other, while a single show
    // step brings both back.
    QTest::newRow("show takes every one") << QStringList{"Neu", "Neu", "Ende"} << ""
                                          << QStringList{"-Neu", "-Neu", "+Neu"} << QStringList{"Neu", "Neu", "Ende"};
    // After the sign is cut off, the name still starts with a space and so matches nothing.
    QTest::newRow("names are not trimmed") << three << "" << QStringList{"- Neu"} << three;
    QTest::newRow("unknown name") << three << "" << QStringList{"-Nix"} << three;
    // Names are compared with the ampersand removed, which leaves the spaces from both sides of
    // it. That is why the step has two spaces in it.
    QTest::newRow("ampersand name") << QStringList{"Drucken & Ende", "Neu"} << ""
                                    << QStringList{"-Drucken  Ende"} << QStringList{"Neu"};
    QTest::newRow("disable mode") << three << "disable" << QStringList{"-Neu"} << QStringList{"Suchen", "Ende"};
    QTest::newRow("disable mode, shown again") << three << "disable" << QStringList{"-Neu", "+Neu"} << three;
}

void TestRingMenu::hideAndShow()
{
    QFETCH(QStringList, options);
    QFETCH(QString, hideMode);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, visible);

    MenuWindow w(options);
    // The mode is an ordinary property of the menu and is set before the first step, so that it
    // applies to all of them.
    if (!hideMode.isEmpty())
        w.menu->setProperty("hideButtons", hideMode);
    QSignalSpy changed(w.menu, &RingMenu::buttonsChanged);
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('-')))
            w.menu->hideButton(step.mid(1));
        else
            w.menu->showButton(step.mid(1));
    }
    // The signal comes once per call, not per button: an unknown name still sends it, and showing
    // two buttons of one name sends it a single time.
    QCOMPARE(changed.count(), steps.size());
    QStringList shown;
    for (QPushButton *b : w.menu->buttons()) {
        // An option counts as visible when it is both shown and enabled, so the same expected list
        // serves for hiding and for the disable mode.
        if (!b->isHidden() && b->isEnabled())
            shown << QString(b->text()).remove(QLatin1Char('&'));
        // Disable mode keeps options on screen.
        if (hideMode == QLatin1String("disable"))
            QVERIFY(!b->isHidden());
    }
    QCOMPARE(shown, visible);
}

void TestRingMenu::choosing_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("click") << "click";
    QTest::newRow("mnemonic letter") << "mnemonic";
    QTest::newRow("accelerator") << "accelerator";
    QTest::newRow("return on the focused option") << "return";
}

void TestRingMenu::choosing()
{
    QFETCH(QString, how);

    MenuWindow w({QStringLiteral("Suchen"), QStringLiteral("Neu"), QStringLiteral("Ende")});
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QPushButton *neu = w.button(QStringLiteral("Neu"));
    auto *action = qobject_cast<Action *>(neu->actions().value(0));
    // The accelerator is added after the button exists, and in the third slot, so the menu has to
    // pick up a later change for F5 to work.
    action->setAcceleratorName3(QStringLiteral("F5"));

    if (how == QLatin1String("click")) {
        QTest::mouseClick(neu, Qt::LeftButton);
    } else if (how == QLatin1String("mnemonic")) {
        w.field->setFocus();
        // The field has the focus and the key goes to the window, so the letter has to reach the
        // option as a shortcut.
        QTest::keyClick(&w.window, Qt::Key_N);
    } else if (how == QLatin1String("accelerator")) {
        w.field->setFocus();
        QTest::keyClick(&w.window, Qt::Key_F5);
    } else {
        neu->setFocus();
        // Return acts on the focused button, so the focus has to have arrived before the key is
        // sent.
        QTRY_COMPARE(QApplication::focusWidget(), neu);
        QTest::keyClick(neu, Qt::Key_Return);
    }
    // All four ways must end in the same single trigger, recorded under the lower-case name.
    QTRY_COMPARE(w.triggered, QStringList{QStringLiteral("neu")});
}

void TestRingMenu::upAndDownWrapOverVisibleOptions()
{
    MenuWindow w({QStringLiteral("Suchen"), QStringLiteral("Neu"), QStringLiteral("Ende")});
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QPushButton *search = w.button(QStringLiteral("Suchen"));
    QPushButton *end = w.button(QStringLiteral("Ende"));

    // Down from the last option goes to the first, and Up from there returns to the last.
    end->setFocus();
    QTest::keyClick(end, Qt::Key_Down);
    QTRY_COMPARE(QApplication::focusWidget(), search);
    QTest::keyClick(search, Qt::Key_Up);
    QTRY_COMPARE(QApplication::focusWidget(), end);

    // With "Neu" hidden, one press of Down goes from "Suchen" straight to "Ende".
    w.menu->hideButton(QStringLiteral("Neu"));
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Down);
    QTRY_COMPARE(QApplication::focusWidget(), end);

    // Focus given to the menu goes back to the option the user was on.
    w.field->setFocus();
    // The focus must really have left the menu first, otherwise the return to "Ende" would prove
    // nothing.
    QTRY_COMPARE(QApplication::focusWidget(), w.field);
    w.menu->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), end);
}

void TestRingMenu::nextOptionArming()
{
    MenuWindow w({QStringLiteral("Suchen"), QStringLiteral("Neu"), QStringLiteral("Ende")});
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QPushButton *search = w.button(QStringLiteral("Suchen"));
    QPushButton *neu = w.button(QStringLiteral("Neu"));

    // Armed while hidden: stays armed until SHOW OPTION makes it reachable.
    w.menu->hideButton(QStringLiteral("Neu"));
    w.menu->armedOption = QStringLiteral("Neu");
    // selectButton() reports false for a hidden option and leaves armedOption set. It is
    // showButton() that then completes the selection, moves the focus and clears the field.
    QVERIFY(!w.menu->selectButton(QStringLiteral("Neu")));
    QCOMPARE(w.menu->armedOption, QStringLiteral("Neu"));
    w.menu->showButton(QStringLiteral("Neu"));
    QTRY_COMPARE(QApplication::focusWidget(), neu);
    QCOMPARE(w.menu->armedOption, QString());

    // Something else taking the focus in between is redirected to the armed option.
    w.field->setFocus();
    w.menu->armedOption = QStringLiteral("Neu");
    // Spaces around the name are ignored here, unlike in hideButton(). The option stays the target
    // even though another button asks for the focus next, and armedOption is empty once the focus
    // has arrived.
    QVERIFY(w.menu->selectButton(QStringLiteral("  Neu ")));
    search->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), neu);
    QCOMPARE(w.menu->armedOption, QString());
}

void TestRingMenu::getActionNeverNull()
{
    MenuWindow w({QStringLiteral("Suchen"), QStringLiteral("Help"), QStringLiteral("F5")});
    // Key names are held normalised; asking with the lower-cased option text finds them.
    QAction *help = w.menu->getAction(QStringLiteral("help"));
    QCOMPARE(help, w.button(QStringLiteral("Help"))->actions().value(0));
    QCOMPARE(w.menu->getAction(QStringLiteral("f5")), w.button(QStringLiteral("F5"))->actions().value(0));
    QCOMPARE(w.menu->getAction(QStringLiteral("suchen")), w.button(QStringLiteral("Suchen"))->actions().value(0));

    // An unknown name gives a plain QAction, not an Action and not one of the menu's options, so a
    // caller can use the result without a null check.
    QPointer<QAction> placeholder = w.menu->getAction(QStringLiteral("nothing"));
    QVERIFY(placeholder);
    QVERIFY(!qobject_cast<Action *>(placeholder));
    QVERIFY(!w.menu->actions().contains(placeholder.data()));
    // Owned by the menu, so it does not outlive it.
    delete w.menu;
    QVERIFY(!placeholder);
}

void TestRingMenu::menuTrace()
{
    MenuWindow w({QStringLiteral("Suchen"), QStringLiteral("Neu")});
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QPushButton *neu = w.button(QStringLiteral("Neu"));
    neu->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), neu);

    // Capturing starts after the button has the focus, so the first focus change in the text is
    // the one from the button to the field.
    StderrCapture capture;
    w.field->setFocus();
    // The trace line for the focus change is written when the change happens, so the test waits
    // for it before it goes on.
    QTRY_COMPARE(QApplication::focusWidget(), w.field);
    neu->setEnabled(false);
    w.menu->hideButton(QStringLiteral("Suchen"));
    w.menu->armedOption = QStringLiteral("Neu");
    // A disabled option behaves like a hidden one: it cannot take the focus, the call returns
    // false and the option stays armed. The trace line checked below states the same.
    QVERIFY(!w.menu->selectButton(QStringLiteral("Neu")));
    const QString text = capture.text();
    QVERIFY2(text.contains(QLatin1String("focusChanged QPushButton['&Neu'] -> QLineEdit[kunde]")), qPrintable(text));
    // The armed option is empty in this line because hideButton() ran before armedOption was set.
    QVERIFY2(text.contains(QLatin1String("hideButton 'Suchen' (armed='')")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("selectButton target QPushButton['&Neu' disabled] -> not focusable, no focus, stays armed")),
             qPrintable(text));
    // Matches a line start such as "MENUTRACE 09:15:02.123 ". The multiline option lets ^ match
    // after each line break, so other output may come before the trace.
    QRegularExpression stamp(QStringLiteral("^MENUTRACE \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "),
                             QRegularExpression::MultilineOption);
    QVERIFY(stamp.match(text).hasMatch());
}

TESK_TEST_MAIN(TestRingMenu)
#include "tst_ringmenu.moc"
