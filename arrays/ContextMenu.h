#pragma once

#include <QMenu>
#include <QString>

class QMouseEvent;

// A menu that stays open when an entry is clicked, so several checkable entries can be
// switched in one visit. Keyboard activation keeps the usual behaviour.
class ContextMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ContextMenu(QString title, QWidget *parent = nullptr);
    ~ContextMenu() override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
