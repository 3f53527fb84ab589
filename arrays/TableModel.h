#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class TableView;

// The cells of one screen array as the 4GL program sent them. No widget code: the owning
// view is reached through two column questions it answers, and the header labels are read
// through their properties.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The foreground colour name of a cell (cell before row), for painting code.
    static constexpr int ForegroundNameRole = Qt::UserRole + 1;
    // The role under which a cell's stored 4GL value text is returned.
    static constexpr int ValueRole = Qt::UserRole + 2;

    explicit TableModel(QObject *parent = nullptr);
    TableModel(int rows, int columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Drag data: the display text under the mouse and the pressed cell's reference.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    // Defined with the view, the only place that knows both classes.
    void setTableView(TableView *view);
    TableView *tableView() const { return m_viewGuard ? m_view : nullptr; }

    // The 4GL type code of the column's line editor, -1 when the column has none.
    int columnDataType(int column) const;

    // Column names, indexed by model column.
    QStringList columnNames;
    // The form label heading each column (a Label; read through its properties).
    void setColumnLabel(int column, QObject *label);
    QObject *columnLabel(int column) const;

    bool isInputEnabled() const { return m_input; }
    void setInputEnabled(bool input) { m_input = input; }
    // Rows the model was built with: the screen array's page size.
    int pageSize() const { return m_pageSize; }

    // Inside a bulk fill no change is announced per cell: endBulkFill announces one range.
    void beginBulkFill();
    void endBulkFill();
    // Writes text i of `texts` into column columns[i] of the row, trimmed as setData stores it;
    // a row the model does not have and columns outside it are not written. A row written in
    // all its columns is built in one piece.
    void setRowTexts(int row, const QList<int> &columns, const QStringList &texts);

    QString cellTip(int row, int column) const;
    // The stored text of a cell; empty for a cell the stored rows do not cover.
    QString storedText(int row, int column) const;

    void setCellColor(int row, int col, const QString &background, const QString &foreground);
    void setRowColor(int row, const QString &background, const QString &foreground);
    void clearColors();
    void shiftRowColorsInsert(int first, int count);
    void shiftRowColorsRemove(int first, int count);

private:
    static quint64 cellKey(int row, int column);
    QString cellBackgroundName(int row, int column) const;
    QString cellForegroundName(int row, int column) const;
    QString displayText(const QString &text, int role) const;
    // Announces a change of the cells, or widens the range a bulk fill announces at its end.
    void noteChanged(int top, int left, int bottom, int right);

    int bulkFillDepth = 0;
    int changedTop = 0;
    int changedBottom = -1;
    int changedLeft = 0;
    int changedRight = -1;

    TableView *m_view = nullptr;
    QPointer<QObject> m_viewGuard;
    std::function<int(int)> m_columnType;
    std::function<bool(int)> m_readOnlyColumn;

    QHash<int, QPointer<QObject>> m_columnLabels;
    bool m_input = true;
    int m_columns = 0;
    int m_pageSize = 0;
    // One row's cells in one block: where each cell ends (a quint32 per column), then the
    // cells' UTF-8 texts back to back; an untouched row holds nothing at all. A QString per
    // cell would cost several times the text.
    void storeText(int row, int column, const QString &text);
    quint32 cellEnd(const QByteArray &cells, int column) const;
    QList<QByteArray> m_cells;

    QHash<quint64, QString> cellBackground;
    QHash<quint64, QString> cellForeground;
    QHash<int, QString> rowBackground;
    QHash<int, QString> rowForeground;
};
