/*
 * Checks how an FglForm behaves as a window: the frame it builds, the choice between scroll area
 * and table, closing, status messages, delayed saving, menus, drags and refitting. Qt Test calls
 * init() and cleanup() around each test function and data row, so a test starts with a new form
 * laid out only if the test does so itself. Tests that need geometry or key input show the form
 * and wait until it is exposed. Menus and dialogs that block their caller are answered by timers,
 * which must be started before the blocking call. The lifecycle manager and the local settings
 * outlive the form, so tests that touch them put them back.
 */
#include "TestMain.h"

#include "FormFixtures.h"

#include "FglForm.h"
#include "Context.h"
#include "FormLifecycleManager.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "StatusBar.h"
#include "TableView.h"
#include "formOccupiedExtent.h"
#include "wmFrameMargins.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDomDocument>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

// A form with a label but no field and no table, for tests that expect empty field lists or a drag
// that meets no table.
const char *labelForm = "<Form width=\"30\" height=\"3\"><Grid><Label text=\"Plain\" posX=\"0\" posY=\"0\" "
                        "gridWidth=\"5\"/></Grid></Form>";

// Records the entries of the next popup menu and closes it again, so a modal menu returns.
struct PopupCatcher
{
    bool shown = false;
    // Entry texts in menu order, with "--" for a separator. Mnemonic ampersands are kept, so
    // expected lists have to spell them out.
    QStringList entries;

    // Has to run before the menu opens: the call that opens a modal menu does not return until the
    // menu is closed, so only a timer served by the menu's own event loop can reach it. Arming
    // again clears the earlier result. An earlier poll may still be running then, but the first
    // one to fire closes the menu and the other finds no active popup, so the entries are recorded
    // once.
    void arm()
    {
        shown = false;
        entries.clear();
        auto *poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            // There is no active popup until the menu is up, so the poll simply tries again 20 ms
            // later. The cast passes over popups that are not menus.
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    entries << (action->isSeparator() ? QStringLiteral("--") : action->text());
                // Set before the menu closes, because closing it lets the blocked caller go on to
                // read the result.
                shown = true;
                menu->close();
                poll->deleteLater();
            }
        });
        poll->start();
        // Ends the poll when no menu ever comes, as after the click on a table. The poll is also
        // the context object of this shot, so if a caught menu has already deleted it, the shot is
        // dropped.
        QTimer::singleShot(2000, poll, &QObject::deleteLater);
    }
};

// Sends the event to the form and not to the target, with the target's centre in form coordinates,
// so the form has to find out for itself what lies under the point. sendEvent() returns only after
// the handler has finished, including a menu it runs, so a catcher must be armed beforehand. A
// failed check here leaves this helper only; the calling test goes on, marked as failed.
void rightClick(FglForm *form, QWidget *target)
{
    const QPoint local = target->mapTo(form, target->rect().center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, form->mapToGlobal(local));
    QCoreApplication::sendEvent(form, &event);
    QVERIFY(event.isAccepted());
}

} // namespace

class tst_FormWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructorBuildsFrame();
    void constructorProperties_data();
    void constructorProperties();
    void startMenuPositionFromLocalSettings();
    void screenRecord_data();
    void screenRecord();
    void headerFollowsWindowWidth();
    void scrollAreaOnlyWithoutTable_data();
    void scrollAreaOnlyWithoutTable();
    void secondLayoutReplacesFirst();
    void escapeAsksLifecycleManager();
    void waitingMessage_data();
    void waitingMessage();
    void closeRefusedByTheProgramKeepsWindow();
    void resizeSavesOnce();
    void contextMenu();
    void occupiedExtent_data();
    void occupiedExtent();
    void disabledTableUnderPoint();
    void arrayMoveReachesTheQueue();
    void dragOverNoTableIsIgnored();
    void refitOnlyInContainers();
    void cancelledPrintDialogPrintsNothing();

private:
    // Held by the test object and not by the test functions, so that cleanup() also destroys it
    // when a failed check has left a test early.
    std::unique_ptr<FglForm> form;
};

// No parent is passed, so the form is a top-level window that can be shown, resized and closed on
// its own.
void tst_FormWindow::init()
{
    form = std::make_unique<FglForm>(QStringLiteral("w_test"), 0, 0);
}

void tst_FormWindow::cleanup()
{
    // With this flag the form accepts a close that it would otherwise refuse, as
    // closeRefusedByTheProgramKeepsWindow() shows.
    if (form)
        form->setAllowClose(true);
    form.reset();
}

void tst_FormWindow::constructorBuildsFrame()
{
    QCOMPARE(form->windowName(), QStringLiteral("w_test"));
    QCOMPARE(form->accessibleName(), QStringLiteral("FGLFORM"));
    QCOMPARE(form->centralWidget()->objectName(), QStringLiteral("fglFormFrame"));
    QVERIFY(qobject_cast<StatusBar *>(form->statusBar()));
    // The 55 pixels at the top match the header's height checked further down. The layout begins
    // with the main row, so it is this margin that keeps the header's strip free.
    QCOMPARE(form->frameLayout()->contentsMargins(), QMargins(0, 55, 0, 0));
    QCOMPARE(form->frameLayout()->spacing(), 2);
    QCOMPARE(form->frameLayout()->itemAt(0)->layout(), form->mainRowLayout());
    QCOMPARE(form->frameLayout()->itemAt(1)->widget(), form->colorBar());
    // The branding panel is built the first time it is shown, first in the main row.
    QVERIFY(!form->brandingWidget());
    // Hiding a panel that was never built must not build it. Once it has been shown, hiding keeps
    // the widget and only sets it hidden.
    form->showBranding(false, QString());
    QVERIFY(!form->brandingWidget());
    form->showBranding(true, QString());
    QCOMPARE(form->mainRowLayout()->itemAt(0)->widget(), form->brandingWidget());
    // The form has not been shown, so isVisible() would be false for the panel in any case;
    // isHidden() tells whether the panel itself was hidden.
    QVERIFY(!form->brandingWidget()->isHidden());
    QVERIFY(form->brandingWidget()->findChild<QLabel *>(QStringLiteral("versionLabel")));
    form->showBranding(false, QString());
    QVERIFY(form->brandingWidget()->isHidden());
    QVERIFY(form->colorBar()->isHidden());
    QCOMPARE(form->colorBar()->height(), 3);
    QCOMPARE(form->headerWidget()->height(), 55);
    // Both stacks start with one entry instead of empty; the state in it is 0, the "no dialog" row
    // of screenRecord_data().
    QCOMPARE(form->stateStack(), QList<Fgl::State>({Fgl::State(0)}));
    QCOMPARE(form->eventStack().size(), 1);
    QVERIFY(form->sendFieldValues());
    QVERIFY(form->isSortAllowed());
    QCOMPARE(form->lastCursor(), 1);
    QVERIFY(!form->isDummy());
    // The other arguments are the same as in init(), so it is the name that makes the difference.
    QVERIFY(FglForm(QStringLiteral("dummy_brisel"), 0, 0).isDummy());
}

void tst_FormWindow::constructorProperties_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::newRow("startMenuPosition") << "startMenuPosition" << "tree";
    QTest::newRow("windowType") << "windowType" << "normal";
    QTest::newRow("startMenuShortcut") << "startMenuShortcut" << "";
    QTest::newRow("ringMenuButtonSize") << "ringMenuButtonSize" << "";
    QTest::newRow("position") << "position" << "";
    QTest::newRow("ringMenuPosition") << "ringMenuPosition" << "right";
    QTest::newRow("sizable") << "sizable" << "yes";
    QTest::newRow("actionPanelPosition") << "actionPanelPosition" << "right";
    QTest::newRow("toolBarPosition") << "toolBarPosition" << "top";
}

void tst_FormWindow::constructorProperties()
{
    QFETCH(QString, property);
    QFETCH(QString, value);
    const QVariant stored = form->property(property.toLatin1().constData());
    // A property that was never set yields an invalid QVariant, whose toString() is empty. Without
    // this check the rows that expect "", such as "position", would pass for a missing property.
    QVERIFY2(stored.isValid(), "the property is set");
    QCOMPARE(stored.toString(), value);
}

// The setting is read while a form is constructed, so each case saves first and then builds a form
// of its own; the member form was made too early to see it. The empty value saved last falls back
// to "tree", which is also what constructorProperties() expects of later forms.
void tst_FormWindow::startMenuPositionFromLocalSettings()
{
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("startMenuPosition"), QStringLiteral("menubar"));
    FglForm configured(QStringLiteral("w_menu"), 0, 0);
    QCOMPARE(configured.property("startMenuPosition").toString(), QStringLiteral("menubar"));
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("startMenuPosition"), QString());
    FglForm empty(QStringLiteral("w_empty"), 0, 0);
    QCOMPARE(empty.property("startMenuPosition").toString(), QStringLiteral("tree"));
}

void tst_FormWindow::screenRecord_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("array");
    QTest::newRow("no dialog") << 0 << false;
    QTest::newRow("MENU") << 1 << false;
    QTest::newRow("INPUT") << 2 << false;
    QTest::newRow("CONSTRUCT") << 3 << false;
    QTest::newRow("DISPLAY ARRAY") << 4 << true;
    QTest::newRow("INPUT ARRAY") << 5 << true;
}

// The row's number is cast straight to Fgl::State, so the rows depend on the values of that
// enumeration and must follow if it is renumbered.
void tst_FormWindow::screenRecord()
{
    QFETCH(int, state);
    QFETCH(bool, array);
    form->setState(Fgl::State(state));
    QCOMPARE(form->screenRecord(), array);
}

void tst_FormWindow::headerFollowsWindowWidth()
{
    form->resize(500, 300);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->headerWidget()->geometry(), QRect(0, 0, 500, 55));
    form->resize(640, 300);
    // The header's new width need not be there when resize() returns, so the check polls while
    // events are handled.
    QTRY_COMPARE(form->headerWidget()->width(), 640);
}

void tst_FormWindow::scrollAreaOnlyWithoutTable_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("fields") << fixture(QStringLiteral("customer.xml")) << true;
    // A form without any content still gets a form widget and a scroll area: what counts is that
    // there is no table, not that there are fields.
    QTest::newRow("no fields at all") << QStringLiteral("<Form/>") << true;
    QTest::newRow("screen array") << fixture(QStringLiteral("orders.xml")) << false;
}

void tst_FormWindow::scrollAreaOnlyWithoutTable()
{
    QFETCH(QString, xml);
    QFETCH(bool, scrolls);
    form->setFormLayout(document(xml));
    QVERIFY(form->formWidget());
    QCOMPARE(form->hasTable(), !scrolls);
    QCOMPARE(form->scrollArea() != nullptr, scrolls);
    if (scrolls) {
        QCOMPARE(form->scrollArea()->widget(), form->formWidget());
        QVERIFY(form->scrollArea()->widgetResizable());
        QCOMPARE(form->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form->formWidget()->objectName(), QStringLiteral("viewport"));
        QVERIFY(form->mainRowLayout()->indexOf(form->scrollArea()) >= 0);
        // The frame's rules make the scroll area and the form widget transparent; a sheet of
        // their own would give each a style of its own and every field more sheets to match.
        form->ensurePolished();
        // The sheet's background reaches the palette when the widget is polished, hence the call
        // before this. Alpha 0 means fully transparent.
        QCOMPARE(form->formWidget()->palette().color(QPalette::Window).alpha(), 0);
        QVERIFY(form->scrollArea()->styleSheet().isEmpty());
        QVERIFY(form->formWidget()->styleSheet().isEmpty());
        QCOMPARE(form->formWidget()->style(), form->formFrame()->style());
    } else {
        QVERIFY(form->mainRowLayout()->indexOf(form->formWidget()) >= 0);
    }
}

void tst_FormWindow::secondLayoutReplacesFirst()
{
    form->setFormLayout(document(fixture(QStringLiteral("orders.xml"))));
    // Becomes null when the widget is deleted, so the test can tell a form that is merely hidden
    // from one that is gone.
    QPointer<QWidget> first = form->formWidget();
    QVERIFY(!form->fieldWidgets().isEmpty());
    QVERIFY(form->screenRecords().contains(QStringLiteral("s_orders")));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    form->setFormLayout(document(QString::fromLatin1(labelForm)));
    QVERIFY2(!first || first->isHidden(), "the old form is hidden at once");
    QVERIFY(form->formWidget() != first.data());
    QVERIFY2(form->fieldWidgets().isEmpty(), "the old form's fields are gone");
    QVERIFY(form->fglFields().isEmpty());
    QVERIFY(form->inputWidgets().isEmpty());
    QVERIFY2(form->screenRecords().isEmpty(), "links of the old form would resolve into the new one");
    QVERIFY(!form->hasTable());
    // The old form may be deleted later from the event loop, so this waits for the pointer to
    // clear, whereas the checks above must hold as soon as setFormLayout() returns.
    QTRY_VERIFY(!first);
}

void tst_FormWindow::escapeAsksLifecycleManager()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QSignalSpy asked(FormLifecycleManager::instance(), &FormLifecycleManager::formCloseRequested);
    // While the program is busy the form takes no keys; Escape is typed ahead elsewhere.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    // Still zero after the first Escape, so the one request counted below belongs to the second
    // key press, made while the program waits for the form's answer.
    QCOMPARE(asked.count(), 0);
    form->setWaitingForResponse(true);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QCOMPARE(asked.count(), 1);
    // The signal's second argument carries the reason for the close.
    QCOMPARE(asked.at(0).at(1).value<FormLifecycleManager::CloseReason>(), FormLifecycleManager::UserRequestedEscape);
    QVERIFY2(form->isVisible(), "Escape never closes the window itself");
}

void tst_FormWindow::waitingMessage_data()
{
    QTest::addColumn<QStringList>("messages"); // shown one after the other
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("waiting");

    QTest::newRow("nothing shown") << QStringList() << false << false;
    QTest::newRow("the protocol timer's message") << QStringList{"Waiting for Server."} << false << true;
    QTest::newRow("any letter case") << QStringList{"WAITING ..."} << false << true;
    QTest::newRow("another message") << QStringList{"Loading"} << false << false;
    QTest::newRow("replaced by another message") << QStringList{"Waiting for Server.", "Loading"} << false << false;
    QTest::newRow("closed") << QStringList{"Waiting for Server."} << true << false;
}

// Whether the form counts as waiting for the server follows from the message shown now: "Waiting
// for Server." followed by "Loading" ends as not waiting, and closing the message ends the waiting
// too.
void tst_FormWindow::waitingMessage()
{
    QFETCH(QStringList, messages);
    QFETCH(bool, closed);
    QFETCH(bool, waiting);

    // The test does not run the event loop between these calls and the count below, so an old
    // label merely marked for later deletion would still be found.
    for (const QString &message : messages)
        form->setMessageWithIcon(message, QStringLiteral(":pics/progressbar.gif"));
    if (closed)
        form->closeMessageWithIcon();
    QCOMPARE(form->isWaitingForServer(), waiting);
    // A new message takes the place of the old one with its icon.
    int texts = 0;
    int icons = 0;
    for (QLabel *label : form->statusBar()->findChildren<QLabel *>()) {
        // Looks for any of the row's messages, not just the last. If "Waiting for Server." were
        // still there beside "Loading", texts would be 2 and the row would fail.
        texts += messages.contains(label->text()) ? 1 : 0;
        icons += label->movie() ? 1 : 0;
    }
    // The || binds tighter than the ?:, so none is expected if there was no message or it was
    // closed, and one otherwise.
    QCOMPARE(texts, messages.isEmpty() || closed ? 0 : 1);
    QCOMPARE(icons, messages.isEmpty() || closed ? 0 : 1);
}

void tst_FormWindow::closeRefusedByTheProgramKeepsWindow()
{
    ScreenHandler handler;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Ties the form to a handler, which is what makes the first close() below return false.
    FormLifecycleManager::instance()->notifyFormCreated(form.get(), &handler);
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    form->setAllowClose(true);
    QVERIFY(form->close());
    // The manager is a singleton and outlives this test, so the form is signed off while the local
    // handler still exists.
    FormLifecycleManager::instance()->notifyFormDestroyed(form.get());
}

void tst_FormWindow::resizeSavesOnce()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(400, 300);
    // The timer is created when first needed, so a null pointer means that no save was even
    // scheduled. Each resize in this test uses a new width, since setting the same size again
    // would send no resize event.
    QVERIFY2(!form->settingsSaveTimer(), "nothing is saved before the stored size was restored");

    form->setSizeRestored(true);
    form->resize(420, 300);
    QVERIFY(form->settingsSaveTimer());
    QVERIFY(form->settingsSaveTimer()->isActive());
    QCOMPARE(form->settingsSaveTimer()->interval(), 1000);
    const int remaining = form->settingsSaveTimer()->remainingTime();
    QTest::qWait(30);
    form->resize(440, 300);
    // A restart would put the remaining time back to about 1000 ms. After the 30 ms wait it has to
    // be lower than before, which shows that the second resize left the running timer alone.
    QVERIFY2(form->settingsSaveTimer()->remainingTime() < remaining, "a burst saves once, not later");

    // Stopped by hand, so that an active timer further down could only come from the last resize.
    form->settingsSaveTimer()->stop();
    form->setTabHosted(true);
    form->resize(460, 300);
    QVERIFY2(!form->settingsSaveTimer()->isActive(), "a tab-hosted form saves nothing on resize");
}

void tst_FormWindow::contextMenu()
{
    form->setFormLayout(document(fixture(QStringLiteral("orders.xml"))));
    form->resize(600, 400);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    PopupCatcher catcher;
    auto *table = form->findChild<TableView *>();
    QVERIFY(table);
    catcher.arm();
    rightClick(form.get(), table->viewport());
    // The form still accepts the event, as rightClick() checks, but opens no menu of its own.
    QVERIFY2(!catcher.shown, "a table brings its own menu");

    // The label is found by its text; if several matched, the last would be taken.
    QLabel *plain = nullptr;
    for (QLabel *label : form->formWidget()->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("Orders of customer"))
            plain = label;
    }
    QVERIFY(plain);
    catcher.arm();
    rightClick(form.get(), plain);
    QVERIFY(catcher.shown);
    // A separator would appear as "--", so the comparison also shows that there is none.
    QCOMPARE(catcher.entries,
             QStringList({"&Save Hard Copy", "&Print Hard Copy", "Copy Hard Copy to Clip&board"}));
    // Gives events left over from the closed menu, such as the poll's deferred deletion, a turn
    // before the form is destroyed.
    QTest::qWait(50);
}

void tst_FormWindow::occupiedExtent_data()
{
    QTest::addColumn<QRect>("child");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QSize>("extent");
    QTest::newRow("child inside") << QRect(10, 10, 20, 20) << false << QSize(100, 80);
    // The child reaches 90 + 40 = 130 across and 70 + 30 = 100 down, past the widget's own 100 by
    // 80. Hidden, the same child does not count, and a child that stays inside leaves the widget's
    // own size.
    QTest::newRow("child sticks out") << QRect(90, 70, 40, 30) << false << QSize(130, 100);
    QTest::newRow("hidden child sticks out") << QRect(90, 70, 40, 30) << true << QSize(100, 80);
}

void tst_FormWindow::occupiedExtent()
{
    QFETCH(QRect, child);
    QFETCH(bool, hidden);
    QFETCH(QSize, extent);
    QWidget widget;
    widget.resize(100, 80);
    auto *inner = new QWidget(&widget);
    inner->setGeometry(child);
    // The parent is never shown, so isVisible() is false for the child in every row; only an
    // explicit hide() sets the hidden one apart.
    if (hidden)
        inner->hide();
    QCOMPARE(formOccupiedExtent(&widget), extent);
    // Without a widget the extent is an invalid size, while the frame margins are all zero.
    QCOMPARE(formOccupiedExtent(nullptr), QSize(-1, -1));
    QCOMPARE(wmFrameMargins(nullptr), QMargins());
}

void tst_FormWindow::disabledTableUnderPoint()
{
    form->setFormLayout(document(fixture(QStringLiteral("orders.xml"))));
    form->resize(600, 400);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto *table = form->findChild<TableView *>();
    QVERIFY(table);
    // disabledTableAt() is given points in the form's coordinates, so the centre of the viewport
    // is mapped first.
    const QPoint onTable = table->viewport()->mapTo(form.get(), table->viewport()->rect().center());
    // A table stays disabled until a dialog takes it as its screen record.
    QCOMPARE(form->disabledTableAt(onTable), table);
    QVERIFY(!form->disabledTableAt(QPoint(1, 1)));
    table->setEnabled(true);
    QVERIFY2(!form->disabledTableAt(onTable), "an enabled table takes its own drags");
}

void tst_FormWindow::arrayMoveReachesTheQueue()
{
    // The way the program runs it: a table laid out from form XML in a DISPLAY ARRAY whose
    // handlers the program registered, the form armed. A row move is one event naming the
    // handlers, and the form asks for the reply.
    form->setFormLayout(document(fixture(QStringLiteral("orders.xml"))));
    auto *table = form->findChild<TableView *>(QStringLiteral("s_orders"));
    QVERIFY(table);
    // The form is the parent and destroys the context along with its other children.
    auto *context = new Context(form.get());
    form->setContext(context);
    context->state = Fgl::DISPLAYARRAY;
    form->setState(Fgl::DISPLAYARRAY);
    const QList<std::tuple<int, const char *, const char *>> handlers{
        {Fgl::AFTER_FIELD, "11", "order_num"},
        {Fgl::AFTER_ROW, "12", ""},
        {Fgl::BEFORE_ROW, "13", ""},
        {Fgl::BEFORE_FIELD, "14", "order_num"},
        {Fgl::BEFORE_FIELD, "15", "order_date"},
    };
    for (const auto &[type, id, attribute] : handlers) {
        Fgl::Event handler;
        handler.type = type;
        handler.id = QLatin1String(id);
        handler.attribute = QLatin1String(attribute);
        form->addFormEvent(handler);
    }
    // Three rows, so that the move to the second one stays inside the array.
    context->setOption(QStringLiteral("ARRCOUNT"), 3);
    context->addScreenRecord(table, false);
    form->setCurrentWidget(table);
    form->setWaitingForResponse(true);
    // Created after the setup, so that only signals caused by the row move are counted.
    QSignalSpy response(form.get(), &FglForm::processResponse);

    table->setCurrentIndex(table->model()->index(1, 0));
    QStringList queued;
    for (const Fgl::Event &event : form->eventQueue())
        queued << event.id;
    // One entry joins the ids in the order field left, row left, row entered, field entered.
    // Handler 15 is missing because it belongs to order_date, while the cursor goes to order_num.
    QCOMPARE(queued, QStringList{QStringLiteral("11,12,13,14")});
    QCOMPARE(response.count(), 1);
    QCOMPARE(context->option(QStringLiteral("ARRLINE")), 2);
    // Detached here, so that the form no longer refers to the context when cleanup() destroys
    // both.
    form->setContext(nullptr);
}

void tst_FormWindow::dragOverNoTableIsIgnored()
{
    form->setFormLayout(document(QString::fromLatin1(labelForm)));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QMimeData data;
    data.setText(QStringLiteral("row"));
    QDragMoveEvent move(QPoint(20, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Accepted beforehand, so that the check below can pass only if the form really ignored the
    // event.
    move.accept();
    form->forwardTableDrag(&move);
    QVERIFY(!move.isAccepted());
    QVERIFY(!form->dragTable());
}

void tst_FormWindow::refitOnlyInContainers()
{
    // One label of 200 letters and another at row 40 make the contents larger than the 200 by 150
    // window in both directions.
    const QString big = QStringLiteral("<Form><Grid><Label text=\"%1\" posX=\"0\" posY=\"0\"/>"
                                       "<Label text=\"x\" posX=\"0\" posY=\"40\"/></Grid></Form>")
                            .arg(QString(200, QLatin1Char('W')));
    form->setFormLayout(document(big));
    form->resize(200, 150);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::qWait(50);
    QCOMPARE(form->refitPass(), 0);

    FglForm hosted(QStringLiteral("w_hosted"), 0, 0);
    // Both flags are set before the layout and the show, so that the form is already known to be
    // hosted when it is first measured.
    hosted.setTabHosted(true);
    hosted.setHostingInserted(true);
    hosted.setFormLayout(document(big));
    hosted.resize(200, 150);
    hosted.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hosted));
    QTRY_VERIFY(hosted.refitPass() >= 1);
    // The first pass is awaited above; this extra time lets further passes happen, so that the
    // upper limit means something.
    QTest::qWait(100);
    QVERIFY2(hosted.refitPass() <= 3, "never a fourth pass");
    QVERIFY(hosted.width() > 200);
    // This form is local, so cleanup() does not set the flag for it.
    hosted.setAllowClose(true);
}

void tst_FormWindow::cancelledPrintDialogPrintsNothing()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QPointer<QWidget> dialogParent;
    bool shown = false;
    // printScreenshot() blocks while its dialog is open, so the poll has to be running before the
    // call. Being a child of the form, the timer goes with it.
    auto *poll = new QTimer(form.get());
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, poll, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = true;
            // Read before reject(), as the dialog may be gone afterwards.
            dialogParent = dialog->parentWidget();
            dialog->reject();
            poll->stop();
        }
    });
    poll->start();
    form->printScreenshot();
    QVERIFY2(shown, "the print dialog asks first");
    QCOMPARE(dialogParent.data(), static_cast<QWidget *>(form.get()));
}

// The test class is declared in a .cpp file, so its generated meta-object code is included below;
// without it the class would not link.
TESK_TEST_MAIN(tst_FormWindow)
#include "tst_formwindow.moc"
