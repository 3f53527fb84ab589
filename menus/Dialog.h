#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class Action;
class QAction;
class QPushButton;

// The button dialog of a MENU in "dialog" style; also the application's message box.
class Dialog : public QDialog
{
    Q_OBJECT

public:
    Dialog(QString title, QString comment, QString style, QString image, QWidget *parent,
           Qt::WindowFlags flags, bool noTopSpace);

    QPushButton *createButton(int id, QString text, QString tooltip, QString icon);
    void createAction(int id, QString text);
    Action *getAction(QString name);
    void hideButton(QString name);
    void showButton(QString name);
    QList<QAction *> actions() const;
    void fitIntoHost();
    void setFocusOnButton();
    void setBriselStyle();

    // Swallows key input application-wide for that many milliseconds.
    static void blockKeys(int ms);

    // Set before close() when the 4GL program ends the menu: no cancel or INTERRUPT then.
    bool closingByProgram = false;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
