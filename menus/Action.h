#pragma once

#include <QAction>
#include <QString>

// A named 4GL action: menu option, dialog button, panel button, toolbar item or form action.
class Action : public QAction
{
    Q_OBJECT

public:
    Action(QString name, QString text, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(QString name);

    QString image() const { return m_image; }
    void setImage(QString image);
    QString comment() const { return toolTip(); }
    void setComment(QString comment);
    QString defaultView() const { return m_defaultView; }
    void setDefaultView(QString view);

    QString acceleratorName;
    QString acceleratorName2;
    QString acceleratorName3;
    QString acceleratorName4;
    bool acceleratorActive[4] = {false, false, false, false};

    void setAcceleratorName(QString name);
    void setAcceleratorName2(QString name);
    void setAcceleratorName3(QString name);
    void setAcceleratorName4(QString name);
    // Rebuilds the shortcut list from the active, non-empty accelerator names.
    void checkAccelerators();

private:
    QString m_name;
    QString m_image;
    QString m_defaultView;
};
