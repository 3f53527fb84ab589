/*
 * Puts forms of small program trees into a hosting window as tabs, then checks which tab becomes
 * current, who is asked to close, where tab keys go and how titles are cut. The order in which
 * forms are added fixes the tab indexes the tests expect. Forms leave in three ways: forceClose(),
 * deletion or removeForm() takes the tab away, while the window's close and a tab's close button
 * only emit formCloseRequested. The successor test also reads the window's debug output, which a
 * message handler gathers in s_trace.
 */
#include "TestMain.h"

#include "FormLifecycleManager.h"
#include "HostingFixture.h"
#include "MainFrame.h"
#include "Screenshot.h"

#include <QLineEdit>
#include <QTabBar>

// The tabs of a hosting window along the RUN tree: which tab follows a closed one, the close
// button and the window's own close, tab keys in program and menu windows, and tab titles that
// shorten to fit the title row.
namespace {

// Static because a Qt message handler is a plain function and cannot carry a capture; the test
// clears it before use.
QStringList s_trace;

// Keeps only the debug lines about taking a tab, so other output during the close does not upset
// the count of one. While installed, it drops whatever else is logged.
void collectTrace(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && message.contains(QLatin1String("HostingWindow::takeTab")))
        s_trace << message;
}

// The texts as shown in the tab bar, which may be shorter than the forms' titles.
QStringList tabTexts(HostingWindow *window)
{
    QStringList texts;
    for (int i = 0; i < window->tabBar()->count(); ++i)
        texts << window->tabBar()->tabText(i);
    return texts;
}

QLineEdit *fieldIn(FglForm *form)
{
    auto *field = new QLineEdit(form);
    // A child added to a parent already on screen stays hidden until shown explicitly.
    field->show();
    return field;
}

} // namespace

class tst_HostingTabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void successorOfAClosedTab_data();
    void successorOfAClosedTab();
    void destroyedFormLosesItsTab();
    void closeButtonAsksOnlyTheNewestForm();
    void tabKeys_data();
    void tabKeys();
    void menuWindowLeavesTabKeysToTheField();
    void titlesShortenToFit_data();
    void titlesShortenToFit();
    void movingAllFormsOutClosesTheWindow();

private:
    std::unique_ptr<HostingFixture> m_fixture;
};

void tst_HostingTabs::init()
{
    m_fixture = std::make_unique<HostingFixture>();
}

void tst_HostingTabs::cleanup()
{
    m_fixture.reset();
}

void tst_HostingTabs::successorOfAClosedTab_data()
{
    // Whether program A waits for B, the program it ran; handed to the fixture when B is made.
    QTest::addColumn<bool>("childWaits");
    QTest::addColumn<QString>("current"); // the tab current before the close
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("trace");
    // Tabs, oldest first: a1, a2 (program A), b1 (B, run by A), x1 (X, on its own).
    QTest::newRow("the program's own newest other form") << true << "a2" << "a2" << "a1"
                                                         << "closed=1 wasActive=1 successor=0";
    // In the trace, closed and successor are tab indexes: b1 is 2, and a2, the newest form of the
    // waiting A, is 1.
    QTest::newRow("the waiting parent's newest form") << true << "b1" << "b1" << "a2"
                                                      << "closed=2 wasActive=1 successor=1";
    // The same close without a waiting parent finds no related form, so QTabBar picks the
    // right-hand neighbour, x1.
    QTest::newRow("RUN mode 2: the tab bar's choice") << false << "b1" << "b1" << "x1"
                                                      << "closed=2 wasActive=1 successor=Qt default";
    // x1 is the last tab and has no right-hand neighbour, so the choice falls on the left one, b1.
    QTest::newRow("no relation: the tab bar's choice") << true << "x1" << "x1" << "b1"
                                                       << "closed=3 wasActive=1 successor=Qt default";
    // Removing a1 at index 0 moves b1 from index 2 to 1. The test therefore compares forms and
    // texts instead of indexes.
    QTest::newRow("a tab not current: the current one stays") << true << "b1" << "a1" << "b1"
                                                               << "closed=0 wasActive=0 successor=keep active";
}

// Closes one of four tabs and checks both the outcome and the reason given in the trace. The names
// serve as titles too, so the tab text and window title can be compared with them.
void tst_HostingTabs::successorOfAClosedTab()
{
    QFETCH(bool, childWaits);
    QFETCH(QString, current);
    QFETCH(QString, closed);
    QFETCH(QString, after);
    QFETCH(QString, trace);

    ScreenHandler *a = m_fixture->program(10);
    ScreenHandler *b = m_fixture->program(20, a, childWaits);
    ScreenHandler *x = m_fixture->program(30);
    HostingWindow *window = m_fixture->window();
    QHash<QString, FglForm *> forms;
    forms.insert(QStringLiteral("a1"), m_fixture->form(a, QStringLiteral("a1")));
    forms.insert(QStringLiteral("a2"), m_fixture->form(a, QStringLiteral("a2")));
    forms.insert(QStringLiteral("b1"), m_fixture->form(b, QStringLiteral("b1")));
    forms.insert(QStringLiteral("x1"), m_fixture->form(x, QStringLiteral("x1")));
    // Listed by hand because a QHash has no fixed order, and the tab order decides the expected
    // indexes.
    for (const char *name : {"a1", "a2", "b1", "x1"})
        HostingFixture::add(window, forms.value(QString::fromLatin1(name)));
    window->show();
    window->setActiveForm(forms.value(current));

    MainFrame::b_debugmodus = true;
    s_trace.clear();
    // Installed for this one close and put back before the checks: a failing QCOMPARE returns at
    // once and would leave the handler in place.
    const QtMessageHandler previous = qInstallMessageHandler(collectTrace);
    FormLifecycleManager::instance()->forceClose(forms.value(closed));
    qInstallMessageHandler(previous);
    MainFrame::b_debugmodus = false;

    QCOMPARE(s_trace.size(), 1);
    QVERIFY2(s_trace.first().contains(trace), qPrintable(s_trace.first()));
    QCOMPARE(window->tabBar()->count(), 3);
    QCOMPARE(window->activeForm(), forms.value(after));
    QCOMPARE(window->tabBar()->tabText(window->tabBar()->currentIndex()), after);
    QCOMPARE(window->windowTitle(), after);
}

// Forms are deleted directly here, without forceClose(), and the window must notice by itself.
void tst_HostingTabs::destroyedFormLosesItsTab()
{
    ScreenHandler *a = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    FglForm *first = m_fixture->form(a, QStringLiteral("a1"));
    FglForm *second = m_fixture->form(a, QStringLiteral("a2"));
    HostingFixture::add(window, first);
    HostingFixture::add(window, second);
    window->show();
    delete second;
    // Checked without running the event loop, so the tab has to go during the delete itself.
    QCOMPARE(window->tabBar()->count(), 1);
    QCOMPARE(window->activeForm(), first);
    // Becomes null only when the window object is destroyed, which is more than being closed.
    QPointer<HostingWindow> guard(window);
    delete first;
    // The last tab gone, the window closes itself.
    QTRY_VERIFY(!guard);
}

void tst_HostingTabs::closeButtonAsksOnlyTheNewestForm()
{
    ScreenHandler *a = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    QList<FglForm *> forms;
    for (const char *name : {"a1", "a2", "a3"}) {
        forms << m_fixture->form(a, QString::fromLatin1(name));
        HostingFixture::add(window, forms.last());
    }
    window->show();
    // The current form differs from the newest, so asking the current one by mistake would fail
    // the check below.
    window->setActiveForm(forms.first());
    QSignalSpy asked(FormLifecycleManager::instance(), &FormLifecycleManager::formCloseRequested);
    // close() returns false because the window refuses the close event; it only passes the request
    // on to a3.
    QVERIFY(!window->close());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().value<FglForm *>(), forms.last());
    QVERIFY(window->isVisible());
    QCOMPARE(window->tabBar()->count(), 3);

    // A tab's close button asks its own form; the tab stays until the program closed it.
    emit window->tabBar()->tabCloseRequested(1);
    // One request from the window's close and one from this button. Tab 1 is neither current nor
    // newest, so only its index can have led to its form.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().first().value<FglForm *>(), forms.at(1));
    QCOMPARE(window->tabBar()->count(), 3);
}

void tst_HostingTabs::tabKeys_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("after"); // -1: the key went on to the field
    const int ctrl = Qt::ControlModifier;
    // Without wrapping, a row starts on tab 0. The next tab is 1, and the one before wraps round
    // to 2 when there are three.
    QTest::newRow("Ctrl+Tab: the next tab") << 3 << int(Qt::Key_Tab) << ctrl << 1;
    QTest::newRow("Ctrl+Tab from the last: the first") << 2 << int(Qt::Key_Tab) << ctrl << 0;
    // Qt reports Tab pressed with Shift as Key_Backtab.
    QTest::newRow("Ctrl+Shift+Tab: the one before") << 3 << int(Qt::Key_Backtab) << int(ctrl | Qt::ShiftModifier) << 2;
    // Digit n stands for index n - 1. The keypad flag makes no difference, but a further Shift or
    // Alt, or a digit without a tab, leaves the tabs alone.
    QTest::newRow("Ctrl+2") << 3 << int(Qt::Key_2) << ctrl << 1;
    QTest::newRow("keypad Ctrl+3") << 3 << int(Qt::Key_3) << int(ctrl | Qt::KeypadModifier) << 2;
    QTest::newRow("Ctrl+3 with two tabs") << 2 << int(Qt::Key_3) << ctrl << -1;
    QTest::newRow("Ctrl+Shift+2") << 3 << int(Qt::Key_2) << int(ctrl | Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+Alt+Tab") << 3 << int(Qt::Key_Tab) << int(ctrl | Qt::AltModifier) << -1;
    QTest::newRow("one tab: nothing") << 1 << int(Qt::Key_Tab) << ctrl << -1;
}

void tst_HostingTabs::tabKeys()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, after);
    ScreenHandler *a = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    QList<FglForm *> forms;
    for (int i = 0; i < tabs; ++i) {
        forms << m_fixture->form(a, QStringLiteral("a%1").arg(i));
        HostingFixture::add(window, forms.last());
    }
    window->show();
    // Start on the first tab, or on the last when the key wraps around.
    const int start = tabs == 2 && key == Qt::Key_Tab ? 1 : 0;
    window->setActiveForm(forms.at(start));
    // The key goes to a field inside the form, as in real typing, so the window has to catch it on
    // its way.
    QLineEdit *field = fieldIn(forms.at(start));
    // Created after setActiveForm(), whose own tab change must not be counted.
    QSignalSpy changed(window->tabBar(), &QTabBar::currentChanged);
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (after < 0) {
        QCOMPARE(changed.size(), 0);
        QCOMPARE(window->tabBar()->currentIndex(), start);
    } else {
        QCOMPARE(window->tabBar()->currentIndex(), after);
        QCOMPARE(window->activeForm(), forms.at(after));
    }
}

// Ctrl+Tab would change tabs in a program window; in a menu window the current form stays the
// same.
void tst_HostingTabs::menuWindowLeavesTabKeysToTheField()
{
    ScreenHandler *menu = m_fixture->program(1);
    HostingWindow *window = m_fixture->window(true);
    FglForm *first = m_fixture->form(menu, QStringLiteral("m1"));
    FglForm *second = m_fixture->form(menu, QStringLiteral("m2"));
    HostingFixture::add(window, first);
    HostingFixture::add(window, second);
    window->show();
    QVERIFY(window->titleRow()->isHidden());
    QVERIFY(window->grips().isEmpty());
    QLineEdit *field = fieldIn(second);
    QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(window->activeForm(), second);
    // A menu window, with its title row hidden, spends 55 pixels of height around its page, 32
    // fewer than a program window's 87.
    QCOMPARE(window->chromeSize(), QSize(0, 55));
    HostingWindow *program = m_fixture->window(false);
    QCOMPARE(program->chromeSize(), QSize(0, 87));
}

void tst_HostingTabs::titlesShortenToFit_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("shown");
    // 3 + 25 * 11 = 278 characters, too long for two such titles side by side in a window 700
    // wide.
    const QString tail = QStringLiteral(" - ") + QString(QStringLiteral("Verwaltung ")).repeated(25);
    // 240 characters without a " - ", so cutting at the separator is still not enough in the last
    // row.
    const QString words = QString(QStringLiteral("Stamm ")).repeated(40);
    // These titles contain the separator too: it alone causes no cut while there is room.
    QTest::newRow("they fit: whole titles") << QStringList{"Kunden - Liste", "Artikel - Pflege"}
                                            << QStringList{"Kunden - Liste", "Artikel - Pflege"};
    QTest::newRow("the part before \" - \"") << QStringList{"Kunden Liste" + tail, "Artikel Pflege" + tail}
                                              << QStringList{"Kunden Liste", "Artikel Pflege"};
    QTest::newRow("then the first word") << QStringList{"Kunden " + words + tail, "Artikel " + words + tail}
                                         << QStringList{"Kunden", "Artikel"};
}

void tst_HostingTabs::titlesShortenToFit()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, shown);
    ScreenHandler *a = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    for (int i = 0; i < titles.size(); ++i)
        HostingFixture::add(window, m_fixture->form(a, QStringLiteral("f%1").arg(i), titles.at(i)));
    // A fixed width makes the fitting the same for each row; it is set before the texts are worked
    // out.
    window->resize(700, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->updateTabTexts();
    QCOMPARE(tabTexts(window), shown);
    // The window's title is the current form's whole title.
    QCOMPARE(window->windowTitle(), titles.last());
    saveScreenshot(window, QStringLiteral("hosting-window-tabs-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
}

// Unlike a close, removeForm() leaves the form alive: it ends up without a parent and no longer
// counts as hosted in a tab.
void tst_HostingTabs::movingAllFormsOutClosesTheWindow()
{
    ScreenHandler *a = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    FglForm *form = m_fixture->form(a, QStringLiteral("a1"));
    HostingFixture::add(window, form);
    window->show();
    QPointer<HostingWindow> guard(window);
    window->removeForm(form);
    // The window may be destroyed already or only closed and awaiting deletion; both are accepted.
    QVERIFY(!guard || !guard->isVisible());
    QVERIFY(!form->parentWidget());
    QVERIFY(!form->isTabHosted());
    // Without a parent widget no window deletes the form, so the test does.
    delete form;
}

TESK_TEST_MAIN(tst_HostingTabs)
#include "tst_hostingtabs.moc"
