#pragma once

class QEvent;
class QObject;

// Passes a window's activation or deactivation on to the children of an item view's viewport
// without the repaint Qt gives the view for its selection's colours, when the view's colours
// are the same in both states: true when it did so, and the event is done.
bool activatedWithoutRepaint(QObject *watched, QEvent *event);
