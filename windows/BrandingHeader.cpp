#include "BrandingHeader.h"

#include "SvgPixmap.h"
#include "ThemeColors.h"
#include "followTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

QPixmap renderSvg(const QString &path, int height)
{
    // Every window draws the same pictures: one rendering takes about a millisecond.
    const QString key = QStringLiteral("tesk-svg:%1@%2").arg(path).arg(height);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QSvgRenderer renderer(path);
    const QSize natural = renderer.defaultSize();
    if (!renderer.isValid() || natural.height() <= 0 || height <= 0)
        return QPixmap();
    const int width = int(std::lround(double(height) * natural.width() / natural.height()));
    const QPixmap pixmap = SvgPixmap::render(renderer, QSize(std::max(1, width), height));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

BrandingHeader::BrandingHeader(int sideMargin, int logoHeight, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_picture(new QLabel(this))
    , m_logo(new QLabel(this))
    , m_logoHeight(logoHeight)
{
    setObjectName(QStringLiteral("brandingHeader"));
    setFixedHeight(bandHeight);
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    m_picture->setObjectName(QStringLiteral("brandingPicture"));
    m_picture->setPixmap(renderSvg(QStringLiteral(":pics/svg/brisel_erp_header.svg"), 25));
    m_logo->setObjectName(QStringLiteral("brandingLogo"));
    m_layout->addWidget(m_picture);
    m_layout->addStretch(0);
    m_layout->addWidget(m_logo);
    // The sheet comes to a polished band: set on one still unpolished, the labels had their
    // style rules made once for the sheet and once more when they were polished.
    ensurePolished();
    // The product's logo follows the theme; a customer's logo stays what it is.
    followTheme(this, [this] {
        applyBandColour();
        if (m_showsDefault)
            showDefaultLogo();
    });
}

namespace {

bool sheetAbove(const QWidget *widget)
{
    if (!qApp->styleSheet().isEmpty())
        return true;
    for (const QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (!above->styleSheet().isEmpty())
            return true;
    }
    return false;
}

} // namespace

void BrandingHeader::applyBandColour()
{
    const QColor gold = ThemeColors::brandingGold();
    if (!m_sheetKept && !sheetAbove(this)) {
        // Nothing above the band styles it and it holds only its pictures: it fills itself with
        // the colour. A sheet would be parsed and matched again for every window's band.
        QPalette colours = palette();
        colours.setColor(QPalette::Window, gold);
        setPalette(colours);
        setAutoFillBackground(true);
        return;
    }
    // Under a theme's sheet, or holding a widget of its owner's, the band's own sheet gives the
    // band and all it holds its colour, whatever the theme says. One sheet for the band and its
    // two pictures: a sheet of each label's own would be parsed again for every window.
    m_sheetKept = true;
    if (autoFillBackground()) {
        setAutoFillBackground(false);
        setPalette(QPalette());
    }
    setStyleSheet(QStringLiteral("* { background-color: %1; } "
                                 "QLabel#brandingPicture, QLabel#brandingLogo { background: transparent; }")
                      .arg(gold.name()));
}

void BrandingHeader::addBeforeLogo(QWidget *widget)
{
    widget->setParent(this);
    m_layout->insertWidget(m_layout->indexOf(m_logo), widget);
    if (!m_sheetKept) {
        m_sheetKept = true;
        applyBandColour();
    }
}

QString BrandingHeader::defaultLogoPath()
{
    return ThemeColors::isDarkMode() ? QStringLiteral(":pics/svg/brisel_logo_dark.svg")
                                     : QStringLiteral(":pics/svg/brisel_logo_light.svg");
}

void BrandingHeader::showDefaultLogo()
{
    m_logo->setPixmap(renderSvg(defaultLogoPath(), m_logoHeight));
    m_showsDefault = true;
}

bool BrandingHeader::showLogo(const QPixmap &picture, Qt::TransformationMode mode)
{
    if (picture.isNull())
        return false;
    m_logo->setPixmap(picture.scaledToHeight(m_logoHeight, mode));
    m_showsDefault = false;
    return true;
}
