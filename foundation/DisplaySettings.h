#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

// Machine-local settings that shape how the whole client looks, each behind a small cached
// accessor because they are read on hot paths (every field laid out, every cursor painted).
// Display settings live in a file of their own (TESK-display.ini in the local data
// directory) with a generation counter; the others live in settings-local.ini.
// GUI thread only: the caches are plain values without locks.
namespace TESK {

// Process-wide caches (exposed so that tests can start from a clean state).
extern int s_displaySettingsGeneration;     // 0 at start
extern int s_textCursorWidth;               // -1 = not computed
extern double fieldsizefactor;              // valid while s_fieldSizeFactorStamp matches
extern qint64 s_fieldSizeFactorStamp;       // -2 = not read
extern int s_activeWindowGlow;              // -1 not read, 0 off, 1 on

QString displaySettingsIniPath();
int displaySettingsGeneration();
// False when the display settings file could not be written.
bool saveDisplaySetting(const QString &key, const QVariant &value);
QVariant readDisplaySetting(const QString &key, const QVariant &defaultValue);

int textCursorWidth();      // 1 to 6, default 2
int defaultFontSize();      // 10
// The font size setting (Display/fontSize) times applicationFontScale().
QFont applicationFont();
// The smaller look of a start-up scale below 1 (0.9 by default): X11 cannot show a window
// scale below 1 correctly, so the fonts take it instead. 1 unless start-up set it.
double applicationFontScale();
void setApplicationFontScale(double scale);

double getFieldSizeFactor();            // default 1.1
// While held, getFieldSizeFactor() answers with the factor it read last instead of looking at
// the settings file again: a form being built asks once per field. Held and released in pairs.
void holdFieldSizeFactor();
void releaseFieldSizeFactor();
bool setFieldSizeFactor(double factor);
int getTableViewRowHeight();            // -1 when not set
bool setTableViewRowHeight(int height);
bool activeWindowGlowEnabled();         // read once per process

bool screenFormsResetPending();
bool clearScreenFormsResetPending();

// The saved position with each coordinate that lies off the virtual desktop set to 0.
QPoint widgetPositionValidate(int x, int y);

int getGraphicSettings();               // -1 when no choice is stored
bool saveGraphicSettings(const QString &value);

// Internal.
qint64 iniFileStamp(const QString &path);
bool ensureDisplaySettingsDir();
QString graphicSettingsPath();
// The check of widgetPositionValidate against a given desktop rectangle.
QPoint validatePositionOnDesktop(int x, int y, const QRect &desktop);

} // namespace TESK
