/*
 * Builds a line field's button from a picture path and sends the button's key as a 4GL action. The
 * constructor derives the icon name and adds the button, a click becomes a field event, and each
 * resize puts the button back at the right edge. With an empty picture path the field has no
 * button.
 */
#include "ButtonEdit.h"

#include "FglKeys.h"
#include "Trace.h"

#include <QPushButton>

namespace {

const QSize buttonSize(24, 28);

} // namespace

ButtonEdit::ButtonEdit(QString img, QWidget *parent)
    : FieldButtonEdit(parent)
    , image(img)
{
    if (image.isEmpty())
        return;
    // "pics/zoom.PNG" gives "zoom.PNG" and then "zoom"; without a slash, -1 + 1 keeps the whole
    // name.
    iconName = image.mid(image.lastIndexOf(QLatin1Char('/')) + 1);
    if (iconName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        iconName.chop(4);
    // The %1 stays open here; addButton fills in the padding.
    addButton(buttonSize, QStringLiteral("button"), QStringLiteral("ButtonEdit QPushButton { outline: none; border-image: url(:pics/") + iconName
                              + QStringLiteral(".png); }QPushButton:focus { border-image: url(:pics/open_weiss.png); }"
                                               "QLineEdit { padding-right: %1px; }"));
}

void ButtonEdit::setButtonKey(QString bk)
{
    TESK::trace("ButtonEdit", "setButtonKey", "QString bk");
    buttonKey = bk;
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

void ButtonEdit::resizeEvent(QResizeEvent *event)
{
    TESK::trace("ButtonEdit", "resizeEvent", "QResizeEvent *");
    LineEdit::resizeEvent(event);
    QPushButton *edge = button();
    if (!edge)
        return;
    // A calendar picture keeps its height; it sits where every other button sits, inside
    // the field.
    if (!image.contains(QLatin1String("kalender")))
        edge->setFixedHeight(height() - 4);
    // In a field of 200 by 30, a button 24 wide and 26 high goes to x 175, y 2.
    edge->move(width() - edge->width() - 1, (height() - edge->height()) / 2);
}
