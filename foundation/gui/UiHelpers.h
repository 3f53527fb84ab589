#pragma once

class QWidget;

namespace TESK {

// Sets the wait cursor unless an override cursor is already active.
void waitCursor();
// Removes the most recent override cursor.
void arrowCursor();

// Shows a (maximised or minimised) window in its normal state; null is ignored.
void showNormalInPlace(QWidget *widget);

} // namespace TESK
