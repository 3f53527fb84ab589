/*
 * Keeps the light, dark or follow-the-desktop choice in a settings store and turns it into the
 * colour table's flag, the style and the palette of the running application. A change comes in
 * through setTheme or, while the preference is System, from the desktop reader; both paths apply
 * first and then emit themeChanged. The saved platform palette and the desktop reader are shared
 * by all instances, and the palette must be taken before applyTheme first installs one of the
 * client's.
 */
#include "ThemeManager.h"
#include "GuiThreadSingleton.h"

#include "DesktopColorScheme.h"
#include "StoreNames.h"
#include "StyleLogging.h"
#include "TeskAppStyle.h"
#include "ThemeColors.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QSettings>
#include <QStyleFactory>


namespace {

const QString themeKey = QStringLiteral("appearance/theme");

// Opened by name: the preference lives in this store whatever the application names are.
QString storeOrganisation()
{
    return TESK::storeOrganisation(TESK::SettingsStore::Theme);
}

QString storeApplication()
{
    return TESK::storeApplication(TESK::SettingsStore::Theme);
}

// The desktop's own palette, kept from before the client installs one of its own: afterwards
// the application palette only tells what the client chose.
QPalette &platformPalette()
{
    static QPalette palette;
    return palette;
}
bool g_platformPaletteTaken = false;

void takePlatformPalette()
{
    // Without a QGuiApplication there is no palette to copy; the flag then stays false, so a later
    // call tries again.
    if (g_platformPaletteTaken || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    platformPalette() = QGuiApplication::palette();
    g_platformPaletteTaken = true;
}

// Null until the first ThemeManager is built. No instance owns it, so it outlives one that is
// deleted.
DesktopColorScheme *g_desktop = nullptr;

} // namespace

ThemeManager *ThemeManager::instance()
{
    // Its signals belong to the GUI thread, whoever asked first.
    return GuiThreadSingleton::instance<ThemeManager>([] { return new ThemeManager(nullptr); });
}

ThemeManager::ThemeManager(QObject *parent)
    : QObject(parent)
{
    takePlatformPalette();
    loadSettings();
    // One reader of the desktop per process: the portal is asked once, then followed.
    if (!g_desktop) {
        g_desktop = new DesktopColorScheme(DesktopColorScheme::sessionBus());
        // The reader takes on the application's thread, so its queued work runs there whichever
        // thread built it.
        if (QCoreApplication *app = QCoreApplication::instance())
            g_desktop->moveToThread(app->thread());
    }
    m_desktop = g_desktop;
    connect(m_desktop, &DesktopColorScheme::schemeChanged, this, &ThemeManager::followDesktop);
}

ThemeManager::~ThemeManager() = default;

ThemeManager::Theme ThemeManager::effectiveTheme() const
{
    if (m_preference == System)
        return isSystemInDarkMode() ? Dark : Light;
    return m_preference;
}

bool ThemeManager::isSystemInDarkMode()
{
    // This static call may come before any instance exists; then, as for an unknown scheme, the
    // palette decides.
    if (g_desktop) {
        switch (g_desktop->scheme()) {
        case DesktopColorScheme::Dark:
            return true;
        case DesktopColorScheme::Light:
            return false;
        case DesktopColorScheme::Unknown:
            break;
        }
    }
    takePlatformPalette();
    if (!g_platformPaletteTaken)
        return false;
    return isDarkPalette(platformPalette());
}

bool ThemeManager::isDarkPalette(const QPalette &palette)
{
    // With the dark table's #333333 and #f1f1f1 this compares 51 with 241 and gives true; equal
    // lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void ThemeManager::setTheme(ThemeManager::Theme theme)
{
    // Compares preferences, not effective themes: going from System to Dark on a dark desktop
    // still saves, applies and emits.
    if (theme == m_preference)
        return;
    m_preference = theme;
    saveSettings();
    applyTheme();
    emit themeChanged(effectiveTheme());
}

void ThemeManager::applyTheme()
{
    takePlatformPalette();
    const Theme effective = effectiveTheme();
    // The flag goes first, because setting the style and palette sends change events to widgets,
    // and their handlers may ask for colours.
    ThemeColors::setDarkMode(effective == Dark);
    // A program without widgets stops here with only the colour flag set.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // QApplication takes ownership of the style and deletes the one it replaces, so each call
    // needs a new object.
    QApplication::setStyle(new TeskAppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    qCDebug(lcStyle, effective == Dark ? "ThemeManager: Applying dark theme" : "ThemeManager: Applying light theme");
    QApplication::setPalette(effective == Dark ? darkPalette() : lightPalette());
}

void ThemeManager::followDesktop()
{
    if (m_preference != System)
        return;
    applyTheme();
    emit themeChanged(effectiveTheme());
}

void ThemeManager::loadSettings()
{
    const QSettings store(storeOrganisation(), storeApplication());
    // The default 2 is System; a number outside 0 to 2, such as 7, also falls back to System.
    const int stored = store.value(themeKey, 2).toInt();
    m_preference = stored >= Light && stored <= System ? static_cast<Theme>(stored) : System;
    qCDebug(lcStyle) << "ThemeManager: stored preference" << m_preference;
}

void ThemeManager::saveSettings()
{
    QSettings store(storeOrganisation(), storeApplication());
    store.setValue(themeKey, int(m_preference));
    // Writes at once, so that the status read next covers this write and not only the opening of
    // the store.
    store.sync();
    if (store.status() != QSettings::NoError)
        qCWarning(lcStyle, "ThemeManager: the theme choice could not be saved (%s)", qPrintable(store.fileName()));
}

namespace {

struct PaletteEntry
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    const char *light;
    const char *dark;
};

// clang-format off
const PaletteEntry paletteTable[] = {
    {QPalette::All, QPalette::Window, "#ffffff", "#333333"},
    {QPalette::All, QPalette::WindowText, "#000000", "#f1f1f1"},
    {QPalette::All, QPalette::Base, "#ffffff", "#3c3c3c"},
    {QPalette::All, QPalette::AlternateBase, "#f5f5f5", "#464646"},
    {QPalette::All, QPalette::ToolTipBase, "#ffffdc", "#3c3c3c"},
    {QPalette::All, QPalette::ToolTipText, "#000000", "#f1f1f1"},
    {QPalette::All, QPalette::Text, "#000000", "#ffffff"},
    {QPalette::All, QPalette::BrightText, "#ffffff", "#ffffff"},
    {QPalette::All, QPalette::Button, "#f0f0f0", "#555555"},
    {QPalette::All, QPalette::ButtonText, "#000000", "#f1f1f1"},
    {QPalette::All, QPalette::Highlight, "#005a9f", "#fdb813"},
    {QPalette::All, QPalette::HighlightedText, "#ffffff", "#000000"},
    {QPalette::All, QPalette::Link, "#005a9f", "#64a0dc"},
    {QPalette::All, QPalette::LinkVisited, "#643c82", "#a078c8"},
    {QPalette::Disabled, QPalette::WindowText, "#787878", "#8c8c8c"},
    {QPalette::Disabled, QPalette::Text, "#787878", "#8c8c8c"},
    {QPalette::Disabled, QPalette::ButtonText, "#787878", "#a0a0a0"},
    {QPalette::Disabled, QPalette::Base, "#f5f5f5", "#323232"},
};
// clang-format on

QPalette buildPalette(bool dark)
{
    QPalette palette;
    // Order matters: rows for All set every group, so the Disabled rows must follow. Dark Text
    // becomes #ffffff everywhere, then #8c8c8c for disabled widgets.
    for (const PaletteEntry &entry : paletteTable)
        palette.setBrush(entry.group, entry.role, QBrush(QColor::fromString(dark ? entry.dark : entry.light)));
    return palette;
}

} // namespace

QPalette ThemeManager::lightPalette()
{
    return buildPalette(false);
}

QPalette ThemeManager::darkPalette()
{
    return buildPalette(true);
}
