/*
 * Turns status keywords into small icons drawn from SVG resources. A fixed table maps keywords to
 * file names; both lookups fill it on first use before they read it. A drawn icon goes into a
 * static cache shared by all callers, so its SVG is rendered once per keyword, and "x" and "mark"
 * draw the same file under two cache entries.
 */
#include "ArrayIconRegistry.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QHash<QString, QString> ArrayIconRegistry::s_iconMap;
QHash<QString, QIcon> ArrayIconRegistry::s_iconCache;
bool ArrayIconRegistry::s_initialized = false;

void ArrayIconRegistry::initIconMap()
{
    if (s_initialized)
        return;
    s_initialized = true;
    s_iconMap = {
        {QStringLiteral("mark"), QStringLiteral("array_mark.svg")},
        {QStringLiteral("overdue"), QStringLiteral("array_overdue.svg")},
        {QStringLiteral("ok"), QStringLiteral("array_ok.svg")},
        {QStringLiteral("pending"), QStringLiteral("array_pending.svg")},
        {QStringLiteral("blocked"), QStringLiteral("array_blocked.svg")},
        {QStringLiteral("high"), QStringLiteral("array_high.svg")},
        {QStringLiteral("low"), QStringLiteral("array_low.svg")},
        {QStringLiteral("warning"), QStringLiteral("array_warning.svg")},
        {QStringLiteral("error"), QStringLiteral("array_error.svg")},
        {QStringLiteral("info"), QStringLiteral("array_info.svg")},
        {QStringLiteral("new"), QStringLiteral("array_new.svg")},
        {QStringLiteral("edit"), QStringLiteral("array_edit.svg")},
        {QStringLiteral("x"), QStringLiteral("array_mark.svg")},
    };
}

bool ArrayIconRegistry::isIconName(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1Char('.')))
        return false;
    initIconMap();
    return s_iconMap.contains(text);
}

QIcon ArrayIconRegistry::getIcon(const QString &keyword)
{
    if (keyword.isEmpty())
        return QIcon();
    initIconMap();
    const auto cached = s_iconCache.constFind(keyword);
    if (cached != s_iconCache.constEnd())
        return cached.value();
    // Unknown words are not cached, so server texts cannot grow the cache.
    const auto file = s_iconMap.constFind(keyword);
    if (file == s_iconMap.constEnd())
        return QIcon();

    const QString path = QStringLiteral(":pics/svg/%1").arg(file.value());
    if (!QFile::exists(path)) {
        // A missing file is remembered as a null icon, so later calls for this keyword skip the
        // resource lookup.
        s_iconCache.insert(keyword, QIcon());
        return QIcon();
    }
    QSvgRenderer renderer(path);
    QPixmap pixmap(iconSize());
    // A new pixmap has undefined content and the SVG covers only its own shapes, so the rest has
    // to be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Painting has to end before the pixmap is copied into the icon below.
    painter.end();
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    // The same picture serves selected cells; without it Qt would derive one tinted for the
    // selection.
    icon.addPixmap(pixmap, QIcon::Selected, QIcon::Off);
    s_iconCache.insert(keyword, icon);
    return icon;
}
