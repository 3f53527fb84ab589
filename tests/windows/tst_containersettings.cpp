/*
 * Drives real ModuleContainer windows through showing, moving, minimizing, saving and restoring,
 * and checks what reaches the ini file and settings.log. The cases that save or restore by key
 * build it by hand from their context, "Container_<context>_100", and use it both to read or
 * prepare the ini group and to find the matching log lines. A restore case has to write its group
 * before it creates the container. Since a real window manager takes part, checks on position,
 * frame and window state poll with a timeout instead of comparing once.
 */
#include "TestMain.h"

#include "LogTail.h"
#include "ModuleContainer.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "WindowManagerWait.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

using Group = QHash<QString, QString>;

class tst_ContainerSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Qt Test calls init() and cleanup() around each test function, and for a data-driven one
    // around each row, so windows do not carry over from one row to the next.
    void cleanup();
    void moveIsSavedAndRestoredToTheSameCorner();
    void restoreRules_data();
    void restoreRules();
    void minimizedAtQuitKeepsTheNormalGeometry();
    void visualMaximizeIsSavedUntilTheWindowLeavesIt();
    void emptyContainerIsNeverSaved();
    void corruptContextDisablesSaveAndRestore();
    void blanksInKeys();

private:
    ModuleContainer *newContainer(const QString &context);
    QString uniqueContext() const;

    // QPointer turns null when its container is destroyed, so a test may delete a container itself
    // and leave the entry in the list.
    QList<QPointer<ModuleContainer>> m_containers;
};

void tst_ContainerSettings::init()
{
    // When this check fails in init(), Qt Test does not run the test function, so no case goes
    // ahead without the setting.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), QStringLiteral("3")));
}

// A failed QVERIFY or QCOMPARE returns from the test at once, skipping any delete further down.
// Deleting here also covers those early exits; for containers that are already gone, data() is
// null and delete does nothing.
void tst_ContainerSettings::cleanup()
{
    for (const QPointer<ModuleContainer> &c : qAsConst(m_containers))
        delete c.data();
    m_containers.clear();
}

// Gives each test function and data row its own ini group, so values saved by one do not show up
// in another. The row "width 101 applied" of restoreRules becomes
// "restoreRules_width_101_applied", and its key "Container_restoreRules_width_101_applied_100".
QString tst_ContainerSettings::uniqueContext() const
{
    QString context = QString::fromLatin1(QTest::currentTestFunction());
    // The data tag is null in a test without rows; the context is then just the function name.
    if (QTest::currentDataTag())
        context += QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag());
    return context.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char(','), QLatin1Char('_'));
}

// The container stays owned by the fixture through m_containers. It gets one sub-window because a
// container without any is not saved, as emptyContainerIsNeverSaved() checks.
ModuleContainer *tst_ContainerSettings::newContainer(const QString &context)
{
    auto *container = new ModuleContainer(context, QStringLiteral("100"));
    // Closing must not destroy the container, since the tests and cleanup() decide when it is
    // deleted.
    container->setAttribute(Qt::WA_DeleteOnClose, false);
    // A short delay lets a test see the container's own delayed save within the normal polling
    // time.
    container->setSaveDelay(20);
    container->addWindow(new QWidget, QStringLiteral("Editor"), nullptr);
    m_containers << container;
    return container;
}

void tst_ContainerSettings::moveIsSavedAndRestoredToTheSameCorner()
{
    const QString context = uniqueContext();
    const QString key = QStringLiteral("Container_%1_100").arg(context);
    LogTail settingsLog(QStringLiteral("settings.log"));
    ModuleContainer *first = newContainer(context);
    first->resize(800, 600);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    first->move(310, 240);
    QTRY_VERIFY_WITH_TIMEOUT(first->pos() == QPoint(310, 240), kWindowManagerMs);
    // Nothing has called saveSettings() yet, so this waits for the container's own save after the
    // move. Both sides are read again on each try. The stored position is geometry(), without the
    // frame, while move() and pos() above include it.
    QTRY_COMPARE(TESK::readSettingsGroupFromIni(key).value(QStringLiteral("posX")), QString::number(first->geometry().x()));
    const QRect saved = first->geometry();
    // The whole group is compared, so an extra entry such as windowIsMaximized would fail too. The
    // parentheses around the expected hash keep its commas from being taken as macro arguments.
    QTRY_COMPARE(TESK::readSettingsGroupFromIni(key),
                 (QHash<QString, QString>{{QStringLiteral("posX"), QString::number(saved.x())},
                                          {QStringLiteral("posY"), QString::number(saved.y())},
                                          {QStringLiteral("width"), QString::number(saved.width())},
                                          {QStringLiteral("height"), QString::number(saved.height())}}));
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER save key=%1 pos=%2,%3 size=%4x%5")
                                     .arg(key)
                                     .arg(saved.x())
                                     .arg(saved.y())
                                     .arg(saved.width())
                                     .arg(saved.height())));
    delete first;

    // Two more sessions: the window comes back to the same place each time, no creeping.
    for (int session = 0; session < 2; ++session) {
        ModuleContainer *again = newContainer(context);
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again));
        // Both sessions are measured against the first saved corner, not against each other, so a
        // shift repeated per session adds up and shows. The horizontal and vertical differences
        // are summed: 1 and 1 pass, 2 and 1 do not.
        QTRY_VERIFY2_WITH_TIMEOUT((again->geometry().topLeft() - saved.topLeft()).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("session %1 at %2,%3").arg(session).arg(again->x()).arg(again->y())), kWindowManagerMs);
        QCOMPARE(again->size(), saved.size());
        // Writes what this session ended up with, so the second round restores the first round's
        // result and not the original values.
        again->saveSettings();
        delete again;
    }
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER restore apply-size key=%1 size=800x600").arg(key)));
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER restore apply-pos key=%1 pos=%2,%3").arg(key).arg(saved.x()).arg(saved.y())));
}

// Each row has the ini group to restore from, the log fragments that must appear and those that
// must not. %1 in a fragment is replaced by the row's key in restoreRules().
void tst_ContainerSettings::restoreRules_data()
{
    QTest::addColumn<Group>("group");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("absent");
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // QRect::right() is left + width - 1, the last column still inside. On a desktop from 0 with
    // width 1920 that is 1919, which is rejected as a posX, while 1918 is accepted.
    const QString right = QString::number(desktop.right());
    const QString inside = QString::number(desktop.right() - 1);
    // A height without a width and a posY without a posX do not count as saved settings. The
    // fragment "apply-" covers the size, position and maximized variants at once.
    QTest::newRow("only posY and height") << Group{{"posY", "20"}, {"height", "500"}}
                                          << QStringList{"skipped key=%1 reason=no-saved-settings"} << QStringList{"apply-"};
    QTest::newRow("width 101 applied") << Group{{"width", "101"}, {"height", "500"}}
                                       << QStringList{"apply-size key=%1 size=101x500"} << QStringList{"apply-pos"};
    // The limit is exclusive: 101 is applied, 100 is not. No log line is expected here, only the
    // absence of the apply lines.
    QTest::newRow("width 100 ignored") << Group{{"width", "100"}, {"height", "500"}}
                                       << QStringList{} << QStringList{"apply-size", "apply-pos"};
    QTest::newRow("not a number counts as 0") << Group{{"width", "breit"}, {"height", "500"}}
                                              << QStringList{} << QStringList{"apply-size"};
    QTest::newRow("right-most column rejected")
        << Group{{"posX", right}, {"posY", "20"}}
        << QStringList{QStringLiteral("skip-pos key=%1 pos=") + right + ",20 reason=outside-virtual-geometry"}
        << QStringList{"apply-pos"};
    QTest::newRow("one pixel left of it accepted") << Group{{"posX", inside}, {"posY", "20"}}
                                                   << QStringList{QStringLiteral("apply-pos key=%1 pos=") + inside + ",20"}
                                                   << QStringList{"skip-pos"};
    // Position and size are both usable here, yet only the maximized line may appear.
    QTest::newRow("maximized wins") << Group{{"posX", "40"}, {"posY", "30"}, {"width", "700"},
                                                             {"height", "500"}, {"windowIsMaximized", "1"}}
                                    << QStringList{"apply-maximized key=%1"} << QStringList{"apply-size", "apply-pos"};
}

void tst_ContainerSettings::restoreRules()
{
    // QFETCH is a macro, so the comma in QHash<QString, QString> would split its arguments; the
    // alias Group avoids that.
    QFETCH(Group, group);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    const QString context = uniqueContext();
    const QString key = QStringLiteral("Container_%1_100").arg(context);
    QHash<QString, QVariant> values;
    for (auto it = group.cbegin(); it != group.cend(); ++it)
        values.insert(it.key(), it.value());
    QVERIFY(TESK::writeSettingsToIni(key, values));
    LogTail settingsLog(QStringLiteral("settings.log"));
    ModuleContainer *container = newContainer(context);
    container->resize(640, 480);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    // Lets events still queued after the show run first. Rows without expected lines have no
    // polling below that would give them time.
    QCoreApplication::processEvents();
    for (const QString &line : qAsConst(lines))
        QTRY_VERIFY2(settingsLog.contains(QStringLiteral("CONTAINER restore ") + line.arg(key)), qPrintable(line));
    // Earlier cases wrote to the same log: only this container's lines count.
    const QStringList written = settingsLog.text().split(QLatin1Char('\n'));
    // A line counts against the row only if it has both the forbidden fragment and this row's key.
    // The blank after the key keeps a longer key with the same beginning from matching.
    for (const QString &word : qAsConst(absent)) {
        for (const QString &line : written)
            QVERIFY2(!(line.contains(QStringLiteral("CONTAINER restore ") + word) && line.contains(QStringLiteral("key=%1 ").arg(key))),
                     qPrintable(line));
    }
    if (group.value("windowIsMaximized") == "1") {
        QTRY_VERIFY_WITH_TIMEOUT(container->isVisuallyMaximized(), kWindowManagerMs);
        // The visual maximize is the container's own state: it fills the target geometry while
        // Qt's maximized window state stays off.
        QVERIFY(!container->isMaximized());
        QTRY_COMPARE_WITH_TIMEOUT(container->geometry(), container->visualMaximizeGeometry(), kWindowManagerMs);
        // Frame included, inside the available area, even when the frame came after the first show.
        const QRect area = container->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(container->frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(container->frameGeometry().x())
                                    .arg(container->frameGeometry().y()).arg(container->frameGeometry().width())
                                    .arg(container->frameGeometry().height())), kWindowManagerMs);
    }
}

void tst_ContainerSettings::minimizedAtQuitKeepsTheNormalGeometry()
{
    const QString context = uniqueContext();
    const QString key = QStringLiteral("Container_%1_100").arg(context);
    ModuleContainer *container = newContainer(context);
    container->resize(700, 500);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    container->saveSettings();
    const QHash<QString, QString> normal = TESK::readSettingsGroupFromIni(key);
    QCOMPARE(normal.value(QStringLiteral("width")), QStringLiteral("700"));
    // A normal save into a fresh group does not add the flag, which matters for the exact
    // comparison after minimizing.
    QVERIFY(!normal.contains(QStringLiteral("windowIsMaximized")));

    container->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(container->isMinimized(), kWindowManagerMs);
    container->saveSettings();
    // Saving while minimized must neither store the minimized geometry nor add a flag that was not
    // there.
    QCOMPARE(TESK::readSettingsGroupFromIni(key), normal);

    // An existing maximized flag is turned off, nothing else changes.
    QVERIFY(TESK::writeSettingsToIni(key, {{QStringLiteral("windowIsMaximized"), QStringLiteral("1")}}));
    LogTail settingsLog(QStringLiteral("settings.log"));
    container->saveSettings();
    QHash<QString, QString> expected = normal;
    expected.insert(QStringLiteral("windowIsMaximized"), QStringLiteral("0"));
    // Only the flag was written above, so this also checks that the position and size entries
    // survive both that write and the save.
    QCOMPARE(TESK::readSettingsGroupFromIni(key), expected);
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER save key=%1 state=minimized").arg(key)));
}

void tst_ContainerSettings::visualMaximizeIsSavedUntilTheWindowLeavesIt()
{
    const QString context = uniqueContext();
    const QString key = QStringLiteral("Container_%1_100").arg(context);
    QVERIFY(TESK::writeSettingsToIni(key, {{QStringLiteral("width"), QStringLiteral("700")},
                                           {QStringLiteral("height"), QStringLiteral("500")},
                                           {QStringLiteral("windowIsMaximized"), QStringLiteral("1")}}));
    ModuleContainer *container = newContainer(context);
    // Only the saves this case makes itself: a timed save could fall between two steps of the
    // window manager's framing and judge a passing geometry.
    container->setSaveDelay(3600 * 1000);
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    QTRY_VERIFY_WITH_TIMEOUT(container->isVisuallyMaximized(), kWindowManagerMs);
    QTRY_VERIFY2_WITH_TIMEOUT(container->screen()->availableGeometry().contains(container->frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 margins %5,%6").arg(container->frameGeometry().x())
                                .arg(container->frameGeometry().y()).arg(container->frameGeometry().width())
                                .arg(container->frameGeometry().height()).arg(container->windowHandle()->frameMargins().left()).arg(container->windowHandle()->frameMargins().top()) + QStringLiteral(" area %1x%2 dpr %3 target %4x%5").arg(container->screen()->availableGeometry().width()).arg(container->screen()->availableGeometry().height()).arg(container->devicePixelRatioF()).arg(container->visualMaximizeGeometry().width()).arg(container->visualMaximizeGeometry().height())), kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(container->geometry(), container->visualMaximizeGeometry(), kWindowManagerMs);
    // The jitter below moves the left edge by 2 and the top by 1 and pulls the right edge in by 2,
    // so the window is 4 narrower and 1 lower than this rectangle.
    const QRect maximized = container->visualMaximizeGeometry();

    // Two pixels of jitter are still the maximized window.
    container->setGeometry(maximized.adjusted(2, 1, -2, 0));
    LogTail settingsLog(QStringLiteral("settings.log"));
    container->saveSettings();
    QCOMPARE(TESK::readSettingsGroupFromIni(key).value(QStringLiteral("windowIsMaximized")), QStringLiteral("1"));
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER save key=%1 state=maximized").arg(key)));

    // A real resize ends it: the plain geometry is stored.
    container->setGeometry(QRect(maximized.topLeft() + QPoint(50, 40), QSize(640, 480)));
    container->saveSettings();
    QVERIFY(!container->isVisuallyMaximized());
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(key);
    // The flag is set to 0 and not removed, because the group already had one.
    QCOMPARE(saved.value(QStringLiteral("windowIsMaximized")), QStringLiteral("0"));
    QCOMPARE(saved.value(QStringLiteral("width")), QStringLiteral("640"));
    // The group prepared at the start had no posX, so this value comes from a save. It is compared
    // with the live geometry, not with the requested corner.
    QCOMPARE(saved.value(QStringLiteral("posX")), QString::number(container->geometry().x()));
}

void tst_ContainerSettings::emptyContainerIsNeverSaved()
{
    const QString context = uniqueContext();
    const QString key = QStringLiteral("Container_%1_100").arg(context);
    // Built without newContainer(), which would add a sub-window; the close attribute and the
    // entry in m_containers are therefore set by hand.
    auto *container = new ModuleContainer(context, QStringLiteral("100"));
    container->setAttribute(Qt::WA_DeleteOnClose, false);
    m_containers << container;
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    LogTail settingsLog(QStringLiteral("settings.log"));
    container->saveSettings();
    QVERIFY(TESK::readSettingsGroupFromIni(key).isEmpty());
    // isWindow=1 together with subWindows=0 shows that the missing sub-windows, and not being
    // embedded, caused the skip.
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER save skipped key=%1 isWindow=1 subWindows=0").arg(key)));
}

void tst_ContainerSettings::corruptContextDisablesSaveAndRestore()
{
    // The capture has to start before the container exists, since the warning can come as soon as
    // the key is first asked for.
    StderrCapture errors;
    LogTail settingsLog(QStringLiteral("settings.log"));
    // The context itself is the case here, so uniqueContext() is not used. The rejected context
    // leads to an empty key, and restore and save both stop on it.
    ModuleContainer *container = newContainer(QStringLiteral("Verkauf4.9E-310"));
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    container->saveSettings();
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER restore skipped empty-key")));
    QVERIFY(settingsLog.contains(QStringLiteral("CONTAINER save skipped empty-key")));
    QVERIFY(errors.text().contains(
        QStringLiteral("ModuleContainer::settingsKey() WARNING: Corrupted contextId detected: Verkauf4.9E-310")));
}

void tst_ContainerSettings::blanksInKeys()
{
    auto *container = new ModuleContainer(QStringLiteral("Lager Ost"), QStringLiteral("Firma 1"));
    m_containers << container;
    QMdiSubWindow *editor = container->addWindow(new QWidget, QStringLiteral("Editor"), nullptr);
    // Blanks become underscores in both parts of the settings key. The maximize key below keeps
    // them, and it uses the class name of the inner widget, not the title "Editor".
    QCOMPARE(container->settingsKey(), QStringLiteral("Container_Lager_Ost_Firma_1"));
    QCOMPARE(container->maximizeKeyFor(editor), QStringLiteral("Lager Ost--QWidget"));
    QCOMPARE(container->maximizeKeyFor(nullptr), QString());
}

// The Q_OBJECT class is declared in a .cpp file, so the moc output has to be included after it;
// without that, its meta-object code would be missing at link time.
TESK_TEST_MAIN(tst_ContainerSettings)
#include "tst_containersettings.moc"
