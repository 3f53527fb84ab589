#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class Action;
class QAbstractButton;
class QAction;
class QPushButton;

// The popup of a MENU in "pulldown" style, shown beside the option button that opened it.
class RingMenuPulldown : public QWidget
{
    Q_OBJECT

public:
    RingMenuPulldown(QString title, QString comment, QString style, QString image, QWidget *parent = nullptr);

    QPushButton *createButton(int id, QString text, QString tooltip);
    Action *getAction(QString name);
    void hideButton(QString name);
    void showButton(QString name);
    QList<QAction *> actions() const;
    static QAbstractButton *buttonForAction(QAction *action);

    // False when the popup has no anchor.
    bool placeBesideAnchor();
    void moveInside(const QPoint &point);
    void setFocusOnButton();
    void closeWindow();

    // The option button the popup opens beside.
    QPointer<QWidget> anchor;

public slots:
    void closeWindowAndTrigger();
};
