/*
 * Holds the cell texts of a table and derives from them what views ask for: text, icon, picture,
 * tip and alignment. Each row is one byte block: a 32-bit end offset per column, then the UTF-8
 * texts back to back; an empty block is a row of empty cells. setData and setRowTexts write, and
 * noteChanged signals the change at once or, between beginBulkFill and endBulkFill, gathers it
 * into one rectangle. Colour names live apart in maps keyed by row or cell, so they may come
 * before their row and must be shifted when rows move.
 */
#include "TableModel.h"

#include "ArrayIconRegistry.h"
#include "CellPixmapCache.h"
#include "FglTypes.h"
#include "ThemeColors.h"

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <cstring>

TableModel::TableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

TableModel::TableModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(qMax(0, columns))
    , m_pageSize(qMax(0, rows))
{
    // Called from a constructor, this runs TableModel's own insertRows, not an override in a
    // derived class.
    if (m_pageSize > 0)
        insertRows(0, m_pageSize);
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children below its cells.
    return parent.isValid() ? 0 : int(m_cells.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

// The row fills the upper 32 bits, the column the lower: row 2, column 3 gives 0x0000000200000003.
// The casts through quint32 keep a negative column from spilling into the row half.
quint64 TableModel::cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint64(quint32(column));
}

// The end of a column's text, counted from the first byte after the header. Column -1 gives 0, so
// that a start can be read as the end of the column before. The caller makes sure that the block
// is not empty and the column exists.
quint32 TableModel::cellEnd(const QByteArray &cells, int column) const
{
    if (column < 0)
        return 0;
    quint32 end = 0;
    std::memcpy(&end, cells.constData() + sizeof(quint32) * column, sizeof end);
    return end;
}

// With three columns holding "ab", "" and "cde" the ends are 2, 2 and 5 behind a header of 12
// bytes; column 2 then spans bytes 2 to 5 of the text part. Positions outside the table read as
// empty.
QString TableModel::storedText(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_cells.size() || column >= m_columns)
        return QString();
    const QByteArray &cells = m_cells.at(row);
    if (cells.isEmpty())
        return QString();
    const quint32 start = cellEnd(cells, column - 1);
    const quint32 end = cellEnd(cells, column);
    if (end == start)
        return QString();
    const qsizetype header = qsizetype(sizeof(quint32)) * m_columns;
    return QString::fromUtf8(cells.constData() + header + start, qsizetype(end - start));
}

// Row and column must be valid, as the callers check. Storing "xyz" in column 1 of a row with the
// ends 2, 2, 5 inserts 3 bytes at text offset 2 and turns the ends into 2, 5, 8.
void TableModel::storeText(int row, int column, const QString &text)
{
    QByteArray &cells = m_cells[row];
    const qsizetype header = qsizetype(sizeof(quint32)) * m_columns;
    if (cells.isEmpty()) {
        // A row that has never held text needs no block just to store an empty one.
        if (text.isEmpty())
            return;
        cells = QByteArray(header, '\0');
    }
    const QByteArray bytes = text.toUtf8();
    const quint32 start = cellEnd(cells, column - 1);
    const quint32 end = cellEnd(cells, column);
    cells.replace(header + qsizetype(start), qsizetype(end - start), bytes);
    const qint64 delta = qint64(bytes.size()) - qint64(end - start);
    if (delta == 0)
        return;
    // Taken only after replace(), which may have moved the block to new memory.
    char *ends = cells.data();
    for (int c = column; c < m_columns; ++c) {
        const quint32 moved = quint32(qint64(cellEnd(cells, c)) + delta);
        std::memcpy(ends + sizeof(quint32) * c, &moved, sizeof moved);
    }
}

// The cell's own colour name wins; the row's name is the fallback.
QString TableModel::cellBackgroundName(int row, int column) const
{
    const QString cell = cellBackground.value(cellKey(row, column));
    return cell.isEmpty() ? rowBackground.value(row) : cell;
}

QString TableModel::cellForegroundName(int row, int column) const
{
    const QString cell = cellForeground.value(cellKey(row, column));
    return cell.isEmpty() ? rowForeground.value(row) : cell;
}

int TableModel::columnDataType(int column) const
{
    // The callback is used only while the view guard is set; without either, the type is -1 for
    // "unknown".
    return (m_viewGuard && m_columnType) ? m_columnType(column) : -1;
}

// What a cell shows as text beside its decoration. An icon keyword stays readable next to its
// icon, except "x", which shows the icon alone. A picture name vanishes only if the picture really
// loads, so a wrong name remains visible. Both rules hold for the edit role too; ValueRole gives
// the stored text.
QString TableModel::displayText(const QString &text, int role) const
{
    if (ArrayIconRegistry::isIconName(text))
        return text == QLatin1String("x") ? QString() : text;
    if (containsImageExtension(text) && !cellPixmap(text).isNull())
        return QString();
    if (role == Qt::EditRole)
        return text;
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // A multi-line value shows on one line; its tool tip keeps the lines.
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // This also trims and collapses runs of blanks, so "a", a line break and "  b" become "a b".
    // Values on a single line keep their inner spacing.
    return flat.simplified();
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    // An index of another model, such as the proxy on top, is refused: its row and column belong
    // to that model.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0)
        return QVariant();
    const int r = index.row();
    const int c = index.column();
    const bool covered = r < m_cells.size() && c < m_columns;

    switch (role) {
    case Qt::BackgroundRole: {
        const QString name = cellBackgroundName(r, c);
        if (name.isEmpty())
            return QVariant();
        return ThemeColors::serverBackgroundColor(name);
    }
    case Qt::ForegroundRole: {
        const QString name = cellForegroundName(r, c);
        if (name.isEmpty())
            return QVariant();
        const QColor colour = ThemeColors::serverForegroundColor(name);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    // The delegate needs the name, not the colour, to pick a readable variant for selected cells.
    case ForegroundNameRole: {
        const QString name = cellForegroundName(r, c);
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    case ValueRole:
        return storedText(r, c);
    // A tip from a companion column comes first; otherwise a text with line breaks is its own tip,
    // since the cell shows it flattened.
    case Qt::ToolTipRole: {
        const QString tip = cellTip(r, c);
        if (!tip.isEmpty())
            return tip;
        const QString text = storedText(r, c);
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            return text;
        return QVariant();
    }
    case Qt::DecorationRole: {
        const QString text = storedText(r, c);
        if (ArrayIconRegistry::isIconName(text))
            return ArrayIconRegistry::getIcon(text);
        if (containsImageExtension(text)) {
            const QPixmap pixmap = cellPixmap(text);
            if (!pixmap.isNull())
                return pixmap;
        }
        return QVariant();
    }
    case Qt::TextAlignmentRole:
        switch (columnDataType(c)) {
        // With the type unknown the alignment is left to the view.
        case -1:
            return QVariant();
        case Fgl::INTEGER:
        case Fgl::FLOAT:
        case Fgl::DECIMAL:
        case Fgl::SERIAL:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (!covered)
            return QVariant();
        return displayText(storedText(r, c), role);
    default:
        return QVariant();
    }
}

// The tip of a column "price" is the text of a column "price_tip" in the same row, matched without
// regard to case, with "|" standing for a line break. Tip columns have no tip themselves.
QString TableModel::cellTip(int row, int column) const
{
    const QString name = column >= 0 && column < columnNames.size() ? columnNames.at(column) : QString();
    if (name.isEmpty() || name.endsWith(QLatin1String("_tip"), Qt::CaseInsensitive))
        return QString();
    const QString tipName = name + QLatin1String("_tip");
    for (int t = 0; t < columnNames.size(); ++t) {
        if (columnNames.at(t).compare(tipName, Qt::CaseInsensitive) != 0)
            continue;
        // The name list may be longer than the table has columns, so the match is checked before
        // it is read.
        if (row < 0 || row >= m_cells.size() || t >= m_columns)
            return QString();
        QString tip = storedText(row, t).trimmed();
        tip.replace(QLatin1Char('|'), QLatin1Char('\n'));
        return tip;
    }
    return QString();
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0)
        return false;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return false;
    const int r = index.row();
    const int c = index.column();
    if (r >= m_cells.size() || c >= m_columns)
        return false;
    // Blanks at both ends are dropped before storing. The change is reported even if the text
    // stays the same.
    storeText(r, c, value.toString().trimmed());
    noteChanged(r, c, r, c);
    return true;
}

// Outside a bulk fill the change is signalled at once, with an empty role list that stands for all
// roles. Inside one, the rectangle grows to cover each change: cells (2,1) and (5,0) give rows 2
// to 5, columns 0 to 1. A bottom above the top marks it as still empty.
void TableModel::noteChanged(int top, int left, int bottom, int right)
{
    if (bulkFillDepth == 0) {
        emit dataChanged(index(top, left), index(bottom, right), {});
    } else if (changedBottom < changedTop) {
        changedTop = top;
        changedBottom = bottom;
        changedLeft = left;
        changedRight = right;
    } else {
        changedTop = qMin(changedTop, top);
        changedBottom = qMax(changedBottom, bottom);
        changedLeft = qMin(changedLeft, left);
        changedRight = qMax(changedRight, right);
    }
}

// Texts pair with columns by position; surplus entries of the longer list and unknown columns are
// skipped. One change is reported for the whole span from the leftmost to the rightmost column
// written.
void TableModel::setRowTexts(int row, const QList<int> &columns, const QStringList &texts)
{
    if (row < 0 || row >= m_cells.size() || m_columns < 1)
        return;
    const qsizetype count = qMin(columns.size(), texts.size());
    int left = m_columns;
    int right = -1;
    bool whole = count == m_columns;
    for (qsizetype i = 0; i < count; ++i) {
        const int c = columns.at(i);
        if (c >= 0 && c < m_columns) {
            left = qMin(left, c);
            right = qMax(right, c);
        }
        // The fast path needs exactly the columns 0, 1, 2 and so on, all of them and in order; a
        // gap or a repeated column leads to the cell-by-cell path.
        whole = whole && c == int(i);
    }
    if (right < 0)
        return;
    if (whole) {
        // One block in one allocation instead of growing it cell by cell.
        QList<QByteArray> bytes;
        bytes.reserve(count);
        qsizetype total = 0;
        for (qsizetype i = 0; i < count; ++i) {
            bytes.append(texts.at(i).trimmed().toUtf8());
            total += bytes.last().size();
        }
        const qsizetype header = qsizetype(sizeof(quint32)) * m_columns;
        QByteArray &cells = m_cells[row];
        // A row of empty texts goes back to the empty block, the same state as a row just
        // inserted.
        if (total == 0) {
            cells = QByteArray();
        } else {
            // The block starts uninitialised; the loop fills it completely, as it writes one end
            // offset for each column and each text byte.
            cells = QByteArray(header + total, Qt::Uninitialized);
            char *out = cells.data();
            quint32 end = 0;
            for (qsizetype i = 0; i < count; ++i) {
                std::memcpy(out + header + end, bytes.at(i).constData(), size_t(bytes.at(i).size()));
                end += quint32(bytes.at(i).size());
                std::memcpy(out + sizeof(quint32) * i, &end, sizeof end);
            }
        }
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            const int c = columns.at(i);
            if (c >= 0 && c < m_columns)
                storeText(row, c, texts.at(i).trimmed());
        }
    }
    noteChanged(row, left, row, right);
}

// Calls may nest; only the outermost one resets the gathered rectangle, and only its matching
// endBulkFill signals.
void TableModel::beginBulkFill()
{
    if (bulkFillDepth++ == 0) {
        changedTop = 0;
        changedBottom = -1;
        changedLeft = 0;
        changedRight = -1;
    }
}

void TableModel::endBulkFill()
{
    // An end without a begin is ignored, so the depth cannot go negative.
    if (bulkFillDepth == 0)
        return;
    if (--bulkFillDepth > 0 || changedBottom < changedTop)
        return;
    // Rows may have been removed during the fill; the rectangle is cut to what still exists before
    // rows are touched or indexes built.
    changedBottom = qMin(changedBottom, rowCount() - 1);
    changedRight = qMin(changedRight, columnCount() - 1);
    // A fill grows row texts piece by piece; give back what they reserved on the way.
    for (int r = changedTop; r <= changedBottom; ++r)
        m_cells[r].squeeze();
    if (changedBottom >= changedTop && changedRight >= changedLeft)
        emit dataChanged(index(changedTop, changedLeft), index(changedBottom, changedRight), {});
    changedTop = 0;
    changedBottom = -1;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers count from 0.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section) : QVariant();
    if (section < 0 || section >= m_columns)
        return QVariant();
    QObject *label = columnLabel(section);
    switch (role) {
    case Qt::DecorationRole:
        // A first column without a label gets the icon of "x" as its header.
        if (section == 0 && !label)
            return ArrayIconRegistry::getIcon(QStringLiteral("x"));
        return QVariant();
    case Qt::ForegroundRole: {
        if (!label)
            return QVariant();
        // The label is read through its dynamic or declared properties, so no widget type is
        // needed here. A missing property gives an invalid colour and no header colour.
        const QColor colour = label->property("headerColor").value<QColor>();
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    case Qt::DisplayRole: {
        if (!label)
            return QVariant();
        const QString text = label->property("text").toString();
        return text.isEmpty() ? label->property("accessibleName").toString() : text;
    }
    default:
        return QVariant();
    }
}

bool TableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row > m_cells.size())
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    // Has to be read before the insertion, which changes the size it compares with.
    const bool append = row == m_cells.size();
    m_cells.insert(row, count, QByteArray());
    // Rows appended at the end are the rows a waiting colour was meant for: it stays.
    if (!append)
        shiftRowColorsInsert(row, count);
    endInsertRows();
    return true;
}

bool TableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row >= m_cells.size())
        return false;
    // A count past the end is cut: from row 8 of 10, a request for 5 removes 2.
    count = qMin(count, int(m_cells.size()) - row);
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_cells.remove(row, count);
    // Colours waiting for rows beyond the last one move up as well. Doing this before
    // endRemoveRows() means that views told of the removal already find the right colours.
    shiftRowColorsRemove(row, count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    // The root of a table is no item: it may take drops, nothing more.
    if (!index.isValid() || index.model() != this)
        return Qt::ItemIsDropEnabled;
    // Outside input, cells can be selected but not edited. During input, editable cells lose the
    // selectable flag, and read-only columns keep it but take no part in drag and drop.
    if (!m_input)
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    if (m_viewGuard && m_readOnlyColumn && m_readOnlyColumn(index.column()))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

void TableModel::setColumnLabel(int column, QObject *label)
{
    m_columnLabels.insert(column, label);
}

QObject *TableModel::columnLabel(int column) const
{
    // A column without an entry yields null, which headerData treats as "no label".
    return m_columnLabels.value(column).data();
}

namespace {

// Colour names are stored trimmed and in lower case; an empty name removes the entry.
template<typename Key>
void storeName(QHash<Key, QString> &map, Key key, const QString &name)
{
    const QString normal = name.trimmed().toLower();
    if (normal.isEmpty())
        map.remove(key);
    else
        map.insert(key, normal);
}

template<typename Key>
int rowOf(Key key)
{
    // The key size tells the maps apart: 8 bytes are a packed cell key, anything else is the plain
    // row number.
    if constexpr (sizeof(Key) == 8)
        return int(quint32(quint64(key) >> 32));
    else
        return int(key);
}

template<typename Key>
Key withRow(Key key, int row)
{
    // Only the upper half changes, so the column survives the move.
    if constexpr (sizeof(Key) == 8)
        return (quint64(quint32(row)) << 32) | (quint64(key) & 0xffffffffULL);
    else
        return row;
}

// Rebuilds one map for rows that moved: rows in [first, first + removed) go, rows from
// first + removed on move by shift.
template<typename Key>
void shiftRows(QHash<Key, QString> &map, int first, int removed, int shift)
{
    // The result is built in a second map because new keys could collide with entries that have
    // not been moved yet.
    QHash<Key, QString> moved;
    moved.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int row = rowOf(it.key());
        if (row < first) {
            moved.insert(it.key(), it.value());
        } else if (row >= first + removed) {
            moved.insert(withRow(it.key(), row + shift), it.value());
        }
    }
    map.swap(moved);
}

} // namespace

void TableModel::setRowColor(int row, const QString &background, const QString &foreground)
{
    // Both names are replaced together; an empty one removes that colour and does not keep the old
    // one.
    storeName(rowBackground, row, background);
    storeName(rowForeground, row, foreground);
    // A colour for a row that does not exist yet waits in the map.
    if (row >= 0 && row < rowCount() && m_columns > 0)
        noteChanged(row, 0, row, m_columns - 1);
}

void TableModel::setCellColor(int row, int col, const QString &background, const QString &foreground)
{
    const quint64 key = cellKey(row, col);
    storeName(cellBackground, key, background);
    storeName(cellForeground, key, foreground);
    // As with rows, a colour for a cell that does not exist yet is stored without a signal.
    if (index(row, col).isValid())
        noteChanged(row, col, row, col);
}

void TableModel::clearColors()
{
    cellBackground.clear();
    cellForeground.clear();
    rowBackground.clear();
    rowForeground.clear();
    // Signalled directly, even during a bulk fill, and limited to the two colour roles because no
    // text has changed.
    if (rowCount() > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, m_columns - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

void TableModel::shiftRowColorsInsert(int first, int count)
{
    if (count < 1)
        return;
    // Nothing is dropped here: with 2 rows inserted at row 3, row 2 keeps its colour and that of
    // row 3 moves to row 5.
    shiftRows(rowBackground, first, 0, count);
    shiftRows(rowForeground, first, 0, count);
    shiftRows(cellBackground, first, 0, count);
    shiftRows(cellForeground, first, 0, count);
}

void TableModel::shiftRowColorsRemove(int first, int count)
{
    if (count < 1)
        return;
    // With 3 rows removed from row 2 on, the colours of rows 2 to 4 go and that of row 5 moves to
    // row 2.
    shiftRows(rowBackground, first, count, -count);
    shiftRows(rowForeground, first, count, -count);
    shiftRows(cellBackground, first, count, -count);
    shiftRows(cellForeground, first, count, -count);
}
