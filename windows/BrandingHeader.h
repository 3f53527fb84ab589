#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The gold band above a window's page: the suite's header picture on the left, a logo on the
// right (the customer's, or the product's own for the current theme). Form windows, module
// containers and hosting windows draw it the same way.
class BrandingHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bandHeight = 55;

    // sideMargin: the left and right contents margins; logoHeight: the height logos are shown at.
    BrandingHeader(int sideMargin, int logoHeight, QWidget *parent);

    QLabel *pictureLabel() const { return m_picture; }
    QLabel *logoLabel() const { return m_logo; }
    int logoHeight() const { return m_logoHeight; }

    // A widget of the owner's own between the stretch and the logo.
    void addBeforeLogo(QWidget *widget);
    // The product's logo for the current theme.
    void showDefaultLogo();
    // A picture as the logo, scaled to the logo height; false (and nothing changes) when null.
    bool showLogo(const QPixmap &picture, Qt::TransformationMode mode = Qt::SmoothTransformation);

    static QString defaultLogoPath();

private:
    // The band's colour: its own fill, or its sheet where one is needed (see the .cpp).
    void applyBandColour();

    QHBoxLayout *m_layout;
    QLabel *m_picture;
    QLabel *m_logo;
    int m_logoHeight;
    bool m_showsDefault = false;
    // Once the band holds a widget of its owner's (or stands under a sheet), it keeps a sheet.
    bool m_sheetKept = false;
};

// An SVG drawn at that height, its width by its own proportions (halves rounded away from
// zero); null when the file is not a readable SVG.
QPixmap renderSvg(const QString &path, int height);
