/*
 * Checks the TESK display settings against real files: the display INI, the local settings INI,
 * the older native store and the file with the graphic choice. A test stores a value through a
 * TESK save function or writes the file directly, then asks the TESK getter what it makes of it.
 * The getters keep process-wide caches, so much of the work is telling apart a cached answer, a
 * save that updates the cache and a file that changed underneath it. The paths stay the same for
 * the whole process, which is why init() has to wipe files and caches before each test and each
 * data row.
 */
#include "TestMain.h"

#include "DisplaySettings.h"
#include "Settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The name is appended without a slash, so the directory path has to end in one; otherwise the
// file would land beside the directory that init() creates instead of inside it.
QString localSettingsPath() { return TESK::getPathToSettingsIni() + QStringLiteral("settings-local.ini"); }

// Asking QSettings for the name keeps this in step with the store opened in
// legacyStoreIsMigratedOnce(), as long as both pass the same format, scope and two names. The
// tests treat the result as a plain file, so they need a platform whose native format is one.
QString legacyPath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("BRISEL"), QStringLiteral("TESK")).fileName();
}

// Handles directories as well as files because brokenDisplayFile() puts directories where files
// belong. The symlink check is needed for a dangling link, for which exists() is false. If nothing
// lies at the path, nothing happens.
void removePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

// Another writer (the login window of a second client, an older version) changes a file
// behind the cache's back; the time is moved so that the file stamp surely differs.
void writeBehindTheCache(const QString &path, const QString &key, const QVariant &value, qint64 secs)
{
    {
        // The inner block matters: QSettings writes its changes at the latest in its destructor.
        // Were it still alive below, that late write would replace the file time set there.
        QSettings store(path, QSettings::IniFormat);
        store.setValue(key, value);
    }
    QFile file(path);
    // setFileTime() needs an open file. A failing QVERIFY leaves just this helper; the calling
    // test is marked as failed but runs on.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test calls a slot ending in _data once to build the table, then runs the slot of the same
// name for each row, with init() before every run. A new slot with another signature or outside
// this section would not be run.
class TestDisplaySettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void filePaths();
    void textCursorWidth_data();
    void textCursorWidth();
    void cursorWidthFollowsTheFile();
    void generation();
    void applicationFont_data();
    void applicationFont();
    void legacyStoreIsMigratedOnce();
    void fieldSizeFactor_data();
    void fieldSizeFactor();
    void fieldSizeFactorFollowsTheFile();
    void heldFieldSizeFactor();
    void tableViewRowHeight_data();
    void tableViewRowHeight();
    void activeWindowGlow_data();
    void activeWindowGlow();
    void screenFormsReset_data();
    void screenFormsReset();
    void positionOnDesktop_data();
    void positionOnDesktop();
    void graphicSettings_data();
    void graphicSettings();
    void brokenDisplayFile();
};

// The older store must go too: a font size left there would be carried over into the fresh display
// file and the "not stored" rows would see it.
void TestDisplaySettings::init()
{
    // The display file path is fixed for the process, so each test starts by clearing the
    // files and the process-wide caches instead of moving the home.
    removePath(TESK::displaySettingsIniPath());
    removePath(legacyPath());
    // The whole directory goes, not just the file, so that saveGraphicSettings() also has to cope
    // with a missing directory in the "no file" row.
    removePath(QFileInfo(TESK::graphicSettingsPath()).absolutePath());
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
    QVERIFY(QDir().mkpath(TESK::getPathToSettingsIni()));
    // These values make the next getter call read its file again. The stamp is reset to -2 because
    // iniFileStamp() gives -1 for a missing file, so -1 could pass for a file already looked at.
    TESK::s_textCursorWidth = -1;
    TESK::s_fieldSizeFactorStamp = -2;
    TESK::s_activeWindowGlow = -1;
}

void TestDisplaySettings::filePaths()
{
    // init() deletes whatever lies at these paths, so it matters that they are below the home
    // directory of the test run.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(data.startsWith(QDir::homePath()));
    QCOMPARE(TESK::displaySettingsIniPath(), data + "/TESK-display.ini");
    // This file belongs to AppDataLocation, the INI above to AppLocalDataLocation. Both are the
    // same directory on Linux but differ on Windows, so the two must not be swapped.
    QCOMPARE(TESK::graphicSettingsPath(),
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/.tesk/graphic.json");
    QVERIFY(legacyPath().startsWith(QDir::homePath()));
}

// A stored width is clamped to 1..6: 0 and -3 give 1, 9 gives 6. Text converts to 0 and so ends at
// 1 as well. The default of 2 applies just when nothing is stored, not when the value is unusable.
void TestDisplaySettings::textCursorWidth_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("width");

    QTest::newRow("not stored") << QVariant() << 2;
    QTest::newRow("zero") << QVariant(0) << 1;
    QTest::newRow("nine") << QVariant(9) << 6;
    QTest::newRow("negative") << QVariant(-3) << 1;
    QTest::newRow("in range") << QVariant(4) << 4;
    QTest::newRow("upper bound") << QVariant(6) << 6;
    QTest::newRow("not a number") << QVariant(QStringLiteral("wide")) << 1;
}

void TestDisplaySettings::textCursorWidth()
{
    QFETCH(QVariant, stored);
    QFETCH(int, width);
    // An invalid QVariant marks the row in which nothing is saved, so that the getter meets a
    // missing key rather than an empty value.
    if (stored.isValid())
        QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/cursorWidth"), stored));
    QCOMPARE(TESK::textCursorWidth(), width);
    // A save is seen at once, without waiting for the file stamp.
    QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/cursorWidth"), 3));
    QCOMPARE(TESK::textCursorWidth(), 3);
}

// The first read fills the cache with 3. The direct write bypasses saveDisplaySetting(), so the
// changed file time is what must bring up 5; the second read then checks that the new value stays.
void TestDisplaySettings::cursorWidthFollowsTheFile()
{
    QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/cursorWidth"), 3));
    QCOMPARE(TESK::textCursorWidth(), 3);
    writeBehindTheCache(TESK::displaySettingsIniPath(), QStringLiteral("Display/cursorWidth"), 5, 946684800);
    QCOMPARE(TESK::textCursorWidth(), 5);
    QCOMPARE(TESK::textCursorWidth(), 5);
}

void TestDisplaySettings::generation()
{
    // init() does not reset this counter, so the test compares with its value at the start instead
    // of with fixed numbers. Asking twice without a change must not move it.
    const int start = TESK::displaySettingsGeneration();
    QCOMPARE(TESK::displaySettingsGeneration(), start);

    // The save counts at once and again when the rewritten file is first noticed.
    QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/scaleFactor"), 1.5));
    QCOMPARE(TESK::displaySettingsGeneration(), start + 2);
    QCOMPARE(TESK::displaySettingsGeneration(), start + 2);

    // A foreign write passes no save function and therefore counts once, giving start + 3.
    // Removing the file is a change too and gives start + 4, with -1 as the stamp of the missing
    // file.
    writeBehindTheCache(TESK::displaySettingsIniPath(), QStringLiteral("Display/buttonScale"), 2, 946684800);
    QCOMPARE(TESK::displaySettingsGeneration(), start + 3);
    QFile::remove(TESK::displaySettingsIniPath());
    QCOMPARE(TESK::displaySettingsGeneration(), start + 4);
    QCOMPARE(TESK::iniFileStamp(TESK::displaySettingsIniPath()), qint64(-1));
}

// Sizes from 6 to 32 are accepted. Unlike the cursor width, a size outside is not moved to the
// nearest bound: both 5 and 33 fall back to 10, as does text.
void TestDisplaySettings::applicationFont_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("points");

    QTest::newRow("not stored") << QVariant() << 10;
    QTest::newRow("below range") << QVariant(5) << 10;
    QTest::newRow("lower bound") << QVariant(6) << 6;
    QTest::newRow("upper bound") << QVariant(32) << 32;
    QTest::newRow("above range") << QVariant(33) << 10;
    QTest::newRow("not a number") << QVariant(QStringLiteral("big")) << 10;
}

void TestDisplaySettings::applicationFont()
{
    QFETCH(QVariant, stored);
    QFETCH(int, points);
    if (stored.isValid())
        QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/fontSize"), stored));

    const QFont font = TESK::applicationFont();
    QCOMPARE(font.pointSize(), points);
    // QFont reports the attributes that were requested, not those of the font finally matched, so
    // the family need not be installed for these checks to hold.
    QCOMPARE(font.family(), QStringLiteral("Open Sans Semibold"));
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic());
    QVERIFY(font.fixedPitch());
    QCOMPARE(TESK::defaultFontSize(), 10);
}

// Follows one value through both stores: the first read finds no display file, takes 14 from the
// older store and copies it over. From then on a change in the older store is ignored, while a
// save still writes to both.
void TestDisplaySettings::legacyStoreIsMigratedOnce()
{
    {
        // The block ends the life of this QSettings, so that the 14 is in the file before the
        // migration looks for it.
        QSettings legacy(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("BRISEL"), QStringLiteral("TESK"));
        legacy.setValue(QStringLiteral("Display/fontSize"), 14);
    }
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 10).toInt(), 14);
    // Reading alone must have created the entry; no save has been called up to here.
    QCOMPARE(QSettings(TESK::displaySettingsIniPath(), QSettings::IniFormat).value("Display/fontSize").toInt(), 14);
    QCOMPARE(TESK::applicationFont().pointSize(), 14);

    // The display file decides from now on; the older store only follows saves.
    writeBehindTheCache(legacyPath(), QStringLiteral("Display/fontSize"), 20, 946684800);
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 10).toInt(), 14);
    QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/fontSize"), 12));
    // Read past QSettings' cache: the file was changed behind it above.
    QFile legacyFile(legacyPath());
    QVERIFY(legacyFile.open(QIODevice::ReadOnly));
    QVERIFY(legacyFile.readAll().contains("fontSize=12"));
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 10).toInt(), 12);

    // A default handed in by the caller is returned but not stored, otherwise the first caller's
    // default would stick for all later ones.
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/none"), QStringLiteral("dflt")).toString(), QStringLiteral("dflt"));
    QVERIFY(!QSettings(TESK::displaySettingsIniPath(), QSettings::IniFormat).contains("Display/none"));
}

void TestDisplaySettings::fieldSizeFactor_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("factor");

    QTest::newRow("not stored") << QString() << 1.1;
    QTest::newRow("zero") << "0" << 1.1;
    QTest::newRow("negative") << "-2.5" << 1.1;
    QTest::newRow("text") << "wide" << 1.1;
    QTest::newRow("not a number") << "nan" << 1.1;
    QTest::newRow("stored factor") << "1.3" << 1.3;
}

void TestDisplaySettings::fieldSizeFactor()
{
    QFETCH(QString, stored);
    QFETCH(double, factor);
    if (!stored.isNull())
        QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("Brisel AG"), QStringLiteral("fieldSizeFactor"), stored));
    QCOMPARE(TESK::getFieldSizeFactor(), factor);
    QCOMPARE(TESK::getFieldSizeFactor(), factor);

    QVERIFY(TESK::setFieldSizeFactor(1.25));
    QCOMPARE(TESK::getFieldSizeFactor(), 1.25);
    // The factor is stored with six significant digits, so 1.23456789 becomes 1.23457. The getter
    // must return the rounded value too, or the factor would differ before and after a restart.
    QVERIFY(TESK::setFieldSizeFactor(1.23456789));
    QCOMPARE(TESK::readSettingsFromLocalIni(QStringLiteral("Brisel AG"), QStringLiteral("fieldSizeFactor")), QStringLiteral("1.23457"));
    QCOMPARE(TESK::getFieldSizeFactor(), 1.23457);
}

void TestDisplaySettings::fieldSizeFactorFollowsTheFile()
{
    QVERIFY(TESK::setFieldSizeFactor(1.5));
    QCOMPARE(TESK::getFieldSizeFactor(), 1.5);
    // QSettings takes the part before the slash as the group, so this reaches the same entry as
    // the group and key passed separately to saveSettingsToLocalIni().
    writeBehindTheCache(localSettingsPath(), QStringLiteral("Brisel AG/fieldSizeFactor"), QStringLiteral("1.75"), 946684800);
    QCOMPARE(TESK::getFieldSizeFactor(), 1.75);
}

// A form being built holds the factor: the file is looked at again only once the hold ends,
// while a factor the client sets itself is taken at once.
void TestDisplaySettings::heldFieldSizeFactor()
{
    QVERIFY(TESK::setFieldSizeFactor(1.5));
    TESK::holdFieldSizeFactor();
    QCOMPARE(TESK::getFieldSizeFactor(), 1.5);
    writeBehindTheCache(localSettingsPath(), QStringLiteral("Brisel AG/fieldSizeFactor"), QStringLiteral("1.75"), 946684800);
    // The file already says 1.75, but the hold keeps 1.5, so that all fields of one form are sized
    // with the same factor.
    QCOMPARE(TESK::getFieldSizeFactor(), 1.5);
    QVERIFY(TESK::setFieldSizeFactor(1.25));
    QCOMPARE(TESK::getFieldSizeFactor(), 1.25);
    TESK::releaseFieldSizeFactor();
    // Each direct write in this test gets a file time of its own, 366 and then 365 days after the
    // one before. A repeated time could look like an unchanged file and leave the old factor in
    // place.
    writeBehindTheCache(localSettingsPath(), QStringLiteral("Brisel AG/fieldSizeFactor"), QStringLiteral("1.75"), 978307200);
    QCOMPARE(TESK::getFieldSizeFactor(), 1.75);
    // An unpaired release leaves no hold that would swallow the next one.
    TESK::releaseFieldSizeFactor();
    TESK::holdFieldSizeFactor();
    TESK::releaseFieldSizeFactor();
    writeBehindTheCache(localSettingsPath(), QStringLiteral("Brisel AG/fieldSizeFactor"), QStringLiteral("1.3"), 1009843200);
    QCOMPARE(TESK::getFieldSizeFactor(), 1.3);
}

// -1 means no entry and 0 an entry that is not a number, so a caller can tell the two apart.
void TestDisplaySettings::tableViewRowHeight_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("height");

    QTest::newRow("not stored") << QString() << -1;
    QTest::newRow("not a number") << "tall" << 0;
    QTest::newRow("stored") << "24" << 24;
}

void TestDisplaySettings::tableViewRowHeight()
{
    QFETCH(QString, stored);
    QFETCH(int, height);
    if (!stored.isNull())
        QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("TableviewRowHeight"), stored));
    QCOMPARE(TESK::getTableViewRowHeight(), height);
    QVERIFY(TESK::setTableViewRowHeight(30));
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("TableviewRowHeight")), QStringLiteral("30"));
    QCOMPARE(TESK::getTableViewRowHeight(), 30);
}

void TestDisplaySettings::activeWindowGlow_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("missing means on") << QString() << true;
    QTest::newRow("zero is off") << "0" << false;
    QTest::newRow("one is on") << "1" << true;
    QTest::newRow("text is off") << "glow" << false;
}

void TestDisplaySettings::activeWindowGlow()
{
    QFETCH(QString, stored);
    QFETCH(bool, enabled);
    if (!stored.isNull())
        QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("activeWindowGlow"), stored));
    // This first call settles the answer for the process. The rows can expect different answers
    // only because init() sets the cached state back to -1.
    QCOMPARE(TESK::activeWindowGlowEnabled(), enabled);
    // Read once: a change takes effect at the next start.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("activeWindowGlow"), enabled ? "0" : "1"));
    QCOMPARE(TESK::activeWindowGlowEnabled(), enabled);
}

// Just the text "1" counts as pending among these rows; a missing entry and "yes" do not.
void TestDisplaySettings::screenFormsReset_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("pending");

    QTest::newRow("missing") << QString() << false;
    QTest::newRow("set") << "1" << true;
    QTest::newRow("cleared") << "0" << false;
    QTest::newRow("other text") << "yes" << false;
}

void TestDisplaySettings::screenFormsReset()
{
    QFETCH(QString, stored);
    QFETCH(bool, pending);
    if (!stored.isNull())
        QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("screenFormsReset"), stored));
    QCOMPARE(TESK::screenFormsResetPending(), pending);
    // Clearing writes "0" instead of removing the entry, and resetSettingsIni() must raise the
    // flag again afterwards.
    QVERIFY(TESK::clearScreenFormsResetPending());
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("screenFormsReset")), QStringLiteral("0"));
    QVERIFY(!TESK::screenFormsResetPending());
    QVERIFY(TESK::resetSettingsIni() >= 0);
    QVERIFY(TESK::screenFormsResetPending());
}

void TestDisplaySettings::positionOnDesktop_data()
{
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<QPoint>("used");

    // QRect::right() is left + width - 1, here 1919, and bottom() is 1079. A position on that last
    // column or row counts as outside: 1919 becomes 0 while 1918 stays. Each axis is judged alone,
    // so (1919, 500) keeps its 500.
    const QRect one(0, 0, 1920, 1080);
    QTest::newRow("last column counts as outside") << one << QPoint(1919, 500) << QPoint(0, 500);
    QTest::newRow("column before the last stays") << one << QPoint(1918, 500) << QPoint(1918, 500);
    QTest::newRow("above the top") << one << QPoint(100, -5) << QPoint(100, 0);
    QTest::newRow("last row counts as outside") << one << QPoint(100, 1079) << QPoint(100, 0);
    QTest::newRow("origin stays") << one << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("both off") << one << QPoint(5000, 5000) << QPoint(0, 0);
    // This desktop spans x from -1280 to 1919 and y from -200 to 1079, so negative positions can
    // be valid. A coordinate outside is replaced by 0, not by the nearest edge: -1281 becomes 0,
    // not -1280.
    const QRect leftOfPrimary(-1280, -200, 3200, 1280);
    QTest::newRow("screen left of the primary") << leftOfPrimary << QPoint(-100, -150) << QPoint(-100, -150);
    QTest::newRow("beyond the left screen") << leftOfPrimary << QPoint(-1281, 10) << QPoint(0, 10);
}

void TestDisplaySettings::positionOnDesktop()
{
    QFETCH(QRect, desktop);
    QFETCH(QPoint, saved);
    QFETCH(QPoint, used);
    QCOMPARE(TESK::validatePositionOnDesktop(saved.x(), saved.y(), desktop), used);

    // The real screens of the (offscreen) platform.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(TESK::widgetPositionValidate(screen.left() + 10, screen.top() + 10), QPoint(screen.left() + 10, screen.top() + 10));
    QCOMPARE(TESK::widgetPositionValidate(screen.right() + 5000, screen.top() + 10), QPoint(0, screen.top() + 10));
}

// Despite its name the file holds a bare number. Text gives 0, whereas a missing file gives -1,
// the same as a stored -1.
void TestDisplaySettings::graphicSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("mode");

    QTest::newRow("no file") << QByteArray() << false << -1;
    QTest::newRow("letters only") << QByteArray("opengl") << true << 0;
    QTest::newRow("a choice") << QByteArray("2") << true << 2;
    QTest::newRow("no choice stored") << QByteArray("-1") << true << -1;
}

void TestDisplaySettings::graphicSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, present);
    QFETCH(int, mode);
    const QString path = TESK::graphicSettingsPath();
    if (present) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The file is closed at the end of this block, which puts the bytes on disk before
        // getGraphicSettings() opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    QCOMPARE(TESK::getGraphicSettings(), mode);

    QVERIFY(TESK::saveGraphicSettings(QStringLiteral("3")));
    QCOMPARE(TESK::getGraphicSettings(), 3);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Comparing the whole content shows that the old text was replaced, with nothing of "opengl"
    // left behind and no line break added.
    QCOMPARE(written.readAll(), QByteArray("3"));
}

void TestDisplaySettings::brokenDisplayFile()
{
    // Directories where the files should be: defaults come back and saves say they failed.
    QVERIFY(QDir().mkpath(TESK::displaySettingsIniPath()));
    QVERIFY(QDir().mkpath(legacyPath()));
    QVERIFY(QDir().mkpath(TESK::graphicSettingsPath()));
    QVERIFY(QDir().mkpath(localSettingsPath()));

    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 10).toInt(), 10);
    QCOMPARE(TESK::textCursorWidth(), 2);
    QVERIFY(!TESK::saveDisplaySetting(QStringLiteral("Display/cursorWidth"), 4));
    // The failed save must not leave 4 in the cache, or the client would show a width that is gone
    // at the next start. The field size factor is checked the same way below.
    QCOMPARE(TESK::textCursorWidth(), 2);
    QCOMPARE(TESK::getGraphicSettings(), -1);
    QVERIFY(!TESK::saveGraphicSettings(QStringLiteral("1")));
    QCOMPARE(TESK::getFieldSizeFactor(), 1.1);
    QVERIFY(!TESK::setFieldSizeFactor(1.4));
    QCOMPARE(TESK::getFieldSizeFactor(), 1.1);
    QCOMPARE(TESK::getTableViewRowHeight(), -1);
    QVERIFY(!TESK::setTableViewRowHeight(20));
    QVERIFY(TESK::activeWindowGlowEnabled());
    QVERIFY(!TESK::screenFormsResetPending());
    QVERIFY(!TESK::clearScreenFormsResetPending());
}

// The screen checks need a QGuiApplication, so the main function has to provide one. The moc
// include must stay below the class, whose meta-object code it holds.
TESK_TEST_MAIN(TestDisplaySettings)
#include "tst_displaysettings.moc"
