#include "FrameRows.h"

#include <QDomProcessingInstruction>
#include <QStringView>
#include <QXmlStreamReader>

#include <limits>
#include <utility>

const QString FrameRows::blockTarget = QStringLiteral("tesk-rows");

namespace {

// The stream reader over the frame, fed in pieces: given the whole text at once it would hold
// copies of it several times the frame's size.
class FrameReader
{
public:
    explicit FrameReader(const QString &frame)
        : m_frame(frame)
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
                || m_fed >= m_frame.size())
                return token;
            feed();
        }
    }
    static bool ends(QXmlStreamReader::TokenType token)
    {
        return token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument;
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

private:
    void feed()
    {
        qsizetype size = qMin<qsizetype>(64 * 1024, m_frame.size() - m_fed);
        // A pair of surrogates stays together.
        if (m_fed + size < m_frame.size() && m_frame.at(m_fed + size - 1).isHighSurrogate())
            --size;
        // As text: the encoding a declaration names is not the frame's any more.
        m_reader.addData(m_frame.mid(m_fed, size));
        m_fed += size;
    }

    const QString &m_frame;
    qsizetype m_fed = 0;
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
    for (QXmlStreamReader::TokenType token = in.next(); !FrameReader::ends(token); token = in.next()) {
        if (token == QXmlStreamReader::EndElement)
            return true;
        if (token != QXmlStreamReader::StartElement)
            continue;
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
    return false;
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
    for (QXmlStreamReader::TokenType token = in.next(); !FrameReader::ends(token); token = in.next()) {
        if (token == QXmlStreamReader::EndElement) {
            ended = true;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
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
    for (QXmlStreamReader::TokenType token = in.next(); !FrameReader::ends(token); token = in.next()) {
        if (token == QXmlStreamReader::EndElement) {
            ended = true;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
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

} // namespace

void FrameRows::clear()
{
    m_skeleton.clear();
    m_blocks.clear();
}

bool FrameRows::read(const QString &frame)
{
    clear();
    // A declared entity would be expanded by rules of its own; such a frame goes the DOM road.
    if (!frame.contains(QLatin1String("<ROWS")) || frame.contains(QLatin1String("<!DOCTYPE")))
        return false;
    FrameReader in(frame);
    QXmlStreamReader &reader = in.reader();
    QString skeleton;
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
        const qsizetype contentStart = reader.characterOffset();
        QList<ArrayRowBatch> batches;
        if (!readBlock(in, &batches)) {
            failed = true;
            break;
        }
        --depth;
        const qsizetype end = reader.characterOffset();
        // The offsets must sit on the ends of the two tags, else the frame is not cut at all.
        if (contentStart < 2 || contentStart > end || end > frame.size()
            || frame.at(contentStart - 1) != QLatin1Char('>') || frame.at(end - 1) != QLatin1Char('>')) {
            failed = true;
            break;
        }
        if (frame.at(contentStart - 2) == QLatin1Char('/'))
            continue; // <ROWS/>: nothing inside
        const qsizetype endTag = frame.lastIndexOf(QLatin1String("</"), end - 1);
        if (endTag < contentStart) {
            failed = true;
            break;
        }
        if (skeleton.isEmpty())
            skeleton.reserve(qMin<qsizetype>(frame.size(), 64 * 1024));
        skeleton.append(QStringView(frame).mid(copied, contentStart - copied));
        skeleton.append(QStringLiteral("<?%1 %2?>").arg(blockTarget).arg(m_blocks.size()));
        m_blocks.append(std::move(batches));
        copied = endTag;
    }
    if (failed || reader.hasError() || m_blocks.isEmpty()) {
        clear();
        return false;
    }
    skeleton.append(QStringView(frame).mid(copied));
    m_skeleton = std::move(skeleton);
    return true;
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
