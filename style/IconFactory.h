#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

// Icons by short name from the client's built-in pictures, in the colours of the current
// theme: an SVG symbol recoloured, else a fixed PNG. No cache: every call renders in the
// colours valid at that moment. GUI thread only.
class IconFactory
{
public:
    enum Type { Ok = 0, Cancel = 1, Neutral = 2, Lookup = 3 };

    IconFactory() = delete;

    static Type detectType(const QString &name);
    static QColor foregroundColor(Type type);
    static QColor backgroundColor(Type type);

    // The bare name: without folders and without an ".svg" or ".png" ending.
    static QString normalizeName(const QString &name);
    // Resource paths; empty when there is no such picture.
    static QString svgPath(const QString &name);
    static bool hasSvg(const QString &name);
    static QString pngPath(const QString &name);

    static QIcon createFromSvg(const QString &svgPath, const QColor &foreground, const QColor &background,
                               const QSize &size);

    static QIcon icon(const QString &name, const QColor &foreground, const QColor &background);
    // A white symbol on the type's colour.
    static QIcon icon(const QString &name, Type type, const QSize &size);
    static QIcon icon(const QString &name, Type type);
    // The symbol in the colour on a transparent background.
    static QIcon icon(const QString &name, const QColor &colour, const QSize &size);
    static QIcon icon(const QString &name, const QColor &colour);

    static constexpr int defaultSize = 24;
    static constexpr int renderSize = 40;
};
