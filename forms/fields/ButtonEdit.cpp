#include "ButtonEdit.h"

#include "FglKeys.h"
#include "Trace.h"
#include "themedFieldIcon.h"

#include <QFocusEvent>
#include <QPushButton>
#include <QStyle>

namespace {

const QSize buttonSize(24, 28);

} // namespace

ButtonEdit::ButtonEdit(QString img, QWidget *parent)
    : LineEdit(parent)
    , image(img)
{
    setEnabled(false);
    if (image.isEmpty())
        return;
    m_button = createFieldButton(this, buttonSize);
    iconName = image.mid(image.lastIndexOf(QLatin1Char('/')) + 1);
    if (iconName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        iconName.chop(4);

    const int padding = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + buttonSize.width() - 1;
    m_buttonRoom = padding;
    if (drawFieldButtonIcon(m_button, iconName, buttonSize)) {
        setStyleSheet(QStringLiteral("ButtonEdit QPushButton { outline: none; border: none; padding: 0px; }"
                                     "QLineEdit { padding-right: %1px; }")
                          .arg(padding));
    } else {
        setStyleSheet(QStringLiteral("ButtonEdit QPushButton { outline: none; border-image: url(%1); }"
                                     "QPushButton:focus { border-image: url(:pics/open_weiss.png); }"
                                     "QLineEdit { padding-right: %2px; }")
                          .arg(QStringLiteral(":pics/%1.png").arg(iconName))
                          .arg(padding));
    }
}

void ButtonEdit::setButtonKey(QString bk)
{
    TESK::trace("ButtonEdit", "setButtonKey", "QString bk");
    buttonKey = bk;
}

QObject *ButtonEdit::getButtonObj()
{
    TESK::trace("ButtonEdit", "getButtonObj", "");
    return m_button;
}

void ButtonEdit::buttonClicked()
{
    TESK::trace("ButtonEdit", "buttonClicked", "");
    if (buttonKey.isEmpty())
        return;
    Fgl::Event event;
    event.type = Fgl::ON_ACTION;
    event.attribute = Fgl::stringToKey(buttonKey);
    event.inField = colName;
    emit fieldEvent(event);
}

void ButtonEdit::updateIconColor(bool focused)
{
    updateFieldButtonIcon(m_button, iconName, focused);
}

void ButtonEdit::focusInEvent(QFocusEvent *event)
{
    LineEdit::focusInEvent(event);
    updateIconColor(true);
}

void ButtonEdit::focusOutEvent(QFocusEvent *event)
{
    LineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        updateIconColor(false);
}

void ButtonEdit::resizeEvent(QResizeEvent *event)
{
    TESK::trace("ButtonEdit", "resizeEvent", "QResizeEvent *");
    LineEdit::resizeEvent(event);
    if (!m_button)
        return;
    // A calendar picture keeps its height; it sits where every other button sits, inside
    // the field.
    if (!image.contains(QLatin1String("kalender")))
        m_button->setFixedHeight(height() - 4);
    m_button->move(width() - m_button->width() - 1, (height() - m_button->height()) / 2);
}
