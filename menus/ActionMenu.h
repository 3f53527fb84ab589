#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

class Action;
class QAbstractButton;
class QAction;
class QBoxLayout;
class QButtonGroup;
class QPushButton;

// The action panel of a form: one styled push button per action of the current dialog, in a
// fixed order (accept, cancel and escape, the function keys by number, then the rest).
class ActionMenu : public QGroupBox
{
    Q_OBJECT

public:
    ActionMenu(QString title, QString style, QWidget *parent = nullptr);
    ~ActionMenu() override;

    // id: the action's name; shortcut: the tool-tip text; position: insertion index, -1 appends.
    QPushButton *createButton(QString id, QString text, QString shortcut, QAction *action, int position);
    // Names are compared key-normalised, as actions hold them ("F5" and "3004" are one name).
    Action *getAction(QString name) const;
    QPushButton *buttonForAction(QString actionName) const;
    void removeButtonForAction(QString actionName);
    // The label as the caller gave it; the panel shows it with its ampersands doubled.
    void removeButton(QString name);
    QList<QPushButton *> buttons() const;
    // Actions of the visible, enabled buttons.
    QList<QAction *> actions() const;
    void sortButtons();
    int buttonSortKey(QPushButton *button) const;
    void hideButton(QString name);
    void hideButtons(bool hide);
    void removeButtons();
    void setAction(QString name, QAction *action);
    void setOrientation(Qt::Orientation const &orientation);

signals:
    void menuButtonPressed(QString id);
    void buttonsChanged();

public slots:
    void buttonClicked(int id);
    void buttonClicked(QAbstractButton *button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void takeOut(QPushButton *button);

    QBoxLayout *boxLayout = nullptr;
    QButtonGroup *buttonGroup = nullptr;
};
