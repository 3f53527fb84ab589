#pragma once

#include <QMenu>
#include <QString>

// A menu whose checkable entries toggle without closing it.
class ContextMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ContextMenu(QString title, QWidget *parent = nullptr);
};
