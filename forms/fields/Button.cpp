/*
 * Turns a click into an ON_ACTION event that carries the button's action; the field starts out
 * disabled and untouched.
 */
#include "Button.h"

#include "Trace.h"

Button::Button(QWidget *parent)
    : QPushButton(parent)
{
    setEnabled(false);
    setProperty("touched", false);
    if (!parent)
        connect(this, SIGNAL(clicked()), this, SLOT(buttonClicked()));
}

void Button::buttonClicked()
{
    TESK::trace("Button", "buttonClicked", "");
    Fgl::Event event;
    event.type = Fgl::ON_ACTION;
    event.attribute = action;
    emit fieldEvent(event);
}
