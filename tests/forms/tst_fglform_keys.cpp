// The form's filter of keys and clicks: moves, type-ahead while disarmed, held clicks.
#include "FormFixture.h"

#include "Action.h"
#include "ActionMenu.h"
#include "AutocompletePopup.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "FormField.h"
#include "Label.h"
#include "MyFilter.h"
#include "TableModel.h"
#include "TableView.h"
#include "TestMain.h"
#include "TextEdit.h"

#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <QPushButton>

using H = FormFixture;

// Counts the key presses a widget receives.
class KeyCounter : public QObject
{
public:
    int presses = 0;
    // Returning false passes the event on, so counting does not change what the watched widget
    // does with its keys.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A key click is a press and a release; counting presses alone gives one per key.
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// The tests share one pattern. setState starts a dialog, setWaitingForResponse(true) arms the
// form, and setCurrentWidget places the form's own cursor, which is separate from Qt's focus. A
// simulated key or click then goes to a widget, and the test reads the current widget, the queued
// event ids or the widget's value. Where the form puts work off through the event loop, the test
// has to let the loop run before it looks.
class TestFglFormKeys : public QObject
{
    Q_OBJECT

private slots:
    void disarmedFormSwallowsKeys();
    void moves_data();
    void moves();
    void arrowsInMultiLineFields();
    void heldArrowDelaysRowChange();
    void autoNextOnAFullField_data();
    void autoNextOnAFullField();
    void insertKey();
    void returnAcceptsADisplayArray();
    void clickOnAnotherCheckBox_data();
    void clickOnAnotherCheckBox();
    void readOnlyFieldAsksForInput();
    void homeInATable();
    void blockingUserInput();
    void emptyComboOpensOnce();
    void returnOnACombo();
    void cursorOfAMultiLineField();
    void contextMenuOfALineField_data();
    void contextMenuOfALineField();
    void dialogActionsInADisplayArrayMenu_data();
    void dialogActionsInADisplayArrayMenu();
};

// The form's visible context menu, null when none is shown.
static QMenu *shownMenu(FglForm *form)
{
    // Only direct children are searched, so a submenu that belongs to a menu is not taken for the
    // menu itself. Hidden menus are skipped, as one may still wait for its deletion.
    QMenu *menu = nullptr;
    for (QMenu *candidate : form->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (candidate->isVisible())
            menu = candidate;
    }
    return menu;
}

// Separators have an empty text, which is why the expected lists contain "". The "&" of a mnemonic
// is kept.
static QStringList entryTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

// A caption label the user may hide, so that the form offers its "Show/Hide Fields" choice.
static void addFieldChoice(FormFixture &f)
{
    // The label, the record link and the descriptor have to carry the same name, "txx_addr", for
    // the form to bring them together.
    auto *caption = new Label(f.root);
    caption->setText(QStringLiteral("Address"));
    caption->setObjectName(QStringLiteral("txx_addr"));
    // Read before the label is added, so it is the position the label is about to get: with one
    // widget in the list the id is 1.
    const int id = int(f.form->fieldWidgets().size());
    f.form->addFieldWidget(caption);
    f.form->addScreenRecordLink(QStringLiteral("formonly"), {QStringLiteral("txx_addr"), id});
    auto *descriptor = new FormField(f.form);
    descriptor->setColName(QStringLiteral("txx_addr"));
    f.form->addFglField(descriptor);
}

void TestFglFormKeys::disarmedFormSwallowsKeys()
{
    // setWaitingForResponse is deliberately not called, which leaves the form disarmed. Neither
    // the Tab nor the letters may have any effect, then or later in the test.
    FormFixture f(2);
    f.form->setState(Fgl::INPUT);
    f.form->setCurrentWidget(f.fields.at(0));
    QTest::keyClick(f.fields.at(0), Qt::Key_Tab);
    QTest::keyClicks(f.fields.at(0), "ab");
    QCOMPARE(f.form->currentWidget(), f.fields.at(0));
    QCOMPARE(f.fields.at(0)->text(), QString());

    // An open autocomplete list still gets its keys.
    AutocompletePopup popup;
    popup.show();
    KeyCounter counter;
    popup.installEventFilter(&counter);
    // The keys go to the field, not to the list. Down and Escape have to be passed on to the list
    // and Left must not be, hence two presses.
    QTest::keyClick(f.fields.at(0), Qt::Key_Down);
    QTest::keyClick(f.fields.at(0), Qt::Key_Escape);
    QTest::keyClick(f.fields.at(0), Qt::Key_Left);
    QCOMPARE(counter.presses, 2);
}

// The order on the form is f0, f1, tabs, notabs, f2. A move out of "notabs" therefore ends on f2,
// while the two rows starting in "tabs" expect the cursor to stay and the character to be
// inserted.
void TestFglFormKeys::moves_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("textOfMultiLine");

    QTest::newRow("Tab") << "f0" << int(Qt::Key_Tab) << "f1" << "";
    QTest::newRow("Shift+Tab") << "f1" << int(Qt::Key_Backtab) << "f0" << "";
    QTest::newRow("Down on a line field") << "f0" << int(Qt::Key_Down) << "f1" << "";
    QTest::newRow("Up on a line field") << "f1" << int(Qt::Key_Up) << "f0" << "";
    QTest::newRow("Tab in a multi-line field with tabs inserts one") << "tabs" << int(Qt::Key_Tab) << "tabs" << "\t";
    QTest::newRow("Tab leaves a multi-line field without tabs") << "notabs" << int(Qt::Key_Tab) << "f2" << "";
    QTest::newRow("Return leaves a multi-line field without returns") << "notabs" << int(Qt::Key_Return) << "f2" << "";
    QTest::newRow("Return stays in a multi-line field with returns") << "tabs" << int(Qt::Key_Return) << "tabs"
                                                                     << "\n";
}

void TestFglFormKeys::moves()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    QFETCH(QString, textOfMultiLine);

    FormFixture f(2);
    // This field takes both Tab and Return as text. Its counterpart below never asks for tabs and
    // refuses returns, so both keys move the cursor out of it.
    auto *tabs = f.addField(new TextEdit, "tabs");
    tabs->setWantTabs(true);
    tabs->setWantReturns(true);
    auto *notabs = f.addField(new TextEdit, "notabs");
    notabs->setWantReturns(false);
    f.fields << f.addField(new Edit, "f2");
    f.form->setState(Fgl::INPUT);
    f.context->setOption("WRAP", 1);
    f.form->setWaitingForResponse(true);
    // Looked up by object name, so that a data row can name any of the five fields.
    auto *start = f.root->findChild<QWidget *>(from);
    f.form->setCurrentWidget(start);

    QTest::keyClick(start, Qt::Key(key));
    // The form's current widget is compared and not Qt's focus, so the test does not depend on an
    // active window.
    QCOMPARE(f.form->currentWidget()->objectName(), to);
    // Applies only to rows that start in a multi-line field. When the key moved the cursor, the
    // text must still be empty, which shows that the key was not inserted as well.
    if (auto *text = qobject_cast<TextEdit *>(start))
        QCOMPARE(text->toPlainText(), textOfMultiLine == "\n" ? QStringLiteral("\n") : textOfMultiLine);
}

// The order is f0, middle, f1, last. Up leaves "middle" for the field before it, but stays inside
// "last", so the position in the dialog decides.
void TestFglFormKeys::arrowsInMultiLineFields()
{
    FormFixture f(1);
    auto *middle = f.addField(new TextEdit, "middle");
    f.fields << f.addField(new Edit, "f1");
    auto *last = f.addField(new TextEdit, "last");
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);

    f.form->setCurrentWidget(last);
    last->setPlainText("one\ntwo");
    // The cursor has to start in the second line, block 1, for Up to have a line to go to; block 0
    // is then the proof that the field got the key.
    last->moveCursor(QTextCursor::End);
    QTest::keyClick(last, Qt::Key_Up);
    // The dialog's last field keeps its arrows for its own lines.
    QCOMPARE(f.form->currentWidget(), last);
    QCOMPARE(last->textCursor().blockNumber(), 0);

    f.form->setCurrentWidget(middle);
    QTest::keyClick(middle, Qt::Key_Up);
    QCOMPARE(f.form->currentWidget(), f.fields.at(0));
}

void TestFglFormKeys::heldArrowDelaysRowChange()
{
    FormFixture f;
    ArrayFixture a(f, 5, 1);
    TableView *view = a.view;
    f.form->setState(Fgl::DISPLAYARRAY);
    f.form->setCurrentWidget(view);

    // Pretends that a row change has already been sent. A key press that clears the flag allows
    // the next one to go out at once; a repeat starts the timer instead.
    f.form->setRowChangeSent(true);
    QTest::keyClick(view, Qt::Key_Down);
    // A single press: the row change may be sent again.
    QVERIFY(!f.form->rowChangeSent());
    QVERIFY(!f.form->rowChangeTimer()->isActive());
    // Follows the first press directly, well within the 200 ms, so it counts as a held key.
    QTest::keyClick(view, Qt::Key_Down);
    // A repeat within 200 ms waits for the rows to stop.
    QVERIFY(f.form->rowChangeTimer()->isActive());
    QCOMPARE(f.form->rowChangeTimer()->interval(), 500);
    QCOMPARE(f.form->lastArrayKey(), int(Qt::Key_Down));

    // Up is another key, not a repeat.
    f.form->rowChangeTimer()->stop();
    f.form->setRowChangeSent(true);
    QTest::keyClick(view, Qt::Key_Up);
    QVERIFY(!f.form->rowChangeSent());
    QVERIFY(!f.form->rowChangeTimer()->isActive());

    // After a pause (the clock no longer runs) a press is no repeat either.
    f.form->setRowChangeSent(true);
    // Stands in for the pause, so the test need not wait for it. Without this call the second Up
    // would count as a repeat of the first.
    f.form->forgetArrayKeyRepeat();
    QTest::keyClick(view, Qt::Key_Up);
    QVERIFY(!f.form->rowChangeSent());
    QVERIFY(!f.form->rowChangeTimer()->isActive());
}

// Letters and digits typed into a full field move on, punctuation and blanks do not. In the digit
// row the old character is selected, so the key replaces it and the field is full again.
void TestFglFormKeys::autoNextOnAFullField_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("selectFirst");
    QTest::addColumn<QString>("current");

    QTest::newRow("a letter moves on by one field") << "x" << false << "f1";
    QTest::newRow("a digit moves on, also with the character selected") << "7" << true << "f1";
    QTest::newRow("punctuation does not move") << "," << false << "f0";
    QTest::newRow("space does not move") << " " << false << "f0";
}

void TestFglFormKeys::autoNextOnAFullField()
{
    QFETCH(QString, keys);
    QFETCH(bool, selectFirst);
    QFETCH(QString, current);

    // Three fields, so that a move made twice for one key would show up as f2 instead of f1.
    FormFixture f(3);
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    Edit *field = f.fields.at(0);
    field->autoNext = true;
    // One character is the whole capacity, so "a" already fills the field before any key is
    // pressed.
    field->setMaxLength(1);
    field->setText("a");
    if (selectFirst)
        field->selectAll();
    f.form->setCurrentWidget(field);

    QTest::keyClicks(field, keys);
    // The move is queued behind the key, so the field sees the key first.
    QCOMPARE(f.form->currentWidget(), field);
    // Lets the queued move run. Without it the cursor would still be on the first field in all
    // rows.
    QCoreApplication::processEvents();
    QCOMPARE(f.form->currentWidget()->objectName(), current);
}

void TestFglFormKeys::insertKey()
{
    FormFixture f(1);
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    Edit *field = f.fields.at(0);
    f.form->setCurrentWidget(field);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Insert alone is the form's overwrite switch; with Shift it is the field's paste.
    QTest::keyClick(field, Qt::Key_Insert);
    QCOMPARE(field->text(), QString());
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    // Some platforms do not hand back what was put on the clipboard. The paste cannot be judged
    // there, so the rest is skipped and not reported as a failure.
    if (QGuiApplication::clipboard()->text() != QLatin1String("pasted"))
        QSKIP("no clipboard on this platform");
    QCOMPARE(field->text(), QStringLiteral("pasted"));
}

void TestFglFormKeys::returnAcceptsADisplayArray()
{
    FormFixture f;
    ArrayFixture a(f, 2, 1);
    TableView *view = a.view;
    TableModel *model = a.model;
    // The Return below is sent to the form itself and not to a child, so the form has to filter
    // its own events to see it.
    f.form->installEventFilter(f.form);
    f.form->setState(Fgl::DISPLAYARRAY);
    // As the display array's dialog context sets its table: a new table model takes input.
    view->setInputEnabled(false);
    f.form->setWaitingForResponse(true);
    QSignalSpy accepted(f.form, &FglForm::accepted);

    QTest::keyClick(f.form, Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(f.queuedIds(), QStringList{"ACCEPT"});

    // An input array takes Return for its own cells.
    f.form->dialogInput().clearQueue();
    // With input enabled the same key must not accept again: the count stays at 1.
    model->setInputEnabled(true);
    QTest::keyClick(f.form, Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
}

void TestFglFormKeys::clickOnAnotherCheckBox_data()
{
    QTest::addColumn<bool>("handlers");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("no handlers: the click toggles at once") << false << QStringList{};
    // The single entry holds both ids in the order they have to run: leaving f0 first, then
    // entering the box.
    QTest::newRow("handlers: the click waits for the program") << true << QStringList{"a0,bbox"};
}

// The cursor moves to the box in both rows. The difference is the toggle: with handlers the
// program has to answer first, so the click is held and replayed later.
void TestFglFormKeys::clickOnAnotherCheckBox()
{
    QFETCH(bool, handlers);
    QFETCH(QStringList, ids);

    FormFixture f(1);
    auto *box = f.addField(new CheckBox, "box");
    box->setText("box");
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    if (handlers) {
        f.form->addFormEvent(H::handler(Fgl::AFTER_FIELD, "a0", "f0"));
        f.form->addFormEvent(H::handler(Fgl::BEFORE_FIELD, "bbox", "box"));
    }
    f.form->setCurrentWidget(f.fields.at(0));

    // On the indicator: a check box takes clicks only on its indicator and text.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    QCOMPARE(f.form->currentWidget(), box);
    QCOMPARE(f.queuedIds(), ids);
    // A new check box holds no value (partially checked) until it is clicked.
    QCOMPARE(box->checkState(), handlers ? Qt::PartiallyChecked : Qt::Checked);
    // A held click must not leave the button drawn as pressed.
    QVERIFY(!box->isDown());
    // The program answered: the held click is replayed once.
    f.form->replayNextClick();
    f.form->replayNextClick();
    QCOMPARE(box->checkState(), Qt::Checked);
}

void TestFglFormKeys::readOnlyFieldAsksForInput()
{
    FormFixture f(2);
    f.fields.at(1)->setReadOnly(true);
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    // The handler is bound to the action name "activateinput", which the form raises for a click
    // on a read-only field.
    f.form->addFormEvent(H::handler(Fgl::ON_ACTION, "act", "activateinput"));
    // The writable field comes first and must queue nothing, which shows that being read-only
    // makes the difference.
    QTest::mousePress(f.fields.at(0), Qt::LeftButton);
    QVERIFY(f.form->eventQueue().isEmpty());
    QTest::mousePress(f.fields.at(1), Qt::LeftButton);
    QCOMPARE(f.queuedIds(), QStringList{"act"});
}

// Home goes to the first row but keeps the column: from (3,1) to (0,1). The selection stays on
// (3,1), so the form moves only the current index.
void TestFglFormKeys::homeInATable()
{
    FormFixture f;
    ArrayFixture a(f, 4, 2);
    TableView *view = a.view;
    QSortFilterProxyModel *proxy = a.proxy;
    f.form->setState(Fgl::DISPLAYARRAY);
    view->setInputEnabled(false);
    f.form->setWaitingForResponse(true);
    f.form->setCurrentWidget(view);
    view->setCurrentIndex(proxy->index(3, 1));
    // Selected explicitly, so that the check at the end compares with a known selection.
    view->selectionModel()->select(proxy->index(3, 1), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->currentIndex().row(), 0);
    QCOMPARE(view->currentIndex().column(), 1);
    QCOMPARE(view->selectionModel()->selectedIndexes(), QModelIndexList{proxy->index(3, 1)});
}

void TestFglFormKeys::blockingUserInput()
{
    FormFixture f(2);
    // Differs from the StrongFocus of the other field, so restoring one fixed policy for all
    // fields would be noticed.
    f.fields.at(1)->setFocusPolicy(Qt::ClickFocus);
    f.form->setUserInputEnabled(false);
    // The second call finds NoFocus on the fields already. If it saved that as the policy to
    // restore, the fields could never take the focus again; it must also not list them twice.
    f.form->setUserInputEnabled(false);
    QCOMPARE(f.fields.at(0)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f.fields.at(1)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f.form->inputBlockedWidgets().size(), 2);
    // One call undoes both blocks: the calls are not counted. The saved policy is removed from the
    // widget as well.
    f.form->setUserInputEnabled(true);
    QCOMPARE(f.fields.at(0)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(f.fields.at(1)->focusPolicy(), Qt::ClickFocus);
    QVERIFY(!f.fields.at(1)->property("teskSavedFocusPolicy").isValid());
    QVERIFY(f.form->inputBlockedWidgets().isEmpty());
}

void TestFglFormKeys::emptyComboOpensOnce()
{
    FormFixture f(1);
    auto *combo = f.addField(new ComboBox, "combo");
    // The first item becomes the current one when an empty combo box is filled. It is the empty
    // text here, so the combo box has no value.
    combo->addItems({"", "one", "two"});
    f.form->setState(Fgl::INPUT);
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form));

    f.form->setCurrentWidget(combo);
    f.form->setFocusOnWidget(combo);
    // The list opens through the event loop, so the test waits for it.
    QTRY_VERIFY(combo->view()->isVisible());
    QCOMPARE(f.form->autoPopupCombo(), combo);

    // Entering it again while it still is the current field does not open it again.
    combo->hidePopup();
    f.form->setFocusOnWidget(combo);
    // Gives an opening that is still queued the chance to happen; otherwise the check below could
    // pass too early.
    QCoreApplication::processEvents();
    QVERIFY(!combo->view()->isVisible());

    // Only once the cursor left it.
    f.form->setCurrentWidget(f.fields.at(0));
    // The form remembers the combo box it opened for as long as the cursor stays there. Leaving
    // clears it, and only then may the list open again.
    QVERIFY(!f.form->autoPopupCombo());
    f.form->setCurrentWidget(combo);
    f.form->setFocusOnWidget(combo);
    QTRY_VERIFY(combo->view()->isVisible());
    combo->hidePopup();

    // A combo box with a value does not open by itself.
    f.form->setCurrentWidget(f.fields.at(0));
    // Index 1 is "one", a real value in place of the empty text.
    combo->setCurrentIndex(1);
    f.form->setCurrentWidget(combo);
    f.form->setFocusOnWidget(combo);
    QCoreApplication::processEvents();
    QVERIFY(!combo->view()->isVisible());
}

void TestFglFormKeys::returnOnACombo()
{
    FormFixture f(1);
    auto *combo = f.addField(new ComboBox, "combo");
    combo->addItems({"one", "two"});
    f.fields << f.addField(new Edit, "f1");
    f.form->setState(Fgl::INPUT);
    f.form->setWaitingForResponse(true);
    f.form->setCurrentWidget(combo);
    // On a combo box Return moves on like Tab and does not open the list.
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(f.form->currentWidget()->objectName(), QStringLiteral("f1"));
    // Up changes the combo box's item, the cursor stays.
    f.form->setCurrentWidget(combo);
    // Starts on the second item so that Up has one to go to.
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(f.form->currentWidget(), combo);
    QCOMPARE(combo->currentIndex(), 0);
}

void TestFglFormKeys::cursorOfAMultiLineField()
{
    FormFixture f;
    auto *text = f.addField(new TextEdit, "text");
    // setLastCursor is overloaded; qOverload<> picks the version without arguments, as a slot for
    // a signal that carries none.
    QObject::connect(text, &QTextEdit::cursorPositionChanged, f.form, qOverload<>(&FglForm::setLastCursor));
    text->setPlainText("abcdef");
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(4);
    text->setTextCursor(cursor);
    // LASTCURSOR counts from 1.
    QCOMPARE(f.form->lastCursor(), 5);
    // The overload with arguments counts the position from 0 too, so 2 is reported as 3.
    f.form->setLastCursor(0, 2);
    QCOMPARE(f.form->lastCursor(), 3);
}

// In INPUT and DISPLAY ARRAY the form shows its own menu. In MENU it does so only for a disabled
// field, and then with Copy but no Paste. An enabled field there keeps its own menu even if the
// form has a field choice to offer.
void TestFglFormKeys::contextMenuOfALineField_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("entries"); // empty: the field keeps its own menu

    QTest::addColumn<bool>("fieldChoice"); // the form has a field the user may hide

    // These three follow the optional choice, so the expected lists are put together from parts in
    // the order of the menu.
    const QStringList hardCopy{"&Save Hard Copy", "&Print Hard Copy", "Copy Hard Copy to Clip&board"};
    const QStringList choice{"Show/Hide Fields", ""};
    QTest::newRow("INPUT") << int(Fgl::INPUT) << true << (QStringList{"Copy", "Paste", ""} + hardCopy) << false;
    QTest::newRow("INPUT, with a field choice")
        << int(Fgl::INPUT) << true << (QStringList{"Copy", "Paste", ""} + choice + hardCopy) << true;
    QTest::newRow("DISPLAY ARRAY") << int(Fgl::DISPLAYARRAY) << true
                                   << (QStringList{"Copy", "Paste", ""} + hardCopy) << false;
    QTest::newRow("MENU, enabled field") << int(Fgl::MENU) << true << QStringList{} << true;
    QTest::newRow("MENU, disabled field") << int(Fgl::MENU) << false << (QStringList{"&Copy", ""} + hardCopy)
                                          << false;
    QTest::newRow("MENU, disabled field, with a field choice")
        << int(Fgl::MENU) << false << (QStringList{"&Copy", ""} + choice + hardCopy) << true;
    QTest::newRow("no dialog, enabled field") << 0 << true << QStringList{} << false;
}

void TestFglFormKeys::contextMenuOfALineField()
{
    QFETCH(int, state);
    QFETCH(bool, enabled);
    QFETCH(QStringList, entries);
    QFETCH(bool, fieldChoice);

    FormFixture f(1);
    if (fieldChoice)
        addFieldChoice(f);
    if (state)
        f.form->setState(Fgl::State(state));
    f.fields.at(0)->setEnabled(enabled);
    QTest::mouseClick(f.fields.at(0), Qt::RightButton);

    QMenu *menu = shownMenu(f.form);
    // A menu of the form must exist exactly when the row lists entries. The next line then ends
    // the rows without one.
    QCOMPARE(menu != nullptr, !entries.isEmpty());
    if (!menu)
        return;
    // Compares only as many entries as the row lists; more may follow them.
    QCOMPARE(entryTexts(menu).mid(0, entries.size()), entries);
    // A QPointer turns null when its object is deleted, so it can be asked safely after the menu
    // is gone.
    QPointer<QMenu> choice;
    for (QAction *action : menu->actions()) {
        if (action->menu())
            choice = action->menu();
    }
    // Checked in both directions: without a hideable field no entry may have a submenu.
    QCOMPARE(!choice.isNull(), fieldChoice);
    QPointer<QMenu> guard(menu);
    menu->hide();
    // The submenu goes with its menu.
    QTRY_VERIFY(!guard && !choice);
}

void TestFglFormKeys::dialogActionsInADisplayArrayMenu_data()
{
    QTest::addColumn<bool>("onCurrentTable");
    QTest::newRow("the current table offers the dialog's actions") << true;
    QTest::newRow("another table does not") << false;
}

void TestFglFormKeys::dialogActionsInADisplayArrayMenu()
{
    QFETCH(bool, onCurrentTable);

    FormFixture f;
    ArrayFixture a(f, 3, 2);
    // In an item view the viewport receives the mouse events, so the form's filter has to sit
    // there to see the right click.
    a.view->viewport()->installEventFilter(f.form);
    auto *panel = new ActionMenu(QStringLiteral("Actions"), QString(), f.form);
    f.form->setActionMenu(panel);
    auto *query = new Action(QStringLiteral("query"), QStringLiteral("Query"), panel);
    QPushButton *queryButton = panel->createButton(QStringLiteral("query"), QStringLiteral("Query"), QString(), query, -1);
    // Buttons that end or leave the dialog, and hidden ones, are no entries.
    panel->createButton(QStringLiteral("accept"), QStringLiteral("Accept"), QString(),
                        new Action(QStringLiteral("accept"), QStringLiteral("Accept"), panel), -1);
    // Quit has F12 as its first accelerator, Close has Escape as its second, written with a
    // leading blank. Both are expected to be missing from the menu.
    auto *quit = new Action(QStringLiteral("quit"), QStringLiteral("Quit"), panel);
    quit->setAcceleratorName(QStringLiteral("F12"));
    panel->createButton(QStringLiteral("quit"), QStringLiteral("Quit"), QString(), quit, -1);
    auto *close = new Action(QStringLiteral("close"), QStringLiteral("Close"), panel);
    close->setAcceleratorName2(QStringLiteral(" Escape"));
    panel->createButton(QStringLiteral("close"), QStringLiteral("Close"), QString(), close, -1);
    // Hidden explicitly, so showing the panel further down does not bring this button back.
    panel->createButton(QStringLiteral("later"), QStringLiteral("Later"), QString(),
                        new Action(QStringLiteral("later"), QStringLiteral("Later"), panel), -1)
        ->hide();
    // As the form has it while the dialog runs.
    panel->setEnabled(true);
    panel->show();
    f.form->setState(Fgl::DISPLAYARRAY);
    // In the second row the cursor is on another widget, so the click lands on a table that is not
    // the current one.
    f.form->setCurrentWidget(onCurrentTable ? static_cast<QWidget *>(a.view) : f.root);
    // The spy watches the panel's button, because a menu entry has to work by clicking the button
    // it stands for.
    QSignalSpy clicked(queryButton, &QPushButton::clicked);

    QTest::mouseClick(a.view->viewport(), Qt::RightButton);
    QMenu *menu = shownMenu(f.form);
    QVERIFY(menu);
    // value(0) gives null for an empty menu, where at(0) would be out of range. For the current
    // table this is the Query entry.
    QAction *entry = menu->actions().value(0);
    if (!onCurrentTable) {
        QVERIFY(!entryTexts(menu).contains(QStringLiteral("Query")));
        // Closed before returning, so no open popup is left when the form goes.
        menu->hide();
        return;
    }
    QCOMPARE(entryTexts(menu).mid(0, 2), QStringList({"Query", ""}));
    // The action may appear once only, not again further down among the form's own entries.
    QCOMPARE(entryTexts(menu).count(QStringLiteral("Query")), 1);
    for (const char *leaving : {"Accept", "Quit", "Close", "Later"})
        QVERIFY2(!entryTexts(menu).contains(QLatin1String(leaving)), leaving);
    // Disabled while the program is busy; the open menu notices when it waits again.
    QVERIFY(!entry->isEnabled());
    // From here the menu stays open while its entry follows two conditions: the form waits for
    // input, and the button is enabled. The menu notices a change with a delay, so each check
    // waits up to a second.
    f.form->setWaitingForResponse(true);
    QTRY_VERIFY_WITH_TIMEOUT(entry->isEnabled(), 1000);
    queryButton->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(!entry->isEnabled(), 1000);
    queryButton->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(entry->isEnabled(), 1000);
    // Triggered only after the entry is enabled again, since a disabled QAction would ignore the
    // call.
    entry->trigger();
    QCOMPARE(clicked.count(), 1);
    menu->hide();
}

TESK_TEST_MAIN(TestFglFormKeys)
#include "tst_fglform_keys.moc"
