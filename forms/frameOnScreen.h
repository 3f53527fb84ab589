#pragma once

class QRect;
class QWidget;

// Moves a top-level window so that its whole frame (title bar and borders included) lies in
// area, shrinking it first when it is bigger. True when the window was moved or resized.
bool moveFrameOntoScreen(QWidget *window, const QRect &area);
