#include "FrameDepth.h"

#include <QList>
#include <QPair>

namespace {

bool startsWith(const QString &text, qsizetype at, QLatin1String what)
{
    return QStringView(text).mid(at, what.size()) == what;
}

// Comments, character data and processing instructions, by their start and their end.
const QPair<QLatin1String, QLatin1String> kMarkup[] = {{QLatin1String("<!--"), QLatin1String("-->")},
                                                       {QLatin1String("<![CDATA["), QLatin1String("]]>")},
                                                       {QLatin1String("<?"), QLatin1String("?>")}};

} // namespace

QString FrameDepth::pruned(const QString &frame, int maxDepth)
{
    const qsizetype size = frame.size();
    QList<QPair<qsizetype, qsizetype>> cuts; // [from, to) of each outermost element cut
    qsizetype cutFrom = -1;
    int depth = 0;
    qsizetype at = 0;
    while (at < size) {
        at = frame.indexOf(QLatin1Char('<'), at);
        if (at < 0)
            break;
        // Markup that holds '<' or '>' of its own is passed over whole.
        qsizetype passed = -1;
        for (const auto &[open, close] : kMarkup) {
            if (startsWith(frame, at, open)) {
                const qsizetype end = frame.indexOf(close, at + open.size());
                passed = end < 0 ? size : end + close.size();
                break;
            }
        }
        if (passed >= 0) {
            at = passed;
            continue;
        }
        if (startsWith(frame, at, QLatin1String("<!"))) {
            // A document type, with an internal subset in brackets.
            int brackets = 0;
            qsizetype end = at + 2;
            for (; end < size; ++end) {
                const QChar c = frame.at(end);
                if (c == QLatin1Char('['))
                    ++brackets;
                else if (c == QLatin1Char(']'))
                    --brackets;
                else if (c == QLatin1Char('>') && brackets <= 0)
                    break;
            }
            if (end >= size)
                break;
            at = end + 1;
            continue;
        }
        if (startsWith(frame, at, QLatin1String("</"))) {
            const qsizetype end = frame.indexOf(QLatin1Char('>'), at + 2);
            if (end < 0 || depth == 0)
                break;
            --depth;
            at = end + 1;
            if (cutFrom >= 0 && depth == maxDepth) {
                cuts.append({cutFrom, at});
                cutFrom = -1;
            }
            continue;
        }
        // A start tag; a '>' inside a quoted attribute value does not end it.
        QChar quote;
        qsizetype end = at + 1;
        for (; end < size; ++end) {
            const QChar c = frame.at(end);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        if (end >= size)
            break;
        const bool empty = frame.at(end - 1) == QLatin1Char('/');
        if (cutFrom < 0 && depth == maxDepth) {
            if (empty)
                cuts.append({at, end + 1});
            else
                cutFrom = at;
        }
        if (!empty)
            ++depth;
        at = end + 1;
    }
    // Text that is not well-formed stays so; whatever was open below the limit goes all the same.
    if (cutFrom >= 0)
        cuts.append({cutFrom, size});
    if (cuts.isEmpty())
        return frame;
    QString kept;
    kept.reserve(size);
    qsizetype from = 0;
    for (const auto &cut : std::as_const(cuts)) {
        kept += QStringView(frame).mid(from, cut.first - from);
        from = cut.second;
    }
    kept += QStringView(frame).mid(from);
    return kept;
}
