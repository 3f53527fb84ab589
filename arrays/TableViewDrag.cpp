// Cell drag and drop between the screen arrays of one form, reported to the 4GL program as
// its ON ACTION "dragdrop" with the source and target cells on the form.
#include "TableView.h"

#include "FglForm.h"
#include "LogCategories.h"
#include "TableModel.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSortFilterProxyModel>

namespace {

// Marks the data of a cell drag; cellDragReference finds no reference in data that lacks this
// format.
const QString cellMimeType = QStringLiteral("application/x-tesk5-tablecell");

} // namespace

// Defined with the view: the model reaches the view's mouse and press cells only here.
QStringList TableModel::mimeTypes() const
{
    // Qt's stock drag handlers compare this list with the formats of the dragged data. mimeData
    // sets a text even when it is empty, so a cell drag matches.
    return {QStringLiteral("text/plain")};
}

// The passed indexes play no part: the text comes from the view's mouse cell and the reference
// from its pressed cell. A mouse index of the filter model is mapped to this model first, and one
// of any other model leaves the text empty. The caller owns the returned object.
QMimeData *TableModel::mimeData(const QModelIndexList &indexes) const
{
    Q_UNUSED(indexes);
    auto *drag = new QMimeData;
    const TableView *view = tableView();
    QString text;
    if (view) {
        QModelIndex mouse = view->getMouseModelIndex();
        if (const QSortFilterProxyModel *filter = view->filterModel(); filter && mouse.model() == filter)
            mouse = filter->mapToSource(mouse);
        if (mouse.isValid() && mouse.model() == this)
            text = data(mouse, Qt::DisplayRole).toString().trimmed();
    }
    drag->setText(text);
    if (view && view->pressedIndex().isValid())
        TableView::setCellDragReference(drag, view->cellReference(view->pressedIndex()));
    return drag;
}

// The parts are joined by line feeds in the order cellReference gives them, for example "items",
// "3", "price" becomes "items\n3\nprice".
void TableView::setCellDragReference(QMimeData *data, const QStringList &reference)
{
    if (data)
        data->setData(cellMimeType, reference.join(QLatin1Char('\n')).toUtf8());
}

QStringList TableView::cellDragReference(const QMimeData *data)
{
    if (!data || !data->hasFormat(cellMimeType))
        return {};
    // Empty parts are kept so that each part holds its position: "items\n3\n" still splits into
    // three, the number dropCell insists on.
    return QString::fromUtf8(data->data(cellMimeType)).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

bool TableView::dialogDeclaresDragDrop() const
{
    if (!getForm())
        return false;
    Fgl::Event probe;
    probe.type = Fgl::ON_ACTION;
    probe.attribute = QStringLiteral("dragdrop");
    // formHandler hands the probe back unchanged when the dialog has no such action, so a
    // different id means that a handler exists.
    return formHandler(probe).id != probe.id;
}

// Both views must belong to the same form. The source is null for a drag from another application,
// which fails the cast and is refused.
bool TableView::acceptsCellDrag(const QObject *source, const QMimeData *data) const
{
    const auto *from = qobject_cast<const TableView *>(source);
    return from && from->getForm() && getForm() && from->getForm() == getForm()
           && !cellDragReference(data).isEmpty() && dialogDeclaresDragDrop();
}

// Tracks press, move and release by hand to start a drag. Press and release return false even when
// they change the state; true comes back only for a move with the left button held while armed,
// also before the drag distance is reached. With a distance of 10, a move from (10,10) to (14,13)
// counts 7 and only returns true, while (16,15) counts 11 and starts the drag.
bool TableView::disabledCellDrag(QMouseEvent *event)
{
    FglForm *form = getForm();
    if (!form || !form->isEnabled() || !dialogDeclaresDragDrop()) {
        m_mouse.dragArmed = false;
        return false;
    }
    const QPoint position = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QModelIndex cell = indexAt(position);
        m_mouse.dragArmed = event->button() == Qt::LeftButton && cell.isValid();
        if (m_mouse.dragArmed) {
            m_mouse.pressedIndex = cell;
            m_mouse.dragStartPos = position;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_mouse.dragArmed = false;
        return false;
    case QEvent::MouseMove:
        if (!m_mouse.dragArmed || !(event->buttons() & Qt::LeftButton))
            return false;
        if ((position - m_mouse.dragStartPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Disarmed before the drag starts, because exec() runs until the drop and the button
            // release may never arrive here; a flag left set could start a second drag.
            m_mouse.dragArmed = false;
            startCellDrag(m_mouse.dragStartPos);
        }
        return true;
    default:
        return false;
    }
}

void TableView::startCellDrag(const QPoint &position)
{
    if (!m_mouse.pressedIndex.isValid() || !model())
        return;
    QMimeData *data = model()->mimeData({QModelIndex(m_mouse.pressedIndex)});
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag object takes ownership of the data here.
    drag->setMimeData(data);
    const QRect rect = visualRect(m_mouse.pressedIndex);
    drag->setPixmap(viewport()->grab(rect));
    // The hot spot is relative to the cell, so the picture stays under the pointer where it was
    // grabbed: a press at (130,45) in a cell starting at (100,40) gives (30,5).
    drag->setHotSpot(position - rect.topLeft());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Returns true only when the action was sent to the program. The form must be waiting for a
// response, and a cell dropped on itself is refused.
bool TableView::dropCell(const QMimeData *data, const QPoint &position)
{
    FglForm *form = getForm();
    const QStringList source = cellDragReference(data);
    if (!form || !form->isWaitingForResponse() || source.size() != 3)
        return false;
    const QStringList target = cellReference(indexAt(position));
    if (target == source)
        return false;
    // Stored before the action is sent, so that the cells are in place when the program handles
    // it. The source's parts come first, then the target's.
    form->setLastTableDrop(source + target);
    form->sendOnAction(QStringLiteral("dragdrop"));
    return true;
}

void TableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsCellDrag(event->source(), event->mimeData())) {
        event->ignore();
        return;
    }
    // The base class runs first for its own drag state; its verdict on the event is then replaced
    // by the one made here.
    QTableView::dragEnterEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TableView::dragMoveEvent(QDragMoveEvent *event)
{
    FglForm *form = getForm();
    // The waiting state is tested on each move, not on entry, so a form that becomes busy or ready
    // during the drag changes the answer at once.
    if (!acceptsCellDrag(event->source(), event->mimeData()) || !form || !form->isWaitingForResponse()) {
        event->ignore();
        return;
    }
    QTableView::dragMoveEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TableView::dropEvent(QDropEvent *event)
{
    // The base drop handler is not called, as it would offer the data to the model. Its closing
    // steps are therefore done here, for refused drops too: scrolling stops, the dragging state
    // ends and the viewport is repainted.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (acceptsCellDrag(event->source(), event->mimeData()) && dropCell(event->mimeData(), event->position().toPoint())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// Lets code outside the class pass drag events to the protected handlers. The event type decides
// each cast, and other types are left untouched.
void TableView::forwardedDragEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        break;
    case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent *>(event));
        break;
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent *>(event));
        break;
    case QEvent::DragLeave:
        QTableView::dragLeaveEvent(static_cast<QDragLeaveEvent *>(event));
        break;
    default:
        break;
    }
}

void TableView::dragSuccess()
{
    qCDebug(lcArrays) << "drag done";
}
