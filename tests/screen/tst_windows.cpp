/*
 * Checks how ScreenHandler opens, activates, closes and places windows, and how programs that
 * start one another are linked. Before each test, init() puts a fresh handler in
 * MainFrame::ql_screenhandler, switches container mode off and clears the pending run; cleanup()
 * takes it all down again. Container mode, pending run, handler list, settings.ini and mdi.log
 * belong to the whole process, so the tests reset them or measure only what was added. Most tests
 * go through the helpers openWindow() and displayHosted(); run links are made by announcing a run
 * with setRuninfo() or set directly through ScreenHandlerTestAccess.
 */
#include "TestMain.h"

#include "ContainerManager.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "HostingWindow.h"
#include "IniRewriteCounter.h"
#include "MainFrame.h"
#include "ModuleContainer.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Settings.h"
#include "WindowStateStore.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMutexLocker>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// The lines a test adds to mdi.log.
class MdiLogTail
{
public:
    // The current size of the log marks where the test begins, so this object has to exist before
    // the action whose lines are wanted. A missing file counts as size 0.
    MdiLogTail()
        : m_path(TESK::getTemplateDir() + QStringLiteral("/mdi.log"))
    {
        QFile file(m_path);
        m_start = file.exists() ? file.size() : 0;
    }
    // Opens the file anew on each call, so later lines are seen too. An unreadable or missing log
    // gives an empty string, which means a check that some text is absent passes then as well.
    QString text() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(m_start);
        return QString::fromUtf8(file.readAll());
    }

private:
    QString m_path;
    qint64 m_start = 0;
};

// The list holds plain pointers. A handler put in here has to be taken out with
// unregisterHandler() before it is deleted.
void registerHandler(ScreenHandler *handler)
{
    QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
    MainFrame::ql_screenhandler.append(handler);
}

void unregisterHandler(ScreenHandler *handler)
{
    QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
    MainFrame::ql_screenhandler.removeAll(handler);
}

// Derives the form name from the window name: "w_one" gets the form "w_one_form". The window is
// only created here; it stays hidden until a form is displayed in it.
void openWindow(ScreenHandler *handler, const QString &name, const QString &style = QString())
{
    handler->createWindow(name, style, 0, 0, 0, 0, name + QStringLiteral("_form"), QStringLiteral("1"));
}

// The window's form shown, in the hosting window it lands in (null when none).
HostingWindow *displayHosted(ScreenHandler *handler, const QString &name)
{
    // The order matters: the window first, because displayForm() uses the handler's current
    // window, then the form's text under its name, then the display by that name.
    openWindow(handler, name);
    handler->handleXMLForm(name + QStringLiteral("_form"), QStringLiteral("<Form/>"), false);
    handler->displayForm(name + QStringLiteral("_form"));
    // With container mode on, a form without module context is its own top-level window, so the
    // cast gives null.
    return qobject_cast<HostingWindow *>(handler->currForm()->window());
}

QString currentName(const ScreenHandler *handler)
{
    return handler->currForm() ? handler->currForm()->windowName() : QStringLiteral("<none>");
}

// Windows w_0 ... of sizes of their own, as a long session leaves them behind.
void openSizedWindows(ScreenHandler *handler, int count)
{
    // Window 0 becomes 200 x 120 and window 19 becomes 390 x 215, so each stored state can be told
    // from the others.
    for (int i = 0; i < count; ++i) {
        openWindow(handler, QStringLiteral("w_%1").arg(i));
        handler->currForm()->resize(200 + 10 * i, 120 + 5 * i);
    }
}

QString settingsIniPath()
{
    return TESK::getPathToSettingsIni() + QStringLiteral("settings.ini");
}

// Reads all keys as "group/key", for example "w_19_form/width", with their values as strings. A
// QMap keeps them sorted and comparable, so two snapshots can be checked with one QCOMPARE.
QMap<QString, QString> storedSettings()
{
    QSettings store(settingsIniPath(), QSettings::IniFormat);
    QMap<QString, QString> values;
    const QStringList keys = store.allKeys();
    for (const QString &key : keys)
        values.insert(key, store.value(key).toString());
    return values;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just around every test function, so
// each row starts with a handler that has no windows. A slot ending in _data supplies the rows for
// the slot of the same name.
class tst_Windows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createdWindowBecomesCurrentAndDisablesThePrevious();
    void dialogStyleWindowIsChildOfThePreviousAndStaysOnTop();
    void placeholderIsHiddenAndUncounted();
    void secondWindowIsThePlacementAnchor();
    void interfaceTextTitlesLaterWindows();
    void windowOpenedDuringAnotherProgramsRunIsADialog();
    void closeWindowChoosesTheNextCurrent_data();
    void closeWindowChoosesTheNextCurrent();
    void closingThePlaceholderNeverLeavesItCurrent();
    void closeAllWindowsLeavesThePlaceholder();
    void closingTheSessionWritesTheSettingsOnce();
    void sameNameWindowsCloseOldestAndActivateInTurn();
    void formNotFoundListsTwentySortedNames();
    void formLaidOutFromItsDocumentIsDisplayedAgain_data();
    void formLaidOutFromItsDocumentIsDisplayedAgain();
    void formTextWithItsOwnEncodingIsDisplayedAgain();
    void trainingCompanyFromTheTitle_data();
    void trainingCompanyFromTheTitle();
    void newTabNameRenamesMatchingPages();
    void looseWindowWithoutModuleContext();
    void hostingWindowSharedByTheProgramAndItsRunChild();
    void hostedFormAndItsWindowStoreTheirStatesInOneRewrite();

    void runStartDisablesTheWaitingWindow_data();
    void runStartDisablesTheWaitingWindow();
    void runEndWithinTheDelayNeverDisables();
    void secondRunAnnouncementReplacesThePending();
    void runWithoutRealWindowIsNotPending();
    void windowContextKeepsValuesAndFindsTheDatabase_data();
    void windowContextKeepsValuesAndFindsTheDatabase();
    void childIsLinkedToThePendingRunParent();
    void unprovenParentIsDroppedWithoutReverseLink();
    void reverseLookupWithoutMatchListsTheHandlers();
    void anchorWindowWalksUpTheRunChain();

    void auxiliaryContainerOffWithoutContainerMode();
    void auxiliaryContainerOfTheFormsOwnContainer();
    void auxiliaryContainerStopsAtTheCompanyBoundary();

private:
    // Created in init() and deleted in cleanup(). Further handlers that a test puts on the stack
    // are not covered by cleanup(), so the test closes their windows itself.
    ScreenHandler *handler = nullptr;
};

void tst_Windows::init()
{
    ContainerManager::instance()->setMdiEnabled(false);
    ScreenHandler::clearPendingRun();
    handler = new ScreenHandler;
    // A fixed process id makes log lines predictable: the hosting window test looks for
    // ancestorPid=100.
    ScreenHandlerTestAccess(handler).setProcessId(100);
    registerHandler(handler);
}

// Also runs after a failed check, so it can't assume how far the test got.
void tst_Windows::cleanup()
{
    // Out of the list first, so that no lookup can reach the handler while it is being torn down.
    unregisterHandler(handler);
    handler->closeAllWindows();
    delete handler;
    handler = nullptr;
    ContainerManager::instance()->closeAllContainers();
    for (HostingWindow *host : HostingWindow::allWindows())
        delete host;
    ContainerManager::instance()->setMdiEnabled(false);
    ScreenHandler::clearPendingRun();
    // Objects given to deleteLater() die only when this event is delivered. Delivering it here
    // keeps leftovers of one test out of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Follows two windows through opening and reactivation: opening a window takes the input away from
// the one before it, and activating the older one by name gives it back.
void tst_Windows::createdWindowBecomesCurrentAndDisablesThePrevious()
{
    openWindow(handler, "w_one");
    FglForm *first = handler->currForm();
    QCOMPARE(first->windowName(), QStringLiteral("w_one"));
    QCOMPARE(first->formName(), QStringLiteral("w_one_form"));
    // The helper passed no style, and the handler stores the name "default" for that.
    QCOMPARE(first->property("style").toString(), QStringLiteral("default"));
    QCOMPARE(handler->formShown(), 1);
    QVERIFY(first->isWindow());
    QVERIFY(!first->isVisible()); // shown by DISPLAY FORM or the next input wait

    openWindow(handler, "w_two");
    QCOMPARE(currentName(handler), QStringLiteral("w_two"));
    QVERIFY(!first->isEnabled());
    // The value is an index counted from zero, so two open windows give 1.
    QCOMPARE(handler->getCurrWindow(), 1);

    handler->activeWindow("w_one");
    QCOMPARE(currentName(handler), QStringLiteral("w_one"));
    QVERIFY(first->isEnabled());
}

void tst_Windows::dialogStyleWindowIsChildOfThePreviousAndStaysOnTop()
{
    // With no earlier window there is nothing to be a child of, yet the window still stays on top.
    openWindow(handler, "w_lonely", "dialog");
    FglForm *lonely = handler->currForm();
    QVERIFY(!lonely->parentWidget());
    QVERIFY(lonely->windowFlags() & Qt::WindowStaysOnTopHint);

    openWindow(handler, "w_child", "dialog");
    FglForm *child = handler->currForm();
    // The child has a parent and is a window of its own at the same time. That is why it stays
    // usable while its parent is disabled: Qt doesn't pass the disabled state on to child windows.
    QCOMPARE(child->parentWidget(), lonely);
    QVERIFY(child->isWindow());
    QVERIFY(child->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!lonely->isEnabled());
}

// The window name "dummy_brisel" is what makes a window the placeholder. It is in forms() and can
// be current, but getCurrWindow() and formShown() leave it out.
void tst_Windows::placeholderIsHiddenAndUncounted()
{
    handler->createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "7");
    FglForm *placeholder = handler->currForm();
    QVERIFY(placeholder->isDummy());
    QVERIFY(!placeholder->isVisible());
    QCOMPARE(handler->dummyForm(), placeholder);
    // -1 means that no real window is open; the first real one below brings the value to 0.
    QCOMPARE(handler->getCurrWindow(), -1);
    QCOMPARE(handler->formShown(), 0);
    QVERIFY(!placeholder->property("style").isValid());

    openWindow(handler, "w_main");
    QCOMPARE(handler->getCurrWindow(), 0);
    QCOMPARE(currentName(handler), QStringLiteral("w_main"));
}

void tst_Windows::secondWindowIsThePlacementAnchor()
{
    handler->createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "7");
    openWindow(handler, "w_main");
    openWindow(handler, "w_more");
    // Index 0 is the placeholder, so the anchor at index 1 is "w_main", the first real window.
    // Opening a third window doesn't move the anchor.
    QVERIFY(!handler->forms().at(0)->isPlacementAnchor());
    QVERIFY(handler->forms().at(1)->isPlacementAnchor());
    QVERIFY(!handler->forms().at(2)->isPlacementAnchor());
}

void tst_Windows::interfaceTextTitlesLaterWindows()
{
    openWindow(handler, "w_before");
    QCOMPARE(handler->currForm()->windowTitle(), QStringLiteral("w_before"));
    // The text applies to windows created from now on. It replaces only the title; the window
    // name, by which windows are activated and closed, stays as given.
    handler->setInterfaceText("Kunden");
    openWindow(handler, "w_after");
    QCOMPARE(handler->currForm()->windowTitle(), QStringLiteral("Kunden"));
    QCOMPARE(handler->currForm()->windowName(), QStringLiteral("w_after"));
}

void tst_Windows::windowOpenedDuringAnotherProgramsRunIsADialog()
{
    ScreenHandler other;
    // The pending run belongs to another handler, so a window opened by this one is taken for that
    // program's child and becomes a dialog.
    ScreenHandler::setPendingRun(&other, ScreenHandler::pendingRunMode());
    openWindow(handler, "w_child");
    // QCOMPARE on plain integers prints both values when it fails.
    QCOMPARE(int(static_cast<QWidget *>(handler->currForm())->windowType()), int(Qt::Dialog));

    // When the pending run is the handler's own, its window stays a normal one. This also replaces
    // the pointer to the local handler before that goes out of scope; cleanup() clears the rest.
    ScreenHandler::setPendingRun(handler, ScreenHandler::pendingRunMode());
    openWindow(handler, "w_own");
    QCOMPARE(int(static_cast<QWidget *>(handler->currForm())->windowType()), int(Qt::Window));
}

// The count is the expected getCurrWindow(): three open windows give 2, and closing one of them
// gives 1.
void tst_Windows::closeWindowChoosesTheNextCurrent_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    QTest::newRow("not the current one: current stays") << "w_b" << "w_a" << "w_b" << 1;
    QTest::newRow("the current one: newest remaining") << "w_a" << "w_a" << "w_c" << 1;
    QTest::newRow("unknown name: nothing happens") << "w_b" << "w_x" << "w_b" << 2;
}

void tst_Windows::closeWindowChoosesTheNextCurrent()
{
    QFETCH(QString, current);
    QFETCH(QString, closed);
    QFETCH(QString, expected);
    QFETCH(int, count);
    openWindow(handler, "w_a");
    openWindow(handler, "w_b");
    openWindow(handler, "w_c");
    // The last window opened, w_c, would otherwise be current in every row.
    handler->activeWindow(current);
    handler->closeWindow(closed);
    QCOMPARE(currentName(handler), expected);
    // Each of the older windows was disabled when the next one opened, so whichever becomes
    // current has to be enabled again.
    QVERIFY(handler->currForm()->isEnabled());
    QCOMPARE(handler->getCurrWindow(), count);
}

void tst_Windows::closingThePlaceholderNeverLeavesItCurrent()
{
    handler->createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "7");
    openWindow(handler, "w_main");
    // With the last real window gone, the placeholder is the only one left to become current.
    handler->closeWindow("w_main");
    QVERIFY(handler->currForm()->isDummy());

    handler->closeWindow("dummy_brisel");
    // The closed form is deleted later, through the event loop. Once that has happened, both
    // pointers must read null and not point to the freed form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!handler->currForm());
    QVERIFY(!handler->dummyForm());
    QVERIFY(handler->forms().isEmpty());
}

void tst_Windows::closeAllWindowsLeavesThePlaceholder()
{
    handler->createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "7");
    openWindow(handler, "w_a");
    openWindow(handler, "w_b");
    // Index 0 is the placeholder, so this is w_a. The QPointer turns null when the form is really
    // deleted, which the test checks below.
    QPointer<FglForm> a = handler->forms().at(1).data();
    handler->closeAllWindows();
    QVERIFY(handler->forms().isEmpty());
    QCOMPARE(handler->getCurrWindow(), -1);
    // The list is empty at once, but the placeholder object lives until its deferred deletion, and
    // until then it is still the current form.
    QCOMPARE(handler->currForm(), handler->dummyForm());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a);
    QVERIFY2(!handler->currForm(), "the freed placeholder is not current");
}

// Compares two ways of closing the same 20 windows: one at a time, and all together at the end of
// the session. Both must store the same values; only the number of file rewrites differs.
void tst_Windows::closingTheSessionWritesTheSettingsOnce()
{
    const int count = 20;
    // The folder has to exist before the settings file in it can be cleared and watched.
    QVERIFY(QDir().mkpath(TESK::getPathToSettingsIni()));
    QVERIFY(TESK::clearSettingsIni() >= 0);
    // Set up after the clearing above, so that the count starts at 0 for the windows.
    IniRewriteCounter rewrites(settingsIniPath());
    QVERIFY(rewrites.isValid());

    // Closed one by one, each window stores its state in a rewrite of its own.
    openSizedWindows(handler, count);
    for (int i = count - 1; i >= 0; --i)
        handler->closeWindow(QStringLiteral("w_%1").arg(i));
    QCOMPARE(rewrites.count(), count);
    const QMap<QString, QString> oneByOne = storedSettings();
    // Window 19 was given a width of 200 + 10 * 19 = 390, and window 0 a height of 120.
    QCOMPARE(oneByOne.value(QStringLiteral("w_19_form/width")), QStringLiteral("390"));
    QCOMPARE(oneByOne.value(QStringLiteral("w_0_form/height")), QStringLiteral("120"));
    QVERIFY(TESK::clearSettingsIni() > 0);
    // Clearing the file is a rewrite too: 20 closings plus this one make 21, so the single rewrite
    // below has to bring the count to 22.
    QCOMPARE(rewrites.count(), count + 1);

    // The session ends: the same states, in one rewrite.
    openSizedWindows(handler, count);
    handler->closeAllWindows();
    QCOMPARE(rewrites.count(), count + 2);
    QCOMPARE(storedSettings(), oneByOne);
}

// Window names need not be unique. Here activation ends on the newer of the two, while closing by
// name removes the one created first.
void tst_Windows::sameNameWindowsCloseOldestAndActivateInTurn()
{
    handler->createWindow("w_same", QString(), 0, 0, 0, 0, "older", "1");
    handler->createWindow("w_same", QString(), 0, 0, 0, 0, "newer", "2");
    handler->activeWindow("w_same");
    QCOMPARE(handler->currForm()->formName(), QStringLiteral("newer"));
    handler->closeWindow("w_same");
    QCOMPARE(handler->forms().size(), 1);
    QCOMPARE(handler->forms().at(0)->formName(), QStringLiteral("newer"));
}

void tst_Windows::formNotFoundListsTwentySortedNames()
{
    QStringList names;
    // The names go in backwards, from f25 to f01, so the ascending list in the text proves that
    // the function sorts them.
    for (int i = 25; i >= 1; --i)
        names << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString text = formNotFoundText(QStringLiteral("missing"), names);
    QVERIFY(text.startsWith(QStringLiteral("Form 'missing' is not registered in this session.\n\nAvailable forms (25):\n  f01\n  f02\n")));
    // Of 25 names 20 are listed, f01 to f20, and the remaining 5 are only counted.
    QVERIFY(text.contains(QStringLiteral("\n  f20\n  \u2026 and 5 more\n\nLikely cause:")));
    QVERIFY(!text.contains(QStringLiteral("f21")));
}

void tst_Windows::formLaidOutFromItsDocumentIsDisplayedAgain_data()
{
    QTest::addColumn<bool>("settled");
    QTest::newRow("before the commands queued behind the form") << false;
    QTest::newRow("after them") << true;
}

// Shows one form in two windows. The first layout comes from the document, the second from the
// text the handler kept, so that text has to be complete and must not carry changes made by the
// layout.
void tst_Windows::formLaidOutFromItsDocumentIsDisplayedAgain()
{
    QFETCH(bool, settled);
    // The layout clamps the field's column; the form's text is kept as it was sent.
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral(
        "<Form name=\"f_big\"><Grid><FormField name=\"t.a\" colName=\"a\" fieldId=\"0\" tabIndex=\"1\">"
        "<Edit width=\"5\" posX=\"9999\" posY=\"0\"/></FormField></Grid>"
        "<RecordView tabName=\"t\"><Link colName=\"a\" fieldIdRef=\"0\"/></RecordView></Form>")));
    // The handler keeps the text with an indent of 1, so the expected text is built the same way
    // to match character for character.
    const QString sent = document.toString(1);
    openWindow(handler, "w_first");
    handler->handleAubitFormDocument("f_big", document);
    QVERIFY(handler->currForm()->findFieldByName("a"));
    if (settled) {
        // Timers run in the order they fall due: the handler's, set first, has run by then.
        bool later = false;
        QTimer::singleShot(5, handler, [&later] { later = true; });
        QTRY_VERIFY(later);
    }
    // If the clamped column had found its way into the kept text, posX would no longer read 9999
    // and the comparison would fail.
    QCOMPARE(handler->formText("f_big"), sent);

    openWindow(handler, "w_second");
    // Only the form's name is passed here; the second window builds fields of its own from the
    // kept text.
    handler->displayForm("f_big");
    FglForm *form = handler->currForm();
    QCOMPARE(form->windowName(), QStringLiteral("w_second"));
    QVERIFY(form->findFieldByName("a"));
    QCOMPARE(handler->formText("f_big"), sent);
}

// The text is kept as UTF-8 whatever encoding its declaration names: read back as that
// encoding, the label would show other letters.
void tst_Windows::formTextWithItsOwnEncodingIsDisplayedAgain()
{
    // The euro sign doesn't exist in ISO-8859-1, and the other two special letters take two bytes
    // each in UTF-8. Reading the text by its declared encoding would therefore change the label.
    const QString label = QStringLiteral("Gr\u00f6\u00dfe \u20ac");
    handler->handleXMLForm("f_latin", QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Form name=\"f_latin\">"
                                                     "<Grid><Label text=\"%1\" posX=\"0\" posY=\"0\" gridWidth=\"8\"/>"
                                                     "</Grid></Form>").arg(label),
                           false);
    openWindow(handler, "w_latin");
    handler->displayForm("f_latin");
    QStringList texts;
    // Collects every label below the form widget, so the test doesn't depend on how the layout
    // nests them, and a failure prints what was shown.
    for (const QLabel *shown : handler->currForm()->formWidget()->findChildren<QLabel *>())
        texts << shown->text();
    QVERIFY2(texts.contains(label), qPrintable(texts.join(QLatin1Char('|'))));
}

void tst_Windows::trainingCompanyFromTheTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("training");
    QTest::newRow("company after the last dash begins with T") << "Kunden - 01 - T01" << true;
    QTest::newRow("lower-case t") << "Kunden - t01" << true;
    QTest::newRow("digit") << "Kunden - 01" << false;
    QTest::newRow("no dash") << "T01" << false;
}

void tst_Windows::trainingCompanyFromTheTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, training);
    // Takes what follows the last " - ". In "Kunden - 01 - T01" that separator is at index 11, so
    // the company starts at 14: "T01". Without a separator lastIndexOf() gives -1, and "T01" is
    // cut from index 2 to "1".
    const QString company = title.mid(title.lastIndexOf(" - ") + 3);
    // The module of that company exists before the title is set, because setting the title is what
    // switches its training mode.
    ModuleContainer *module = ContainerManager::instance()->getOrCreateModule("ctx", company, 0);
    // Starts from a known state, so a true value afterwards can only come from the title.
    module->setTrainingMode(false);
    openWindow(handler, "w_title");
    handler->setWindowTitle(title);
    QCOMPARE(handler->currForm()->windowTitle(), title);
    QCOMPARE(module->isTrainingMode(), training);
}

void tst_Windows::newTabNameRenamesMatchingPages()
{
    openWindow(handler, "w_tabs");
    // The tab widget is a child of the current form, which is where the renaming looks. Pages are
    // matched by their present title, so "Konto" stays.
    auto *tabs = new QTabWidget(handler->currForm());
    tabs->addTab(new QWidget, "Adresse");
    tabs->addTab(new QWidget, "Konto");
    handler->setNewTabName("Adresse", "Anschrift");
    QCOMPARE(tabs->tabText(0), QStringLiteral("Anschrift"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Konto"));
}

// Container mode alone doesn't put a form into a container. Without a window context the form
// stays a top-level window of its own, and no hosting window is made for it either.
void tst_Windows::looseWindowWithoutModuleContext()
{
    ContainerManager::instance()->setMdiEnabled(true);
    openWindow(handler, "w_loose");
    handler->handleXMLForm("w_loose_form", "<Form/>", false);
    handler->displayForm("w_loose_form");
    FglForm *form = handler->currForm();
    QVERIFY(form->isVisible());
    QVERIFY(form->isWindow());
    QVERIFY(!form->mdiMode());
    QVERIFY(!form->isTabHosted());
    QVERIFY(HostingWindow::allWindows().isEmpty());
}

void tst_Windows::hostingWindowSharedByTheProgramAndItsRunChild()
{
    MdiLogTail log;
    auto *host = displayHosted(handler, "w_parent");
    QVERIFY(host);
    QVERIFY(host->isVisible());

    ScreenHandler child;
    ScreenHandlerTestAccess(child).setProcessId(200);
    // The link to the parent is set directly here, without announcing a run, so that only the
    // choice of the hosting window is tested.
    ScreenHandlerTestAccess(child).setRunParent(handler);
    ScreenHandlerTestAccess(child).setContainerParentFallback(handler);
    // Run mode 2 lets the parent go on working, which is why its tab is not marked as waiting
    // below.
    child.setRunParentMode(2);
    child.createWindow("w_kid", QString(), 0, 0, 0, 0, "kid", "1");
    child.handleXMLForm("kid", "<Form/>", false);
    child.displayForm("kid");
    QCOMPARE(child.currForm()->window(), host);
    QCOMPARE(host->tabBar()->count(), 2);
    QCOMPARE(host->tabInfo(host->forms().at(1)).parentWaits, false); // the parent keeps running
    QVERIFY(log.text().contains(QStringLiteral("TAB route window=w_kid childPid=200 ancestorPid=100 fallback=0 host=0x")));
    // The child handler lives on the stack, so its windows have to leave the shared host before it
    // goes out of scope.
    child.closeAllWindows();
}

void tst_Windows::hostedFormAndItsWindowStoreTheirStatesInOneRewrite()
{
    QVERIFY(QDir().mkpath(TESK::getPathToSettingsIni()));
    QVERIFY(TESK::clearSettingsIni() >= 0);
    // Shown before the counter exists, so that only rewrites caused by closing are counted.
    auto *host = displayHosted(handler, "w_hosted");
    QVERIFY(host);
    QVERIFY(host->isVisible());
    IniRewriteCounter rewrites(settingsIniPath());
    QVERIFY(rewrites.isValid());

    // Closing the only form also ends its hosting window. Both have a state to store, and the two
    // must reach the file together.
    handler->closeWindow("w_hosted");
    QCOMPARE(rewrites.count(), 1);
    const QStringList keys = storedSettings().keys();
    QVERIFY2(keys.contains(QStringLiteral("w_hosted_form/width")), qPrintable(keys.join(u' ')));
    // The hosting window is stored under a key of its own, so the test asks WindowStateStore for
    // it and doesn't spell it out.
    const QString hostWidth = WindowStateStore::keyFor(host, QStringLiteral("w_hosted_form")) + QStringLiteral("/width");
    QVERIFY2(keys.contains(hostWidth), qPrintable(keys.join(u' ')));
}

// The expected program name is the word of the command that starts with "p_": "fglgo p_kunden arg"
// gives "p_kunden", and "ls -l" gives an empty name.
void tst_Windows::runStartDisablesTheWaitingWindow_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("disabledAtOnce");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<QString>("programRun");
    QTest::newRow("p_ program waits: disabled at once") << "fglgo p_kunden arg" << 0 << true << false << "p_kunden";
    QTest::newRow("no p_ word: disabled after 1 s") << "ls -l" << 1 << false << true << "";
    QTest::newRow("mode 2 keeps the window usable") << "fglgo p_liste" << 2 << false << false << "p_liste";
}

// Takes each row through the start and the end of a run. The window is disabled at once, after a
// delay or not at all, and in every case it is usable with a normal cursor afterwards.
void tst_Windows::runStartDisablesTheWaitingWindow()
{
    QFETCH(QString, cmd);
    QFETCH(int, mode);
    QFETCH(bool, disabledAtOnce);
    QFETCH(bool, timer);
    QFETCH(QString, programRun);
    openWindow(handler, "w_run");
    FglForm *form = handler->currForm();
    handler->setRuninfo(mode, cmd, 1, true);
    QVERIFY(handler->runInfo());
    QCOMPARE(handler->runMode(), mode);
    QCOMPARE(handler->runProgramName(), programRun);
    QCOMPARE(ScreenHandler::pendingRunParent(), handler);
    QCOMPARE(!form->isEnabled(), disabledAtOnce);
    QCOMPARE(bool(handler->runDisableTimer()), timer);
    if (timer) {
        QCOMPARE(handler->runDisableTimer()->interval(), 1000);
        // Announcing the same run again must leave the handler with a timer that is still a child
        // of the form, so that it can't outlive it.
        handler->setRuninfo(mode, cmd, 1, true);
        QCOMPARE(form->findChildren<QTimer *>().count(handler->runDisableTimer()), 1);
        // Fires the timer by hand to save the wait of one second. The empty braces stand for the
        // private argument that QTimer adds to this signal.
        emit handler->runDisableTimer()->timeout({});
        QVERIFY(!form->isEnabled());
    }
    // Only mode 2 keeps a pending name; in the other modes it is empty although the program name
    // itself is known.
    QCOMPARE(handler->pendingRunName(), mode == 2 ? programRun : QString());
    QCOMPARE(form->cursor().shape(), mode == 2 ? Qt::ArrowCursor : Qt::WaitCursor);

    handler->setRuninfo(mode, QString(), 0, false);
    QVERIFY(form->isEnabled());
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    // In mode 2 the announcement stays for further children.
    QCOMPARE(ScreenHandler::pendingRunParent(), mode == 2 ? handler : nullptr);
    QCOMPARE(handler->runInfo(), mode == 2);
}

void tst_Windows::runEndWithinTheDelayNeverDisables()
{
    openWindow(handler, "w_run");
    handler->setRuninfo(0, "sh -c x", 1, true);
    // The command has no "p_" word, so the window would be disabled by the timer. The QPointer
    // shows that ending the run deletes the timer straight away, leaving nothing that could fire
    // later.
    QPointer<QTimer> timer = handler->runDisableTimer();
    QVERIFY(timer);
    handler->setRuninfo(0, QString(), 0, false);
    QVERIFY(!timer);
    QVERIFY(handler->currForm()->isEnabled());
    QVERIFY(!handler->runInfo());
    QCOMPARE(handler->runMode(), 0);
}

// Only one run can be pending in the whole process. The later announcement takes the place, and
// the launch animation of the earlier one stops.
void tst_Windows::secondRunAnnouncementReplacesThePending()
{
    MdiLogTail log;
    ScreenHandler other;
    other.createWindow("w_other", QString(), 0, 0, 0, 0, "o", "1");
    openWindow(handler, "w_run");
    handler->setRuninfo(0, "fglgo p_a", 1, true);
    other.setRuninfo(0, "fglgo p_b", 1, true);
    QCOMPARE(ScreenHandler::pendingRunParent(), &other);
    QVERIFY(!handler->launchAnimRunning());
    QVERIFY(other.launchAnimRunning());
    // The line is written only when this log is switched on, so its absence proves nothing
    // otherwise.
    if (TESK::diagnosticRuninfoLogEnabled())
        QVERIFY(log.text().contains("RUNINFO override pending"));
    // cleanup() knows only the member handler, so the animation and the window of this one are
    // ended here.
    other.stopLaunchAnimation();
    other.closeAllWindows();
}

// A handler that has nothing but the placeholder can't be a parent for a new window. It still
// records that a program runs and which one.
void tst_Windows::runWithoutRealWindowIsNotPending()
{
    handler->createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "7");
    handler->setRuninfo(0, "fglgo p_a", 1, true);
    QVERIFY(!ScreenHandler::pendingRunParent());
    QVERIFY(handler->runInfo());
    QCOMPARE(handler->runProgramName(), QStringLiteral("p_a"));
}

void tst_Windows::windowContextKeepsValuesAndFindsTheDatabase_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("database");
    // The two spaces after "erp" don't count as an extra word, so this is a context of four words.
    QTest::newRow("four words: the third") << "erp  01 kundendb kunden" << "kundendb";
    QTest::newRow("three words: the second") << "a b c" << "b";
    QTest::newRow("two words: none") << "erp kunden" << "";
}

void tst_Windows::windowContextKeepsValuesAndFindsTheDatabase()
{
    QFETCH(QString, context);
    QFETCH(QString, database);
    handler->setWindowContext(context, "module", "01");
    QCOMPARE(handler->windowModuleContext(), context);
    QCOMPARE(handler->databaseName(), database);
    // Empty arguments leave the earlier values alone, so a later call can't wipe the context by
    // passing nothing.
    handler->setWindowContext(QString(), QString(), QString());
    QCOMPARE(handler->windowModuleContext(), context);
    QCOMPARE(handler->windowContextType(), QStringLiteral("module"));
    QCOMPARE(handler->windowCompanyId(), QStringLiteral("01"));
    handler->setWindowContext("x y other z", QString(), QString());
    // The third of these four words is "other". It is taken only where no database was known
    // before; one already found, such as "kundendb", stays.
    QCOMPARE(handler->databaseName(), database.isEmpty() ? QStringLiteral("other") : database);
}

void tst_Windows::childIsLinkedToThePendingRunParent()
{
    openWindow(handler, "w_parent");
    handler->setRuninfo(0, "fglgo p_child", 1, true);
    ScreenHandler child;
    ScreenHandlerTestAccess(child).setProcessId(300);
    child.createWindow("w_child", QString(), 0, 0, 0, 0, "c", "1");
    // Links the child to the handler whose run is pending and uses the announcement up, so the
    // next unrelated window doesn't get the same parent. The run mode, 0 here, goes over to the
    // child.
    setupTransientParentForRun(child.currForm(), &child);
    QCOMPARE(child.runParentHandler(), handler);
    QCOMPARE(child.containerParentFallback(), handler);
    QCOMPARE(child.runParentMode(), 0);
    QVERIFY(!ScreenHandler::pendingRunParent());
    QVERIFY(!handler->launchAnimRunning());
    QCOMPARE(resolveContainerParentHandler(&child), handler);

    // A proven link is never changed afterwards.
    ScreenHandler other;
    other.createWindow("w_other", QString(), 0, 0, 0, 0, "o", "1");
    ScreenHandler::setPendingRun(&other, ScreenHandler::pendingRunMode());
    setupTransientParentForRun(child.currForm(), &child);
    QCOMPARE(child.runParentHandler(), handler);
    child.closeAllWindows();
    other.closeAllWindows();
}

// A parent taken from the active window is only a guess. It stays if a registered handler has
// recorded the child's process id, and is dropped together with the container fallback if none
// has.
void tst_Windows::unprovenParentIsDroppedWithoutReverseLink()
{
    MdiLogTail log;
    openWindow(handler, "w_focused");
    ScreenHandler child;
    ScreenHandlerTestAccess(child).setProcessId(301);
    ScreenHandlerTestAccess(child).setRunParent(handler);
    ScreenHandlerTestAccess(child).setContainerParentFallback(handler);
    ScreenHandlerTestAccess(child).setRunParentViaActiveOrigin(true);
    child.createWindow("w_child", QString(), 0, 0, 0, 0, "c", "1");
    setupTransientParentForRun(child.currForm(), &child);
    QVERIFY(!child.runParentHandler());
    QVERIFY(!child.containerParentFallback());
    QVERIFY(!child.runParentViaActiveOrigin());
    QVERIFY(log.text().contains("SETUP dropped unproven active-origin parent childProcessPid=301 -> own container"));

    // The reverse lookup confirms a parent that recorded the child's process id.
    ScreenHandlerTestAccess(child).setRunParent(handler);
    ScreenHandlerTestAccess(child).setRunParentViaActiveOrigin(true);
    // These settings make the handler a running parent in mode 1 whose child has process id 301,
    // the id given to the child above. The lookup finds it because init() registered it.
    ScreenHandlerTestAccess(handler).setRunning(true);
    ScreenHandlerTestAccess(handler).setRunMode(1);
    handler->setRunChildPid(301);
    setupTransientParentForRun(child.currForm(), &child);
    QCOMPARE(child.runParentHandler(), handler);
    // The link counts as proven now, so the mark for a guess is gone and the parent's run mode 1
    // has been copied to the child.
    QVERIFY(!child.runParentViaActiveOrigin());
    QCOMPARE(child.runParentMode(), 1);
    child.closeAllWindows();
}

void tst_Windows::reverseLookupWithoutMatchListsTheHandlers()
{
    MdiLogTail log;
    ScreenHandlerTestAccess(handler).setProgrammName("p_menu");
    QVERIFY(!findRunParentHandlerForChild(4242));
    // 0 is not a process id to search for: the lookup returns null and, as the last check shows,
    // writes no line to the log.
    QVERIFY(!findRunParentHandlerForChild(0));
    const QString text = log.text();
    QVERIFY(text.contains("LOOKUP reverse childPid=4242 -> none. Handlers: [h=0x"));
    QVERIFY(text.contains("programm_name='p_menu'"));
    QVERIFY(!text.contains("childPid=0 "));
}

void tst_Windows::anchorWindowWalksUpTheRunChain()
{
    openWindow(handler, "w_parent");
    handler->currForm()->show();
    ScreenHandler child;
    ScreenHandlerTestAccess(child).setRunParent(handler);
    child.createWindow("dummy_brisel", QString(), 0, 0, 100, 100, QString(), "7");
    // The child has only its hidden placeholder, so the search goes on to its run parent and finds
    // that handler's visible window.
    QCOMPARE(dialogAnchorWindow(&child), handler->currForm()->window());
    handler->currForm()->hide();
    // A hidden window can't serve as an anchor, and with no further parent the result is null.
    QVERIFY(!dialogAnchorWindow(&child));

    QWidget box;
    box.resize(100, 60);
    handler->currForm()->setGeometry(200, 200, 400, 300);
    handler->currForm()->show();
    moveCenteredOver(&box, handler->currForm());
    const QRect frame = handler->currForm()->frameGeometry();
    // The box measures 100 x 60, so its top left corner lies 50 to the left of the centre and 30
    // above it. The centre is that of the frame, window border and title bar included.
    QCOMPARE(box.pos(), QPoint(frame.center().x() - 50, frame.center().y() - 30));
    child.closeAllWindows();
}

void tst_Windows::auxiliaryContainerOffWithoutContainerMode()
{
    MdiLogTail log;
    QVERIFY(!pickAuxiliaryContainer(handler));
    QVERIFY(!pickAuxiliaryContainer(nullptr));
    // With container mode off the function returns before it logs a single step, for a real
    // handler as well as for null.
    QVERIFY(!log.text().contains("PICK-AUX"));
}

void tst_Windows::auxiliaryContainerOfTheFormsOwnContainer()
{
    ContainerManager::instance()->setMdiEnabled(true);
    // The module context and the company are what bring the form into a container. They have to be
    // set before the form is displayed.
    handler->setWindowContext("erp 01 db kunden", "module", "01");
    openWindow(handler, "w_kunden");
    handler->handleXMLForm("w_kunden_form", "<Form/>", false);
    handler->displayForm("w_kunden_form");
    QVERIFY(handler->currForm()->mdiMode());
    ModuleContainer *picked = pickAuxiliaryContainer(handler);
    QVERIFY(picked);
    QCOMPARE(picked->companyId(), QStringLiteral("01"));
    // The picked container is the very one that holds the form, not merely one of the same
    // company.
    QVERIFY(picked->isAncestorOf(handler->currForm()));
}

// The search climbs from a program to its run parent, but not into another company: the handler
// belongs to company 01 and its parent to 02.
void tst_Windows::auxiliaryContainerStopsAtTheCompanyBoundary()
{
    MdiLogTail log;
    ContainerManager::instance()->setMdiEnabled(true);
    ScreenHandler parent;
    ScreenHandlerTestAccess(parent).setProcessId(500);
    parent.setWindowContext("erp 02 db menue", "module", "02");
    parent.createWindow("w_menu", QString(), 0, 0, 0, 0, "m", "1");
    parent.handleXMLForm("m", "<Form/>", false);
    parent.displayForm("m");
    QVERIFY(parent.currForm()->mdiMode());

    ScreenHandlerTestAccess(handler).setWindowCompanyId("01");
    ScreenHandlerTestAccess(handler).setRunParent(&parent);
    ModuleContainer *picked = pickAuxiliaryContainer(handler);
    QVERIFY2(!picked, "no container of the other company, and not its module context either");
    const QString text = log.text();
    QVERIFY(text.contains("PICK-AUX step=1-PID-CHAIN STOP at company boundary (parent company=02 != origin=01)"));
    QVERIFY(text.contains("PICK-AUX step=NONE"));

    // Without a company of its own any container will do.
    ScreenHandlerTestAccess(handler).setWindowCompanyId(QString());
    picked = pickAuxiliaryContainer(handler);
    QVERIFY(picked);
    QCOMPARE(picked->companyId(), QStringLiteral("02"));
    parent.closeAllWindows();
}

// The generated moc code is included after this line because the Q_OBJECT class is declared in
// this source file and not in a header.
TESK_TEST_MAIN(tst_Windows)
#include "tst_windows.moc"
