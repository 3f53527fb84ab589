#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

class Action;
class QAction;
class QPushButton;

// The ring menu of a 4GL MENU, shown on its form.
class RingMenu : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(bool hideButtons READ hideButtons WRITE setHideButtons)

public:
    RingMenu(QString title, QWidget *form, QString menuStyle, QWidget *parent = nullptr);

    QPushButton *createButton(int id, QString text, QString tooltip);
    void createAction(int id, QString text);
    Action *getAction(QString name);
    void hideButton(QString name);
    void showButton(QString name);
    // Arms and focuses the option; false when there is none of that name.
    bool selectButton(QString name);
    QList<QAction *> actions() const;
    QList<QPushButton *> buttons() const;
    bool isActionButton(QPushButton *button) const;
    void setOrientation(Qt::Orientation const &orientation);

    bool hideButtons() const { return m_hideButtons; }
    void setHideButtons(bool hide) { m_hideButtons = hide; }

    // The option named by the last NEXT OPTION; focus entering the menu goes there.
    QString armedOption;

    static void installMenuTrace();

signals:
    void buttonsChanged();

private:
    QWidget *m_form;
    bool m_hideButtons = false;
};
