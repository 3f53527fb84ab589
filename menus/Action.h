#pragma once

#include <QAction>
#include <QString>

// A named 4GL action: menu option, dialog button, panel button, toolbar item or form action.
// Code finds these among a widget's actions with qobject_cast and matches them by name().
class Action : public QAction
{
    Q_OBJECT

public:
    Action(QString name, QString text, QObject *parent = nullptr);
    explicit Action(QObject *parent);
    ~Action() override;

    // The 4GL name, key-normalised: "F5" is held as "3004".
    QString name() const { return m_name; }
    void setName(QString name);

    QString image() const { return m_image; }
    void setImage(QString image);
    QString comment() const { return toolTip(); }
    void setComment(QString comment);
    QString defaultView() const { return m_defaultView; }
    void setDefaultView(QString view);

    QString acceleratorName() const { return m_accelerators[0]; }
    QString acceleratorName2() const { return m_accelerators[1]; }
    QString acceleratorName3() const { return m_accelerators[2]; }
    QString acceleratorName4() const { return m_accelerators[3]; }
    void setAcceleratorName(QString name);
    void setAcceleratorName2(QString name);
    void setAcceleratorName3(QString name);
    void setAcceleratorName4(QString name);
    // Rebuilds the shortcut list from the active slots.
    void checkAccelerators();

    // Public: the form switches off accelerators that collide with another enabled action.
    bool acceleratorActive[4] = {false, false, false, false};

    // The icon path an image text stands for.
    static QString imagePath(const QString &image);
    // The first Action of the list with that name. Both sides are key-normalised, so an
    // option "Help" is found under "help" as well as under "2008".
    static Action *find(const QList<QAction *> &actions, const QString &name);

private:
    void setAcceleratorSlot(int slot, const QString &name);

    QString m_name;
    QString m_image;
    QString m_accelerators[4];
    QString m_defaultView;
};
