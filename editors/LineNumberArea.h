#pragma once

#include <QWidget>

class TextEditor;

// The gutter beside the text area; the text area paints the numbers.
class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(TextEditor *editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextEditor *editor;
};
