#pragma once

#include <QPlainTextEdit>

class LineNumberArea;

// The plain-text editor's text area: no visual wrap, a gutter with line numbers, the current
// line as an extra selection, and pasted text cleaned for the 4GL program.
class TextEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextEditor(QWidget *parent = nullptr);

    // Width of the gutter for at least minDigits digits.
    int lineNumberAreaWidth(int minDigits) const;
    void lineNumberAreaPaintEvent(QPaintEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect &rect, int dy);

private:
    void typeInOneStep(QKeyEvent *event);

    LineNumberArea *lineNumberArea;
};
