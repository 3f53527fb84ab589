/*
 * Shows plain text beside a gutter of line numbers, painted in a margin kept free to the left of
 * the viewport. Qt's signals for a new line count, a scroll or repaint, and a moved cursor drive
 * the gutter's width, its repainting and the mark on the current line. Typed keys and pasted data
 * pass through the overrides here before the base class changes the document, so that a key's edit
 * is grouped for undo and a paste is cleaned first.
 */
#include "TextEditor.h"

#include "LineNumberArea.h"
#include "TextHelpers.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

TextEditor::TextEditor(QWidget *parent)
    : QPlainTextEdit(parent)
    , lineNumberArea(new LineNumberArea(this))
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &TextEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &TextEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TextEditor::highlightCurrentLine);
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
}

// Counts the digits of the last line number by dividing by ten: 250 lines go 250, 25, 2, which
// makes three digits. The width is that many nines plus 3 pixels.
int TextEditor::lineNumberAreaWidth(int minDigits) const
{
    int digits = 1;
    for (int count = qMax(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return qMax(minDigits, digits) * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 3;
}

void TextEditor::updateLineNumberAreaWidth(int newBlockCount)
{
    Q_UNUSED(newBlockCount);
    setViewportMargins(lineNumberAreaWidth(1), 0, 0, 0);
}

void TextEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    // A non-zero dy is a scroll, where the numbers already painted only need shifting; otherwise
    // just the strip level with the repainted text is redrawn.
    if (dy != 0)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void TextEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    // The viewport margin takes its width from the same call, so gutter and margin stay equally
    // wide.
    lineNumberArea->setGeometry(QRect(contents.left(), contents.top(), lineNumberAreaWidth(1), contents.height()));
}

void TextEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    QPainter painter(lineNumberArea);
    painter.fillRect(event->rect(), Qt::lightGray);
    // The walk starts at the first block in view and stops below the area to repaint. Block
    // numbers count from 0, hence the + 1 when drawn.
    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    painter.setPen(Qt::black);
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, lineNumberArea->width(), fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
    }
}

void TextEditor::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        // The line is marked without a colour of its own; the mark replaces search marks.
        QTextEdit::ExtraSelection line;
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = textCursor();
        // textCursor() gives a copy, so the user's own selection stays.
        line.cursor.clearSelection();
        selections.append(line);
    }
    setExtraSelections(selections);
}

void TextEditor::typeInOneStep(QKeyEvent *event)
{
    // A key's change is an edit block of its own, so the rewrap that follows it joins it and
    // one undo takes back both. Undo and redo themselves run outside any block.
    if (event->text().isEmpty() || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor step = textCursor();
    step.beginEditBlock();
    QPlainTextEdit::keyPressEvent(event);
    step.endEditBlock();
}

void TextEditor::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers().testFlag(Qt::ShiftModifier)) {
        // Shift+Return starts a paragraph like Return, never a line separator in the block.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        typeInOneStep(&plain);
    } else {
        typeInOneStep(event);
    }
    // No key typed here travels on to the window or the form behind it.
    event->accept();
}

void TextEditor::insertFromMimeData(const QMimeData *source)
{
    // With a null result the source itself is pasted; a cleaned copy is owned here and freed after
    // the base class has inserted it.
    const std::unique_ptr<QMimeData> cleaned(TESK::sanitizedMimeData(source));
    QPlainTextEdit::insertFromMimeData(cleaned ? cleaned.get() : source);
}
