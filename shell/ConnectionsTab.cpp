/*
 * Shows the listener's connections in a read-only table, one row per socket. addConnection takes
 * the listener's current socket, adds its row and ties its disconnected signal to delConnection,
 * which removes the row again by peer port.
 */
#include "ConnectionsTab.h"

#include "ClientSocket.h"
#include "ClientTcp.h"
#include "MainFrame.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

ConnectionsTab::ConnectionsTab(QWidget *parent)
    : QWidget(parent)
{
    connectionTable = new QTableWidget(0, 4, this);
    connectionTable->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Id"), QStringLiteral("Typ"), QStringLiteral("Date")});
    connectionTable->verticalHeader()->hide();
    connectionTable->setShowGrid(false);
    connectionTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    connectionTable->setSelectionMode(QAbstractItemView::SingleSelection);
    connectionTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connectionTable->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Connections:"), this));
    layout->addWidget(connectionTable);
}

void ConnectionsTab::setListener(ClientTcp *listener)
{
    m_listener = listener;
}

// m_listener turns null when its object is destroyed, and the main window's listener is then used
// again. The result can be null, so callers have to check it.
ClientTcp *ConnectionsTab::listener() const
{
    if (m_listener)
        return m_listener;
    return MainFrame::lastmainframe ? MainFrame::lastmainframe->clientTcp() : nullptr;
}

void ConnectionsTab::addConnection()
{
    ClientTcp *server = listener();
    ClientSocket *socket = server ? server->currentSocket() : nullptr;
    if (!socket)
        return;
    connect(socket, &QAbstractSocket::disconnected, this, &ConnectionsTab::delConnection);
    const quint16 port = socket->peerPort();
    const int row = connectionTable->rowCount();
    connectionTable->insertRow(row);
    // This text is what delConnection compares to find the row, so it has to stay the plain port
    // number.
    connectionTable->setItem(row, 0, new QTableWidgetItem(QString::number(port)));
    ports.append(port);
}

void ConnectionsTab::delConnection()
{
    auto *socket = qobject_cast<QAbstractSocket *>(sender());
    if (!socket)
        return;
    const QString port = QString::number(socket->peerPort());
    // Runs from the bottom because removeRow moves later rows up: with matches in rows 1 and 2, an
    // upward loop would remove 1 and then skip the other.
    for (int row = connectionTable->rowCount() - 1; row >= 0; --row) {
        if (connectionTable->item(row, 0) && connectionTable->item(row, 0)->text() == port)
            connectionTable->removeRow(row);
    }
    ports.removeAll(socket->peerPort());
}
