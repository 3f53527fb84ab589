#pragma once

#include <QList>
#include <QMenu>
#include <QString>

class Action;

// A 4GL menu shown as a plain popup menu.
class Pulldown : public QMenu
{
    Q_OBJECT

public:
    explicit Pulldown(QWidget *parent = nullptr);

    Action *getAction(QString name);
    QList<QAction *> actions() const;
    void refresh();

signals:
    void PulldownActionPressed(QString name);
    void closeEvent();

public slots:
    void actionClicked(int id);
};
