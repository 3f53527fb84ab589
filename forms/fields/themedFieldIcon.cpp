/*
 * Creates the buttons inside line edits and draws their icons from SVG resources. An icon name is
 * first turned into a resource path, and an empty path means there is nothing to draw. The first
 * drawing of a button renders directly, while later focus changes go through a pixmap cache shared
 * by all fields. A theme change empties that cache, so pictures are rendered again when next asked
 * for.
 */
#include "themedFieldIcon.h"

#include "SVGRenderer.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Built on first use. It holds pixmaps, so it belongs to the GUI thread and needs a running
// application.
QHash<QString, QPixmap> &iconCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

} // namespace

QPixmap themedFieldIcon(const QString &svgPath, const QString &colour, const QSize &size)
{
    // The initialiser runs on the first call only, which keeps repeated calls from adding further
    // connections.
    static const bool connected = [] {
        if (ThemeManager *manager = ThemeManager::instance())
            QObject::connect(manager, &ThemeManager::themeChanged, manager, [] { iconCache().clear(); });
        return true;
    }();
    Q_UNUSED(connected);

    // Gives keys such as "path|#333333|24x16", so each colour and size has its own entry.
    const QString key = svgPath + QLatin1Char('|') + colour + QLatin1Char('|') + QString::number(size.width())
        + QLatin1Char('x') + QString::number(size.height());
    const auto found = iconCache().constFind(key);
    if (found != iconCache().constEnd())
        return *found;

    SVGRenderer renderer(svgPath, QSize(40, 40));
    renderer.setBackground(QStringLiteral("transparent"));
    renderer.setColor(colour);
    // Keeping the aspect ratio can make the result smaller than asked: a square image for 24x16
    // becomes 16x16.
    const QPixmap picture = renderer.getImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    iconCache().insert(key, picture);
    return picture;
}

QPushButton *createFieldButton(QLineEdit *field, const QSize &size)
{
    auto *button = new QPushButton(field);
    // Clicking the button or tabbing leaves the focus where it is, and focus given to the button
    // by code goes to the field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFocusProxy(field);
    button->setFixedSize(size);
    // Without its own cursor the button would show the text cursor of the field around it.
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QString fieldIconSvgPath(const QString &iconName)
{
    if (iconName.isEmpty())
        return QString();
    const QString path = QStringLiteral(":pics/svg/%1.svg").arg(iconName);
    return QFile::exists(path) ? path : QString();
}

bool drawFieldButtonIcon(QPushButton *button, const QString &iconName, const QSize &size)
{
    const QString path = fieldIconSvgPath(iconName);
    if (path.isEmpty())
        return false;
    SVGRenderer renderer(path, QSize(40, 40));
    renderer.setBackground(QStringLiteral("transparent"));
    renderer.setColor(QStringLiteral("#C9A227"));
    button->setIcon(QIcon(renderer.getImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    button->setIconSize(size);
    return true;
}

void updateFieldButtonIcon(QPushButton *button, const QString &iconName, bool focused)
{
    const QString path = fieldIconSvgPath(iconName);
    if (!button || path.isEmpty())
        return;
    // The theme matters only for a focused field. Without focus the colour is the same one
    // drawFieldButtonIcon uses.
    const QString colour = focused ? (ThemeColors::isDarkMode() ? QStringLiteral("#333333") : QStringLiteral("#FFFFFF"))
                                   : QStringLiteral("#C9A227");
    button->setIcon(QIcon(themedFieldIcon(path, colour, button->size())));
}
