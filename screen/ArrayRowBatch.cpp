/*
 * Packs rows of cell texts into flat lists and reads them back. A row stores the index of its
 * first cell, a cell only its end in the shared UTF-8 block; starts and counts follow from the
 * neighbouring entry. Rows and cells are therefore appended strictly in order, and beginRow has to
 * come before the cells of its row.
 */
#include "ArrayRowBatch.h"

// With first cells {0, 3} and 5 cells in all, row 0 has 3 values and row 1, which has no
// successor, has 5 - 3 = 2.
int ArrayRowBatch::valueCount(int row) const
{
    const quint32 first = m_rowFirstValue.at(row);
    const quint32 end = row + 1 < m_rowFirstValue.size() ? m_rowFirstValue.at(row + 1) : quint32(m_valueEnd.size());
    return int(end - first);
}

QString ArrayRowBatch::value(int row, int value) const
{
    const qsizetype cell = qsizetype(m_rowFirstValue.at(row)) + value;
    // A cell starts where the one before it ends, even across rows: with ends {2, 5}, cell 1 is
    // bytes 2 to 4.
    const quint32 start = cell > 0 ? m_valueEnd.at(cell - 1) : 0;
    return QString::fromUtf8(m_text.constData() + start, qsizetype(m_valueEnd.at(cell) - start));
}

QStringList ArrayRowBatch::values(int row) const
{
    QStringList list;
    const int count = valueCount(row);
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(value(row, i));
    return list;
}

// Points into m_colours, so it is good only until the batch is changed or destroyed.
const ArrayRowBatch::Colours *ArrayRowBatch::colours(int row) const
{
    const auto found = m_colours.constFind(row);
    return found == m_colours.constEnd() ? nullptr : &found.value();
}

void ArrayRowBatch::beginRow(int rowIndex)
{
    m_rowIndex.append(rowIndex);
    m_rowFirstValue.append(quint32(m_valueEnd.size()));
}

void ArrayRowBatch::appendText(QStringView text)
{
    // Most cells are ASCII: copied as bytes, without a temporary per cell.
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && chars[i] < 0x80)
        ++i;
    if (i == size) {
        const qsizetype at = m_text.size();
        m_text.resize(at + size);
        char *out = m_text.data() + at;
        for (qsizetype j = 0; j < size; ++j)
            out[j] = char(chars[j]);
        return;
    }
    // Each piece is converted alone, so a caller must not split a surrogate pair between two
    // pieces.
    m_text += text.toUtf8();
}

// Without any text since the last end, both ends are equal and the cell reads back as empty.
void ArrayRowBatch::endValue()
{
    m_valueEnd.append(quint32(m_text.size()));
}

void ArrayRowBatch::setColours(const Colours &colours)
{
    // The key is the position in the batch, not the model row; before the first beginRow there is
    // nothing to colour.
    if (!m_rowIndex.isEmpty())
        m_colours.insert(int(m_rowIndex.size()) - 1, colours);
}

void ArrayRowBatch::appendRow(int rowIndex, const QStringList &values)
{
    beginRow(rowIndex);
    for (const QString &text : values) {
        beginValue();
        appendText(text);
        endValue();
    }
}

void ArrayRowBatch::squeeze()
{
    m_rowIndex.squeeze();
    m_rowFirstValue.squeeze();
    m_valueEnd.squeeze();
    m_text.squeeze();
}

void ArrayRowBatch::reserveLike(const ArrayRowBatch &other)
{
    // A little more than the other: rows of one array are alike, not equal.
    m_rowIndex.reserve(other.m_rowIndex.size() + 1);
    m_rowFirstValue.reserve(other.m_rowFirstValue.size() + 1);
    // An eighth more plus a fixed margin: 800 values reserve 800 + 100 + 16 = 916.
    m_valueEnd.reserve(other.m_valueEnd.size() + other.m_valueEnd.size() / 8 + 16);
    m_text.reserve(other.m_text.size() + other.m_text.size() / 8 + 64);
}
