/*
 * Runs one client process under X11 and talks to it over two channels: the fake runtime for
 * program commands and X tools for windows and keys. start() must come first, because it picks the
 * port, sets up the private home and connects the runtime; the window lookups then go by the
 * process id. Standard error gathers in one buffer that the output functions search, and it stays
 * readable after stop().
 */
#include "DesktopClient.h"

#include "XDoTool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDomDocument>
#include <QTest>

DesktopClient::Reply DesktopClient::parseReply(const QByteArray &text)
{
    // Replies are Latin-1 unless the program announced a UTF-8 locale.
    QDomDocument document;
    document.setContent(QString::fromLatin1(text));
    const QDomElement root = document.documentElement();
    Reply reply;
    reply.id = root.attribute(QStringLiteral("ID"));
    const QDomNamedNodeMap attributes = root.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        reply.attributes.insert(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
    // A reply without SVS gives a null element here, so the loop does not run and the values stay
    // empty.
    for (QDomElement value = root.firstChildElement(QStringLiteral("SVS")).firstChildElement(QStringLiteral("SV"));
         !value.isNull(); value = value.nextSiblingElement(QStringLiteral("SV")))
        reply.values << value.text();
    return reply;
}

DesktopClient::DesktopClient(const QString &program)
    : m_program(program)
    , m_process(std::make_unique<QProcess>())
    , m_runtime(std::make_unique<FakeRuntime>())
{
}

DesktopClient::~DesktopClient()
{
    stop();
}

bool DesktopClient::start(QProcessEnvironment environment, const QStringList &arguments)
{
    m_port = FakeRuntime::freePort();
    // The environment is a copy, and these inserts replace what the caller set under the same
    // names.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Settings, window positions and logs of one client never reach the next one.
    const QString home = m_home.path();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    if (!FakeRuntime::startClient(*m_process, m_program, m_port, arguments, environment))
        return false;
    // Each read takes the waiting bytes out of the process, so this handler, output() and stop()
    // can all append to m_output without doubling a line.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [this] { m_output += m_process->readAllStandardError(); });
    // When this fails the client is already running; stop(), at the latest from the destructor,
    // ends it.
    return m_runtime->connectToClient(m_port, 15000);
}

void DesktopClient::stop()
{
    m_runtime->disconnectFromClient();
    FakeRuntime::stopClient(*m_process);
    // Picks up what the client wrote while it was closing, after the process has been stopped.
    m_output += m_process->readAllStandardError();
}

QString DesktopClient::findWindow(const QString &title, int count, int timeoutMs)
{
    return QString::fromLatin1(XDoTool::waitForWindow(m_process->processId(), title, count, timeoutMs));
}

bool DesktopClient::activateWindow(const QString &title, int count)
{
    return XDoTool::activate(m_process->processId(), title, count);
}

QRect DesktopClient::windowGeometry(const QString &windowId)
{
    // xwininfo: xdotool's position of a framed window counts the frame twice.
    QProcess query;
    query.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return QRect();
    const QString text = QString::fromLocal8Bit(query.readAllStandardOutput());
    auto value = [&text](const QString &label) {
        const QRegularExpression pattern(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)"));
        const QRegularExpressionMatch match = pattern.match(text);
        // A label that is not found gives -1, which is also a possible position for a window
        // partly off the screen. Only the width is therefore used to tell whether the window is
        // known.
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const int width = value(QStringLiteral("Width"));
    if (width <= 0)
        return QRect();
    return QRect(value(QStringLiteral("Absolute upper-left X")), value(QStringLiteral("Absolute upper-left Y")), width,
                 value(QStringLiteral("Height")));
}

QRect DesktopClient::frameGeometry(const QString &windowId)
{
    const QRect client = windowGeometry(windowId);
    QProcess query;
    query.start(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId, QStringLiteral("_NET_FRAME_EXTENTS")});
    if (client.isNull() || !query.waitForFinished(5000))
        return client;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QByteArray text = query.readAllStandardOutput();
    // Extents "2, 2, 30, 2" around a client at 100,100 of 400x300 give a frame at 98,70 of
    // 404x332. Without the property there is no "=" and no list of four, so the client's own
    // rectangle is returned.
    const QList<QByteArray> parts = text.mid(text.indexOf('=') + 1).trimmed().split(',');
    if (parts.size() != 4)
        return client;
    return client.adjusted(-parts.at(0).trimmed().toInt(), -parts.at(2).trimmed().toInt(), parts.at(1).trimmed().toInt(),
                           parts.at(3).trimmed().toInt());
}

bool DesktopClient::xdotool(const QStringList &arguments)
{
    return XDoTool::run(arguments);
}

bool DesktopClient::type(const QString &text, int delayMs)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
}

bool DesktopClient::key(const QString &keys)
{
    return XDoTool::key(keys);
}

QString DesktopClient::output()
{
    m_output += m_process->readAllStandardError();
    return QString::fromLocal8Bit(m_output);
}

int DesktopClient::countOutput(const QRegularExpression &pattern)
{
    int count = 0;
    // Counts over the whole output since the start, not since the last call. To wait for a second
    // occurrence of a line, pass a count of 2.
    for (auto it = pattern.globalMatch(output()); it.hasNext(); it.next())
        ++count;
    return count;
}

bool DesktopClient::waitForOutput(const QRegularExpression &pattern, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The output is searched before the deadline is checked, so text that has already arrived
    // counts even with a timeout of 0.
    while (countOutput(pattern) < count) {
        if (deadline.hasExpired())
            return false;
        // Waits in short steps so that the deadline is checked again and the test's own events are
        // delivered in between.
        m_process->waitForReadyRead(50);
        QCoreApplication::processEvents();
    }
    return true;
}
