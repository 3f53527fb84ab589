#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>

class TableView;

// The cells of one screen array as the 4GL program sent them. No widget code: the owning
// view and the header labels are only remembered.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The role under which a cell's 4GL value text is returned.
    static constexpr int ValueRole = 258;

    TableModel(int rows, int columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setTableView(TableView *view) { m_view = view; }
    TableView *tableView() const { return m_view; }

    // Column names, indexed by model column.
    QStringList columnNames;
    // The form label heading each column (a Label; read through its "headerColor" property).
    void setColumnLabel(int column, QObject *label);
    QObject *columnLabel(int column) const;

    bool isInputEnabled() const { return m_input; }
    void setInputEnabled(bool input) { m_input = input; }

    void beginBulkFill();
    void endBulkFill();

    void setCellColor(int row, int col, const QString &background, const QString &foreground);
    void setRowColor(int row, const QString &background, const QString &foreground);
    void clearColors();

private:
    QList<QStringList> m_cells;
    int m_columns;
    TableView *m_view = nullptr;
    QList<QPointer<QObject>> m_columnLabels;
    bool m_input = false;
};
