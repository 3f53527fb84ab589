#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

// Colours the Markdown source of a help page line by line; the same colours in both themes.
class MarkdownHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit MarkdownHighlighter(QTextDocument *parent = nullptr);

    struct HighlightingRule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

protected:
    void highlightBlock(const QString &text) override;

private:
    // Applied in this order: a later rule wins where two match.
    QList<HighlightingRule> highlightingRules;
    // Whether a line can hold a match of the rule of the same place; the code and link rules have
    // none.
    using LineTest = bool (*)(const QString &line);
    QList<LineTest> ruleMayMatch;
    // The places in the list of the code and link rules: their matches are found without their
    // patterns.
    int codeRule = -1;
    int linkRule = -1;

    QTextCharFormat headingFormat;
    QTextCharFormat boldFormat;
    QTextCharFormat italicFormat;
    QTextCharFormat codeFormat;
    QTextCharFormat linkFormat;
    QTextCharFormat listFormat;
    QTextCharFormat quoteFormat;
};
