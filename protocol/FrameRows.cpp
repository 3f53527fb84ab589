#include "FrameRows.h"

#include "ByteSearch.h"

#include <QByteArrayView>
#include <QDomProcessingInstruction>
#include <QStringDecoder>
#include <QStringView>
#include <QXmlStreamReader>

#include <limits>
#include <utility>

const QString FrameRows::blockTarget = QStringLiteral("tesk-rows");

namespace {

// The stream reader over the frame, fed in pieces: given the whole text at once it would hold
// copies of it several times the frame's size. The frame is text or UTF-8 bytes; bytes are
// decoded piece by piece, so that no UTF-16 copy of the whole frame exists.
class FrameReader
{
public:
    explicit FrameReader(const QString &frame)
        : m_text(&frame)
    {
        feed();
    }
    explicit FrameReader(const QByteArray &frame)
        : m_bytes(&frame)
        , m_decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
    {
        feed();
    }

    // The next token; more of the frame is fed whenever the reader runs out of it. Invalid
    // (an error) and EndDocument end the frame.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token != QXmlStreamReader::Invalid || m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_fed >= sourceSize())
                return token;
            feed();
        }
    }
    static bool ends(QXmlStreamReader::TokenType token)
    {
        return token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument;
    }
    // Moves to the next child element of the element the reader is in: true on its start;
    // false at that element's end (*ended set) or where the frame breaks off (*ended cleared).
    bool nextChild(bool *ended)
    {
        for (QXmlStreamReader::TokenType token = next(); !ends(token); token = next()) {
            if (token == QXmlStreamReader::EndElement) {
                *ended = true;
                return false;
            }
            if (token == QXmlStreamReader::StartElement)
                return true;
        }
        *ended = false;
        return false;
    }
    // Reads past the end of the element just started.
    bool skipElement()
    {
        int depth = 0;
        for (QXmlStreamReader::TokenType token = next(); !ends(token); token = next()) {
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement && depth-- == 0)
                return true;
        }
        return false;
    }
    QXmlStreamReader &reader() { return m_reader; }

    // The position in the frame of the reader's character offset `offset`, which never goes
    // back between calls; -1 when the bytes are no valid UTF-8, where characters and bytes
    // cannot be matched.
    qsizetype framePosition(qint64 offset)
    {
        if (m_text)
            return offset;
        if (m_decoder.hasError())
            return -1;
        const char *data = m_bytes->constData();
        while (m_countedChars < offset && m_countedBytes < m_fed) {
            const uchar c = uchar(data[m_countedBytes++]);
            // A lead byte begins a character; four bytes make a surrogate pair.
            if ((c & 0xC0) != 0x80)
                m_countedChars += c >= 0xF0 ? 2 : 1;
            while (m_countedBytes < m_fed && (uchar(data[m_countedBytes]) & 0xC0) == 0x80)
                ++m_countedBytes;
        }
        return m_countedChars == offset ? m_countedBytes : -1;
    }
    bool decodingFailed() const { return m_bytes && m_decoder.hasError(); }

private:
    qsizetype sourceSize() const { return m_text ? m_text->size() : m_bytes->size(); }

    void feed()
    {
        qsizetype size = qMin<qsizetype>(64 * 1024, sourceSize() - m_fed);
        if (m_bytes) {
            // The decoder keeps a character cut between two pieces for the next one.
            m_reader.addData(QString(m_decoder.decode(QByteArrayView(*m_bytes).sliced(m_fed, size))));
            m_fed += size;
            return;
        }
        // A pair of surrogates stays together.
        if (m_fed + size < m_text->size() && m_text->at(m_fed + size - 1).isHighSurrogate())
            --size;
        // As text: the encoding a declaration names is not the frame's any more.
        m_reader.addData(m_text->mid(m_fed, size));
        m_fed += size;
    }

    const QString *m_text = nullptr;
    const QByteArray *m_bytes = nullptr;
    QStringDecoder m_decoder;
    qsizetype m_fed = 0;
    qint64 m_countedChars = 0;
    qsizetype m_countedBytes = 0;
    QXmlStreamReader m_reader;
};

// SUBSCRIPT minus one; -1 when it is no 32-bit number (INT_MIN would wrap below zero).
int rowIndexOf(QStringView subscript)
{
    bool ok = false;
    const int value = subscript.toInt(&ok, 10);
    return ok && value != std::numeric_limits<int>::min() ? value - 1 : -1;
}

// The commands whose ROWS children the session reads as array rows.
bool isRowsCommand(QStringView name)
{
    return name.compare(QLatin1String("DISPLAYARRAY"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("INPUTARRAY"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("WAITFOREVENT"), Qt::CaseInsensitive) == 0;
}

// The text of the element just started, as the DOM gives it: every text and CDATA piece below
// it, except a piece that trims to nothing, which the DOM does not keep.
bool readValueText(FrameReader &in, ArrayRowBatch &batch)
{
    QXmlStreamReader &reader = in.reader();
    int depth = 0;
    for (QXmlStreamReader::TokenType token = in.next(); !FrameReader::ends(token); token = in.next()) {
        if (token == QXmlStreamReader::Characters) {
            if (reader.isCDATA() || !reader.text().trimmed().isEmpty())
                batch.appendText(reader.text());
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement && depth-- == 0) {
            return true;
        }
    }
    return false;
}

struct RowScratch
{
    QStringList backgrounds;
    QStringList foregrounds;
};

// The values element of a ROW, the reader on its start; returns after its end.
bool readValues(FrameReader &in, ArrayRowBatch &batch, RowScratch &scratch, bool *coloured)
{
    QXmlStreamReader &reader = in.reader();
    bool ended = false;
    while (in.nextChild(&ended)) {
        if (reader.qualifiedName() != QLatin1String("V")) {
            if (!in.skipElement())
                return false;
            continue;
        }
        const QXmlStreamAttributes cell = reader.attributes();
        const QString background = cell.value(QLatin1String("BGCOLOR")).toString();
        const QString foreground = cell.value(QLatin1String("FGCOLOR")).toString();
        *coloured = *coloured || !background.isEmpty() || !foreground.isEmpty();
        scratch.backgrounds.append(background);
        scratch.foregrounds.append(foreground);
        batch.beginValue();
        const bool read = readValueText(in, batch);
        batch.endValue();
        if (!read)
            return false;
    }
    return ended;
}

// One ROW, the reader on its start; returns after its end.
bool readRow(FrameReader &in, ArrayRowBatch &batch, RowScratch &scratch)
{
    QXmlStreamReader &reader = in.reader();
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString rowBackground = attributes.value(QLatin1String("BGCOLOR")).toString();
    const QString rowForeground = attributes.value(QLatin1String("FGCOLOR")).toString();
    bool coloured = !rowBackground.isEmpty() || !rowForeground.isEmpty();
    scratch.backgrounds.clear();
    scratch.foregrounds.clear();
    batch.beginRow(rowIndexOf(attributes.value(QLatin1String("SUBSCRIPT"))));
    bool valuesRead = false;
    bool ended = false;
    while (in.nextChild(&ended)) {
        // Only the first child element holds the values, whatever its name.
        const bool read = valuesRead ? in.skipElement() : readValues(in, batch, scratch, &coloured);
        valuesRead = true;
        if (!read)
            return false;
    }
    if (coloured)
        batch.setColours({scratch.backgrounds, scratch.foregrounds, rowBackground, rowForeground});
    return ended;
}

bool batchFull(const ArrayRowBatch &batch)
{
    return batch.rowCount() >= FrameRows::batchRows || batch.textBytes() >= FrameRows::batchBytes;
}

// The ROW children of a ROWS element, the reader on its start; returns after its end.
bool readBlock(FrameReader &in, QList<ArrayRowBatch> *batches)
{
    QXmlStreamReader &reader = in.reader();
    ArrayRowBatch batch;
    RowScratch scratch;
    bool ended = false;
    while (in.nextChild(&ended)) {
        const bool read = reader.qualifiedName() == QLatin1String("ROW") ? readRow(in, batch, scratch) : in.skipElement();
        if (!read)
            return false;
        if (batchFull(batch)) {
            batch.squeeze();
            // Grown piece by piece every batch would leave its outgrown blocks behind in the heap.
            ArrayRowBatch next;
            next.reserveLike(batch);
            batches->append(std::move(batch));
            batch = std::move(next);
        }
    }
    if (!batch.isEmpty()) {
        batch.squeeze();
        batches->append(std::move(batch));
    }
    return ended;
}

// The frame's own character, and the pieces it is cut into, for text and for UTF-8 bytes alike.
char16_t frameChar(const QString &frame, qsizetype at)
{
    return frame.at(at).unicode();
}
char16_t frameChar(const QByteArray &frame, qsizetype at)
{
    return uchar(frame.at(at));
}
qsizetype lastEndTagStart(const QString &frame, qsizetype from)
{
    return frame.lastIndexOf(QLatin1String("</"), from);
}
qsizetype lastEndTagStart(const QByteArray &frame, qsizetype from)
{
    return frame.lastIndexOf(QByteArrayView("</"), from);
}
void appendPiece(QString &to, const QString &frame, qsizetype from, qsizetype size)
{
    to.append(QStringView(frame).mid(from, size));
}
void appendPiece(QByteArray &to, const QByteArray &frame, qsizetype from, qsizetype size)
{
    to.append(QByteArrayView(frame).sliced(from, size));
}
void appendInstruction(QString &to, const QString &text)
{
    to.append(text);
}
void appendInstruction(QByteArray &to, const QString &text)
{
    to.append(text.toUtf8());
}
QString skeletonText(QString &&skeleton)
{
    return std::move(skeleton);
}
QString skeletonText(QByteArray &&skeleton)
{
    return QString::fromUtf8(skeleton);
}

} // namespace

void FrameRows::clear()
{
    m_skeleton.clear();
    m_blocks.clear();
}

template<typename Frame>
bool FrameRows::readFrame(const Frame &frame)
{
    clear();
    FrameReader in(frame);
    QXmlStreamReader &reader = in.reader();
    Frame skeleton;
    qsizetype copied = 0;
    int depth = 0;
    bool inCommands = false;
    bool rowsCommand = false;
    bool failed = false;
    for (QXmlStreamReader::TokenType token = in.next(); !FrameReader::ends(token) && !failed; token = in.next()) {
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = reader.qualifiedName();
        if (depth == 2) {
            inCommands = name == QLatin1String("COMMANDS");
            continue;
        }
        if (depth == 3) {
            rowsCommand = inCommands && isRowsCommand(name);
            continue;
        }
        if (depth != 4 || !rowsCommand || name != QLatin1String("ROWS"))
            continue;
        const qsizetype contentStart = in.framePosition(reader.characterOffset());
        QList<ArrayRowBatch> batches;
        if (contentStart < 0 || !readBlock(in, &batches)) {
            failed = true;
            break;
        }
        --depth;
        const qsizetype end = in.framePosition(reader.characterOffset());
        // The offsets must sit on the ends of the two tags, else the frame is not cut at all.
        if (contentStart < 2 || contentStart > end || end > frame.size() || frameChar(frame, contentStart - 1) != '>'
            || frameChar(frame, end - 1) != '>') {
            failed = true;
            break;
        }
        if (frameChar(frame, contentStart - 2) == '/')
            continue; // <ROWS/>: nothing inside
        const qsizetype endTag = lastEndTagStart(frame, end - 1);
        if (endTag < contentStart) {
            failed = true;
            break;
        }
        if (skeleton.isEmpty())
            skeleton.reserve(qMin<qsizetype>(frame.size(), 64 * 1024));
        appendPiece(skeleton, frame, copied, contentStart - copied);
        appendInstruction(skeleton, QStringLiteral("<?%1 %2?>").arg(blockTarget).arg(m_blocks.size()));
        m_blocks.append(std::move(batches));
        copied = endTag;
    }
    if (failed || reader.hasError() || in.decodingFailed() || m_blocks.isEmpty()) {
        clear();
        return false;
    }
    appendPiece(skeleton, frame, copied, frame.size() - copied);
    m_skeleton = skeletonText(std::move(skeleton));
    return true;
}

bool FrameRows::read(const QString &frame)
{
    // A declared entity would be expanded by rules of its own; such a frame goes the DOM road.
    if (!frame.contains(QLatin1String("<ROWS")) || frame.contains(QLatin1String("<!DOCTYPE"))) {
        clear();
        return false;
    }
    return readFrame(frame);
}

bool FrameRows::read(const QByteArray &frame)
{
    // A byte order mark stays the text road's, which keeps it as a character.
    if (!ByteSearch::contains(frame, "<ROWS") || ByteSearch::contains(frame, "<!DOCTYPE")
        || frame.startsWith("\xEF\xBB\xBF")) {
        clear();
        return false;
    }
    return readFrame(frame);
}

int FrameRows::blockOf(const QDomElement &rows)
{
    const QDomNode first = rows.firstChild();
    if (!first.isProcessingInstruction() || !first.nextSibling().isNull())
        return -1;
    const QDomProcessingInstruction instruction = first.toProcessingInstruction();
    if (instruction.target() != blockTarget)
        return -1;
    bool ok = false;
    const int block = instruction.data().trimmed().toInt(&ok);
    return ok ? block : -1;
}

QList<ArrayRowBatch> FrameRows::takeBlock(int block)
{
    if (block < 0 || block >= m_blocks.size())
        return {};
    return std::exchange(m_blocks[block], {});
}

QList<ArrayRowBatch> FrameRows::readRows(const QDomElement &rows)
{
    QList<ArrayRowBatch> batches;
    ArrayRowBatch batch;
    for (QDomElement row = rows.firstChildElement(QStringLiteral("ROW")); !row.isNull();
         row = row.nextSiblingElement(QStringLiteral("ROW"))) {
        const QString rowBackground = row.attribute(QStringLiteral("BGCOLOR"));
        const QString rowForeground = row.attribute(QStringLiteral("FGCOLOR"));
        bool coloured = !rowBackground.isEmpty() || !rowForeground.isEmpty();
        ArrayRowBatch::Colours colours{{}, {}, rowBackground, rowForeground};
        batch.beginRow(rowIndexOf(row.attribute(QStringLiteral("SUBSCRIPT"))));
        const QDomElement valuesElement = row.firstChildElement();
        for (QDomElement v = valuesElement.firstChildElement(QStringLiteral("V")); !v.isNull();
             v = v.nextSiblingElement(QStringLiteral("V"))) {
            batch.beginValue();
            batch.appendText(v.text());
            batch.endValue();
            const QString background = v.attribute(QStringLiteral("BGCOLOR"));
            const QString foreground = v.attribute(QStringLiteral("FGCOLOR"));
            colours.cellBackgrounds.append(background);
            colours.cellForegrounds.append(foreground);
            coloured = coloured || !background.isEmpty() || !foreground.isEmpty();
        }
        if (coloured)
            batch.setColours(colours);
        if (batchFull(batch)) {
            batch.squeeze();
            batches.append(std::move(batch));
            batch = ArrayRowBatch();
        }
    }
    if (!batch.isEmpty()) {
        batch.squeeze();
        batches.append(std::move(batch));
    }
    return batches;
}

FrameRows &frameRowsOfThisThread()
{
    thread_local FrameRows rows;
    return rows;
}
