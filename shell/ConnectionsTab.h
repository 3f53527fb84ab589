#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class ClientTcp;
class QTableWidget;

// A page listing the runtime connections that arrive at the listening port.
class ConnectionsTab : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectionsTab(QWidget *parent = nullptr);

    // The listener whose connections are listed; the main window's when none is set.
    void setListener(ClientTcp *listener);
    QTableWidget *table() const { return connectionTable; }

public slots:
    void addConnection();
    void delConnection();

private:
    ClientTcp *listener() const;

    QTableWidget *connectionTable = nullptr;
    QList<quint16> ports;
    QPointer<ClientTcp> m_listener;
};
