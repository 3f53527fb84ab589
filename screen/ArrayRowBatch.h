#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>

// Rows of a screen array on their way from the protocol thread to the screen handler: one
// value for many rows, so that a DISPLAY ARRAY crosses the thread in a few queued calls. The
// cell texts of all rows sit back to back in one UTF-8 block with the end of each cell beside
// it; a QString per cell would cost several times the text. Implicitly shared members: a copy
// is cheap and the receiving thread frees the block once it is done.
class ArrayRowBatch
{
public:
    struct Colours
    {
        QStringList cellBackgrounds;
        QStringList cellForegrounds;
        QString rowBackground;
        QString rowForeground;
    };

    // The record the rows belong to; empty: the tables of the current dialog.
    QString tableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }

    int rowCount() const { return int(m_rowIndex.size()); }
    bool isEmpty() const { return m_rowIndex.isEmpty(); }
    // The model row (the protocol's SUBSCRIPT minus one; -1 for none).
    int rowIndex(int row) const { return m_rowIndex.at(row); }
    int valueCount(int row) const;
    QString value(int row, int value) const;
    QStringList values(int row) const;
    // Null for a row that carries no colour.
    const Colours *colours(int row) const;
    bool hasColours() const { return !m_colours.isEmpty(); }
    // Bytes of cell text held, the measure a sender cuts batches by.
    qsizetype textBytes() const { return m_text.size(); }

    // Building, row after row: beginRow, then per cell beginValue, its text in pieces and
    // endValue; setColours for the row begun last.
    void beginRow(int rowIndex);
    void beginValue() {}
    void appendText(QStringView text);
    void endValue();
    void setColours(const Colours &colours);
    void appendRow(int rowIndex, const QStringList &values);
    // Gives back what the lists reserved while they grew; for a batch that is complete.
    void squeeze();
    // Room for a batch like `other`, so that a batch built after a first one grows in place.
    void reserveLike(const ArrayRowBatch &other);
    qsizetype totalValueCount() const { return m_valueEnd.size(); }

private:
    QString m_tableName;
    QList<int> m_rowIndex;
    QList<quint32> m_rowFirstValue; // index of each row's first cell in m_valueEnd
    QList<quint32> m_valueEnd;      // end of each cell in m_text
    QByteArray m_text;
    QHash<int, Colours> m_colours;  // by row of the batch
};

Q_DECLARE_METATYPE(ArrayRowBatch)
