#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

class Action;
class QAction;
class QPushButton;

// The action panel of a form: one push button per action.
class ActionMenu : public QGroupBox
{
    Q_OBJECT

public:
    ActionMenu(QString title, QString style, QWidget *parent = nullptr);

    // Null when no action has the name.
    Action *getAction(QString name) const;
    // A position of 0 or more inserts the button there, a negative one appends it.
    QPushButton *createButton(QString id, QString text, QString shortcut, QAction *action, int position);
    void removeButton(QString text);
    QWidget *buttonForAction(QString actionName) const;
    void removeButtonForAction(QString actionName);
    QList<QPushButton *> buttons() const;
    QList<QAction *> actions() const;
    void sortButtons();
    void setOrientation(Qt::Orientation const &orientation);

signals:
    void buttonsChanged();
};
