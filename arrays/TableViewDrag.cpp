#include "TableView.h"
#include <QMouseEvent>

void TableView::forwardedDragEvent(QEvent *event) { Q_UNUSED(event); }
void TableView::setCellDragReference(QMimeData *, const QStringList &) {}
QStringList TableView::cellDragReference(const QMimeData *) { return {}; }
bool TableView::acceptsCellDrag(const QObject *, const QMimeData *) const { return false; }
bool TableView::dialogDeclaresDragDrop() const { return false; }
bool TableView::dropCell(const QMimeData *, const QPoint &) { return false; }
void TableView::startCellDrag(const QPoint &) {}
bool TableView::disabledCellDrag(QMouseEvent *) { return false; }
void TableView::dragEnterEvent(QDragEnterEvent *e) { QTableView::dragEnterEvent(e); }
void TableView::dragMoveEvent(QDragMoveEvent *e) { QTableView::dragMoveEvent(e); }
void TableView::dropEvent(QDropEvent *e) { QTableView::dropEvent(e); }
void TableView::dragSuccess() {}
