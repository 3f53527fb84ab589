#include "MarkdownHighlighter.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextDocument>

MarkdownHighlighter::MarkdownHighlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{
    headingFormat.setForeground(QColor(0x56, 0x9c, 0xd6));
    headingFormat.setFontWeight(QFont::Bold);
    boldFormat.setForeground(QColor(0xce, 0x91, 0x78));
    boldFormat.setFontWeight(QFont::Bold);
    italicFormat.setForeground(QColor(0xb5, 0xce, 0xa8));
    italicFormat.setFontItalic(true);
    codeFormat.setForeground(QColor(0xd7, 0xba, 0x7d));
    codeFormat.setFontFamilies({QStringLiteral("Consolas"), QStringLiteral("Monaco"), QStringLiteral("monospace")});
    linkFormat.setForeground(QColor(0x37, 0x94, 0xff));
    linkFormat.setFontUnderline(true);
    listFormat.setForeground(QColor(0xc5, 0x86, 0xc0));
    quoteFormat.setForeground(QColor(0x80, 0x80, 0x80));
    quoteFormat.setFontItalic(true);

    auto add = [this](const char *pattern, const QTextCharFormat &format) {
        QRegularExpression expression(QString::fromLatin1(pattern));
        expression.optimize();
        highlightingRules.append({expression, format});
    };
    add("^#{1,6}\\s+.+$", headingFormat);
    add("\\*\\*[^*]+\\*\\*", boldFormat);
    add("(?<!\\*)\\*[^*]+\\*(?!\\*)", italicFormat);
    add("`[^`]+`", codeFormat);
    add("\\[.+\\]\\(.+\\)", linkFormat);
    add("^\\s*[-*+]\\s+", listFormat);
    add("^>\\s+.+$", quoteFormat);
    add("^```.*$", codeFormat);
}

void MarkdownHighlighter::highlightBlock(const QString &text)
{
    for (const HighlightingRule &rule : std::as_const(highlightingRules)) {
        for (auto it = rule.pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), rule.format);
        }
    }
}
