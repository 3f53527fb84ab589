#include "FrameDepth.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QStringView>

namespace {

// The frame as text or as its UTF-8 bytes: every character the scan looks for is ASCII, which
// never occurs inside a multi-byte UTF-8 sequence, so both give the same cuts.
char16_t depthCharAt(QStringView frame, qsizetype at)
{
    return frame[at].unicode();
}
char16_t depthCharAt(QByteArrayView frame, qsizetype at)
{
    return uchar(frame[at]);
}
qsizetype depthIndexOf(QStringView frame, const char *what, qsizetype from)
{
    return frame.indexOf(QLatin1String(what), from);
}
qsizetype depthIndexOf(QByteArrayView frame, const char *what, qsizetype from)
{
    return frame.indexOf(QByteArrayView(what), from);
}
qsizetype depthIndexOf(QStringView frame, char what, qsizetype from)
{
    return frame.indexOf(QLatin1Char(what), from);
}
qsizetype depthIndexOf(QByteArrayView frame, char what, qsizetype from)
{
    return frame.indexOf(what, from);
}
bool depthStartsWith(QStringView frame, qsizetype at, const char *what)
{
    return frame.sliced(at).startsWith(QLatin1String(what));
}
bool depthStartsWith(QByteArrayView frame, qsizetype at, const char *what)
{
    return frame.sliced(at).startsWith(QByteArrayView(what));
}
qsizetype depthTagCount(QStringView frame)
{
    return frame.count(QLatin1Char('<'));
}
qsizetype depthTagCount(QByteArrayView frame)
{
    return frame.count('<');
}
void depthAppend(QString &to, QStringView piece)
{
    to.append(piece);
}
void depthAppend(QByteArray &to, QByteArrayView piece)
{
    to.append(piece);
}

// Comments, character data and processing instructions, by their start and their end.
const QPair<const char *, const char *> kMarkup[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

template<typename Frame, typename View>
Frame prunedFrame(const Frame &frame, int maxDepth)
{
    const View text(frame);
    // Fewer tags than the limit cannot nest beyond it: the common frame needs no scan of its own.
    if (depthTagCount(text) <= maxDepth)
        return frame;
    const qsizetype size = frame.size();
    QList<QPair<qsizetype, qsizetype>> cuts; // [from, to) of each outermost element cut
    qsizetype cutFrom = -1;
    int depth = 0;
    qsizetype at = 0;
    while (at < size) {
        at = depthIndexOf(text, '<', at);
        if (at < 0)
            break;
        // Markup that holds '<' or '>' of its own is passed over whole.
        qsizetype passed = -1;
        for (const auto &[open, close] : kMarkup) {
            if (depthStartsWith(text, at, open)) {
                const qsizetype end = depthIndexOf(text, close, at + qsizetype(qstrlen(open)));
                passed = end < 0 ? size : end + qsizetype(qstrlen(close));
                break;
            }
        }
        if (passed >= 0) {
            at = passed;
            continue;
        }
        if (depthStartsWith(text, at, "<!")) {
            // A document type, with an internal subset in brackets.
            int brackets = 0;
            qsizetype end = at + 2;
            for (; end < size; ++end) {
                const char16_t c = depthCharAt(text, end);
                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
                else if (c == '>' && brackets <= 0)
                    break;
            }
            if (end >= size)
                break;
            at = end + 1;
            continue;
        }
        if (depthStartsWith(text, at, "</")) {
            const qsizetype end = depthIndexOf(text, '>', at + 2);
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
        char16_t quote = 0;
        qsizetype end = at + 1;
        for (; end < size; ++end) {
            const char16_t c = depthCharAt(text, end);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= size)
            break;
        const bool empty = depthCharAt(text, end - 1) == '/';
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
    Frame kept;
    kept.reserve(size);
    qsizetype from = 0;
    for (const auto &cut : std::as_const(cuts)) {
        depthAppend(kept, text.sliced(from, cut.first - from));
        from = cut.second;
    }
    depthAppend(kept, text.sliced(from));
    return kept;
}

} // namespace

QString FrameDepth::pruned(const QString &frame, int maxDepth)
{
    return prunedFrame<QString, QStringView>(frame, maxDepth);
}

QByteArray FrameDepth::pruned(const QByteArray &frame, int maxDepth)
{
    return prunedFrame<QByteArray, QByteArrayView>(frame, maxDepth);
}
