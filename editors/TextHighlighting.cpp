#include "TextHighlighting.h"

#include <QColor>
#include <QTextCharFormat>

TextHighlighting::TextHighlighting(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
}

void TextHighlighting::highlightBlock(const QString &text)
{
    // The first "/*" colours the rest of the line; later ones lie inside that stretch.
    const qsizetype start = text.indexOf(QLatin1String("/*"));
    if (start < 0)
        return;
    QTextCharFormat comment;
    comment.setForeground(QColor(Qt::blue));
    setFormat(int(start), int(text.size() - start), comment);
}
