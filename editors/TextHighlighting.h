#pragma once

#include <QSyntaxHighlighter>

// Colours a "/*" comment from its start to the end of its line; a comment never spans lines.
class TextHighlighting : public QSyntaxHighlighter
{
public:
    explicit TextHighlighting(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;
};
