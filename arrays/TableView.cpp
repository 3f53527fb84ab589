/*
 * Drives the view side of a 4GL screen array: names, counts, texts and cursor positions sent by
 * the program go into a TableModel behind a sort proxy, while cursor moves and row edits become
 * 4GL row and field events. fieldChanged handles a cursor move by probing the form for handlers
 * and joining those found into one batch, which is emitted when the form is waiting for a response
 * and queued on the form otherwise. Moves made by the program first set one-shot flags in m_events
 * that quieten this path. Input and display mode share the code but differ in sorting, selection,
 * row growth and event reporting.
 */
#include "TableView.h"
#include "ArraysLogging.h"

#include "Context.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "Label.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "Settings.h"
#include "TableModel.h"
#include "Using.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QWheelEvent>

#include <cstdio>

// The model reaches its view only through these two questions, so the model stays free of
// widget code.
void TableModel::setTableView(TableView *view)
{
    // The raw pointer is handed out by tableView() while the guard is still set, so both must
    // change together. Passing null also drops the two callbacks, which capture the view.
    m_view = view;
    m_viewGuard = view;
    if (!view) {
        m_columnType = nullptr;
        m_readOnlyColumn = nullptr;
        return;
    }
    m_columnType = [view](int column) { return view->columnDataType(column); };
    m_readOnlyColumn = [view](int column) { return view->isReadOnlyColumn(column); };
}

// Starts in display mode and disabled. While it is disabled, wheel and mouse events on the
// viewport are handled in eventFilter, which is why the filter is installed on the viewport as
// well as on the header.
TableView::TableView(QWidget *parent)
    : QTableView(parent)
    , m_form(parent)
{
    setFocusPolicy(Qt::NoFocus);
    horizontalHeader()->setFocusPolicy(Qt::NoFocus);
    verticalHeader()->setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);

    setFont(QApplication::font());
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);

    setDragEnabled(true);
    setAcceptDrops(true);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    setShowGrid(false);

    horizontalHeader()->setFont(QApplication::font());
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // No column claims a sort order before the program sorted: the rows are its own order.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    horizontalHeader()->installEventFilter(this);
    viewport()->installEventFilter(this);
    setContextMenuPolicy(Qt::CustomContextMenu);

    connect(this, &QAbstractItemView::doubleClicked, this, &TableView::accept);
    connect(this, &QAbstractItemView::entered, this, &TableView::setMousePos);
    // A header click never selects a column.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, &QTableView::selectColumn);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // No model is attached yet, so this sets up just the widget side. It enables sorting, which
    // sorts at once by the header's current indicator section; the indicator therefore has to be
    // at -1 before this call.
    setInputEnabled(false);
    setEnabled(false);
    initLayoutPersistence();
}

TableView::~TableView()
{
    flushPendingColumnWidths();
}

// Null when the parent given to the constructor is not an FglForm, so callers have to check the
// result.
FglForm *TableView::getForm() const
{
    return qobject_cast<FglForm *>(m_form.data());
}

QSortFilterProxyModel *TableView::filterModel() const
{
    return qobject_cast<QSortFilterProxyModel *>(model());
}

// Finds the model through the proxy alone. A TableModel attached without a QSortFilterProxyModel
// gives null here, and a non-null result means filterModel() is non-null too.
TableModel *TableView::tableModel() const
{
    QSortFilterProxyModel *filter = filterModel();
    return filter ? qobject_cast<TableModel *>(filter->sourceModel()) : nullptr;
}

bool TableView::inputMode() const
{
    const TableModel *model = tableModel();
    return model && model->isInputEnabled();
}

// ---- column information ----

void TableView::setColumnName(int col, QString name)
{
    if (col < 0)
        return;
    // The name is kept in the view as well, because getColumnName falls back to this copy while
    // there is no model.
    m_columnNames.insert(col, name);
    TableModel *model = tableModel();
    if (!model)
        return;
    // Pads with empty names so that the list index stays the model column. With one name known and
    // col 3, two empty names are added and the new one is appended at index 3.
    while (model->columnNames.size() < col)
        model->columnNames.append(QString());
    if (col < model->columnNames.size())
        model->columnNames[col] = name;
    else
        model->columnNames.append(name);
}

QString TableView::getColumnName(int column) const
{
    if (column < 0)
        return QString();
    if (const TableModel *model = tableModel())
        return column < model->columnNames.size() ? model->columnNames.at(column) : QString();
    return m_columnNames.value(column);
}

void TableView::setColumnLabel(int col, Label *label)
{
    TableModel *model = tableModel();
    if (!model)
        return;
    model->setColumnLabel(col, label);
    if (label) {
        QPointer<TableModel> guard(model);
        // A colour change of the label is passed on as a header data change, so the header section
        // repaints. With the model as context object, the connection ends when the model is
        // destroyed.
        connect(label, &Label::headerColorChanged, model, [guard, col]() {
            if (guard)
                emit guard->headerDataChanged(Qt::Horizontal, col, col);
        });
    }
}

QLabel *TableView::getColumnLabel(int column) const
{
    const TableModel *model = tableModel();
    return model ? qobject_cast<QLabel *>(model->columnLabel(column)) : nullptr;
}

void TableView::setColumnDefaults(int col, int width, bool hidden)
{
    m_layout.columnDefaults.insert(col, {width, hidden});
}

// The column's line editor template lives in its delegate, so the delegate answers for the column.
// A column without a LineEditDelegate counts as writable.
bool TableView::isReadOnlyColumn(int col) const
{
    const auto *delegate = qobject_cast<LineEditDelegate *>(itemDelegateForColumn(col));
    return delegate && delegate->readOnly;
}

int TableView::columnDataType(int col) const
{
    const auto *delegate = qobject_cast<LineEditDelegate *>(itemDelegateForColumn(col));
    const auto *edit = delegate ? qobject_cast<LineEdit *>(delegate->templateWidget()) : nullptr;
    return edit ? int(edit->dataType) : -1;
}

// ---- array count and size ----

void TableView::setCurrentEditor(QWidget *editor, const QModelIndex &index)
{
    m_editor.currentEditor = editor;
    m_editor.editorIndex = index;
}

// Grows the model to the count in either mode, but shrinks it only in display mode and for a count
// above 0. With 10 rows, a count of 25 inserts 15; a count of 4 removes the last 6 while
// displaying and removes nothing during input.
void TableView::setArrCount(int count)
{
    m_array.arrCount = count;
    TableModel *model = tableModel();
    if (!model)
        return;
    const int rows = model->rowCount();
    if (rows < count) {
        model->insertRows(rows, count - rows);
        return;
    }
    if (rows > count && count > 0 && !model->isInputEnabled()) {
        model->removeRows(count, rows - count);
        // The cursor may have stood on a removed row, so it goes back to the first one.
        resetDisplayArrayPosition();
    }
}

void TableView::setMaxArrSize(int size)
{
    m_array.maxArrSize = size;
    TableModel *model = tableModel();
    if (!model)
        return;
    // Outside input the rows have to cover the array count, with at least one row. In input mode
    // with a positive size, one row is enough to start, since fieldChanged appends further rows as
    // the user reaches the last one. Rows are never removed here.
    int target = qMax(1, m_array.arrCount);
    if (model->isInputEnabled() && size > 0)
        target = 1;
    const int rows = model->rowCount();
    if (rows < target)
        model->insertRows(rows, target - rows);
}

// The number of view rows, counted from the top, that the cursor may enter. Where an input array
// forbids new lines, rows past the array count are closed, yet one row stays open for an empty
// array: with 10 rows, a count of 3 gives 3 and a count of 0 gives 1.
int TableView::enterableRows() const
{
    const int rows = model() ? model()->rowCount() : 0;
    if (m_array.inputArray && m_array.noNewLines)
        return qMin(rows, qMax(1, m_array.arrCount));
    return rows;
}

// A maximum below 1 means that there is no upper limit.
bool TableView::checkBounds(QModelIndex index) const
{
    return index.row() >= 0 && (index.row() < m_array.maxArrSize || m_array.maxArrSize < 1);
}

void TableView::setUnsortedFields(int row, QList<QString> texts)
{
    // The position is clamped to 0 up to the list size, so a row past the end is appended, and one
    // inside the list pushes the later entries down.
    m_unread.unsortedFields.insert(qBound(0, row, int(m_unread.unsortedFields.size())), QStringList(texts));
}

// ---- cell texts ----

void TableView::setText(QString text, int row, int col)
{
    QSortFilterProxyModel *filter = filterModel();
    TableModel *model = tableModel();
    if (!model)
        return;
    const auto *delegate = qobject_cast<LineEditDelegate *>(itemDelegateForColumn(col));
    // The text is formatted with the column editor's format and picture before it is stored, so
    // the model holds the formatted form. Columns without a line editor keep the text as it came.
    if (const auto *edit = delegate ? qobject_cast<LineEdit *>(delegate->templateWidget()) : nullptr)
        text = Fgl::usingFunc(edit->format, text, edit->dataType, edit->picture);

    QModelIndex cell;
    // The row means different things here: with sorting enabled it is a source row, and the view
    // cell is looked up afterwards; otherwise it addresses the proxy directly.
    if (isSortingEnabled()) {
        const QModelIndex source = model->index(row, col);
        if (!model->setData(source, text, Qt::DisplayRole))
            return;
        cell = filter->mapFromSource(source);
    } else {
        cell = filter->index(row, col);
        if (!filter->setData(cell, text, Qt::DisplayRole))
            return;
    }
    // An open editor on this cell has to follow the new text. Other cells are repainted through
    // the model's change signal.
    const QModelIndex current = currentIndex();
    if (cell.isValid() && cell.row() == current.row() && cell.column() == current.column())
        markupEditorFor(cell);
}

void TableView::setRowTexts(const QList<int> &rows, const std::function<QStringList(qsizetype)> &textsOf,
                            const QList<int> &columns)
{
    // Fills many rows with one change announcement instead of one per cell. Entry k of `rows`
    // names the row, and textsOf(k) supplies its texts in the order of `columns`.
    TableModel *model = tableModel();
    if (!model || columns.isEmpty())
        return;
    // The formats of the columns, once for all rows.
    QList<const LineEdit *> edits;
    edits.reserve(columns.size());
    for (int col : columns) {
        const auto *delegate = qobject_cast<LineEditDelegate *>(itemDelegateForColumn(col));
        edits.append(delegate ? qobject_cast<LineEdit *>(delegate->templateWidget()) : nullptr);
    }
    const QModelIndex current = currentIndex();
    bool currentWritten = false;
    model->beginBulkFill();
    QStringList formatted;
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const int row = rows.at(k);
        // A row outside the model is skipped before textsOf is called, so the callback must not
        // count on being asked for each k in turn.
        if (row < 0 || row >= model->rowCount())
            continue;
        const QStringList rowTexts = textsOf(k);
        // A text list shorter than `columns` writes just the leading columns and leaves the others
        // as they were; surplus texts are dropped.
        const qsizetype count = qMin(rowTexts.size(), columns.size());
        formatted.resize(count);
        for (qsizetype i = 0; i < count; ++i) {
            const LineEdit *edit = edits.at(i);
            formatted[i] = edit ? Fgl::usingFunc(edit->format, rowTexts.at(i), edit->dataType, edit->picture)
                                : rowTexts.at(i);
            if (current.isValid() && row == current.row() && columns.at(i) == current.column())
                currentWritten = true;
        }
        model->setRowTexts(row, count == columns.size() ? columns : columns.mid(0, count), formatted);
    }
    model->endBulkFill();
    // View rows are model rows: the filter never reorders them.
    if (currentWritten)
        markupEditorFor(current);
}

void TableView::clearRowsFrom(int row)
{
    const TableModel *model = tableModel();
    if (!model)
        return;
    // Empties the cells but keeps the rows. Cells that hold no text are passed over, which saves
    // formatting them and announcing a change for each.
    for (int r = qMax(0, row); r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            if (!model->storedText(r, c).isEmpty())
                setText(QString(), r, c);
        }
    }
}

void TableView::markupEditorFor(const QModelIndex &index)
{
    // The queued call runs after control has returned to the event loop, when the write in
    // progress is finished, and Qt discards it if the editor is destroyed before then. The slot is
    // found by name, so renaming it in the editor would break this without a compile error.
    if (m_editor.currentEditor && m_editor.editorIndex.isValid() && m_editor.editorIndex == index)
        QMetaObject::invokeMethod(m_editor.currentEditor.data(), "markup", Qt::QueuedConnection);
}

// Gives table name, row and column name. The row counts from 1 in source order: a cell shown in
// view row 0 that comes from source row 4 gives "5". An invalid cell gives row "0".
QStringList TableView::cellReference(const QModelIndex &index) const
{
    if (!index.isValid())
        return {m_array.tableName, QStringLiteral("0"), QString()};
    QModelIndex source = index;
    if (const QSortFilterProxyModel *filter = filterModel(); filter && index.model() == filter)
        source = filter->mapToSource(index);
    return {m_array.tableName, QString::number(source.row() + 1), getColumnName(index.column())};
}

// ---- input mode ----

void TableView::setInputEnabled(bool enabled)
{
    TableModel *model = tableModel();
    if (enabled) {
        // Rows must keep the program's order while they are edited, so sorting is switched off
        // here, and sort(-1) below puts the proxy back into source order.
        setSortingEnabled(false);
        horizontalHeader()->setSectionsClickable(false);
        horizontalHeader()->setSortIndicatorShown(false);
        setSelectionBehavior(QAbstractItemView::SelectItems);
        // In input mode the current cell alone marks the position. setCurrentField relies on this
        // and moves the cursor without touching the selection.
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                        | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                        | QAbstractItemView::AnyKeyPressed);
        setAlternatingRowColors(TESK::readSettingsFromLocalIni(QStringLiteral("TESK"),
                                                               QStringLiteral("zebraRows")).toInt() == 1);
        if (model) {
            model->setInputEnabled(true);
            filterModel()->sort(-1, Qt::AscendingOrder);
        }
        return;
    }
    m_paste.pasting = false;
    abortPaste(pasteEndedEarlyMessage());
    setSortingEnabled(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    if (model) {
        model->setInputEnabled(false);
        // Once input ends, an input array is filled up with empty rows to at least a full page.
        // With an array count of 2 and a page size of 10, the model ends up with 10 rows.
        const int wanted = qMax(m_array.arrCount, model->pageSize());
        if (m_array.inputArray && model->rowCount() < wanted)
            model->insertRows(model->rowCount(), wanted - model->rowCount());
    }
}

// ---- size and painting ----

QSize TableView::sizeHint() const
{
    const TableModel *model = tableModel();
    if (!model)
        return QSize(0, 0);
    // The height is worked out for the page size, not for the rows present, so the wish does not
    // change as the array fills. Rows without a height of their own count with the default height.
    int height = horizontalHeader()->height();
    for (int i = 0; i < model->pageSize(); ++i)
        height += rowHeight(i) > 0 ? rowHeight(i) : verticalHeader()->defaultSectionSize();
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += horizontalScrollBar()->sizeHint().height();

    int width = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        // The stretch column counts with its default width; its present width would make the hint
        // depend on the size the view already has.
        if (c == m_layout.stretchColumn)
            width += m_layout.columnDefaults.value(c).width;
        else
            width += columnWidth(c);
    }
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += verticalScrollBar()->sizeHint().width();
    return QSize(width + 2 * frameWidth(), height + 2 * frameWidth());
}

// Draws the grid by hand, since the built-in one is switched off, so that lines can also run
// through the empty area below the last row.
void TableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const TableModel *source = tableModel();
    if (!source || !model())
        return;
    int rows = model()->rowCount();
    // An input array that is being displayed shows lines for a whole page, even if the model holds
    // fewer rows.
    if (!source->isInputEnabled() && m_array.inputArray)
        rows = qMax(rows, source->pageSize());
    const int columns = model()->columnCount();
    if (rows == 0 || columns == 0)
        return;

    const QHeaderView *header = horizontalHeader();
    int right = 0;
    for (int c = 0; c < columns; ++c) {
        if (!header->isSectionHidden(c))
            right = qMax(right, header->sectionViewportPosition(c) + header->sectionSize(c));
    }
    right -= 1;

    QPainter painter(viewport());
    QColor colour = palette().color(QPalette::Current, QPalette::Mid);
    colour.setAlpha(128);
    QPen pen(colour);
    pen.setWidth(0);
    painter.setPen(pen);

    const int viewportWidth = viewport()->width();
    const int viewportHeight = viewport()->height();
    const int modelRows = model()->rowCount();
    const int defaultHeight = verticalHeader()->defaultSectionSize();
    const int lineRight = qMin(viewportWidth, right);
    int y = -1;
    for (int i = 0; i < rows; ++i) {
        if (i < modelRows)
            y = rowViewportPosition(i) + rowHeight(i) - 1;
        else
            y += defaultHeight;
        if (y < 0)
            continue;
        if (y > viewportHeight)
            break;
        painter.drawLine(0, y, lineRight, y);
    }
    const int bottom = qMin(y, viewportHeight);
    // Columns are visited in visual order, so x grows from left to right and the loop may stop at
    // the first line beyond the viewport, even after the user has moved columns.
    for (int visual = 0; visual < columns; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        const int x = header->sectionViewportPosition(logical) + header->sectionSize(logical) - 1;
        if (x < 0)
            continue;
        if (x > viewportWidth)
            break;
        painter.drawLine(x, 0, x, bottom);
    }
}

// ---- mouse, wheel and cursor keys ----

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == horizontalHeader() || watched == horizontalHeader()->viewport()) && headerEvent(event))
        return true;
    // A disabled widget drops mouse events in its own handler, but an event filter sees them
    // earlier, which makes dragging from a cell possible while the program is busy.
    if (watched == viewport() && !isEnabled()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (disabledCellDrag(static_cast<QMouseEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    if (watched == viewport() && !isEnabled() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Wheel movement is summed in units of 120, and the rest is carried over to the next
        // event. An angle of 50 with 3 lines and a single step of 1 gives 150: the bar moves by 1
        // and 30 remains. Without the carry, fine-grained wheels would lose part of their
        // movement.
        const int delta = wheel->angleDelta().y() * QApplication::wheelScrollLines()
                * verticalScrollBar()->singleStep() + m_mouse.wheelRemainder;
        m_mouse.wheelRemainder = delta % 120;
        if (delta / 120 != 0) {
            verticalScrollBar()->setValue(verticalScrollBar()->value() - delta / 120);
            m_mouse.wheelScrolled = true;
        }
        return true;
    }
    return QAbstractItemView::eventFilter(watched, event);
}

void TableView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The user may have scrolled the current cell out of sight while the view was disabled. Once
    // input is possible again it is brought back, and the left-over wheel movement is dropped.
    if (event->type() == QEvent::EnabledChange && isEnabled() && m_mouse.wheelScrolled) {
        m_mouse.wheelScrolled = false;
        m_mouse.wheelRemainder = 0;
        if (currentIndex().isValid())
            scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
    }
}

void TableView::hideEvent(QHideEvent *event)
{
    flushPendingColumnWidths();
    QTableView::hideEvent(event);
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex cell = indexAt(event->position().toPoint());
    // A press on a closed row is swallowed, so the cursor stays put and pressedIndex keeps its old
    // value.
    if (cell.isValid() && cell.row() >= enterableRows()) {
        event->accept();
        return;
    }
    m_mouse.pressedIndex = cell;
    // The flag covers just the base class call, during which the current cell changes.
    // fieldChanged reads it to tell a click from other moves while the program is busy.
    m_mouse.mousePressing = true;
    QTableView::mousePressEvent(event);
    m_mouse.mousePressing = false;
}

QModelIndex TableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QModelIndex idx = QTableView::moveCursor(action, modifiers);
    const int enterable = enterableRows();
    // A move past the last open row ends on that row in the same column.
    if (idx.isValid() && enterable > 0 && idx.row() >= enterable)
        idx = model()->index(enterable - 1, idx.column());
    if (!idx.isValid() || !inputMode() || !isReadOnlyColumn(idx.column()))
        return idx;

    const int columns = model()->columnCount();
    // In input mode read-only columns are skipped within the row, first in the direction of
    // travel, then the other way. With column 0 read-only, a move left from column 1 lands on 0,
    // finds nothing further left and turns back to 1. Vertical moves search to the right first. If
    // the whole row is read-only, the cell is returned as it is.
    const int step = (action == MoveLeft || action == MovePrevious) ? -1 : 1;
    for (int c = idx.column() + step; c >= 0 && c < columns; c += step) {
        if (!isReadOnlyColumn(c))
            return model()->index(idx.row(), c);
    }
    for (int c = idx.column() - step; c >= 0 && c < columns; c -= step) {
        if (!isReadOnlyColumn(c))
            return model()->index(idx.row(), c);
    }
    return idx;
}

void TableView::playkey(QKeyEvent *event)
{
    if (m_editor.currentEditor && event)
        QCoreApplication::sendEvent(m_editor.currentEditor.data(), event);
}

void TableView::setCurrentColumn(int column)
{
    if (filterModel())
        setCurrentIndex(model()->index(currentIndex().row(), column));
}

// ---- row and field events ----

bool TableView::rowEventTraceEnabled()
{
    // Read once per process, so setting the variable later has no effect.
    static const bool enabled = !qEnvironmentVariableIsEmpty("TESK_CURSORTRACE");
    return enabled;
}

Fgl::Event TableView::formHandler(const Fgl::Event &probe) const
{
    // Without a form or an event stack the probe comes back unchanged, which probe() takes as no
    // handler found.
    FglForm *form = getForm();
    if (!form || form->eventStack().isEmpty())
        return probe;
    // No widget: a field probe names its column, and the form would otherwise match the
    // handler against the table's own name.
    return form->getFormEvent(probe, nullptr);
}

bool TableView::probe(int type, int column, const QString &id, QList<Fgl::Event> &found) const
{
    Fgl::Event event;
    event.type = type;
    event.id = id;
    if (type == Fgl::BEFORE_FIELD || type == Fgl::AFTER_FIELD) {
        event.attribute = getColumnName(column);
        // A column beyond the known names gets no field event.
        if (event.attribute.isEmpty())
            return false;
    }
    const Fgl::Event handler = formHandler(event);
    // An unchanged id means that no handler matched. The id given to a probe must therefore be one
    // that no real handler carries.
    if (handler.id == event.id)
        return false;
    found.append(handler);
    return true;
}

Fgl::Event TableView::batched(const QList<Fgl::Event> &events)
{
    // Handler ids are joined in order, so 12 and 15 become "12,15", while type and attribute come
    // from the first event. An empty list gives an event without an id, which fieldChanged does
    // not send.
    Fgl::Event event;
    if (events.isEmpty())
        return event;
    event.type = events.first().type;
    event.attribute = events.first().attribute;
    QStringList ids;
    for (const Fgl::Event &e : events)
        ids << e.id;
    event.id = ids.join(QLatin1Char(','));
    return event;
}

void TableView::setLinesOf(const QModelIndex &cell)
{
    FglForm *form = getForm();
    if (!form || !form->context() || !cell.isValid())
        return;
    // SCRLINE is the row as seen and ARRLINE the row in the program's array, both from 1. They
    // differ once the user has sorted: source row 4 shown in view row 0 gives SCRLINE 1 and
    // ARRLINE 5.
    int arrayRow = cell.row();
    if (form->isSortAllowed()) {
        if (const QSortFilterProxyModel *filter = filterModel(); filter && cell.model() == filter)
            arrayRow = filter->mapToSource(cell).row();
    }
    form->context()->refreshInputArrayAttributes();
    form->context()->setOption(QStringLiteral("SCRLINE"), cell.row() + 1);
    form->context()->setOption(QStringLiteral("ARRLINE"), arrayRow + 1);
}

void TableView::fieldChanged(QModelIndex current, QModelIndex previous)
{
    m_events.lastRecordedCell = current;
    FglForm *form = getForm();
    if (!form)
        return;
    viewport()->update();

    // A waiting form can take the events at once. If it is busy, a click is still reported through
    // the form's queue, while other moves are dropped.
    const bool armed = form->isWaitingForResponse();
    const bool input = inputMode();
    bool click = false;
    if (armed) {
        m_events.pendingLeaveCount = 0;
    } else if (!m_mouse.mousePressing) {
        // A move while the program is busy reports nothing.
        m_events.sendevents = true;
        return;
    } else {
        click = true;
        if (!input)
            m_events.pendingLeaveCount = 0;
    }

    const bool rowChange = !previous.isValid() || previous.row() != current.row();

    // The spare row where the user types a new record.
    TableModel *source = tableModel();
    if (rowChange && m_array.inputArray && !m_array.noNewLines && source && current.isValid()) {
        const int n = source->rowCount();
        const int row = filterModel()->mapToSource(current).row();
        // Entering the last row appends a new one below it, as long as the maximum allows. With 3
        // rows and a maximum of 10, reaching row index 2 makes it 4 rows.
        if (row == n - 1 && n < m_array.maxArrSize) {
            source->insertRows(n, 1);
            if (TESK::keyTraceEnabled()) {
                std::fprintf(stderr, "ARRAY-GROW: spare row appended after row=%d -> rowCount=%d (max=%d)\n",
                             current.row(), source->rowCount(), m_array.maxArrSize);
                std::fflush(stderr);
            }
        }
    }

    if (rowEventTraceEnabled() && rowChange) {
        std::fprintf(stderr, "ROWTRACE %s: row %d -> %d  ignoreFocus=%d sendevents=%d  (row events %s)\n",
                     qPrintable(accessibleName()), previous.row(), current.row(), int(m_events.ignoreFocus),
                     int(m_events.sendevents), m_events.ignoreFocus ? "SUPPRESSED" : "sent");
    }

    QList<Fgl::Event> leave;
    // ignoreFocus suppresses the leave events and BEFORE ROW, whereas sendevents holds back AFTER
    // FIELD here and the whole batch further down. BEFORE FIELD is probed in either case.
    if (previous.column() >= 0 && m_events.sendevents && !m_events.ignoreFocus)
        probe(Fgl::AFTER_FIELD, previous.column(), QString(), leave);
    // The inserted row is done when the user leaves it: AFTER INSERT then carries what was typed.
    const bool leavesInsertedRow = rowChange && previous.row() >= 0 && !m_events.ignoreFocus && isInsertedRow(previous);
    if (leavesInsertedRow)
        probe(Fgl::AFTER_INSERT, -1, QString(), leave);
    if (rowChange && previous.row() >= 0 && !m_events.ignoreFocus)
        probe(Fgl::AFTER_ROW, -1, QString(), leave);
    if (armed || (click && !input))
        m_events.sentCell = previous;

    QList<Fgl::Event> entry;
    if (rowChange && current.row() >= 0 && !m_events.ignoreFocus)
        probe(Fgl::BEFORE_ROW, -1, QString(), entry);
    if (current.row() >= 0 && current.column() >= 0)
        probe(Fgl::BEFORE_FIELD, current.column(), QString(), entry);

    // The reply reports the cell being left.
    setLinesOf(leave.isEmpty() ? current : previous);

    // Leave events come before entry events, so the program finishes the old cell before it starts
    // on the new one.
    Fgl::Event batch = batched(leave + entry);

    // sentCell moves on to the new cell only after the leave events have been taken. If AFTER
    // FIELD and AFTER ROW were found, the count is 2, and the second batchEventConsumed call makes
    // the new cell the sent one. Without leave events a row change is recorded at once.
    if (!(click && input) && current.row() >= 0) {
        if (input && !leave.isEmpty() && m_events.sendevents && !m_events.autoRepeatMove) {
            m_events.pendingCell = current;
            m_events.pendingLeaveCount = int(leave.size());
        } else if (rowChange || !leave.isEmpty()) {
            m_events.sentCell = current;
        }
    }

    if (!batch.id.isEmpty() && !m_events.autoRepeatMove && m_events.sendevents) {
        // Owed until it goes out: a move that reports nothing leaves it for the next one.
        if (leavesInsertedRow)
            m_events.insertedRow = QPersistentModelIndex();
        // A waiting form gets the batch through the signal. A click on a busy form carries both
        // cells with it, so that queuedCellChangeSent can restore the same bookkeeping when the
        // batch finally goes out.
        if (armed) {
            emit addToQueue(batch);
        } else {
            if (!leave.isEmpty() && previous.isValid()) {
                batch.leaveCount = int(leave.size());
                batch.cell = previous;
                batch.cellMove = input;
                if (input && !entry.isEmpty() && current.row() >= 0)
                    batch.nextCell = current;
            }
            // A click while the program is busy waits in the queue for its next input wait.
            form->addToQueue(QList<Fgl::Event>{batch});
        }
    }

    // Both flags hold for one move and are rearmed here. Code that makes several quiet moves has
    // to set them before each one.
    m_events.sendevents = true;
    m_events.ignoreFocus = false;
}

void TableView::placeCursor(const QModelIndex &index)
{
    // Has to be worked out before the move, because afterwards the two indexes would be equal.
    const bool moved = index != currentIndex();
    setCurrentIndex(index);
    disarmIfNoMove(moved);
}

void TableView::placeCursor(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags)
{
    const bool moved = index != currentIndex();
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, flags);
    disarmIfNoMove(moved);
}

void TableView::disarmIfNoMove(bool moved)
{
    // No currentChanged will come to reset them.
    if (!moved) {
        m_events.ignoreFocus = false;
        m_events.sendevents = true;
    }
}

void TableView::setCurrentField(int row, int column, bool sendEvents)
{
    TableModel *source = tableModel();
    if (!source)
        return;
    // Row and column count from 1 and name a source cell, which is mapped to where the proxy shows
    // it.
    const QModelIndex target = filterModel()->mapFromSource(source->index(row - 1, column - 1));
    FglForm *form = getForm();
    const bool armed = form && form->isWaitingForResponse();

    m_events.sendevents = sendEvents;
    const bool entryOwed = m_events.rowEntryPending;
    const QModelIndex current = currentIndex();

    // Setting the current cell would report nothing useful in these cases, so the entry events are
    // queued by hand: there is no current cell yet, the target is already current, or a row entry
    // is still owed during input on a busy form.
    if (target.isValid()
        && (!current.isValid() || target == current || (entryOwed && source->isInputEnabled() && !armed))) {
        setLinesOf(target);
        QList<Fgl::Event> found;
        if (entryOwed)
            probe(Fgl::BEFORE_ROW, -1, QString(), found);
        probe(Fgl::BEFORE_FIELD, target.column(), QString(), found);
        // In display mode the entry stays owed when no handler was found, so a later call tries
        // again.
        if (!found.isEmpty() || source->isInputEnabled())
            m_events.rowEntryPending = false;
        if (form)
            form->queueInitialActivationEvents(found);
    } else if (target.isValid() && target != current && !armed) {
        // The form is busy, so fieldChanged will drop the coming move; BEFORE FIELD is queued here
        // if the caller wants events.
        setLinesOf(target);
        if (sendEvents) {
            QList<Fgl::Event> found;
            probe(Fgl::BEFORE_FIELD, target.column(), QString(), found);
            if (form)
                form->queueInitialActivationEvents(found);
        }
    } else if (target.isValid() && armed && source->isInputEnabled()) {
        // The form is waiting, so the move below reports the row entry through fieldChanged and
        // nothing is owed any longer.
        m_events.rowEntryPending = false;
    }

    if (!target.isValid())
        return;
    if (source->isInputEnabled()) {
        placeCursor(target, QItemSelectionModel::NoUpdate);
        if (form)
            form->setCurrentWidget(this);
    } else {
        placeCursor(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TableView::setArrLine(int row)
{
    if (!model())
        return;
    // Takes a view row counted from 0 and keeps the current column. Without a current cell the
    // column is -1, the index is invalid and nothing happens.
    const QModelIndex cell = model()->index(row, currentIndex().column());
    if (!cell.isValid())
        return;
    // Must come before the move, since it compares the target row with the row the cursor is still
    // on.
    queueServerRowEvents(cell);
    placeCursor(cell);
}

void TableView::setScrLine(int row)
{
    setArrLine(row);
}

void TableView::queueServerRowEvents(const QModelIndex &cell)
{
    FglForm *form = getForm();
    const QModelIndex current = currentIndex();
    // While the form waits, fieldChanged reports the move itself, and queueing here as well would
    // send the events twice. A move within the same row queues nothing.
    if (!form || form->isWaitingForResponse() || !current.isValid() || cell.row() == current.row())
        return;
    setLinesOf(cell);
    QList<Fgl::Event> found;
    probe(Fgl::BEFORE_ROW, -1, QString(), found);
    if (cell.column() >= 0)
        probe(Fgl::BEFORE_FIELD, cell.column(), QString(), found);
    if (!inputMode() && !found.isEmpty())
        m_events.rowEntryPending = false;
    form->queueInitialActivationEvents(found);
}

void TableView::resetDisplayArrayPosition()
{
    TableModel *source = tableModel();
    if (!source || source->rowCount() < 1 || source->columnCount() < 1 || !selectionModel())
        return;
    int column = currentIndex().column();
    if (column < 0 || column >= source->columnCount())
        column = 0;
    // Marks the entry into the first row as still to be reported; setCurrentField or
    // queueServerRowEvents settles it later.
    m_events.rowEntryPending = true;
    selectionModel()->setCurrentIndex(filterModel()->mapFromSource(source->index(0, column)),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FglForm *form = getForm();
    if (form && form->context()) {
        form->context()->refreshInputArrayAttributes();
        form->context()->setOption(QStringLiteral("SCRLINE"), 1);
        form->context()->setOption(QStringLiteral("ARRLINE"), 1);
    }
}

void TableView::batchEventConsumed()
{
    // Called once per consumed event; when the last leave event is gone, the waiting cell becomes
    // the sent one. At 0 a further call does nothing.
    if (m_events.pendingLeaveCount > 0 && --m_events.pendingLeaveCount == 0)
        m_events.sentCell = m_events.pendingCell;
}

void TableView::queuedCellChangeSent(const Fgl::Event &event)
{
    // An event without a cell move, or whose cell belongs to another model, must not touch the
    // state of this array.
    if (!event.cellMove || event.cell.model() != model())
        return;
    m_events.sentCell = event.cell;
    if (event.nextCell.isValid()) {
        m_events.pendingCell = event.nextCell;
        m_events.pendingLeaveCount = event.leaveCount;
    }
}

void TableView::accept()
{
    if (inputMode()) {
        // Set before the signal, because the move that follows must not report leaving the field
        // or the row.
        m_events.ignoreFocus = true;
        emit nextfield();
        return;
    }
    Fgl::Event event;
    event.type = Fgl::ON_ACTION;
    event.attribute = QStringLiteral("accept");
    emit fieldEvent(event);
}

void TableView::noteChangedRow(int row)
{
    // The reply re-sends the rows of the screen record from the first changed one on.
    Context *context = getForm() ? getForm()->context() : nullptr;
    // Keeps the smallest changed row, counted from 1, with 0 meaning none. Rows 4, 1 and 6 in turn
    // leave it at 5, 2 and 2.
    if (context && (context->firstChangedRow == 0 || context->firstChangedRow > row + 1))
        context->firstChangedRow = row + 1;
}

void TableView::queueRowEditEvents(const QList<int> &types, int column)
{
    QList<Fgl::Event> found;
    for (int type : types)
        probe(type, type == Fgl::BEFORE_FIELD ? column : -1, QStringLiteral("-1"), found);
    if (!found.isEmpty())
        emit addToQueue(batched(found));
}

void TableView::insertRow()
{
    FglForm *form = getForm();
    TableModel *source = tableModel();
    const QModelIndex current = currentIndex();
    if (!form || !form->context() || !source)
        return;
    const int r = current.row();
    const int c = current.column();
    if (r == -1) {
        qCDebug(lcArrays) << "TableView::insertRow NO INDEX FOUND!";
        return;
    }
    qCDebug(lcArrays) << "TableView::insertRow row:" << r << "column:" << c;
    const int count = form->context()->option(QStringLiteral("ARRCOUNT"));
    // The limit is checked against the program's ARRCOUNT, not the model's row count, which may
    // include the spare row.
    if (count >= m_array.maxArrSize) {
        const QString text = QStringLiteral("Max rows reached. Insert row failed.");
        qCWarning(lcArrays).noquote() << text;
        form->error(text);
        return;
    }
    const int sourceRow = filterModel()->mapToSource(current).row();
    source->insertRows(sourceRow, 1);
    form->context()->setOption(QStringLiteral("ARRCOUNT"), count + 1);
    noteChangedRow(r);

    // The insertion pushed the current cell down by one, so going back to row r is a real move. It
    // is kept quiet because the events of the new row are queued explicitly below.
    m_events.ignoreFocus = true;
    m_events.sendevents = false;
    placeCursor(model()->index(r, c));

    // A row inserted before this one and not left yet is done now.
    QList<int> events{Fgl::BEFORE_ROW, Fgl::BEFORE_INSERT, Fgl::BEFORE_FIELD};
    if (m_events.insertedRow.isValid())
        events.prepend(Fgl::AFTER_INSERT);
    // A persistent index follows the row when others are inserted or removed above it, so
    // fieldChanged can still recognise it on leaving.
    m_events.insertedRow = source->index(sourceRow, 0);
    queueRowEditEvents(events, c);
}

bool TableView::isInsertedRow(const QModelIndex &cell) const
{
    const QSortFilterProxyModel *filter = filterModel();
    if (!m_events.insertedRow.isValid() || !cell.isValid() || !filter || cell.model() != filter)
        return false;
    // The cell is a view index and the remembered row a source index, so they are compared as
    // source rows.
    return filter->mapToSource(cell).row() == m_events.insertedRow.row();
}

bool TableView::takeAfterInsertOfCurrentRow()
{
    if (!isInsertedRow(currentIndex()))
        return false;
    // Clearing the mark makes this succeed once per inserted row, so AFTER INSERT is not reported
    // again when the cursor leaves.
    m_events.insertedRow = QPersistentModelIndex();
    return true;
}

void TableView::deleteRow()
{
    FglForm *form = getForm();
    TableModel *source = tableModel();
    const QModelIndex current = currentIndex();
    if (!form || !form->context() || !source)
        return;
    const int r = current.row();
    const int c = current.column();
    qCDebug(lcArrays) << "TableView::deleteRow row:" << r;
    if (r == -1) {
        qCDebug(lcArrays) << "TableView::deleteRow NO INDEX FOUND!";
        return;
    }
    // Only a row the program counts lowers ARRCOUNT; the spare row is not one of them.
    const int count = form->context()->option(QStringLiteral("ARRCOUNT"));
    const int sourceRow = filterModel()->mapToSource(current).row();
    // With an ARRCOUNT of 3 the spare row is source row 3, so deleting it leaves the count alone,
    // while deleting row 2 lowers it to 2.
    if (sourceRow < count)
        form->context()->setOption(QStringLiteral("ARRCOUNT"), qMax(0, count - 1));
    noteChangedRow(r);

    m_events.sendevents = false;
    // The cursor is taken off the row before the removal, so the selection model does not pick a
    // new current cell by itself and report it.
    placeCursor(QModelIndex());
    {
        const QSignalBlocker blocker(this);
        source->removeRows(sourceRow, 1);
    }
    // The previous move used up the flag, so it is set again for this one. The cursor goes to the
    // row above, or stays at row 0 when the first row was deleted.
    m_events.sendevents = false;
    placeCursor(model()->index(r > 0 ? r - 1 : 0, c));

    queueRowEditEvents({Fgl::AFTER_DELETE, Fgl::BEFORE_ROW, Fgl::BEFORE_FIELD}, c);
}
