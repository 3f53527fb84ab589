#pragma once

#include <QList>
#include <QObject>

class HostingWindow;

// The one application-wide filter of all program windows: a key press goes to the program
// window it belongs to (its tab keys), every other event passes after one type test, however
// many windows are open. Menu windows are never registered.
class ProgramWindowKeys : public QObject
{
    Q_OBJECT

public:
    static void add(HostingWindow *window);
    static void remove(HostingWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ProgramWindowKeys(QObject *parent);
    static ProgramWindowKeys *instance(bool create);

    QList<HostingWindow *> m_windows;
};
