#pragma once

#include "Diagnostics.h"

#include "FglTypes.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>

class FglForm;
class PasteStop;
class QAction;
class QMimeData;
class QTimer;
class Label;
class QLabel;
class TableModel;
class QSortFilterProxyModel;

// The grid of one screen array (DISPLAY ARRAY / INPUT ARRAY) of a form. Cursor moves become
// one batched row and field event for the form's queue; the array position is kept in the
// dialog's SCRLINE and ARRLINE.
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
    ~TableView() override;

    // The screen array's table name (also object and accessible name).
    QString tableName() const { return m_array.tableName; }
    void setTableName(const QString &name) { m_array.tableName = name; }

    // Column information.
    void setColumnName(int col, QString name);
    QString getColumnName(int column) const;
    void setColumnLabel(int col, Label *label);
    QLabel *getColumnLabel(int column) const;
    void setColumnDefaults(int col, int width, bool hidden);
    bool isReadOnlyColumn(int col) const;
    // The 4GL type code of the column's line editor, -1 when it has none.
    int columnDataType(int col) const;
    void stretchWidestColumn();
    void restorePersistentSettings();
    void restoreSortOrder();

    // Array count, size and input mode.
    void setArrCount(int count);
    int arrCount() const { return m_array.arrCount; }
    void setMaxArrSize(int size);
    int maxArrSize() const { return m_array.maxArrSize; }
    void setInputEnabled(bool enabled);
    int enterableRows() const;
    // The view is the screen record of an INPUT ARRAY dialog.
    bool inputArray() const { return m_array.inputArray; }
    void setInputArray(bool input) { m_array.inputArray = input; }
    // NONEWLINES: no rows beyond the array count.
    bool noNewLines() const { return m_array.noNewLines; }
    void setNoNewLines(bool noNewLines) { m_array.noNewLines = noNewLines; }
    // The dead end of the last row was written down once.
    bool deadEndReported() const { return m_array.deadEndReported; }
    void setDeadEndReported(bool reported) { m_array.deadEndReported = reported; }

    // Cells.
    void setText(QString text, int row, int col);
    // Many rows at once through the model's bulk path: textsOf(k)[i] goes to model row rows[k],
    // column columns[i], formatted as setText formats it; one change for all, none per cell.
    // The texts of a row are asked for as it is written, so that a batch is never held as
    // strings all at once.
    void setRowTexts(const QList<int> &rows, const std::function<QStringList(qsizetype)> &textsOf,
                     const QList<int> &columns);
    void clearRowsFrom(int row);
    void resetDisplayArrayPosition();
    void setArrLine(int row);
    void setScrLine(int row);
    // 1-based row and column of the table model; with sendEvents the move's events are queued.
    void setCurrentField(int row, int column, bool sendEvents);
    void setCurrentColumn(int column);
    void placeCursor(const QModelIndex &index);
    void placeCursor(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags);
    void disarmIfNoMove(bool moved);
    void queueServerRowEvents(const QModelIndex &cell);
    QModelIndex getMouseModelIndex() const { return m_mouseIndex; }
    void setMouseModelIndex(const QModelIndex &index) { m_mouseIndex = index; }
    // Table name, 1-based source row, column name.
    QStringList cellReference(const QModelIndex &index) const;
    void markupEditorFor(const QModelIndex &index);
    bool checkBounds(QModelIndex index) const;

    // Events with the form.
    void batchEventConsumed();
    void queuedCellChangeSent(const Fgl::Event &event);
    void continuePaste();
    bool startPaste(const QString &text);
    void forwardedDragEvent(QEvent *event);
    static bool rowEventTraceEnabled();

    QWidget *form() const { return m_form; }
    void setForm(QWidget *form) { m_form = form; }
    FglForm *getForm() const;
    TableModel *tableModel() const;
    QSortFilterProxyModel *filterModel() const;

    QSize sizeHint() const override;

    // Records nothing in the system reads.
    void setCurrMouseRow(int row) { m_unread.currMouseRow = row; }
    int getCurrMouseRow() const { return m_unread.currMouseRow; }
    void setCurrMouseColumn(int column) { m_unread.currMouseColumn = column; }
    int getCurrMouseColumn() const { return m_unread.currMouseColumn; }
    void setUnsortedFields(int row, QList<QString> texts);
    void clearUnsortedFields() { m_unread.unsortedFields.clear(); }

    // The cell editor created last (null once it is gone) and its cell.
    QWidget *currentEditor() const { return m_editor.currentEditor.data(); }
    QPersistentModelIndex editorIndex() const { return m_editor.editorIndex; }
    void setCurrentEditor(QWidget *editor, const QModelIndex &index);

    // Row and field events with the form (see fieldChanged).
    QPersistentModelIndex sentCell() const { return m_events.sentCell; }
    QPersistentModelIndex pendingCell() const { return m_events.pendingCell; }
    int pendingLeaveCount() const { return m_events.pendingLeaveCount; }
    QPersistentModelIndex eventCell() const { return m_events.eventCell; }
    QModelIndex lastRecordedCell() const { return m_events.lastRecordedCell; }
    void clearLastRecordedCell() { m_events.lastRecordedCell = QModelIndex(); }
    bool rowEntryPending() const { return m_events.rowEntryPending; }
    void setRowEntryPending(bool pending) { m_events.rowEntryPending = pending; }
    bool ignoreFocus() const { return m_events.ignoreFocus; }
    // True when the current row is the one the insert key made and its AFTER INSERT is still
    // owed; the debt is paid by this call (the form's accept sends it).
    bool takeAfterInsertOfCurrentRow();
    void setAutoRepeatMove(bool autoRepeat) { m_events.autoRepeatMove = autoRepeat; }
    void setDeferredRowChange(bool deferred) { m_events.deferredRowChange = deferred; }
    bool resetPosition() const { return m_events.resetPosition; }
    void setResetPosition(bool reset) { m_events.resetPosition = reset; }

    // Mouse, wheel and cell drag.
    bool wheelScrolled() const { return m_mouse.wheelScrolled; }
    QPersistentModelIndex pressedIndex() const { return m_mouse.pressedIndex; }
    void setPressedIndex(const QModelIndex &index) { m_mouse.pressedIndex = index; }
    bool dragArmed() const { return m_mouse.dragArmed; }

    // Column layout kept in settings.ini (widths, order, hidden columns, sort arrow).
    void applyStretchColumn();
    QString settingsGroupForLog() const;
    int stretchColumn() const { return m_layout.stretchColumn; }
    void setStretchColumn(int column) { m_layout.stretchColumn = column; }
    bool layoutRestored() const { return m_layout.layoutRestored; }
    bool layoutSaveEnabled() const { return m_layout.layoutSaveEnabled; }
    bool applyingLayout() const { return m_layout.applyingLayout; }
    void setApplyingLayout(bool applying) { m_layout.applyingLayout = applying; }
    QHash<int, int> pendingColumnWidths() const { return m_layout.pendingColumnWidths; }
    QTimer *columnWidthTimer() const { return m_layout.columnWidthTimer; }
    QAction *resetLayoutAction() const { return m_layout.resetLayoutAction; }

    // Copy to the clipboard.
    Q_INVOKABLE QString cellCopyText(QModelIndex index) const;

    // Paste of a clipboard block into an input array, one cell at a time with the program.
    void abortPaste(const QString &message);
    static QList<QStringList> clipboardCells(const QString &text);
    // The running paste's watch on user input; null while no paste runs.
    PasteStop *pasteStop() const { return m_paste.pasteStop; }
    bool pasting() const { return m_paste.pasting; }
    void setPasting(bool pasting) { m_paste.pasting = pasting; }

    // Cell drag and drop between the arrays of one form.
    static void setCellDragReference(QMimeData *data, const QStringList &reference);
    static QStringList cellDragReference(const QMimeData *data);
    bool acceptsCellDrag(const QObject *source, const QMimeData *data) const;
    bool dialogDeclaresDragDrop() const;
    bool dropCell(const QMimeData *data, const QPoint &position);
    void startCellDrag(const QPoint &position);
    bool disabledCellDrag(QMouseEvent *event);

public slots:
    void saveSortOrder(int logicalIndex, Qt::SortOrder order);
    void resetSort();
    void updateSectionWidth(int logicalIndex, int oldSize, int newSize);
    void saveNewSectionOrder(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void flushPendingColumnWidths();
    void writeSettings(QAction *action);
    void resetSettings();
    void resetLayout();
    void dragSuccess();

public slots:
    void fieldChanged(QModelIndex current, QModelIndex previous);
    void accept();
    void setMousePos(QModelIndex index) { m_mouseIndex = index; }
    void playkey(QKeyEvent *event);
    void insertRow();
    void deleteRow();
    void copyRow(QModelIndex index);
    void copyTable();
    void copyCell(QModelIndex index);
    void copyColumn(int column);

signals:
    void fieldEvent(Fgl::Event event);
    void addToQueue(Fgl::Event event);
    void setArrLineSignal(int line);
    void accepted();
    void error(const QString &text);
    void nextfield();
    void prevfield();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The dialog's handler for a probe (the probe unchanged when there is none).
    Fgl::Event formHandler(const Fgl::Event &probe) const;
    bool inputMode() const;
    bool probe(int type, int column, const QString &id, QList<Fgl::Event> &found) const;
    void setLinesOf(const QModelIndex &cell);
    bool isInsertedRow(const QModelIndex &cell) const;
    void noteChangedRow(int row);
    void queueRowEditEvents(const QList<int> &types, int column);
    static Fgl::Event batched(const QList<Fgl::Event> &events);
    void initLayoutPersistence();
    bool headerEvent(QEvent *event);
    void showHeaderMenu();
    void startPasteChain(const QModelIndex &remembered, const QModelIndex &first);
    QString pasteCellLabel(const QModelIndex &cell) const;
    QString pasteEndedEarlyMessage() const;

    QPointer<QWidget> m_form;
    QModelIndex m_mouseIndex;
    QHash<int, QString> m_columnNames;

    struct EditorState
    {
        QPointer<QWidget> currentEditor;
        QPersistentModelIndex editorIndex;
    };
    struct EventState
    {
        QPersistentModelIndex sentCell;    // the cell the 4GL program was last told about
        QPersistentModelIndex pendingCell; // the cell entered by a batched move
        QPersistentModelIndex eventCell;   // cell of the last row or field event
        QPersistentModelIndex insertedRow; // row of the table model inserted by the insert key, AFTER INSERT still owed
        QModelIndex lastRecordedCell;      // cell that became current last
        int pendingLeaveCount = 0;
        bool rowEntryPending = true;
        bool ignoreFocus = false;
        bool sendevents = false;
        bool autoRepeatMove = false;
        bool deferredRowChange = false;
        bool resetPosition = false;
    };
    struct ArrayState
    {
        QString tableName;
        bool inputArray = false;
        bool noNewLines = false;
        bool deadEndReported = false;
        int arrCount = 0;
        int maxArrSize = 1;
    };
    struct MouseState
    {
        bool mousePressing = false;
        int wheelRemainder = 0;
        bool wheelScrolled = false;
        QPersistentModelIndex pressedIndex;
        QPoint dragStartPos;
        bool dragArmed = false;
    };
    // Records nothing in the system reads.
    struct UnreadRecords
    {
        QList<QStringList> unsortedFields;
        int currMouseRow = 0;
        int currMouseColumn = 0;
    };
    struct LayoutState
    {
        int stretchColumn = -1;
        QHash<int, ColumnDefaults> columnDefaults;
        bool layoutRestored = false;
        bool layoutSaveEnabled = false;
        bool applyingLayout = false;
        bool sortRestoreDeferred = false;
        QHash<int, int> pendingColumnWidths;
        QTimer *columnWidthTimer = nullptr;
        QList<QPointer<QLabel>> headerMenuLabels;
        QAction *resetWidthsAction = nullptr;
        QAction *resetLayoutAction = nullptr;
    };
    struct PasteState
    {
        bool pasting = false;
        QList<QStringList> pasteRows;
        QList<int> pasteColumns;
        int pasteStartRow = 0;
        int pasteRowIndex = 0;
        int pasteColumnIndex = 0;
        PasteStop *pasteStop = nullptr;
        QPersistentModelIndex pasteLastCell;
        QString pasteLastValue;
        bool pasteRetried = false;
    };
    EditorState m_editor;
    EventState m_events;
    ArrayState m_array;
    MouseState m_mouse;
    UnreadRecords m_unread;
    LayoutState m_layout;
    PasteState m_paste;
};

// MD5 over the table name, the column count and each column's 4GL name (or label name):
// a saved header state is trusted only while this still matches.
QString tableSchemaSignature(TableView *view, TableModel *model);
// The comparison key of a column heading: letters and digits only, lower case.
QString pasteColumnName(const QString &name);
