/*
 * Sizes and paints the gutter by asking its TextEditor, which is also its parent and owner.
 */
#include "LineNumberArea.h"

#include "TextEditor.h"

LineNumberArea::LineNumberArea(TextEditor *editor)
    : QWidget(editor)
    , editor(editor)
{
}

QSize LineNumberArea::sizeHint() const
{
    return QSize(editor->lineNumberAreaWidth(1), 0);
}

void LineNumberArea::paintEvent(QPaintEvent *event)
{
    editor->lineNumberAreaPaintEvent(event);
}
