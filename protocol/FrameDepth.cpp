#include "FrameDepth.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QStringView>

#include <cstring>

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
bool depthStartsWith(QStringView frame, qsizetype at, const char *what)
{
    return frame.sliced(at).startsWith(QLatin1String(what));
}
bool depthStartsWith(QByteArrayView frame, qsizetype at, const char *what)
{
    return frame.sliced(at).startsWith(QByteArrayView(what));
}
// The frame's units for the scan's inner loops, without a view's checks on every character.
const char16_t *depthUnits(QStringView frame)
{
    return frame.utf16();
}
const uchar *depthUnits(QByteArrayView frame)
{
    return reinterpret_cast<const uchar *>(frame.data());
}
// The next `what` at or after `from`, or -1: memchr for bytes, Qt's vectorised search for text.
qsizetype depthFind(QStringView frame, char16_t what, qsizetype from)
{
    return frame.indexOf(QChar(what), from);
}
qsizetype depthFind(QByteArrayView frame, char16_t what, qsizetype from)
{
    if (from >= frame.size())
        return -1;
    const void *found = std::memchr(frame.data() + from, int(what), size_t(frame.size() - from));
    return found ? static_cast<const char *>(found) - frame.data() : -1;
}
// Whether the frame holds more than `limit` tags, found by the vectorised searches above and
// stopped once past the limit: Qt's count of a byte searched for it again from every match.
template<typename View>
bool moreTagsThan(View frame, int limit)
{
    int tags = 0;
    for (qsizetype at = depthFind(frame, '<', 0); at >= 0; at = depthFind(frame, '<', at + 1)) {
        if (++tags > limit)
            return true;
    }
    return false;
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
    if (!moreTagsThan(text, maxDepth))
        return frame;
    const qsizetype size = frame.size();
    const auto *units = depthUnits(text);
    QList<QPair<qsizetype, qsizetype>> cuts; // [from, to) of each outermost element cut
    qsizetype cutFrom = -1;
    int depth = 0;
    qsizetype at = 0;
    while (at < size) {
        at = depthFind(text, '<', at);
        if (at < 0)
            break;
        // Every markup below begins "<!" or "<?": a plain tag is not compared with each.
        const char16_t second = at + 1 < size ? char16_t(units[at + 1]) : char16_t(0);
        const bool markup = second == '!' || second == '?';
        // Markup that holds '<' or '>' of its own is passed over whole.
        qsizetype passed = -1;
        for (const auto &[open, close] : kMarkup) {
            if (!markup)
                break;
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
        if (second == '!') {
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
        if (second == '/') {
            const qsizetype end = depthFind(text, '>', at + 2);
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
        // A start tag; a '>' inside a quoted attribute value does not end it, the value is
        // passed over to its closing quote at once.
        qsizetype end = at + 1;
        for (; end < size; ++end) {
            const char16_t c = units[end];
            if (c == '>')
                break;
            if (c == '"' || c == '\'') {
                end = depthFind(text, c, end + 1);
                if (end < 0)
                    end = size;
            }
        }
        if (end >= size)
            break;
        const bool empty = units[end - 1] == '/';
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
