#include "ButtonStyle.h"

#include "SVGRenderer.h"
#include "ThemeColors.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QFile>

QIcon ButtonStyle::createIcon(const QString &svgPath, ButtonStyle::Type type)
{
    return createIcon(svgPath, type, QColor());
}

QIcon ButtonStyle::createIcon(const QString &svgPath, ButtonStyle::Type type, const QColor &moduleColor)
{
    Q_UNUSED(type);
    if (!QFile::exists(svgPath))
        return QIcon(QStringLiteral(":pics/blank.png"));
    const int size = scaledIconSize();
    SVGRenderer renderer(svgPath, QSize(size, size));
    renderer.setBackground(moduleColor.isValid() ? moduleColor.name()
                                                 : ThemeColors::buttonFKey().name());
    renderer.setColor(QStringLiteral("white"));
    return QIcon(renderer.getImage());
}

QColor ButtonStyle::detectModuleColor(const QString &text, const QString &iconName)
{
    Q_UNUSED(text);
    Q_UNUSED(iconName);
    return QColor();
}

ButtonStyle::Type ButtonStyle::detectType(const QString &text, const QString &iconName)
{
    Q_UNUSED(text);
    Q_UNUSED(iconName);
    return Neutral;
}

int ButtonStyle::scaledIconSize()
{
    return 40;
}

QKeySequence ButtonStyle::mnemonicKey(const QString &text)
{
    const int amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= text.size())
        return QKeySequence();
    return QKeySequence(QString(text.at(amp + 1)));
}

void ButtonStyle::setMnemonicText(QAbstractButton *button, const QString &text)
{
    if (!button)
        return;
    const QString shown = text.contains(QLatin1Char('&')) ? text : QLatin1Char('&') + text.trimmed();
    button->setText(shown);
    button->setShortcut(mnemonicKey(shown));
}

QString ButtonStyle::styleSheet(ButtonStyle::Type type, int minimumWidth)
{
    Q_UNUSED(type);
    return QStringLiteral("QPushButton { text-align: left; min-width: %1px; }").arg(minimumWidth);
}

void ButtonStyle::applyStyle(QPushButton *button, ButtonStyle::Type type, const QString &svgPath, int minWidth)
{
    if (!button)
        return;
    button->setIcon(createIcon(svgPath, type));
    button->setIconSize(QSize(scaledIconSize(), scaledIconSize()));
    button->setStyleSheet(styleSheet(type, minWidth));
}
