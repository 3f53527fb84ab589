#pragma once

#include <QDomDocument>
#include <QString>
#include <QWidget>

class FglForm;

// Builds the start menu (a tree for "tree", a menu bar for "menu") from a start-menu document.
class XML2Menu : public QWidget
{
    Q_OBJECT

public:
    XML2Menu(QString position, QString formName);

    void setForm(FglForm *form);
    void readXML(QDomDocument document);
    QWidget *getMenu() const { return m_menu; }
    void applyExpandedFromSettings();

signals:
    void sendMenuCommand(QString exec);

private:
    QWidget *m_menu = nullptr;
};
