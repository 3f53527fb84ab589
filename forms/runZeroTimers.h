#pragma once

class QAbstractItemView;

// Runs now what the view and its headers left for a zero timer (the redraw of resized columns
// and rows, a delayed section resize or item layout), so that it joins the paint to come
// instead of painting the view again after it.
void runZeroTimers(QAbstractItemView *view);
