/*
 * Checks a theme manager from its stored preference through to the application's style and
 * palette, with a fake portal playing the desktop. The portal has to run before the process-wide
 * manager is made, because the manager reads the scheme at that moment. Cases on preference values
 * and portal replies build their own manager or reader, while the later ones drive the
 * process-wide manager. That manager, the settings file, the dark flag of ThemeColors and the
 * application style outlive a case, so a case sets the theme and desktop state it depends on, or
 * relies on the declared order.
 */
#include "TestMain.h"

#include "CheckBox.h"
#include "DesktopColorScheme.h"
#include "DisplaySettings.h"
#include "FakeDesktopPortal.h"
#include "TeskAppStyle.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStyleFactory>

// The theme preference, its store, the desktop's colour scheme through the portal on a private
// session bus, and the application style and palette.
class tst_ThemeManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void storedPreference_data();
    void storedPreference();
    void portalAnswers_data();
    void portalAnswers();
    void portalWithdrawnIsUnknown();
    void paletteRule_data();
    void paletteRule();

    // Qt Test runs the slots in declared order, and this one has to come before the process-wide
    // manager is given a fixed preference. After fixedPreferenceIgnoresTheDesktop, which leaves
    // Light behind, its check for dark mode would fail.
    void startUpApplyDoesNotAnnounce();
    void sameThemeWritesAndEmitsNothing();
    void systemFollowsADarkDesktop();
    void followsTheDesktopWithoutReopening();
    void fixedPreferenceIgnoresTheDesktop();
    void choiceSurvivesARestart();
    void applicationStyleAndPalette_data();
    void applicationStyleAndPalette();
    void checkBoxIndicator();
    void textCursorWidth();

private:
    static QString storePath();
    static void store(const QVariant &value);
    static DesktopColorScheme::Scheme schemeOnFreshConnection(const QByteArray &address);
    // The portal announces a scheme; returns once the client has heard it.
    void desktopTurns(int answer);

    // Started once in initTestCase and shared by the cases. The one case that withdraws it
    // publishes it again, since later cases need its announcements.
    FakeDesktopPortal m_portal;
};

void tst_ThemeManager::initTestCase()
{
    QString error;
    QVERIFY2(m_portal.start(1, &error), qPrintable(error));
    // The process-wide manager asks the portal once, when it is made.
    QCOMPARE(ThemeManager::instance()->userPreference(), ThemeManager::System);
    QCOMPARE(m_portal.reads(), 1);
}

void tst_ThemeManager::cleanupTestCase()
{
    // The flag is static and outlives this object, so the last case's theme is not left in it.
    ThemeColors::setDarkMode(false);
}

// Runs before each data row as well, so an odd answer such as 7 from one row of portalAnswers does
// not reach the next. This sets what a new reader is told; cases in which the running manager must
// hear a change go through announce() instead.
void tst_ThemeManager::init()
{
    m_portal.setAnswer(1);
}

// Asks QSettings for the path with the same two names that store() uses, so the file follows the
// platform's own location rules. sameThemeWritesAndEmitsNothing deletes this file, so the names
// must stay in step with those of the store.
QString tst_ThemeManager::storePath()
{
    return QSettings(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client")).fileName();
}

// An invalid QVariant removes the key, which is how the "nothing stored" row and the clean-up in
// storedPreference are made. A valid one is written as it is, with no range check, so that bad
// values can reach the manager.
void tst_ThemeManager::store(const QVariant &value)
{
    QSettings settings(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client"));
    if (value.isValid())
        settings.setValue(QStringLiteral("appearance/theme"), value);
    else
        settings.remove(QStringLiteral("appearance/theme"));
    // Writes the change out now instead of leaving it to the event loop, so the manager built next
    // finds it.
    settings.sync();
}

// Answer 1 means dark and any other number counts as not dark. With a light desktop,
// desktopTurns(2) therefore returns at once, while desktopTurns(1) announces and waits. Callers
// rely on the manager having heard the change by the time this returns.
void tst_ThemeManager::desktopTurns(int answer)
{
    // Only a change is announced: a repeat would give the client nothing to show that it heard
    // it, and could still be on its way while the next case runs.
    if (ThemeManager::isSystemInDarkMode() == (answer == 1))
        return;
    m_portal.announce(answer);
    // The macro keeps the event loop running while it waits, which is what lets the bus signal be
    // delivered.
    QTRY_COMPARE_WITH_TIMEOUT(ThemeManager::isSystemInDarkMode(), answer == 1, 10000);
}

void tst_ThemeManager::storedPreference_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("preference");
    QTest::newRow("nothing stored") << QVariant() << int(ThemeManager::System);
    QTest::newRow("0") << QVariant(0) << int(ThemeManager::Light);
    QTest::newRow("1") << QVariant(1) << int(ThemeManager::Dark);
    QTest::newRow("2") << QVariant(2) << int(ThemeManager::System);
    // Numbers outside 0 to 2 fall back to System. The word in the last row takes another path: its
    // conversion yields 0, which is a valid value, so it ends as Light and not as the default.
    QTest::newRow("7 is out of range") << QVariant(7) << int(ThemeManager::System);
    QTest::newRow("-1 is out of range") << QVariant(-1) << int(ThemeManager::System);
    QTest::newRow("a word converts to 0") << QVariant(QStringLiteral("abc")) << int(ThemeManager::Light);
}

void tst_ThemeManager::storedPreference()
{
    QFETCH(QVariant, stored);
    QFETCH(int, preference);
    store(stored);
    // A manager of its own, because the store is read on construction; the process-wide one was
    // made before this row wrote its value.
    const ThemeManager manager;
    QCOMPARE(int(manager.userPreference()), preference);
    store(QVariant());
}

// Makes a new reader on a new connection, so the portal is asked afresh and nothing heard earlier
// can colour the result. QDBusConnection keeps connections by name and would hand back the
// existing one for a repeated name, hence the serial: the first call uses tst-thememanager-1, the
// second tst-thememanager-2.
DesktopColorScheme::Scheme tst_ThemeManager::schemeOnFreshConnection(const QByteArray &address)
{
    static int serial = 0;
    const QString name = QStringLiteral("tst-thememanager-%1").arg(++serial);
    DesktopColorScheme::Scheme scheme;
    {
        // The inner block destroys the reader, and with it its hold on the connection, before the
        // name is disconnected below. An open reference would keep the connection alive.
        const DesktopColorScheme reader(QDBusConnection::connectToBus(QString::fromLatin1(address), name));
        scheme = reader.scheme();
    }
    QDBusConnection::disconnectFromBus(name);
    return scheme;
}

void tst_ThemeManager::portalAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("scheme");
    QTest::newRow("1 is dark") << 1 << int(DesktopColorScheme::Dark);
    QTest::newRow("2 is light") << 2 << int(DesktopColorScheme::Light);
    QTest::newRow("0, no preference, is unknown") << 0 << int(DesktopColorScheme::Unknown);
    QTest::newRow("7 is unknown") << 7 << int(DesktopColorScheme::Unknown);
    QTest::newRow("an error answer is unknown") << FakeDesktopPortal::NoAnswer << int(DesktopColorScheme::Unknown);
}

void tst_ThemeManager::portalAnswers()
{
    QFETCH(int, answer);
    QFETCH(int, scheme);
    m_portal.setAnswer(answer);
    QCOMPARE(int(schemeOnFreshConnection(m_portal.address())), scheme);
}

void tst_ThemeManager::portalWithdrawnIsUnknown()
{
    m_portal.withdraw();
    QCOMPARE(schemeOnFreshConnection(m_portal.address()), DesktopColorScheme::Unknown);
    QString error;
    QVERIFY2(m_portal.publish(&error), qPrintable(error));
    // Dark again because init() set answer 1. This also shows that the portal is back for the
    // cases that follow.
    QCOMPARE(schemeOnFreshConnection(m_portal.address()), DesktopColorScheme::Dark);
    // Without any bus nothing is asked and no bus is launched.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(!DesktopColorScheme::sessionBus().isConnected());
    // The environment belongs to the whole process, so the address is put back for whatever asks
    // for the session bus later.
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

void tst_ThemeManager::paletteRule_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark window, light text") << QColor("#202020") << QColor("#f0f0f0") << true;
    QTest::newRow("light window, dark text") << QColor("#f0f0f0") << QColor("#202020") << false;
    // The tie fixes the rule as a strict comparison: a window has to be darker than its text to
    // count as dark, and equal greys give light.
    QTest::newRow("as light as the text: light") << QColor("#808080") << QColor("#808080") << false;
}

void tst_ThemeManager::paletteRule()
{
    QFETCH(QColor, window);
    QFETCH(QColor, text);
    QFETCH(bool, dark);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    QCOMPARE(ThemeManager::isDarkPalette(palette), dark);
}

// The process-wide manager still has the System preference here, since storedPreference worked on
// managers of its own. Applying the theme installs style and palette but must stay silent, as no
// change of theme has taken place.
void tst_ThemeManager::startUpApplyDoesNotAnnounce()
{
    ThemeManager *manager = ThemeManager::instance();
    QSignalSpy changed(manager, &ThemeManager::themeChanged);
    manager->applyTheme();
    QCOMPARE(changed.count(), 0);
    // System on a dark desktop.
    QVERIFY(ThemeColors::isDarkMode());
    QVERIFY(qobject_cast<TeskAppStyle *>(QApplication::style()));
}

void tst_ThemeManager::sameThemeWritesAndEmitsNothing()
{
    ThemeManager *manager = ThemeManager::instance();
    manager->setTheme(ThemeManager::Light);
    // Checking the removal also proves that the first setTheme() had written the file. If the
    // repeated call wrote anything, the file would be back.
    QVERIFY(QFile::remove(storePath()));
    QSignalSpy changed(manager, &ThemeManager::themeChanged);
    manager->setTheme(ThemeManager::Light);
    QCOMPARE(changed.count(), 0);
    // Nothing was written: the removed store stays away.
    QVERIFY(!QFile::exists(storePath()));
    manager->setTheme(ThemeManager::Dark);
    QCOMPARE(changed.count(), 1);
    QVERIFY(QFile::exists(storePath()));
}

void tst_ThemeManager::systemFollowsADarkDesktop()
{
    ThemeManager *manager = ThemeManager::instance();
    manager->setTheme(ThemeManager::Light);
    // Done while the preference is still Light and before the spy exists, so the one signal
    // counted below comes from setTheme() alone.
    desktopTurns(1);
    QSignalSpy changed(manager, &ThemeManager::themeChanged);
    manager->setTheme(ThemeManager::System);
    QCOMPARE(changed.count(), 1);
    // The signal carries the theme in effect, not the preference: setting System on a dark desktop
    // reports Dark.
    QCOMPARE(changed.at(0).at(0).value<ThemeManager::Theme>(), ThemeManager::Dark);
    QCOMPARE(manager->effectiveTheme(), ThemeManager::Dark);
    QVERIFY(ThemeColors::isDarkMode());
    QCOMPARE(ThemeColors::backgroundColor().name(), QStringLiteral("#333333"));
}

void tst_ThemeManager::followsTheDesktopWithoutReopening()
{
    ThemeManager *manager = ThemeManager::instance();
    desktopTurns(1);
    manager->setTheme(ThemeManager::System);
    // Created after setTheme(), so index 0 is the turn to light and index 1 the turn back to dark.
    QSignalSpy changed(manager, &ThemeManager::themeChanged);
    m_portal.announce(2);
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.at(0).at(0).value<ThemeManager::Theme>(), ThemeManager::Light);
    QVERIFY(!ThemeColors::isDarkMode());
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#ffffff"));
    m_portal.announce(1);
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.at(1).at(0).value<ThemeManager::Theme>(), ThemeManager::Dark);
    QVERIFY(ThemeColors::isDarkMode());
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#333333"));
}

void tst_ThemeManager::fixedPreferenceIgnoresTheDesktop()
{
    ThemeManager *manager = ThemeManager::instance();
    manager->setTheme(ThemeManager::Light);
    // Makes sure the desktop is light first, so that the turn to dark under the spy is a real
    // change. Because desktopTurns() returns only after the manager has heard it, the count of 0
    // cannot just mean that the signal was still on its way.
    desktopTurns(2);
    QSignalSpy changed(manager, &ThemeManager::themeChanged);
    desktopTurns(1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(manager->effectiveTheme(), ThemeManager::Light);
    QVERIFY(!ThemeColors::isDarkMode());
}

void tst_ThemeManager::choiceSurvivesARestart()
{
    ThemeManager::instance()->setTheme(ThemeManager::Dark);
    // Stands in for the next program start: it knows nothing but what the process-wide manager
    // wrote to the store. The raw value is compared as well, since files already written hold 1
    // for Dark.
    const ThemeManager restarted;
    QCOMPARE(restarted.userPreference(), ThemeManager::Dark);
    QSettings settings(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client"));
    QCOMPARE(settings.value(QStringLiteral("appearance/theme")).toInt(), 1);
}

void tst_ThemeManager::applicationStyleAndPalette_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("highlight");
    QTest::addColumn<QString>("disabledText");
    QTest::newRow("light") << int(ThemeManager::Light) << "#ffffff" << "#005a9f" << "#787878";
    QTest::newRow("dark") << int(ThemeManager::Dark) << "#333333" << "#fdb813" << "#8c8c8c";
}

void tst_ThemeManager::applicationStyleAndPalette()
{
    QFETCH(int, theme);
    QFETCH(QString, window);
    QFETCH(QString, highlight);
    QFETCH(QString, disabledText);
    ThemeManager *manager = ThemeManager::instance();
    // Goes to the opposite theme first, because setting the current theme again does nothing and
    // the style would then not be replaced.
    manager->setTheme(ThemeManager::Theme(theme == ThemeManager::Dark ? ThemeManager::Light : ThemeManager::Dark));
    // Kept for comparing addresses only; QApplication deletes a style when another takes its
    // place.
    const QStyle *before = QApplication::style();
    manager->setTheme(ThemeManager::Theme(theme));
    QVERIFY(QApplication::style() != before);
    QVERIFY(qobject_cast<TeskAppStyle *>(QApplication::style()));
    const QPalette palette = QApplication::palette();
    // Three colour groups are sampled with three different roles against fixed values. The whole
    // palette is then compared with the manager's own, which alone would not notice a wrong colour
    // inside darkPalette() or lightPalette().
    QCOMPARE(palette.color(QPalette::Active, QPalette::Window).name(), window);
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight).name(), highlight);
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text).name(), disabledText);
    QCOMPARE(palette, theme == ThemeManager::Dark ? ThemeManager::darkPalette() : ThemeManager::lightPalette());
}

void tst_ThemeManager::checkBoxIndicator()
{
    ThemeManager::instance()->applyTheme();
    CheckBox field;
    QCheckBox plain;
    QStyle *style = QApplication::style();
    QCOMPARE(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &field), 17);
    QCOMPARE(style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &field), 17);
    // Serves as the reference for what must stay unchanged: a plain QCheckBox, and a query without
    // a widget, keep Fusion's size. Only the project's CheckBox gets 17.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QCOMPARE(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &plain),
             fusion->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &plain));
    QCOMPARE(style->pixelMetric(QStyle::PM_IndicatorWidth), fusion->pixelMetric(QStyle::PM_IndicatorWidth));
}

void tst_ThemeManager::textCursorWidth()
{
    ThemeManager::instance()->applyTheme();
    QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/cursorWidth"), 4));
    QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth), 4);
    // The width has an upper limit of 6, so 4 passes through and 40 is cut. No applyTheme() comes
    // between saving and asking: the style already in use has to give the new width.
    QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/cursorWidth"), 40));
    QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth), 6);
}

TESK_TEST_MAIN(tst_ThemeManager)
#include "tst_thememanager.moc"
