#include "ProtocolHandler.h"
#include "ProtocolLogging.h"
#include "TextHelpers.h"

#include "CommandLine.h"
#include "DesktopProtocolAdapter.h"
#include "Diagnostics.h"
#include "FrameRepair.h"
#include "FrameRows.h"
#include "IDesktopServices.h"
#include "Incidents.h"
#include "ProtocolTrace.h"
#include "MaskedReplies.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "ScreenHandlerRegistry.h"
#include "SecretText.h"
#include "SignalStack.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <utility>

namespace {

const QByteArray envelopeEnd = QByteArrayLiteral("</ENVELOPE>");
// Bytes besides the largest envelope of a batch that are copied out, so that it can keep the buffer.
constexpr qsizetype keptTailBytes = 64 * 1024;
// A frame this large takes long enough to parse that the calls before it go to the GUI first.
constexpr qsizetype largeFrameBytes = 64 * 1024;

// Without a string of its own for the number.
void appendNumber(QString &text, int value)
{
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(QLatin1String(digits, int(end.ptr - digits)));
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Large files travel Base64-encoded inside one envelope, so the bound is far above any frame
// a runtime sends; it only stops a peer that never closes its envelope.
constexpr qsizetype defaultMaxUnframedBytes = qsizetype(256) * 1024 * 1024;

} // namespace

qsizetype ProtocolHandler::s_maxUnframedBytes = defaultMaxUnframedBytes;

ProtocolHandler::ProtocolHandler(QObject *parent)
    : QThread(parent)
{
    TESK::trace("ProtocolHandler", "ProtocolHandler", "QObject *parent");
    adapter = std::make_unique<DesktopProtocolAdapter>(this, nullptr);
    parser.setCallbacks(adapter.get());
}

ProtocolHandler::~ProtocolHandler()
{
    TESK::trace("ProtocolHandler", "~ProtocolHandler", "");
    endThread();
    endSettingsTransfer();
    ScreenHandlerRegistry::forgetSession(this);
    parser.setCallbacks(nullptr);
    adapter.reset();
    SecretText::wipe(m_password);
}

void ProtocolHandler::setHandshakeAnswers(const QString &user, const QString &password,
                                          const QString &program)
{
    m_user = user;
    SecretText::wipe(m_password);
    m_password = password;
    m_programName = program;
}

void ProtocolHandler::setRecordReplayOptions(const QStringList &arguments)
{
    const CommandLine line = CommandLine::parseEvery(arguments);
    recordFlag = line.record;
    replayFlag = line.replay;
    // Both options write the one name, -r after -d, so -r wins when both are given.
    if (line.record)
        recordReplayFile = line.recordFile;
    if (line.replay)
        recordReplayFile = line.replayFile;
}

void ProtocolHandler::appendInput(const QByteArray &bytes)
{
    QMutexLocker locker(&inputMutex);
    // Shared, not copied: the caller lets its copy go, and a large line is then held once.
    // Blanks left behind the last envelope mean nothing to the cut and are let go.
    if (std::all_of(inputBuffer.cbegin(), inputBuffer.cend(), isSpaceByte)) {
        inputBuffer = bytes;
        m_scannedBytes = 0;
        ++m_inputReplaced;
        return;
    }
    // Grown by doubling through reserve(), which reallocates in place; append() alone moves a
    // growing buffer into a new one and holds both at once, twice the memory of a large frame.
    const qsizetype needed = inputBuffer.size() + bytes.size();
    if (needed > inputBuffer.capacity())
        inputBuffer.reserve(qMax(needed, 2 * inputBuffer.capacity()));
    inputBuffer.append(bytes);
}

void ProtocolHandler::setKeepThread(bool keep)
{
    m_keepThread = keep;
}

void ProtocolHandler::startBatch()
{
    if (!m_keepThread) {
        start(QThread::InheritPriority);
        return;
    }
    bool wake = false;
    {
        QMutexLocker locker(&inputMutex);
        m_batchPending = true;
        m_endThread = false;
        wake = std::exchange(m_threadAsleep, false);
    }
    if (wake)
        m_batchWake.release();
    if (!isRunning())
        start(QThread::InheritPriority);
}

void ProtocolHandler::endThread()
{
    if (!m_keepThread) {
        wait();
        return;
    }
    bool wake = false;
    {
        QMutexLocker locker(&inputMutex);
        m_endThread = true;
        wake = std::exchange(m_threadAsleep, false);
    }
    if (wake)
        m_batchWake.release();
    wait();
}

QByteArray ProtocolHandler::pendingInput() const
{
    QMutexLocker locker(&inputMutex);
    return inputBuffer;
}

bool ProtocolHandler::batchBusy() const
{
    QMutexLocker locker(&inputMutex);
    return m_inBatch || m_batchPending;
}

qsizetype ProtocolHandler::pendingInputSize() const
{
    QMutexLocker locker(&inputMutex);
    return inputBuffer.size() - m_scannedBytes;
}

bool ProtocolHandler::idleOrNotify()
{
    QMutexLocker locker(&inputMutex);
    if (!m_inBatch && !m_batchPending)
        return true;
    m_notifyIdle = true;
    return false;
}

QString ProtocolHandler::encodingName() const
{
    QMutexLocker locker(&inputMutex);
    return m_encodingName;
}

void ProtocolHandler::setEncodingName(const QString &name)
{
    QMutexLocker locker(&inputMutex);
    m_encodingName = name;
    m_repliesInUtf8.store(isUtf8Locale(name), std::memory_order_release);
}

QList<ScreenHandler *> ProtocolHandler::boundScreenHandlers() const
{
    // A list of its own, not a copy of the hash: the session thread changes the hash in place
    // once no copy shares it, and ThreadSanitizer cannot see that order.
    QList<QPointer<ScreenHandler>> bound;
    {
        QMutexLocker locker(&inputMutex);
        bound = screenHandlers.values();
    }
    QList<ScreenHandler *> result;
    for (const QPointer<ScreenHandler> &handler : std::as_const(bound)) {
        if (handler)
            result.append(handler.data());
    }
    return result;
}

void ProtocolHandler::rememberScreenHandler(int programId, ScreenHandler *handler)
{
    {
        QMutexLocker locker(&inputMutex);
        screenHandlers.insert(programId, handler);
    }
    // Direct: it runs on the thread that deletes the handler, before the memory goes.
    connect(handler, &QObject::destroyed, this, &ProtocolHandler::forgetScreenHandler,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

ScreenHandler *ProtocolHandler::boundScreenHandler(int programId) const
{
    QMutexLocker locker(&inputMutex);
    return screenHandlers.value(programId).data();
}

void ProtocolHandler::forgetScreenHandler(QObject *handler)
{
    QMutexLocker locker(&inputMutex);
    // Its guard already reads null: the entries of the handler going are the empty ones.
    screenHandlers.removeIf([handler](const QHash<int, QPointer<ScreenHandler>>::iterator it) {
        return it.value().isNull() || static_cast<QObject *>(it.value().data()) == handler;
    });
}

namespace {

// The batch trimmed of ASCII white space when that leaves something as short as a handshake
// keyword, else empty: no keyword can match a longer batch, and trimming a large one per
// batch would cost its whole length each time.
QByteArray shortTrimmed(const QByteArray &batch)
{
    constexpr qsizetype longestKeyword = 16;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    qsizetype begin = 0;
    qsizetype end = batch.size();
    while (begin < end && isSpace(batch.at(begin)))
        ++begin;
    while (end > begin && isSpace(batch.at(end - 1)))
        --end;
    return end - begin <= longestKeyword ? batch.mid(begin, end - begin) : QByteArray();
}

} // namespace

namespace {

const QByteArray envelopeStart = QByteArrayLiteral("<ENVELOPE");

// The last "<ENVELOPE" start tag in [from, before), or -1. "<ENVELOPES" and the like do not count.
// Searched forward: Qt's backward search costs fifteen instructions a byte of the frame, its
// forward one, which skips by the needle's length, about one.
qsizetype lastEnvelopeStart(const QByteArray &buffer, qsizetype from, qsizetype before)
{
    const QByteArrayView region(buffer.constData(), before);
    qsizetype last = -1;
    for (qsizetype at = region.indexOf(envelopeStart, from); at >= 0; at = region.indexOf(envelopeStart, at + 1)) {
        const qsizetype next = at + envelopeStart.size();
        if (next < buffer.size()) {
            const char c = buffer.at(next);
            if (isSpaceByte(c) || c == '>' || c == '/')
                last = at;
        }
    }
    return last;
}

bool onlySpace(const QByteArray &buffer, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (!isSpaceByte(buffer.at(i)))
            return false;
    }
    return true;
}

} // namespace

namespace {

// What lies in front of an envelope, as the frame that reports it. Bytes that do not even
// start a tag cannot parse: their head gives the same parse error and excerpt, while
// converting, scanning and printing all of them (up to the frame bound) would cost gigabytes
// and minutes for a peer that streams garbage.
QByteArray garbageFrame(const QByteArray &buffer, qsizetype from, qsizetype start)
{
    constexpr qsizetype head = 64 * 1024;
    if (start - from <= head)
        return buffer.mid(from, start - from);
    qsizetype first = from;
    while (first < start && (buffer.at(first) == ' ' || buffer.at(first) == '\t' || buffer.at(first) == '\r'
                             || buffer.at(first) == '\n'))
        ++first;
    if (first < start && buffer.at(first) == '<')
        return buffer.mid(from, start - from);
    return buffer.mid(from, head);
}

// Says that `bytes` of input without an envelope end were dropped, `start` being their head.
void reportUnframedDrop(qsizetype bytes, const QByteArray &start)
{
    const QString line = QStringLiteral("ProtocolHandler: %1 bytes without </ENVELOPE> dropped (limit %2)")
                             .arg(bytes)
                             .arg(ProtocolHandler::s_maxUnframedBytes);
    qCWarning(lcProtocol, "%s", line.toUtf8().constData());
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"), QStringLiteral("SESSION ") + line);
    TESK::writeIncident(QStringLiteral("framelimit"),
                        QStringLiteral("TESK5 PROTOCOL INPUT WITHOUT ENVELOPE END\nbytes   : %1\nlimit   : %2\nstart   : %3\n")
                            .arg(QString::number(bytes), QString::number(ProtocolHandler::s_maxUnframedBytes),
                                 xmlFrameExcerpt(QString::fromUtf8(start), 0, 0, 120)));
}

} // namespace

QList<QByteArray> ProtocolHandler::cutEnvelopes(QByteArray &buffer)
{
    // One forward scan and one removal at the end: cutting N envelopes costs the length of
    // the batch, not N times it.
    QList<QByteArray> frames;
    // The largest envelope may take the buffer's own bytes instead of a copy of them.
    qsizetype largest = -1;
    qsizetype largestFrom = 0;
    qsizetype largestEnd = 0;
    qsizetype from = 0;
    for (qsizetype at = buffer.indexOf(envelopeEnd); at >= 0; at = buffer.indexOf(envelopeEnd, from)) {
        const qsizetype end = at + envelopeEnd.size();
        // Garbage or an envelope that never closed sits in front of the start of this one:
        // it becomes a frame of its own (which fails to parse and is reported), so it costs
        // no more than itself and the envelope behind it is still served.
        const qsizetype start = lastEnvelopeStart(buffer, from, at);
        if (start > from && !onlySpace(buffer, from, start)) {
            // Beyond the bound it is what a batch would have dropped had the envelope come
            // later: said the same way, whichever way the bytes were cut.
            if (start - from > s_maxUnframedBytes)
                reportUnframedDrop(start - from, buffer.mid(from, 120));
            else
                frames.append(garbageFrame(buffer, from, start));
            from = start;
        }
        if (end - from > largestEnd - largestFrom) {
            if (largest >= 0)
                frames[largest] = buffer.mid(largestFrom, largestEnd - largestFrom);
            largest = frames.size();
            largestFrom = from;
            largestEnd = end;
            frames.append(QByteArray());
        } else {
            frames.append(buffer.mid(from, end - from));
        }
        from = end;
    }
    if (largest < 0)
        return frames;
    if (buffer.size() - (largestEnd - largestFrom) > keptTailBytes) {
        // Much else in the buffer: a frame keeping it all would hold that as well.
        frames[largest] = buffer.mid(largestFrom, largestEnd - largestFrom);
        buffer.remove(0, from);
        return frames;
    }
    // In place when nothing else holds the buffer: a large frame is not held twice.
    QByteArray rest = buffer.mid(from);
    QByteArray frame = std::exchange(buffer, std::move(rest));
    frame.truncate(largestEnd);
    frame.remove(0, largestFrom);
    frames[largest] = std::move(frame);
    return frames;
}

bool ProtocolHandler::answerHandshake(const QByteArray &trimmedBatch)
{
    if (trimmedBatch == "PROTOCOL?") {
        emit makeResponse(QStringLiteral("UIVERSION %1").arg(QStringLiteral("1.0")));
    } else if (trimmedBatch == "PROGRAMNAME?") {
        emit makeResponse(m_programName);
    } else if (trimmedBatch == "USER?") {
        emit makeResponse(m_user);
    } else if (trimmedBatch == "PASSWORD?") {
        // Only to the connection that asked; never traced or recorded.
        emit makeResponse(m_password);
    } else if (trimmedBatch == "TIMEOUT") {
        emit makeResponse(QStringLiteral("100"));
        emit MsgBox(QStringLiteral("Timeout"), QStringLiteral("Connection Timeout"), QStringLiteral("Error"),
                    QStringLiteral("Ok"), QStringLiteral("Ok"), 0);
    } else if (trimmedBatch == "START") {
        // The runtime announces the program; nothing to answer.
    } else if (trimmedBatch == "FAILED TO START") {
        emit MsgBox(QStringLiteral("Start failed"), QStringLiteral("Program not found"), QStringLiteral("Error"),
                    QStringLiteral("Ok"), QStringLiteral("Ok"), 0);
    } else if (trimmedBatch == "AUTHFAILED") {
        emit MsgBox(QStringLiteral("Authentication failed"), QStringLiteral("Wrong Username or Password"),
                    QStringLiteral("Warning"), QStringLiteral("Ok"), QStringLiteral("Ok"), 0);
    } else {
        return false;
    }
    return true;
}

void ProtocolHandler::run()
{
    // Envelopes come from outside: an overflow of this thread's stack is reported, too.
    const SignalStack signalStack;
    // What a session thread sent to the GUI thread is known to that thread alone: only the
    // first kept thread, which carries the session from its start, may write replies itself.
    m_repliesStraight.store(m_keepThread && m_threadsStarted.fetch_add(1) == 0, std::memory_order_relaxed);
    if (!m_keepThread) {
        runBatch();
        return;
    }
    // Starting and ending a thread per batch cost more than the batch itself.
    for (;;) {
        {
            QMutexLocker locker(&inputMutex);
            while (!m_batchPending && !m_endThread) {
                m_threadAsleep = true;
                locker.unlock();
                m_batchWake.acquire();
                locker.relock();
            }
            if (m_endThread)
                return;
            m_batchPending = false;
            m_inBatch = true;
        }
        runBatch();
        bool nowIdle = false;
        {
            QMutexLocker locker(&inputMutex);
            m_inBatch = false;
            if (m_notifyIdle && !m_batchPending) {
                m_notifyIdle = false;
                nowIdle = true;
            }
        }
        emit batchFinished();
        if (nowIdle)
            emit idle();
    }
}

void ProtocolHandler::runBatch()
{
    TESK::trace("ProtocolHandler", "run", "");
    p_currSH = nullptr;
    desktopOpenResult = 0;
    m_timerStopped.clear();

    // No copy of the buffer is kept while it is unlocked: the feeder may append meanwhile, and a
    // shared copy would make every append copy the whole buffer.
    QByteArray snapshot;
    QByteArray handshake;
    qsizetype snapshotSize = 0;
    quint64 replaced = 0;
    bool noEnvelopeEnd = false;
    {
        QMutexLocker locker(&inputMutex);
        if (m_encodingName.isEmpty()) {
            m_encodingName = QStringLiteral("UTF-8");
            m_repliesInUtf8.store(isUtf8Locale(m_encodingName), std::memory_order_release);
        }
        handshake = shortTrimmed(inputBuffer);
        snapshotSize = inputBuffer.size();
        replaced = m_inputReplaced;
        noEnvelopeEnd = inputBuffer.indexOf(envelopeEnd, m_scannedBytes) < 0;
    }

    if (answerHandshake(handshake)) {
        // The answer went by a queued signal, not by a handler's call.
        HandlerCall::closeHandOver();
        // Only the line answered: what the feeder appended meanwhile is the next batch's.
        QMutexLocker locker(&inputMutex);
        inputBuffer.remove(0, qMin(snapshotSize, inputBuffer.size()));
        m_scannedBytes = 0;
        return;
    }

    if (noEnvelopeEnd && !replayFlag) {
        // Nothing to cut yet: remember how far the search got and only check the bound.
        // A buffer of blanks the feeder replaced meanwhile is searched from its start.
        QMutexLocker locker(&inputMutex);
        if (replaced == m_inputReplaced)
            m_scannedBytes = qMax<qsizetype>(0, snapshotSize - envelopeEnd.size() + 1);
        if (inputBuffer.size() <= s_maxUnframedBytes)
            return;
    }

    if (replayFlag) {
        QFile file(recordReplayFile);
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcProtocol).noquote() << "Could not read File!" << recordReplayFile;
            return;
        }
        QString text;
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            text += QString::fromUtf8(line);
        }
        snapshot = text.toUtf8();
    }

    if (!replayFlag) {
        // Cut from the buffer itself, not from a copy shared with it: the last envelope then
        // keeps the buffer's bytes instead of copying them. Only this thread takes input out.
        QMutexLocker locker(&inputMutex);
        snapshot = std::exchange(inputBuffer, QByteArray());
    }
    const qsizetype before = snapshot.size();
    QList<QByteArray> frames = cutEnvelopes(snapshot);
    const qsizetype consumed = before - snapshot.size();

    qsizetype unframed = 0;
    QByteArray droppedStart;
    {
        QMutexLocker locker(&inputMutex);
        // Only the tail this batch searched counts against the bound and may be dropped; what
        // arrived meanwhile is behind it and still unsearched.
        qsizetype searched = 0;
        if (!replayFlag) {
            unframed = snapshot.size();
            if (unframed > s_maxUnframedBytes) {
                droppedStart = snapshot.left(120);
                snapshot = QByteArray();
            } else {
                searched = unframed;
                inputBuffer.prepend(std::exchange(snapshot, QByteArray()));
            }
        } else {
            inputBuffer.remove(0, qMin(consumed, inputBuffer.size()));
            unframed = inputBuffer.size();
            searched = unframed;
            if (unframed > s_maxUnframedBytes) {
                droppedStart = inputBuffer.left(120);
                inputBuffer.clear();
                searched = 0;
            }
        }
        if (inputBuffer.capacity() > qMax<qsizetype>(1024 * 1024, 4 * inputBuffer.size())) {
            // The buffer of a large envelope goes with it, not with the connection.
            inputBuffer.squeeze();
        }
        m_scannedBytes = qMax<qsizetype>(0, searched - envelopeEnd.size() + 1);
    }
    if (unframed > s_maxUnframedBytes)
        reportUnframedDrop(unframed, droppedStart);

    // The batch's calls reach the GUI thread in as few wake-ups as it takes them.
    HandlerCall::GatherScope gather;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        m_framesAhead.store(int(qMin<qsizetype>(frames.size() - 1 - i, INT_MAX)), std::memory_order_release);
        bool stopRun = false;
        // The GUI thread runs what came before while a large frame is parsed, or the last one;
        // the last frame's calls, a lone front call's answer among them, go as they come.
        const bool last = i + 1 == frames.size();
        if (last || frames[i].size() >= largeFrameBytes)
            HandlerCall::handOverNow();
        gather.postAtOnce(last);
        // Handed over, so that a large frame's bytes go as soon as its text exists.
        processFrame(std::exchange(frames[i], QByteArray()), &stopRun);
        if (stopRun)
            break;
    }
    m_framesAhead.store(0, std::memory_order_release);
}

void ProtocolHandler::processFrame(QByteArray frameBytes, bool *stopRun)
{
    const auto releaseRows = qScopeGuard([] { frameRowsOfThisThread().clear(); });
    QDomDocument document;
    QString repaired;
    QString frame;
    int replaced = 0;
    qint64 firstPos = -1;
    if (parseFrameBytes(frameBytes, &document)) {
        // Only the record and the traces want the frame as text.
        if (recordFlag || TESK::protocolTraceEnabled() || (m_host && m_host->showsDebugText()))
            frame = QString::fromUtf8(frameBytes);
        frameBytes = QByteArray();
    } else {
        repaired = sanitizeUnescapedAmp(QString::fromUtf8(frameBytes));
        frameBytes = QByteArray();
        frame = sanitizeXmlControlChars(repaired, &replaced, &firstPos);
        if (replaced > 0) {
            const QString near = frame.mid(qMax<qint64>(0, firstPos - 60), 120);
            fprintf(stderr, "ProtocolHandler: %d XML-forbidden control char(s) replaced by space, first near:\n%s\n",
                    replaced, near.toUtf8().constData());
        }

        QString errorText;
        int errorLine = 0;
        int errorColumn = 0;
        if (!parseFrame(frame, &document, &errorText, &errorLine, &errorColumn)) {
            fprintf(stderr,
                    "ProtocolHandler: XML parse error '%s' at line %d col %d \xE2\x80\x94 frame skipped:\n%.800s\n",
                    errorText.toUtf8().constData(), errorLine, errorColumn, frame.toUtf8().constData());
            qCDebug(lcProtocol).noquote() << QStringLiteral("MISSMATCH : ") + frame;
            if (replaced > 0)
                reportXmlControlChars(nullptr, repaired, frame, firstPos, replaced);
            return;
        }
    }

    if (recordFlag) {
        QFile file(recordReplayFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *stopRun = true;
            return;
        }
        file.write(frame.toUtf8());
    }

    if (TESK::protocolTraceEnabled())
        qCDebug(lcProtocol).noquote() << frame << 1417 << "clienttcp";
    if (m_host && m_host->showsDebugText()) {
        HandlerCall::closeHandOver();
        m_host->debugText(QStringLiteral("<< ") + frame);
    }

    const QDomElement envelope = document.documentElement();
    pid = envelope.attribute(QStringLiteral("ID")).toInt();
    p_pid = envelope.attribute(QStringLiteral("PID")).toInt();
    if (TESK::protocolTraceEnabled())
        fprintf(stderr, "ProtocolHandler: ENVELOPE pid=%d p_pid=%d\n", pid, p_pid);

    ScreenHandler *handler = bindScreenHandler(pid, p_pid);
    if (!handler) {
        // A connection closed while its program's handler was being made is a normal end.
        if (!blockingWaitsCancelled())
            qCWarning(lcProtocol, "ScreenHandler request failed!");
        *stopRun = true;
        return;
    }
    p_currSH = handler;
    if (replaced > 0)
        reportXmlControlChars(handler, repaired, frame, firstPos, replaced);

    // Looked up again for each envelope, under the input mutex: nothing holds a handler from one
    // envelope to the next.
    adapter->bindEnvelope(p_pid);
    if (m_desktop) {
        // Binding another handler posts to the GUI thread: the calls behind must not overtake it.
        const int serial = ScreenHandler::liveSerial(handler);
        if (serial != m_backgroundSerial) {
            HandlerCall::closeHandOver();
            m_backgroundSerial = serial;
        }
        m_desktop->setBackgroundScreenHandler(handler);
    }
    // Every use of the frame's text is behind: its rows live on in their batches.
    frame = QString();
    repaired = QString();

    const QDomElement commands = envelope.firstChildElement(QStringLiteral("COMMANDS"));
    if (!m_timerStopped.contains(p_pid)) {
        m_timerStopped.append(p_pid);
        // Goes with the first command's work, or alone once that command is through. Not at all
        // for a windowless program whose timer is stopped and through with all sent to it: its
        // replies were written here, and the call would be a wake-up of the GUI thread for nothing.
        if (!m_repliesStraight.load(std::memory_order_relaxed) || !HandlerCall::caughtUp()
            || !ScreenHandler::isWindowless(handler) || ScreenHandler::isProtocolTimerArmed(handler))
            HandlerCall::postWithNext(handler, "stopProtocolTimer");
    }
    runCommandLoop(commands, handler);
    HandlerCall::flush();
    adapter->screenHandler = nullptr;
    p_currSH = nullptr;
}

ScreenHandler *ProtocolHandler::bindScreenHandler(int envelopeId, int programId)
{
    // A handler deleted behind the session's back (for instance by the main window) took its
    // entry with it; then a new one is asked for.
    if (ScreenHandler *bound = boundScreenHandler(programId))
        return bound;

    if (!m_host)
        return nullptr;
    HandlerCall::closeHandOver();
    ScreenHandler *requested = m_host->requestScreenHandler(envelopeId, programId, this);

    // The handler made for this session, never one another connection requested for the same
    // pair; and only while it is still registered.
    ScreenHandler *handler = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locker(ScreenHandlerRegistry::mutex);
        for (ScreenHandler *candidate : std::as_const(ScreenHandlerRegistry::handlers)) {
            if (candidate == requested && candidate->envelopeId() == envelopeId && candidate->processId() == programId) {
                handler = candidate;
                break;
            }
        }
    }
    if (!handler)
        return nullptr;

    rememberScreenHandler(programId, handler);
    // A new handler for the program: its timer is stopped once more in this batch.
    m_timerStopped.removeAll(programId);
    handler->setDirectReplySession(tunnel ? this : nullptr);
    connect(handler, SIGNAL(fglFormResponse(QString)), this, SLOT(fglFormResponse(QString)));
    return handler;
}

void ProtocolHandler::runCommandLoop(const QDomElement &commands, ScreenHandler *handler)
{
    // Read while the handler is surely alive: the GUI thread may delete it while the commands
    // run (its connection or the main window closing), and the stop below still needs its ID.
    const int handlerEnvelopeId = handler->envelopeId();
    for (QDomElement element = commands.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const QString name = element.nodeName().toUpper();
        const bool trace = TESK::protocolTraceEnabled();
        const QByteArray nameBytes = trace ? name.toUtf8() : QByteArray();
        if (trace)
            fprintf(stderr, "ProtocolHandler: Processing command '%s'\n", nameBytes.constData());

        QString detail;
        if (name == QLatin1String("RUNINFO")) {
            detail = element.attribute(QStringLiteral("CMD")) + QStringLiteral(" mode=")
                     + element.attribute(QStringLiteral("MODE"));
        } else {
            detail = element.attribute(QStringLiteral("FIELD"));
            if (detail.isEmpty())
                detail = element.attribute(QStringLiteral("NAME"));
            if (detail.isEmpty())
                detail = element.attribute(QStringLiteral("KEY"));
        }
        // The exchange ring keeps every command, traced or not: the line is built in one block.
        QString entry;
        entry.reserve(32 + name.size() + detail.size());
        entry.append(QLatin1String("pid="));
        appendNumber(entry, pid);
        entry.append(QLatin1String(" ppid="));
        appendNumber(entry, p_pid);
        entry.append(QLatin1Char(' '));
        entry.append(name);
        if (!detail.isEmpty()) {
            entry.append(QLatin1Char(' '));
            entry.append(detail);
        }
        ProtocolTrace::record('<', entry);

        if (parser.handleCommandElement(element)) {
            if (trace)
                fprintf(stderr, "ProtocolHandler: Handled by shared parser: '%s'\n", nameBytes.constData());
        } else {
            if (trace)
                fprintf(stderr, "ProtocolHandler: Fallback to outputTree for '%s' pid=%d p_currSH=%p\n",
                        nameBytes.constData(), pid, static_cast<void *>(p_currSH));
            // The legacy commands reach the GUI thread by many roads: their calls go one by one.
            const HandlerCall::SeparateScope separate;
            outputTree(element);
            if (trace)
                fprintf(stderr, "ProtocolHandler: outputTree returned for '%s'\n", nameBytes.constData());
        }
        HandlerCall::flush();

        if (name == QLatin1String("PROGRAMSTOP")) {
            fprintf(stderr, "ProtocolHandler: PROGRAMSTOP pid=%d p_pid=%d, cleaning up ScreenHandler\n", pid,
                    p_pid);
            {
                QMutexLocker locker(&inputMutex);
                screenHandlers.remove(p_pid);
            }
            // The program's handler by the ID it was made with: a stop in an envelope of another
            // ID would otherwise match nothing and leave the handler and its windows behind.
            HandlerCall::closeHandOver();
            if (m_host)
                m_host->deleteScreenHandler(handlerEnvelopeId, p_pid, handler);
            break;
        }
    }
}

bool ProtocolHandler::replyStraight(ScreenHandler *handler, const QString &reply)
{
    if (!m_repliesStraight.load(std::memory_order_relaxed) || !m_straightWriter || !handler || repliesMayFollow()
        || ScreenHandler::isRecording() || (m_host && m_host->showsDebugText()))
        return false;
    if (!ScreenHandler::isWindowless(handler) || !HandlerCall::caughtUp())
        return false;
    QString line = reply;
    line.replace(QStringLiteral("&amp;#x0A;"), QStringLiteral("&#x0A;"));
    if (!m_straightWriter(line))
        return false;
    ProtocolTrace::record('>', MaskedReplies::traceText(reply));
    return true;
}

void ProtocolHandler::fglFormResponse(QString reply)
{
    TESK::trace("ProtocolHandler", "fglFormResponse", "QString reply");
    // Calls posted after the reply must not be run before it is sent.
    HandlerCall::closeHandOver();
    // The traces see password values masked; the wire gets the reply as it is.
    QString traced = MaskedReplies::traceText(reply);
    ProtocolTrace::record('>', traced);
    reply.replace(QStringLiteral("&amp;#x0A;"), QStringLiteral("&#x0A;"));
    if (QObject *writer = tunnel.data())
        QMetaObject::invokeMethod(writer, "sendData", Qt::DirectConnection, Q_ARG(QString, reply));
    else
        emit makeResponse(reply);
    if (m_host && m_host->showsDebugText()) {
        traced.replace(QStringLiteral("&amp;#x0A;"), QStringLiteral("&#x0A;"));
        m_host->debugText(QStringLiteral(">> ") + traced);
    }
}

void ProtocolHandler::closeAllScreenHandler()
{
    TESK::trace("ProtocolHandler", "closeAllScreenHandler", "");
    QList<QPointer<ScreenHandler>> bound;
    {
        QMutexLocker locker(&inputMutex);
        bound = screenHandlers.values();
    }
    for (const QPointer<ScreenHandler> &handler : std::as_const(bound)) {
        if (!handler || !m_host)
            continue;
        p_currSH = handler.data();
        m_host->deleteScreenHandlerNow(handler->envelopeId(), handler->processId(), handler.data());
    }
}
