#pragma once

#include "FglTypes.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTableView>

class Label;
class QLabel;

// The grid of one screen array (DISPLAY ARRAY / INPUT ARRAY) of a form.
class TableView : public QTableView
{
    Q_OBJECT

public:
    struct ColumnDefaults
    {
        int width = 0;
        bool hidden = false;
    };

    explicit TableView(QWidget *parent = nullptr);

    // The screen array's table name (also object and accessible name).
    QString tableName;

    // Column information.
    void setColumnName(int col, QString name);
    QString getColumnName(int column) const;
    void setColumnLabel(int col, Label *label);
    QLabel *getColumnLabel(int column) const;
    void setColumnDefaults(int col, int width, bool hidden);
    bool isReadOnlyColumn(int col) const;
    void stretchWidestColumn();
    void restorePersistentSettings();
    void restoreSortOrder();

    // Array count, size and input mode.
    void setArrCount(int count);
    void setMaxArrSize(int size);
    void setInputEnabled(bool enabled);
    int enterableRows() const;

    // Cells.
    void setText(QString text, int row, int col);
    void clearRowsFrom(int row);
    void insertRow();
    void deleteRow();
    void resetDisplayArrayPosition();
    void setArrLine(int row);
    void setScrLine(int row);
    // 1-based row and column of the table model; with sendEvents the move's events are queued.
    void setCurrentField(int row, int column, bool sendEvents);
    void setCurrentColumn(int column);
    void placeCursor(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags);
    QModelIndex getMouseModelIndex() const { return m_mouseIndex; }
    // Table name, 1-based source row, column name.
    QStringList cellReference(const QModelIndex &index) const;
    void markupEditorFor(const QModelIndex &index);

    // Events with the form.
    void batchEventConsumed();
    void queuedCellChangeSent(const Fgl::Event &event);
    void continuePaste();
    bool startPaste(const QString &text);
    void forwardedDragEvent(QEvent *event);

    // Copy to the clipboard.
    void copyTable();
    void copyRow(QModelIndex index);
    void copyCell(QModelIndex index);
    void copyColumn(int column);

    QWidget *form() const { return m_form; }
    void setForm(QWidget *form) { m_form = form; }

    // State shared with the form and the screen handler.
    QPointer<QWidget> openEditor;        // the open cell editor
    QPersistentModelIndex sentCell;      // remembered cell tracking
    QPersistentModelIndex eventCell;     // cell of the last row or field event
    QModelIndex lastRecordedCell;        // cell that became current last
    bool eventCellUsed = false;
    int pendingLeaveCount = 0;
    bool rowEntryPending = false;
    bool ignoreFocus = false;
    bool autoRepeatMove = false;
    bool inputArray = false;
    bool noNewLines = false;
    bool pasting = false;
    bool deadEndReported = false;
    bool deferredRowChange = false;
    bool resetPosition = false;
    int arrCount = 0;
    int maxArrSize = 1;

public slots:
    void fieldChanged(QModelIndex current, QModelIndex previous);

signals:
    void fieldEvent(Fgl::Event event);
    void addToQueue(Fgl::Event event);
    void setArrLineSignal(int line);
    void accepted();
    void error(const QString &text);
    void nextfield();
    void prevfield();

private:
    QPointer<QWidget> m_form;
    QModelIndex m_mouseIndex;
    QHash<int, QString> m_columnNames;
    QHash<int, ColumnDefaults> m_columnDefaults;
};
