/*
 * Builds a WindowNavigator over ScreenHandlers registered in MainFrame's static list and checks
 * the tree it makes of their visible forms. Program puts a handler into that list and takes it out
 * again, so each test starts from whatever its own Program objects register. The forms' names and
 * titles go in through Program::open, and the results are read back from the tree's top-level
 * groups and their child entries. A navigator fills its tree on construction; later changes show
 * only after refreshWindowList or a tick of its timer.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "WindowNavigator.h"

#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <vector>

// The navigator over the running programs' visible windows: module groups by form name, counts,
// refreshes that keep the entries, the timer, and clicks that never touch a closed window.
namespace {

// A registered 4GL program, as the main window lists it.
struct Program
{
    // The handler gets its name before it enters the shared list, and the lock covers just the
    // append, so whoever reads the list under the mutex meets a named program.
    explicit Program(const QString &name)
    {
        handler = std::make_unique<ScreenHandler>();
        handler->setProgramName(name);
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.append(handler.get());
    }
    // The destructor body runs before the members are destroyed, so the raw pointer leaves the
    // list while the handler still exists. Without this, later tests would walk a dangling entry.
    ~Program()
    {
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(handler.get());
    }
    // Opens a visible form and returns it. The counter gives each window of the program its own
    // name, w_1, then w_2, and currForm is read right after createWindow to get the form just
    // made. The show matters, since the navigator leaves hidden forms out.
    FglForm *open(const QString &formName, const QString &title)
    {
        handler->createWindow(QStringLiteral("w_%1").arg(++count), "", 0, 0, 0, 0, "1", "1");
        FglForm *form = handler->currForm();
        form->setFormName(formName);
        form->setWindowTitle(title);
        form->show();
        return form;
    }
    // Owns the handler; MainFrame's list holds just the bare pointer.
    std::unique_ptr<ScreenHandler> handler;
    int count = 0;
};

// Finds a group by module name whatever its count. The appended " (" makes the name match whole:
// "Verkauf" finds "Verkauf (2)" but would pass over "Verkaufsreport (1)". Returns null when no
// group fits, so callers that expect one must check or be sure of it.
QTreeWidgetItem *group(WindowNavigator &navigator, const QString &prefix)
{
    QTreeWidget *tree = navigator.tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(prefix + QStringLiteral(" (")))
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// The labels in tree order, so comparing them checks the order of the groups along with names and
// counts.
QStringList groupTexts(WindowNavigator &navigator)
{
    QStringList texts;
    for (int i = 0; i < navigator.tree()->topLevelItemCount(); ++i)
        texts << navigator.tree()->topLevelItem(i)->text(0);
    return texts;
}

} // namespace

class tst_WindowNavigator : public QObject
{
    Q_OBJECT

private slots:
    void moduleOfAForm_data();
    void moduleOfAForm();
    void colourKeysMatchWhateverTheirCase_data();
    void colourKeysMatchWhateverTheirCase();
    void countsAndRefreshes();
    void timerFollowsVisibilityAndInterval();
    void clicks();
    void nothingRunning();
};

// An empty colour stands for a form that no rule matches. The group is then named after the
// program, and "Other" is used when the program has no name either.
void tst_WindowNavigator::moduleOfAForm_data()
{
    QTest::addColumn<QString>("formName");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("colour");
    QTest::newRow("m_kunde") << "m_kunde" << "verk" << "Kunden" << "Verkauf" << "#a26935";
    QTest::newRow("a_artikel") << "a_artikel" << "stamm" << "Artikel" << "Stammdaten" << "#7f6276";
    QTest::newRow("LagerListe: any case inside") << "LagerListe" << "lager" << "Lager" << "Schnittstellen" << "#407778";
    QTest::newRow("ek_einkauf") << "ek_einkauf" << "ek" << "Einkauf" << "Einkauf" << "#557563";
    QTest::newRow("verkaufsreport: the earlier rule") << "verkaufsreport" << "rep" << "R" << "Verkauf" << "#a26935";
    QTest::newRow("M_kunde: prefixes keep their case") << "M_kunde" << "kundenprog" << "K" << "kundenprog" << "";
    QTest::newRow("no rule, no program name") << "xyz" << "" << "X" << "Other" << "";
    QTest::newRow("no title, no form name") << "" << "" << "" << "Other" << "";
}

// Two colours lead to the same module, and an unknown or empty colour gives an empty name, not
// "Other": that fallback belongs to the lookup by form.
void tst_WindowNavigator::colourKeysMatchWhateverTheirCase_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("module");
    QTest::newRow("key in capitals, asked in capitals") << "#FFB000" << "Verkauf";
    QTest::newRow("key in capitals, asked in small letters") << "#004d91" << "DMS";
    QTest::newRow("key in small letters, asked in capitals") << "#A26935" << "Verkauf";
    QTest::newRow("unknown colour") << "#123456" << "";
    QTest::newRow("no colour") << "" << "";
}

void tst_WindowNavigator::colourKeysMatchWhateverTheirCase()
{
    QFETCH(QString, colour);
    QFETCH(QString, module);
    WindowNavigator navigator;
    QCOMPARE(WindowNavigator::moduleNameForColour(colour), module);
}

void tst_WindowNavigator::moduleOfAForm()
{
    QFETCH(QString, formName);
    QFETCH(QString, program);
    QFETCH(QString, title);
    QFETCH(QString, module);
    QFETCH(QString, colour);
    Program running(program);
    FglForm *form = running.open(formName, title);
    WindowNavigator navigator;
    QCOMPARE(WindowNavigator::getModuleColor(form, running.handler.get()), colour);
    QCOMPARE(WindowNavigator::getModuleForForm(form, running.handler.get()), module);

    QTreeWidgetItem *entryGroup = group(navigator, module);
    QVERIFY2(entryGroup, qPrintable(groupTexts(navigator).join(", ")));
    QCOMPARE(entryGroup->text(0), module + QStringLiteral(" (1)"));
    // A group heading must not be selectable, so the flag masked out of its flags has to be empty.
    QCOMPARE(entryGroup->flags() & Qt::ItemIsSelectable, Qt::ItemFlags());
    QCOMPARE(entryGroup->font(0).weight(), QFont::Weight(700));
    const QIcon icon = entryGroup->icon(0);
    // The icon is missing exactly when the module has no colour; otherwise the middle pixel of the
    // 12 by 12 icon must have it.
    QCOMPARE(icon.isNull(), colour.isEmpty());
    if (!colour.isEmpty())
        QCOMPARE(icon.pixmap(12, 12).toImage().pixelColor(6, 6), QColor::fromString(colour));
    QTreeWidgetItem *entry = entryGroup->child(0);
    QCOMPARE(entry->text(0), title.isEmpty() ? QStringLiteral("Untitled") : title);
    // The entry carries its form and its handler as untyped pointers in two neighbouring data
    // roles.
    QCOMPARE(entry->data(0, Qt::UserRole).value<void *>(), static_cast<void *>(form));
    QCOMPARE(entry->data(0, Qt::UserRole + 1).value<void *>(), static_cast<void *>(running.handler.get()));
    QCOMPARE(entry->toolTip(0), QStringLiteral("Click to activate, double-click to close"));
}

void tst_WindowNavigator::countsAndRefreshes()
{
    Program sales(QStringLiteral("fakt"));
    FglForm *first = sales.open(QStringLiteral("m_kunde"), QStringLiteral("Kunden"));
    FglForm *second = sales.open(QStringLiteral("m_auftrag"), QStringLiteral("Aufträge"));
    Program stock(QStringLiteral("lager"));
    stock.open(QStringLiteral("a_artikel"), QStringLiteral("Artikel"));
    WindowNavigator navigator;
    navigator.resize(250, 400);
    QCOMPARE(groupTexts(navigator), (QStringList{"Verkauf (2)", "Stammdaten (1)"}));
    // The entry of the second form. The pointer is kept to show that a refresh reuses the item
    // instead of building a new one: once the first form is hidden, the same item must be child 0.
    QTreeWidgetItem *kept = group(navigator, QStringLiteral("Verkauf"))->child(1);

    // A title change keeps the entry and its group; a hidden window leaves the list.
    second->setWindowTitle(QStringLiteral("Offene Aufträge"));
    first->hide();
    navigator.refreshWindowList();
    QCOMPARE(groupTexts(navigator), (QStringList{"Verkauf (1)", "Stammdaten (1)"}));
    QCOMPARE(group(navigator, QStringLiteral("Verkauf"))->child(0), kept);
    QCOMPARE(kept->text(0), QStringLiteral("Offene Aufträge"));
    saveScreenshot(&navigator, QStringLiteral("window-navigator-two-modules"));

    // A window that is gone takes its group with it when it was the last.
    delete second;
    // The first form is still hidden, so deleting the second leaves the sales program without a
    // visible window, although the program itself stays registered.
    navigator.refreshWindowList();
    QCOMPARE(groupTexts(navigator), QStringList{"Stammdaten (1)"});
}

void tst_WindowNavigator::timerFollowsVisibilityAndInterval()
{
    WindowNavigator navigator;
    // The timer runs just while the navigator is visible and the interval is above zero; the steps
    // below change one condition at a time.
    QVERIFY(!navigator.refreshTimer()->isActive());
    navigator.show();
    QVERIFY(navigator.refreshTimer()->isActive());
    QCOMPARE(navigator.refreshTimer()->interval(), 2000);
    navigator.setAutoRefresh(0);
    QVERIFY(!navigator.refreshTimer()->isActive());
    navigator.setAutoRefresh(500);
    QVERIFY(navigator.refreshTimer()->isActive());
    QCOMPARE(navigator.refreshTimer()->interval(), 500);
    navigator.hide();
    QVERIFY(!navigator.refreshTimer()->isActive());

    // The timer's refresh picks up a new window.
    Program sales(QStringLiteral("fakt"));
    navigator.show();
    // The form opens after the navigator was built and shown, so neither step can have listed it
    // and the timer must. The short interval keeps the wait small.
    navigator.setAutoRefresh(20);
    sales.open(QStringLiteral("m_kunde"), QStringLiteral("Kunden"));
    QTRY_COMPARE(groupTexts(navigator), QStringList{"Verkauf (1)"});
}

void tst_WindowNavigator::clicks()
{
    Program sales(QStringLiteral("fakt"));
    FglForm *form = sales.open(QStringLiteral("m_kunde"), QStringLiteral("Kunden"));
    WindowNavigator navigator;
    QSignalSpy activated(&navigator, &WindowNavigator::windowActivateRequested);
    QTreeWidgetItem *verkauf = group(navigator, QStringLiteral("Verkauf"));
    QTreeWidgetItem *entry = verkauf->child(0);

    // The tree's signals are emitted directly, without mouse events, so each step tests one
    // handler alone. A click on a heading activates nothing and leaves it open; a double click
    // folds or unfolds it.
    emit navigator.tree()->itemClicked(verkauf, 0);
    QCOMPARE(activated.size(), 0);
    QVERIFY(verkauf->isExpanded());
    emit navigator.tree()->itemDoubleClicked(verkauf, 0);
    QVERIFY(!verkauf->isExpanded());
    emit navigator.tree()->itemDoubleClicked(verkauf, 0);
    QVERIFY(verkauf->isExpanded());

    emit navigator.tree()->itemClicked(entry, 0);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.first().first().value<FglForm *>(), form);
    emit navigator.tree()->itemDoubleClicked(entry, 0);
    QCOMPARE(activated.size(), 2);

    // Closed between two refreshes: the entry is still there, the window is not touched.
    delete form;
    // The navigator was never shown, so no timer has refreshed the tree and the entry still holds
    // the deleted form's address. The click must notice this without using the pointer, and the
    // signal count stays at 2.
    QCOMPARE(verkauf->child(0), entry);
    emit navigator.tree()->itemClicked(entry, 0);
    QCOMPARE(activated.size(), 2);
}

void tst_WindowNavigator::nothingRunning()
{
    // Holds only because every earlier Program has taken its handler out of the shared list.
    WindowNavigator navigator;
    QCOMPARE(navigator.tree()->topLevelItemCount(), 0);
    navigator.refreshWindowList();
    QCOMPARE(navigator.tree()->topLevelItemCount(), 0);
}

TESK_TEST_MAIN(tst_WindowNavigator)
#include "tst_windownavigator.moc"
