/*
 * Checks how a module container with MDI sub-windows reacts to keys, to closing its editors and to
 * changes of its own frame. Each test gets a fresh container that is shown and active before the
 * test body runs, because focus and key handling depend on it. The tests fill it with plain
 * widgets or with forms, each around a line edit that takes the focus and receives the keys. Frame
 * changes are requested from the window manager, not from Qt, so they arrive like a user's drag.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "LogTail.h"
#include "ModuleContainer.h"
#include "Settings.h"
#include "X11Window.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Counts the key presses of one key that reach a widget.
class KeyCounter : public QObject
{
public:
    KeyCounter(QWidget *widget, int key)
        : m_key(key)
    {
        // Qt runs the filter installed last first. A press is therefore missed only when it was
        // taken before the widget's own filters had their turn.
        widget->installEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++presses;
        // Counting must not consume the key, or the widget would behave differently under test.
        return false;
    }

private:
    int m_key;
};

} // namespace

class tst_ContainerEventFilter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ctrlTabCyclesTheSubWindows();
    void escapeReachesOnlyWhatOwnsIt_data();
    void escapeReachesOnlyWhatOwnsIt();
    void escapePressedInAnEditorDoesNotCloseAForm();
    void closingAMaximizedEditorStoresTheFlagNeverThePosition();
    void edgeDragKeepsSubWindowsOnTheScreen_data();
    void edgeDragKeepsSubWindowsOnTheScreen();
    void maximizingDuringADragUndoesItsShift();

private:
    QMdiSubWindow *addEditor(const QString &title, QLineEdit **edit = nullptr);
    QMdiSubWindow *addForm(const QString &title, QLineEdit **edit = nullptr);

    QPointer<ModuleContainer> m_container;
};

void tst_ContainerEventFilter::init()
{
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), QStringLiteral("3")));
    QString context = QString::fromLatin1(QTest::currentTestFunction());
    // Each data row gets a context of its own, for example escapeReachesOnlyWhatOwnsIt_popup_open.
    // Tests without data have no tag and use the function name alone.
    if (QTest::currentDataTag())
        context += QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    m_container = new ModuleContainer(context, QStringLiteral("100"));
    // cleanup() deletes the container, so closing it must not.
    m_container->setAttribute(Qt::WA_DeleteOnClose, false);
    // A short delay lets the drag reference catch up soon after the window is placed. The drag
    // tests raise it afterwards, so that a drag does not count as finished while they still look
    // at it.
    m_container->setEdgeSettleDelay(20);
    m_container->resize(1100, 800);
    m_container->move(200, 150);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container));
    m_container->activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus checks in the
    // tests would time out without this.
    QTRY_VERIFY(m_container->isActiveWindow());
}

void tst_ContainerEventFilter::cleanup()
{
    delete m_container;
}

// The content is a plain widget and not an FglForm, which is what makes it a utility window that
// Escape must leave open.
QMdiSubWindow *tst_ContainerEventFilter::addEditor(const QString &title, QLineEdit **edit)
{
    auto *editor = new QWidget;
    auto *line = new QLineEdit(editor);
    (new QVBoxLayout(editor))->addWidget(line);
    editor->resize(300, 200);
    if (edit)
        *edit = line;
    return m_container->addWindow(editor, title, nullptr);
}

// The line edit is the form's central widget, so keys sent to it come from inside an FglForm.
QMdiSubWindow *tst_ContainerEventFilter::addForm(const QString &title, QLineEdit **edit)
{
    auto *form = new FglForm(title, 0, 0);
    auto *line = new QLineEdit;
    form->setCentralWidget(line);
    form->resize(300, 200);
    if (edit)
        *edit = line;
    return m_container->addWindow(form, title, nullptr);
}

void tst_ContainerEventFilter::ctrlTabCyclesTheSubWindows()
{
    QLineEdit *edit = nullptr;
    QMdiSubWindow *first = addEditor(QStringLiteral("Eins"), &edit);
    KeyCounter tabs(edit, Qt::Key_Tab);
    m_container->mdiArea()->setActiveSubWindow(first);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // One window: nothing to cycle (the MDI area's own window switcher may still take the key).
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_container->mdiArea()->activeSubWindow(), first);
    // Whether the first press reached the line edit is left open, so later presses are compared
    // with this count and not with zero.
    const int before = tabs.presses;

    QMdiSubWindow *second = addEditor(QStringLiteral("Zwei"));
    QMdiSubWindow *third = addEditor(QStringLiteral("Drei"));
    m_container->mdiArea()->setActiveSubWindow(first);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    // With several windows the key is taken before the line edit sees it, so the count does not
    // move.
    QCOMPARE(tabs.presses, before);
    QCOMPARE(m_container->mdiArea()->activeSubWindow(), second);
    // The switch moved the focus to another sub-window, so the key goes to whichever widget has it
    // now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_container->mdiArea()->activeSubWindow(), first);
    // Going back from the first window wraps around to the one added last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_container->mdiArea()->activeSubWindow(), third);
}

void tst_ContainerEventFilter::escapeReachesOnlyWhatOwnsIt_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("closes");
    QTest::newRow("form") << "form" << true;
    QTest::newRow("utility window") << "editor" << false;
    QTest::newRow("popup open") << "popup" << false;
    QTest::newRow("focus in another window") << "elsewhere" << false;
}

void tst_ContainerEventFilter::escapeReachesOnlyWhatOwnsIt()
{
    QFETCH(QString, situation);
    QFETCH(bool, closes);
    QLineEdit *formEdit = nullptr;
    QLineEdit *editorEdit = nullptr;
    // Both kinds of sub-window are present in every row, so the outcome depends on what is active
    // and focused, not on what exists.
    QMdiSubWindow *editorSub = addEditor(QStringLiteral("Editor"), &editorEdit);
    QMdiSubWindow *formSub = addForm(QStringLiteral("Maske"), &formEdit);
    QLineEdit *target = formEdit;
    QLineEdit outside;
    QMenu popup;
    popup.addAction(QStringLiteral("Eintrag"));
    m_container->mdiArea()->setActiveSubWindow(formSub);
    QTRY_COMPARE(m_container->mdiArea()->activeSubWindow(), formSub);
    if (situation == "editor") {
        m_container->mdiArea()->setActiveSubWindow(editorSub);
        target = editorEdit;
    }
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    if (situation == "popup") {
        // The key still goes to the form's line edit; only the open popup tells this row from the
        // one that closes the form.
        popup.popup(formEdit->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(QApplication::activePopupWidget());
    } else if (situation == "elsewhere") {
        outside.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outside));
        outside.activateWindow();
        outside.setFocus();
        QTRY_VERIFY(outside.hasFocus());
        // This line edit is a top-level window of its own, so the key is pressed while the form is
        // merely the container's active sub-window.
        target = &outside;
    }
    // The spy is made after the set-up, so it counts only requests caused by the key.
    QSignalSpy closeRequests(FormLifecycleManager::instance(), &FormLifecycleManager::formCloseRequested);
    KeyCounter escapes(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_Escape);
    if (closes) {
        // Swallowed at the press, closed once at the release.
        QCOMPARE(escapes.presses, 0);
        QTRY_COMPARE(closeRequests.count(), 1);
        QCOMPARE(closeRequests.first().at(0).value<FglForm *>(), qobject_cast<FglForm *>(formSub->widget()));
        QCOMPARE(closeRequests.first().at(1).value<FormLifecycleManager::CloseReason>(),
                 FormLifecycleManager::UserRequestedEscape);
    } else {
        QCOMPARE(escapes.presses, 1);
    }
    // A close request that is still queued is delivered first and would be counted in the rows
    // checked below.
    QCoreApplication::processEvents();
    if (situation != "popup" && situation != "form")
        QCOMPARE(closeRequests.count(), 0);
}

void tst_ContainerEventFilter::escapePressedInAnEditorDoesNotCloseAForm()
{
    QLineEdit *editorEdit = nullptr;
    QLineEdit *formEdit = nullptr;
    QMdiSubWindow *formSub = addForm(QStringLiteral("Maske"), &formEdit);
    QMdiSubWindow *editorSub = addEditor(QStringLiteral("Editor"), &editorEdit);
    m_container->mdiArea()->setActiveSubWindow(editorSub);
    editorEdit->setFocus();
    QTRY_VERIFY(editorEdit->hasFocus());
    // Only the press is sent here; its release goes to another widget further down.
    QTest::keyPress(editorEdit, Qt::Key_Escape);

    // The focus moves to the form before the key comes up.
    m_container->mdiArea()->setActiveSubWindow(formSub);
    formEdit->setFocus();
    QTRY_VERIFY(formEdit->hasFocus());
    QSignalSpy closeRequests(FormLifecycleManager::instance(), &FormLifecycleManager::formCloseRequested);
    // The form sees a release whose press it never got. Closing on the release alone would shut a
    // form the user did not mean.
    QTest::keyRelease(formEdit, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(closeRequests.count(), 0);
}

void tst_ContainerEventFilter::closingAMaximizedEditorStoresTheFlagNeverThePosition()
{
    // Closing may delete the sub-window, so it is held by a QPointer and its key is read
    // beforehand.
    QPointer<QMdiSubWindow> editor = addEditor(QStringLiteral("Editor"));
    const QString key = m_container->maximizeKeyFor(editor);
    // The normal size differs from the viewport's, so the log line below shows which of the two
    // was saved.
    editor->setGeometry(40, 30, 420, 310);
    editor->showMaximized();
    QTRY_VERIFY(m_container->subWindowIsVisuallyMaximized(editor));
    // The flag is set to 0 first, so the 1 read after closing can only come from the close.
    QVERIFY(TESK::writeSettingsToIni(key, {{QStringLiteral("windowIsMaximized"), QStringLiteral("0")}}));
    // Made before the close, so a matching line from an earlier run does not count.
    LogTail mdi(QStringLiteral("mdi.log"));
    QVERIFY(editor->close());
    QCOMPARE(TESK::readSettingsGroupFromIni(key).value(QStringLiteral("windowIsMaximized")), QStringLiteral("1"));
    QVERIFY(!TESK::readSettingsGroupFromIni(key).contains(QStringLiteral("posX")));
    QVERIFY(mdi.contains(QStringLiteral("GEOM save key='%1' %2x%3 at 0,0 maximized=1")
                             .arg(key)
                             .arg(m_container->mdiArea()->viewport()->width())
                             .arg(m_container->mdiArea()->viewport()->height())));

    // A normal one stores its size, still no position.
    QPointer<QMdiSubWindow> normal = addEditor(QStringLiteral("Editor"));
    normal->setGeometry(50, 60, 430, 320);
    QVERIFY(normal->close());
    // The second editor has the same title and is stored under the same key, so its values replace
    // the first one's: the flag goes from 1 back to 0.
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(key);
    QCOMPARE(saved.value(QStringLiteral("width")), QStringLiteral("430"));
    QCOMPARE(saved.value(QStringLiteral("height")), QStringLiteral("320"));
    QCOMPARE(saved.value(QStringLiteral("windowIsMaximized")), QStringLiteral("0"));
    QVERIFY(!saved.contains(QStringLiteral("posX")));
}

void tst_ContainerEventFilter::edgeDragKeepsSubWindowsOnTheScreen_data()
{
    QTest::addColumn<QMargins>("drag");
    QTest::addColumn<bool>("follows");
    // Margins moved inwards: left, top, right, bottom.
    QTest::newRow("left edge to the right") << QMargins(60, 0, 0, 0) << true;
    // A negative margin moves the edge outwards, so the container grows to the left.
    QTest::newRow("left edge to the left") << QMargins(-50, 0, 0, 0) << true;
    QTest::newRow("top edge down") << QMargins(0, 40, 0, 0) << true;
    QTest::newRow("right edge") << QMargins(0, 0, 70, 0) << false;
    // Sub-window positions count from the container's top left corner. Moving the right or bottom
    // edge leaves that corner alone, so nothing has to follow.
    QTest::newRow("bottom edge") << QMargins(0, 0, 0, 50) << false;
}

void tst_ContainerEventFilter::edgeDragKeepsSubWindowsOnTheScreen()
{
    QFETCH(QMargins, drag);
    QFETCH(bool, follows);
    QMdiSubWindow *normal = addEditor(QStringLiteral("Normal"));
    normal->move(200, 150);
    QMdiSubWindow *filled = addEditor(QStringLiteral("Voll"));
    // A maximized sub-window fills the viewport and must stay at its corner, whatever the normal
    // one does.
    filled->showMaximized();
    QTRY_VERIFY(m_container->subWindowIsVisuallyMaximized(filled));
    const QPoint onScreen = normal->mapToGlobal(QPoint(0, 0));
    const QPoint local = normal->pos();
    const QRect filledGeometry = filled->geometry();

    // Placed by the window manager and settled: the drag starts from here.
    QTRY_COMPARE(m_container->edgeDragReference(), m_container->windowHandle()->geometry());
    // With the long delay the reference stays at the starting geometry until the comparisons are
    // done.
    m_container->setEdgeSettleDelay(5000);
    const QRect before = m_container->windowHandle()->geometry();
    // Removing a left margin of 60 moves x by 60 and takes 60 off the width, so the right edge
    // stays where it was.
    const QRect after = before.marginsRemoved(drag);
    QVERIFY(X11Window::configure(m_container, after));
    QTRY_COMPARE(m_container->windowHandle()->geometry(), after);
    if (follows) {
        QTRY_COMPARE(normal->mapToGlobal(QPoint(0, 0)), onScreen);
        // With the left edge moved 60 px inwards, a window at x 200 goes to 140 and keeps its
        // place on the screen. With -50 it goes to 250.
        QCOMPARE(normal->pos(), local - QPoint(drag.left(), drag.top()));
    } else {
        // There is no change to wait for here, so pending events are handled first to give a wrong
        // shift the chance to show.
        QCoreApplication::processEvents();
        QCOMPARE(normal->pos(), local);
    }
    // Only the corner is compared, since the size changes with the container.
    QCOMPARE(filled->geometry().topLeft(), filledGeometry.topLeft());
}

void tst_ContainerEventFilter::maximizingDuringADragUndoesItsShift()
{
    QMdiSubWindow *normal = addEditor(QStringLiteral("Normal"));
    normal->move(200, 150);
    const QPoint local = normal->pos();
    // The shift is measured from this reference, so it must match the window's real place before
    // the drag begins.
    QTRY_COMPARE(m_container->edgeDragReference(), m_container->windowHandle()->geometry());
    m_container->setEdgeSettleDelay(5000);
    const QRect before = m_container->windowHandle()->geometry();
    QVERIFY(X11Window::configure(m_container, before.marginsRemoved(QMargins(80, 0, 0, 0))));
    // The left edge went 80 px to the right, so the sub-window moves from x 200 to 120. This
    // confirms the shift before it is undone.
    QTRY_COMPARE(normal->pos(), local - QPoint(80, 0));

    // Still within the drag: a maximize is no edge drag.
    QVERIFY(X11Window::setMaximized(m_container, true));
    QTRY_VERIFY(m_container->isVisuallyMaximized());
    // Maximizing also moves the container's corner, but the sub-window returns to its position
    // from before the drag instead of being shifted once more.
    QTRY_COMPARE(normal->pos(), local);
}

TESK_TEST_MAIN(tst_ContainerEventFilter)
#include "tst_containereventfilter.moc"
