/*
 * Turns a short picture name into an icon. The name is reduced to its bare form and looked up
 * among the SVG resources, then among the PNGs. An SVG is recoloured and rendered through
 * SVGRenderer, while a PNG is returned as it is, without regard to the colours and size asked for.
 * The icon overloads differ in the colours and size they fill in and all end in lookUp, which
 * gives a null icon when neither picture exists.
 */
#include "IconFactory.h"

#include "SVGRenderer.h"
#include "ThemeColors.h"

#include <QFile>
#include <QPixmap>

#include <initializer_list>

namespace {

bool nameContainsAny(const QString &value, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (value.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// The first pattern wins when both files exist: "x/foo.svg" is tried as ":pics/svg/foo.svg" and
// then as ":pics/svg/editor-foo.svg". Each pattern needs one %1 for the bare name.
QString firstExisting(const QString &name, const char *first, const char *second)
{
    const QString bare = IconFactory::normalizeName(name);
    for (const char *pattern : {first, second}) {
        const QString path = QString::fromLatin1(pattern).arg(bare);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

QSize squareOf(int side)
{
    return QSize(side, side);
}

} // namespace

IconFactory::Type IconFactory::detectType(const QString &name)
{
    // The words match anywhere in the lower-cased name, and the first list that hits decides, so
    // "speichern-beenden" is Ok.
    const QString n = name.toLower();
    if (nameContainsAny(n, {"ja", "ok", "yes", "play", "start", "accept", "save", "speichern", "erledigt"}))
        return Ok;
    if (nameContainsAny(n, {"nein", "no", "cancel", "abbruch", "abbrechen", "escape", "ende", "loeschen", "delete",
                        "beenden"}))
        return Cancel;
    if (nameContainsAny(n, {"kalender", "calendar", "open", "lookup", "datum"}))
        return Lookup;
    return Neutral;
}

QColor IconFactory::foregroundColor(Type type)
{
    switch (type) {
    case Ok:
        return ThemeColors::buttonOk();
    case Cancel:
        return ThemeColors::buttonCancel();
    case Lookup:
        return QColor::fromString("#C9A227");
    case Neutral:
        break;
    }
    return ThemeColors::buttonFKey();
}

QColor IconFactory::backgroundColor(Type type)
{
    // The same colour as the foreground, so a symbol on it needs another colour; the overloads
    // taking a type draw it white.
    return foregroundColor(type);
}

QString IconFactory::normalizeName(const QString &name)
{
    QString bare = name;
    const qsizetype slash = bare.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        bare = bare.mid(slash + 1);
    // One ending is removed, not several: "a/b.svg.png" becomes "b.svg".
    if (bare.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
        || bare.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        bare.chop(4);
    return bare;
}

QString IconFactory::svgPath(const QString &name)
{
    return firstExisting(name, ":pics/svg/%1.svg", ":pics/svg/editor-%1.svg");
}

bool IconFactory::hasSvg(const QString &name)
{
    return !svgPath(name).isEmpty();
}

QString IconFactory::pngPath(const QString &name)
{
    return firstExisting(name, ":pics/%1.png", ":pics/editor-%1.png");
}

QIcon IconFactory::createFromSvg(const QString &svgPath, const QColor &foreground, const QColor &background,
                                 const QSize &size)
{
    SVGRenderer renderer(svgPath, squareOf(renderSize));
    // QColor::name() leaves out the alpha, so a transparent or invalid background would turn into
    // "#000000"; the word "transparent" is passed instead.
    const bool clear = !background.isValid() || background == QColor(Qt::transparent);
    renderer.setBackground(clear ? QStringLiteral("transparent") : background.name());
    renderer.setColor(foreground.name());
    QPixmap picture = renderer.getImage();
    // Scaling keeps the square shape: 40x40 asked for as 24x16 becomes 16x16. A negative width or
    // height leaves the picture at the render size.
    if (size.width() >= 0 && size.height() >= 0 && size != picture.size() && !picture.isNull())
        picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QIcon(picture);
}

namespace {

QIcon lookUp(const QString &name, const QColor &foreground, const QColor &background, const QSize &size)
{
    const QString svg = IconFactory::svgPath(name);
    if (!svg.isEmpty())
        return IconFactory::createFromSvg(svg, foreground, background, size);
    const QString png = IconFactory::pngPath(name);
    if (!png.isEmpty())
        return QIcon(png);
    return QIcon();
}

} // namespace

QIcon IconFactory::icon(const QString &name, const QColor &foreground, const QColor &background)
{
    return lookUp(name, foreground, background, squareOf(defaultSize));
}

QIcon IconFactory::icon(const QString &name, Type type, const QSize &size)
{
    return lookUp(name, QColor(Qt::white), backgroundColor(type), size);
}

QIcon IconFactory::icon(const QString &name, Type type)
{
    return icon(name, type, squareOf(defaultSize));
}

QIcon IconFactory::icon(const QString &name, const QColor &colour, const QSize &size)
{
    return lookUp(name, colour, QColor(Qt::transparent), size);
}

QIcon IconFactory::icon(const QString &name, const QColor &colour)
{
    return icon(name, colour, squareOf(defaultSize));
}
