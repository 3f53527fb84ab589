/*
 * Reads and writes machine-local look settings and caches the values that are asked for often. A
 * display setting is looked up in its own file first and in an older store second; a generation
 * counter, raised by a save or a changed file stamp, tells dependent caches to read again. The
 * field size factor compares the stamp of settings-local.ini directly, and a hold suspends that
 * check. Saved window positions are tested against the joined rectangle of the screens.
 */
#include "DisplaySettings.h"
#include "LogCategories.h"

#include "Settings.h"
#include "SettingsFileWriter.h"
#include "StoreNames.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

namespace TESK {

int s_displaySettingsGeneration = 0;
int s_textCursorWidth = -1;
double fieldsizefactor = 1.1;
qint64 s_fieldSizeFactorStamp = -2;
int s_activeWindowGlow = -1;

namespace {

const double kDefaultFieldSizeFactor = 1.1;

QString localIniPath()
{
    return getPathToSettingsIni() + QStringLiteral("settings-local.ini");
}

// The store the display settings lived in before they got a file of their own.
QString legacyDisplayStorePath()
{
    // The QSettings object is built only to learn which file Qt uses for this organisation and
    // application; the file is later opened by path.
    static const QString path =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, storeOrganisation(SettingsStore::Install),
                  storeApplication(SettingsStore::Install))
            .fileName();
    return path;
}

bool writeIniValue(const QString &path, const QString &key, const QVariant &value, const char *caller)
{
    return updateIniFile(path, caller, [&](QSettings &store) {
        store.setValue(key, value);
        return true;
    });
}

} // namespace

QString displaySettingsIniPath()
{
    // Worked out once, and Qt builds this location from the application's names, so those must be
    // set before the first call.
    static const QString path = [] {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (dir.isEmpty())
            dir = QDir::homePath() + QStringLiteral("/.tesk");
        return dir + QStringLiteral("/TESK-display.ini");
    }();
    return path;
}

// Change mark of a file: the modification time in ms shifted left by 16 bits, mixed with the size,
// so that a change of size within the same millisecond still shows. Time 1000 and size 10 give
// 65536010. A missing file gives -1, which differs from the -2 the caches use for "not read".
qint64 iniFileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    return (modified << 16) ^ info.size();
}

bool ensureDisplaySettingsDir()
{
    return QDir().mkpath(QFileInfo(displaySettingsIniPath()).absolutePath());
}

// Looks at the file on each call, so changes made by another process are noticed too. The first
// call raises the counter because lastStamp starts at -2. Callers should compare for inequality
// only, as one save can raise it twice: directly and through the new stamp.
int displaySettingsGeneration()
{
    static qint64 lastStamp = -2;
    const qint64 stamp = iniFileStamp(displaySettingsIniPath());
    if (stamp != lastStamp) {
        lastStamp = stamp;
        ++s_displaySettingsGeneration;
    }
    return s_displaySettingsGeneration;
}

bool saveDisplaySetting(const QString &key, const QVariant &value)
{
    // Raised before the write, so cached values are dropped even when the write fails.
    ++s_displaySettingsGeneration;
    s_textCursorWidth = -1;
    ensureDisplaySettingsDir();
    // The older store is kept up to date for clients that still read it; the display file
    // is the one that counts.
    writeIniValue(legacyDisplayStorePath(), key, value, "TESK::saveDisplaySetting");
    return writeIniValue(displaySettingsIniPath(), key, value, "TESK::saveDisplaySetting");
}

// A value found only in the older store is copied to the display file, so the next read finds it
// there and later changes in the older store no longer count. The default is returned without
// being stored.
QVariant readDisplaySetting(const QString &key, const QVariant &defaultValue)
{
    {
        QSettings display(displaySettingsIniPath(), QSettings::IniFormat);
        if (display.contains(key))
            return display.value(key);
    }
    QSettings legacy(legacyDisplayStorePath(), QSettings::IniFormat);
    if (legacy.contains(key)) {
        const QVariant value = legacy.value(key);
        ensureDisplaySettingsDir();
        writeIniValue(displaySettingsIniPath(), key, value, "TESK::readDisplaySetting");
        return value;
    }
    return defaultValue;
}

// The cached width holds only for the generation it was read under. Stored values are pulled into
// the range: 0 or text that is no number gives 1, and 9 gives 6.
int textCursorWidth()
{
    static int cachedGeneration = -2;
    const int generation = displaySettingsGeneration();
    if (s_textCursorWidth < 0 || generation != cachedGeneration) {
        cachedGeneration = generation;
        const int width = readDisplaySetting(QStringLiteral("Display/cursorWidth"), 2).toInt();
        s_textCursorWidth = qBound(1, width, 6);
    }
    return s_textCursorWidth;
}

int defaultFontSize()
{
    return 10;
}

namespace {
double s_applicationFontScale = 1.0;
} // namespace

double applicationFontScale()
{
    return s_applicationFontScale;
}

// Zero, negative and NaN scales all fail the comparison and become 1.
void setApplicationFontScale(double scale)
{
    s_applicationFontScale = scale > 0 ? scale : 1.0;
}

QFont applicationFont()
{
    // A size out of range falls back to the default instead of the nearest limit, and the scale
    // applies after that check: a stored 40 at scale 0.9 gives 10 * 0.9 = 9 points.
    int size = readDisplaySetting(QStringLiteral("Display/fontSize"), defaultFontSize()).toInt();
    if (size < 6 || size > 32)
        size = defaultFontSize();
    QFont font(QStringLiteral("Open Sans Semibold"));
    font.setPointSizeF(size * s_applicationFontScale);
    font.setItalic(false);
    font.setFixedPitch(true);
    return font;
}

namespace {
int s_fieldSizeFactorHolds = 0;
} // namespace

// Holds are counted, so nested ones work: the file is checked again after the last release. A
// release without a hold is ignored and keeps the count from going negative.
void holdFieldSizeFactor()
{
    ++s_fieldSizeFactorHolds;
}

void releaseFieldSizeFactor()
{
    if (s_fieldSizeFactorHolds > 0)
        --s_fieldSizeFactorHolds;
}

double getFieldSizeFactor()
{
    // A factor set meanwhile (stamp -2) is read even while held.
    if (s_fieldSizeFactorHolds > 0 && s_fieldSizeFactorStamp != -2)
        return fieldsizefactor;
    // A missing file has the stamp -1, so the factor found without a file is cached as well, until
    // the file appears.
    const qint64 stamp = iniFileStamp(localIniPath());
    if (stamp == s_fieldSizeFactorStamp)
        return fieldsizefactor;
    bool ok = false;
    double factor = readSettingsFromLocalIni(QStringLiteral("Brisel AG"), QStringLiteral("fieldSizeFactor")).toDouble(&ok);
    // NaN fails "above 0" as well.
    if (!ok || !(factor > 0))
        factor = kDefaultFieldSizeFactor;
    fieldsizefactor = factor;
    s_fieldSizeFactorStamp = stamp;
    return fieldsizefactor;
}

bool setFieldSizeFactor(double factor)
{
    // Marks the factor as not read, so the next query goes to the file even under a hold. The text
    // keeps six significant digits: 1.2345678 is stored as 1.23457.
    s_fieldSizeFactorStamp = -2;
    return saveSettingsToLocalIni(QStringLiteral("Brisel AG"), QStringLiteral("fieldSizeFactor"),
                                  QString::number(factor, 'g', 6));
}

int getTableViewRowHeight()
{
    const QString text = readSettingsFromLocalIni(QString(), QStringLiteral("TableviewRowHeight"));
    return text.toInt();
}

bool setTableViewRowHeight(int height)
{
    return saveSettingsToLocalIni(QString(), QStringLiteral("TableviewRowHeight"), QString::number(height));
}

bool activeWindowGlowEnabled()
{
    // Empty text or text that is no number converts to 0 and so means off.
    if (s_activeWindowGlow < 0)
        s_activeWindowGlow = readSettingsFromLocalIni(QString(), QStringLiteral("activeWindowGlow")).toInt() != 0 ? 1 : 0;
    return s_activeWindowGlow != 0;
}

bool screenFormsResetPending()
{
    return readSettingsFromLocalIni(QString(), QStringLiteral("screenFormsReset")) == QLatin1String("1");
}

bool clearScreenFormsResetPending()
{
    return saveSettingsToLocalIni(QString(), QStringLiteral("screenFormsReset"), QStringLiteral("0"));
}

// Each coordinate is judged alone. On a 1920 x 1080 desktop at 0,0, right() is 1919: x 1918 stays
// and x 1919 becomes 0, while y is kept if it fits.
QPoint validatePositionOnDesktop(int x, int y, const QRect &desktop)
{
    // The last pixel column and row count as outside, so that a window is never placed
    // with only its edge on the screen.
    if (x < desktop.left() || x >= desktop.right()) {
        qCDebug(lcFoundation) << "Invalid PosX: " << x << " (virtual desktop:" << desktop << ")";
        x = 0;
    }
    if (y < desktop.top() || y >= desktop.bottom()) {
        qCDebug(lcFoundation) << "Invalid PosY: " << y << " (virtual desktop:" << desktop << ")";
        y = 0;
    }
    return QPoint(x, y);
}

// With no screen the rectangle stays null, with right() at -1, so every position fails the check
// and the result is 0,0.
QPoint widgetPositionValidate(int x, int y)
{
    QRect desktop;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        desktop = primary->virtualGeometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        desktop = desktop.united(screen->geometry());
    return validatePositionOnDesktop(x, y, desktop);
}

QString graphicSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/.tesk/graphic.json");
}

// The whole file content is taken as one number. Content that is no number gives 0, which callers
// can tell from the -1 of a file that cannot be opened.
int getGraphicSettings()
{
    QFile file(graphicSettingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromUtf8(file.readAll()).toInt();
}

bool saveGraphicSettings(const QString &value)
{
    // Read before the window system starts: a torn file would pick the wrong back end.
    return replaceFileContent(graphicSettingsPath(), value.toLatin1(), "TESK::saveGraphicSettings");
}

} // namespace TESK
