#include "SSHTunnel.h"

#include "LoginSlots.h"
#include "SshDiagnostics.h"

#include <QByteArray>
#include <QMutexLocker>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int sessionPollMs = 50;
// A wait for the channel ends on data, a reply or a batch's end; the bound only covers what
// wakes nobody (the login session ending).
constexpr int idlePollMs = 20;
// A tunnel waits for the next forwarded connection in these steps, each a look under the
// session mutex: in steps of 1 ms the waiting tunnel of every login session woke a thousand
// times a second, idle or not, and took the mutex from the tunnel carrying a call about once
// per call. A runtime's connection waits at most this long to be taken.
constexpr unsigned long acceptPollMs = 10;
constexpr int readChunk = 16 * 1024;
constexpr unsigned long teardownPauseMs = 1000;

} // namespace

SSHTunnel::SSHTunnel(ssh_session session, QSharedPointer<QMutex> sessionMutex)
    : session(session)
    , sessionMutex(std::move(sessionMutex))
{
    // Handshake answers and the adapter's own replies leave by this signal; on this road they
    // belong in the channel like every other reply.
    connect(&protocolSession, SIGNAL(makeResponse(QString)), this, LoginSlots::slotText(LoginSlots::tunnelSendData).constData(),
            Qt::DirectConnection);
    // One protocol thread for the connection's life, as the listener's connections keep it:
    // starting a thread per batch cost more than the batch.
    protocolSession.setKeepThread(true);
    // The session writes the replies it needs no widget for into the channel itself: handed to
    // this thread, each woke it once more.
    protocolSession.setStraightWriter([this](const QString &reply) { return writeStraight(reply); });
    connect(
        &protocolSession, &ProtocolHandler::batchFinished, this,
        [this] {
            batchRunning.store(false);
            // Only a tunnel thread that waits for the batch's end is woken: one that waits for
            // the channel has nothing to do with it, and each needless wake-up cost it a turn of
            // its loop, an empty read of the channel under the session mutex among it.
            if (waitingForBatchEnd.load())
                wake();
        },
        Qt::DirectConnection);
    wakeEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SSHTunnel::~SSHTunnel()
{
    wait();
    protocolSession.endThread();
    if (wakeEvent >= 0)
        ::close(wakeEvent);
}

void SSHTunnel::wake()
{
    if (wakeEvent < 0)
        return;
    const uint64_t one = 1;
    const ssize_t written = ::write(wakeEvent, &one, sizeof one);
    Q_UNUSED(written)
}

int SSHTunnel::channelDataArrived(ssh_session, ssh_channel, void *, uint32_t, int, void *tunnel)
{
    // Left in the channel for the tunnel thread's read. The tunnel thread itself reads the
    // channel again before it sleeps: only another reader of the session has to wake it.
    auto *self = static_cast<SSHTunnel *>(tunnel);
    if (QThread::currentThread() == self) {
        self->channelDrained = false;
    } else {
        self->fedElsewhere.store(true);
        self->wake();
    }
    return 0;
}

void SSHTunnel::channelEnded(ssh_session, ssh_channel, void *tunnel)
{
    auto *self = static_cast<SSHTunnel *>(tunnel);
    if (QThread::currentThread() == self)
        self->channelDrained = false;
    else
        self->fedElsewhere.store(true);
    self->wake();
}

void SSHTunnel::waitForActivity(int ms, bool watchSocket)
{
    pollfd fds[2] = {{wakeEvent, POLLIN, 0}, {sessionSocket, POLLIN, 0}};
    const int ready = ::poll(fds, watchSocket ? 2 : 1, ms);
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count = 0;
        const ssize_t read = ::read(wakeEvent, &count, sizeof count);
        Q_UNUSED(read)
    }
    // Only a queued reply or a batch's end leaves the channel as it was; the socket, another
    // reader, the bound running out or an error mean it is read again.
    if (ready <= 0 || !watchSocket || (fds[1].revents != 0) || fedElsewhere.exchange(false))
        channelDrained = false;
}

void SSHTunnel::deleteWhenFinished()
{
    auto deleteIfIdle = [this] {
        if (isFinished() && !protocolSession.isRunning())
            deleteLater();
    };
    connect(this, &QThread::finished, this, deleteIfIdle);
    connect(&protocolSession, &QThread::finished, this, deleteIfIdle);
    deleteIfIdle();
}

void SSHTunnel::detachSession()
{
    if (session.loadAcquire())
        dropChannelCallbacks();
    session.storeRelease(nullptr);
}

void SSHTunnel::dropChannelCallbacks()
{
    if (channel)
        ssh_remove_channel_callbacks(channel, &channelCallbacks);
}

void SSHTunnel::sendData(QString reply)
{
    // The runtime expects the escaped line feed once, not escaped twice.
    reply.replace(QStringLiteral("&amp;#x0A;"), QStringLiteral("&#x0A;"));
    {
        QMutexLocker locker(sessionMutex.data());
        replyQueue.append(reply);
        repliesQueued.store(true);
    }
    wake();
}

bool SSHTunnel::writeStraight(const QString &reply)
{
    const QString line = reply + QLatin1Char('\n');
    const QByteArray bytes = protocolSession.repliesInUtf8() ? line.toUtf8() : line.toLatin1();
    QMutexLocker locker(sessionMutex.data());
    // Behind the replies queued for this thread, never before them.
    if (!session.loadAcquire() || !channel || !replyQueue.isEmpty() || !ssh_channel_is_open(channel))
        return false;
    writeLine(bytes);
    return true;
}

void SSHTunnel::writeLine(const QByteArray &bytes)
{
    int written = -1;
    if (ssh_channel_is_open(channel))
        written = ssh_channel_write(channel, bytes.constData(), uint32_t(bytes.size()));
    if (written <= 0)
        SshDiagnostics::line(QStringLiteral("ERROR"));
}

void SSHTunnel::writeQueuedReplies()
{
    // Set before the wake-up that follows each queued reply: a reply missed here wakes the wait.
    if (!repliesQueued.load())
        return;
    // Taken and written under one hold of the mutex: a reply the session writes itself must not
    // come in between.
    QMutexLocker locker(sessionMutex.data());
    // Without the session the channel went with it.
    if (!session.loadAcquire())
        return;
    repliesQueued.store(false);
    const QStringList replies = std::exchange(replyQueue, QStringList());
    // Read after the replies were taken: a program's locale applies to its replies from then on.
    const bool utf8 = protocolSession.repliesInUtf8();
    for (const QString &reply : replies) {
        if (reply.isEmpty())
            continue;
        const QString line = reply + QLatin1Char('\n');
        writeLine(utf8 ? line.toUtf8() : line.toLatin1());
    }
}

bool SSHTunnel::acceptChannel()
{
    while (!channel) {
        if (!session.loadAcquire()) {
            SshDiagnostics::line(QStringLiteral("SSH tunnel: base_session gone (teardown), exiting accept loop"));
            return false;
        }
        {
            QMutexLocker locker(sessionMutex.data());
            ssh_session current = session.loadAcquire();
            if (!current)
                return false;
            int destinationPort = 0;
            char *originator = nullptr;
            int originatorPort = 0;
            channel = ssh_channel_open_forward_port(current, 0, &destinationPort, &originator, &originatorPort);
            ssh_string_free_char(originator);
            sessionSocket = ssh_get_fd(current);
            if (channel) {
                ssh_callbacks_init(&channelCallbacks);
                channelCallbacks.userdata = this;
                channelCallbacks.channel_data_function = &SSHTunnel::channelDataArrived;
                channelCallbacks.channel_eof_function = &SSHTunnel::channelEnded;
                channelCallbacks.channel_close_function = &SSHTunnel::channelEnded;
                ssh_set_channel_callbacks(channel, &channelCallbacks);
            }
        }
        if (!channel)
            QThread::msleep(acceptPollMs);
    }
    return true;
}

void SSHTunnel::waitForIdleSession()
{
    // The input buffer may be appended only while no batch runs; the batch's end wakes the wait.
    // Said before the look at the batch, both sequentially consistent: a batch that ends in
    // between sees the wait and wakes it.
    waitingForBatchEnd.store(true);
    // Not woken by the socket: what the runtime sends meanwhile waits for the batch's end
    // anyway, and a socket with bytes in it made every wait return at once, a spin for as long
    // as the batch ran.
    while (batchRunning.load())
        waitForActivity(sessionPollMs, false);
    waitingForBatchEnd.store(false);
}

void SSHTunnel::endProtocolThread()
{
    waitForIdleSession();
    protocolSession.endThread();
}

void SSHTunnel::run()
{
    if (!acceptChannel())
        return;
    emit bound();

    char buffer[readChunk + 1];
    for (;;) {
        // Before the look at the channel: a reply queued as the runtime ends its side still goes.
        writeQueuedReplies();
        {
            QMutexLocker locker(sessionMutex.data());
            ssh_session current = session.loadAcquire();
            if (!current || !channel || !ssh_channel_is_open(channel) || ssh_channel_is_eof(channel))
                break;
        }

        // Everything available now, so one protocol run sees as much input as possible. A
        // drained channel is not read again before the thread sleeps.
        QByteArray batch;
        while (!channelDrained) {
            int n = 0;
            {
                QMutexLocker locker(sessionMutex.data());
                if (!session.loadAcquire()) {
                    // The login session is being ended; it takes the channel with it.
                    locker.unlock();
                    endProtocolThread();
                    return;
                }
                n = ssh_channel_read_nonblocking(channel, buffer, readChunk, 0);
            }
            if (n == 0) {
                m_emptyReads.fetchAndAddRelaxed(1);
                channelDrained = true;
                break;
            }
            if (n < 0)
                break;
            // All bytes of the read go on, a zero byte among them included.
            batch.append(buffer, n);
            // Less than asked for: libssh handed over all it held after looking at the socket,
            // so a further read would only poll the socket once more and find nothing.
            if (n < readChunk)
                channelDrained = true;
        }

        if (!batch.isEmpty()) {
            waitForIdleSession();
            protocolSession.tunnel = this;
            protocolSession.appendInput(batch);
            batchRunning.store(true);
            protocolSession.startBatch();
        }

        // Asleep at once, until the socket, another reader, a reply or a batch's end wakes the
        // thread: it spun through hundreds of empty reads per call before, each a poll of the
        // socket under the session mutex the other threads wait for. Not after another look at
        // the channel and the replies first: the session's answer to the batch just handed over
        // is written under the session mutex, and the thread that waited for it there woke once
        // more per call. Replies queued while the thread waited for a batch's end took that
        // wait's wake-up: they are written first.
        if (channelDrained && !repliesQueued.load())
            waitForActivity(idlePollMs);
    }
    tearDown();
}

void SSHTunnel::tearDown()
{
    // The runtime may still send its last lines; they are not read any more.
    QThread::msleep(teardownPauseMs);
    if (channel) {
        QMutexLocker locker(sessionMutex.data());
        // Without the session the channel went with it.
        if (session.loadAcquire()) {
            dropChannelCallbacks();
            if (ssh_channel_is_open(channel))
                ssh_channel_send_eof(channel);
            ssh_channel_free(channel);
        }
        channel = nullptr;
    }
    // A batch still running could bind a new screen handler after the close below.
    endProtocolThread();
    protocolSession.closeAllScreenHandler();
    emit unBound();
}
