#include "SSHTunnel.h"

#include "ProtocolHandler.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
QMutex s_sshSessionMutex;
constexpr int pollMs = 50;
} // namespace

SSHTunnel::SSHTunnel(QObject *parent)
    : QThread(parent)
    , m_session(new ProtocolHandler(this))
{
}

SSHTunnel::~SSHTunnel()
{
    closeChannel();
    wait();
    m_session->wait();
}

QMutex *SSHTunnel::sshSessionMutex()
{
    return &s_sshSessionMutex;
}

void SSHTunnel::deliver(const QByteArray &data)
{
    QMutexLocker lock(&s_sshSessionMutex);
    m_incoming.append(data);
    m_wake.wakeAll();
}

void SSHTunnel::closeChannel()
{
    QMutexLocker lock(&s_sshSessionMutex);
    m_closed = true;
    m_wake.wakeAll();
}

void SSHTunnel::sendData(QString line)
{
    // The runtime expects the escaped line feed once, not escaped twice.
    line.replace(QStringLiteral("&amp;#x0A;"), QStringLiteral("&#x0A;"));
    QMutexLocker lock(&s_sshSessionMutex);
    m_outgoing.append(line);
    m_wake.wakeAll();
}

QByteArray SSHTunnel::encodeLine(const QString &line) const
{
    const QString text = line + QLatin1Char('\n');
    if (m_session->encodingName().contains(QLatin1String("UTF8")))
        return text.toUtf8();
    return text.toLatin1();
}

bool SSHTunnel::writeChannel(const QByteArray &bytes)
{
    Q_UNUSED(bytes)
    return false;
}

void SSHTunnel::feedSession(const QByteArray &data)
{
    // The session consumes one batch per run; wait until it is idle.
    while (m_session->isRunning())
        QThread::msleep(pollMs);
    m_session->tunnel = this;
    m_session->appendInput(data);
    m_session->start(QThread::InheritPriority);
}

void SSHTunnel::run()
{
    for (;;) {
        QStringList lines;
        QList<QByteArray> chunks;
        bool closed = false;
        {
            QMutexLocker lock(&s_sshSessionMutex);
            if (m_outgoing.isEmpty() && m_incoming.isEmpty() && !m_closed)
                m_wake.wait(&s_sshSessionMutex, pollMs);
            lines.swap(m_outgoing);
            chunks.swap(m_incoming);
            closed = m_closed;
        }
        for (const QString &line : std::as_const(lines)) {
            if (!writeChannel(encodeLine(line)))
                qDebug() << "ERROR";
        }
        for (const QByteArray &chunk : std::as_const(chunks))
            feedSession(chunk);
        if (closed)
            break;
    }
    m_session->wait();
    m_session->closeAllScreenHandler();
    emit unBound();
}
