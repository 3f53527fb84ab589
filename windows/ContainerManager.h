#pragma once

#include <QAtomicInt>
#include <QObject>

// Stand-in of the process-wide module container manager: only its MDI flag so far.
class ContainerManager : public QObject
{
    Q_OBJECT

public:
    // Created on first use, never null; safe from any thread.
    static ContainerManager *instance();

    // Written on the GUI thread, read by protocol threads ("ui.tesk.mdi").
    bool isMdiEnabled() const { return m_mdiEnabled.loadAcquire() != 0; }
    void setMdiEnabled(bool enabled);

private:
    ContainerManager() = default;

    QAtomicInt m_mdiEnabled{0};
};
