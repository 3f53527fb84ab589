#pragma once

class QWidget;

// Takes the graphics effects off every descendant of the widget (not the widget itself): a
// page moved between windows must not keep an effect drawn for its old place.
void removeGraphicsEffects(QWidget *widget);
