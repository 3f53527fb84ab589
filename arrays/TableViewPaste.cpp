#include "TableView.h"

bool TableView::startPaste(const QString &text) { Q_UNUSED(text); return false; }
void TableView::continuePaste() {}
void TableView::abortPaste(const QString &message) { Q_UNUSED(message); }
QList<QStringList> TableView::clipboardCells(const QString &text) { Q_UNUSED(text); return {}; }
QString pasteColumnName(const QString &name) { return name; }
