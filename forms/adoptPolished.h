#pragma once

class QWidget;

// Gives a widget made without a parent its parent, polished first. Made under a style sheet, a
// widget asks its style for metrics in its constructor, and the style sheet works out the
// widget's rules for that, only to drop them again when the widget is polished. Polished
// outside, with the application's style, the widget gets its rules once, when it is moved in.
// Call it right after the constructor, before anything else is set on the widget.
void adoptPolished(QWidget *widget, QWidget *parent);
