// Drag and drop of the Gantt view: a bar drag is a table-cell drag of the hidden table, and a
// drop on the chart becomes the table's ordinary cell drop with the drop point on the form.
#include "GanttWidget.h"

#include "FglDates.h"
#include "FglForm.h"
#include "TableView.h"
#include "ThemeColors.h"

#include <QDrag>
#include <QDropEvent>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Runs a bar drag from start to end. Nothing happens unless the form is enabled, the row has an
// index in the table, and the table would accept its own cell as a drag.
void GanttWidget::startBarDrag(int row, const QPoint &pressPos)
{
    if (!m_table)
        return;
    FglForm *form = m_table->getForm();
    const QModelIndex index = sinkIndexForRow(row);
    if (!form || !form->isEnabled() || !index.isValid())
        return;
    auto *data = new QMimeData;
    data->setText(cell(row, m_textColumn));
    TableView::setCellDragReference(data, m_table->cellReference(index));
    if (!m_table->acceptsCellDrag(m_table, data)) {
        // No QDrag owns the data yet, so it has to be deleted here; after setMimeData the drag
        // owns it.
        delete data;
        return;
    }
    fprintf(stderr, ">>> Gantt: drag of the bar of row %d\n", row + 1);
    // The table is the source: to every drop target this is an ordinary cell drag.
    auto *drag = new QDrag(m_table);
    drag->setMimeData(data);
    if (QGraphicsRectItem *bar = m_barByRow.value(row)) {
        // Only the visible part of the bar can be grabbed, so its rectangle is cut to the
        // viewport. A bar scrolled wholly out of sight gives an empty area and the drag goes
        // without a picture.
        const QRect area = mapFromScene(bar->sceneBoundingRect()).boundingRect() & viewport()->rect();
        if (!area.isEmpty()) {
            drag->setPixmap(viewport()->grab(area));
            // Offset of the press inside the picture, which keeps the bar under the pointer where
            // it was gripped. A press at x 130 on an area starting at 100 gives 30.
            drag->setHotSpot(pressPos - area.topLeft());
        }
    }
    // Blocks until the drag ends, while drag events still reach this widget.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Tells a bar of this chart from a foreign cell. The source must be the hidden table, and the
// reference must have three parts with this table's name first; otherwise the result is -1 and no
// fixed-bar rule applies.
int GanttWidget::draggedBarRow(const QDropEvent *event) const
{
    if (!m_table || event->source() != m_table || !event->mimeData())
        return -1;
    const QStringList reference = TableView::cellDragReference(event->mimeData());
    if (reference.size() != 3 || reference.at(0) != m_table->tableName())
        return -1;
    bool ok = false;
    const int n = reference.at(1).toInt(&ok);
    // The reference counts rows from 1 and the items from 0, so "3" becomes row 2.
    return ok ? n - 1 : -1;
}

// Resolves a viewport point in steps: reject points off the chart area, find the line and axis
// hour, check the working windows, convert to date and clock hour, then look for the insert place
// among the bars of the slot. An early return leaves the target invalid.
GanttWidget::DropTarget GanttWidget::dropTargetAt(const QPoint &viewportPoint) const
{
    DropTarget target;
    if (m_dayCount <= 0 || !m_axisStart.isValid() || m_lines.isEmpty() || m_pxPerHour <= 0)
        return target;
    // Row headers and legend lie over the chart, so a point on them would otherwise resolve to the
    // line and time hidden beneath. The top-level item carries the name, whichever child was hit.
    for (QGraphicsItem *item : items(viewportPoint)) {
        const QString topName = item->topLevelItem()->data(0).toString();
        if (topName == QLatin1String("headercolumn") || topName == QLatin1String("legendstrip"))
            return target;
    }
    const QPointF scenePoint = mapToScene(viewportPoint);
    if (scenePoint.x() < 0 || scenePoint.y() < 0)
        return target;
    const double hours = hoursForX(scenePoint.x());
    const int index = int(scenePoint.y() / lineHeight);
    if (index >= m_lines.size() || hours >= 24.0 * m_dayCount)
        return target;
    const QString line = m_lines.at(index);

    // A line without any window takes drops at all hours; one with windows takes them only inside.
    // Windows are half open: 8 to 12 includes 8 and excludes 12.
    bool hasWindows = false;
    bool inWindow = false;
    for (const Item &item : m_items) {
        if (item.kind != QLatin1Char('A') || item.line != line)
            continue;
        hasWindows = true;
        inWindow = inWindow
                   || (hoursFromAxisStart(item.date, item.from) <= hours && hoursFromAxisStart(item.date, item.to) > hours);
    }
    if (hasWindows && !inWindow)
        return target;

    // Axis hours start at the day start, so it is added back before splitting into days. With a
    // day start of 6, axis hour 20 is clock 26, which gives the next date and hour 2.
    const double clock = hours + m_dayStartHour;
    const double day = std::floor(clock / 24);
    target.valid = true;
    target.line = line;
    target.date = m_axisStart.addDays(qint64(day));
    target.hour = clock - 24 * day;
    target.hours = hours;

    // Slots are cut in axis hours, not clock hours. With bands of 8, axis hour 37 lies in the day
    // from 24 and the slot from 32 to 40.
    const double dayStart = 24 * std::floor(hours / 24);
    double slotStart = dayStart;
    double slotEnd = dayStart + 24;
    if (m_bandHours > 0) {
        slotStart = dayStart + m_bandHours * std::floor((hours - dayStart) / m_bandHours);
        // The last band ends with the day: with bands of 10, hour 23 gets the slot 20 to 24.
        slotEnd = qMin(slotStart + m_bandHours, dayStart + 24);
    }
    struct Bar
    {
        double start;
        double end;
        int row;
    };
    QList<Bar> bars;
    for (const Item &item : m_items) {
        if (item.kind != QLatin1Char('B') || item.line != line)
            continue;
        const double start = hoursFromAxisStart(item.date, item.from);
        // A bar belongs to the slot in which it starts, even if it runs on beyond the slot's end.
        if (start >= slotStart && start < slotEnd)
            bars << Bar{start, hoursFromAxisStart(item.date, item.to), item.row};
    }
    // Stable, so bars with equal starts keep their item order and the insert row does not vary.
    std::stable_sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) { return a.start < b.start; });
    target.insertHours = slotStart;
    target.insertRow = -1;
    for (const Bar &bar : bars) {
        // The middle of a bar decides between before and after. With bars 32 to 34 and 35 to 39,
        // pointer 36 gives the place before the second bar at 35; pointer 38 passes both and gives
        // 39 with row -1.
        if ((bar.start + bar.end) / 2 > hours) {
            target.insertHours = bar.start;
            target.insertRow = bar.row;
            break;
        }
        target.insertHours = bar.end;
    }
    return target;
}

// Adds to the geometry what the form and the dragged bar allow. A draggedRow of -1 skips the
// fixed-bar test.
bool GanttWidget::dropAllowedAt(const QPoint &viewportPoint, int draggedRow, DropTarget *target) const
{
    *target = DropTarget();
    if (!m_table || !m_table->getForm())
        return false;
    *target = dropTargetAt(viewportPoint);
    if (!target->valid)
        return false;
    if (draggedRow >= 0) {
        for (const Item &item : m_items) {
            // A fixed bar moves only in time.
            if (item.row == draggedRow && item.kind == QLatin1Char('B') && item.fixed && item.line != target->line) {
                *target = DropTarget();
                return false;
            }
        }
    }
    // A drop is taken only while the form waits for input, and target stays filled when it does
    // not.
    return m_table->getForm()->isWaitingForResponse();
}

bool GanttWidget::dropAllowed(const QDropEvent *event, DropTarget *target) const
{
    *target = DropTarget();
    if (!m_table || !m_table->acceptsCellDrag(event->source(), event->mimeData()))
        return false;
    return dropAllowedAt(event->position().toPoint(), draggedBarRow(event), target);
}

// Builds the three texts kept on the form: line, date in the DBDATE format, and hour with two
// decimals, so 13.5 goes into the conversion as "13.50".
QStringList GanttWidget::dragTimeValues(const DropTarget &target) const
{
    // Without DBDATE the program reads dates in the 4GL default order.
    QString dbdate = Fgl::env.value(QStringLiteral("DBDATE"));
    if (dbdate.isEmpty())
        dbdate = QStringLiteral("MDY4/");
    return {target.line, target.date.toString(Fgl::dbDateToFormat(dbdate)),
            Fgl::tesk_to_fgl(QString(), QString::number(target.hour, 'f', 2), Fgl::DECIMAL)};
}

void GanttWidget::showInsertMarker(const DropTarget &target)
{
    // An invalid target has no line to draw on, so the marker goes away instead.
    if (!target.valid) {
        removeInsertMarker();
        return;
    }
    // One marker is reused for the whole drag and only moved.
    if (!m_insertMarker) {
        m_insertMarker = scene()->addLine(QLineF(), QPen(ThemeColors::textColor(), 3));
        m_insertMarker->setZValue(6);
        m_insertMarker->setData(0, QStringLiteral("insertmarker"));
    }
    const double x = xForHours(target.insertHours);
    const double y = yForLine(target.line);
    m_insertMarker->setLine(x, y + 1, x, y + 27);
    m_insertMarker->setData(1, target.insertRow);
}

void GanttWidget::removeInsertMarker()
{
    // Deleting the item also takes it out of the scene. The pointer must be cleared, because
    // showInsertMarker creates a new line only when it is null.
    delete m_insertMarker;
    m_insertMarker = nullptr;
}

// Scroll step for a pointer near an edge, zero elsewhere. The left zone begins after the row
// headers: with a header of 60 and a viewport 800 wide, x up to 83 scrolls left and x from 775
// scrolls right. A corner scrolls both ways.
QPoint GanttWidget::dragScrollDelta(const QPoint &p) const
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    int dx = 0;
    int dy = 0;
    if (p.x() <= int(m_headerWidth) + 23)
        dx = -16;
    else if (p.x() >= width - 25)
        dx = 16;
    if (p.y() <= 23)
        dy = -16;
    else if (p.y() >= height - 25)
        dy = 16;
    return QPoint(dx, dy);
}

void GanttWidget::dragAutoScroll()
{
    const QPoint step = dragScrollDelta(m_dragPos);
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int oldH = h->value();
    const int oldV = v->value();
    h->setValue(oldH + step.x());
    v->setValue(oldV + step.y());
    // Scroll bars clamp their value, so no change on either means the end is reached or the
    // pointer has left the edge zone. The next move event in a zone starts the timer again.
    if (h->value() == oldH && v->value() == oldV) {
        m_dragScrollTimer->stop();
        return;
    }
    // The chart moved under the resting pointer.
    DropTarget target;
    if (dropAllowedAt(m_dragPos, m_draggedRow, &target))
        showInsertMarker(target);
    else
        removeInsertMarker();
}

// Accepts a suitable cell even where the present point allows no drop: Qt sends move events only
// after an accepted enter, and the pointer may still reach a valid place.
void GanttWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_table || !m_table->acceptsCellDrag(event->source(), event->mimeData())) {
        event->ignore();
        return;
    }
    DropTarget target;
    if (dropAllowed(event, &target))
        showInsertMarker(target);
    else
        removeInsertMarker();
    // Kept because the scroll timer has no event from which to read the row.
    m_draggedRow = draggedBarRow(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void GanttWidget::dragMoveEvent(QDragMoveEvent *event)
{
    m_dragPos = event->position().toPoint();
    // Scrolling depends on position alone, so a forbidden spot at the edge still scrolls towards
    // allowed ones.
    if (dragScrollDelta(m_dragPos).isNull())
        m_dragScrollTimer->stop();
    else if (!m_dragScrollTimer->isActive())
        m_dragScrollTimer->start();
    DropTarget target;
    if (dropAllowed(event, &target)) {
        showInsertMarker(target);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        removeInsertMarker();
        event->ignore();
    }
}

void GanttWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dragScrollTimer->stop();
    removeInsertMarker();
    event->accept();
}

void GanttWidget::dropEvent(QDropEvent *event)
{
    // The drag is over whatever the outcome, so timer and marker go before the check that can
    // return early.
    m_dragScrollTimer->stop();
    removeInsertMarker();
    DropTarget target;
    if (!dropAllowed(event, &target)) {
        event->ignore();
        return;
    }
    // Guarded, since the form may be gone by the time dropCell returns.
    QPointer<FglForm> form = m_table->getForm();
    const QStringList previous = form->lastGanttDrop();
    // Set before dropCell, so that the drop point is already on the form when the drop is handled.
    // A refused drop puts the previous values back.
    form->setLastGanttDrop(dragTimeValues(target));
    if (m_table->dropCell(event->mimeData(), QPoint(-1, -1))) {
        fprintf(stderr, ">>> Gantt: drop on line %s, %s %s\n", qPrintable(target.line),
                qPrintable(target.date.toString(Qt::ISODate)), qPrintable(QString::number(target.hour, 'f', 2)));
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    if (form)
        form->setLastGanttDrop(previous);
    event->ignore();
}
