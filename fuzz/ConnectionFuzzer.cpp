#include "ConnectionFuzzer.h"

#include "DesktopProtocolAdapter.h"
#include "FileOpener.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ProtocolParser.h"
#include "ScreenHandler.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

// The session's batch, run on this thread instead of its own.
class DirectSession : public ProtocolHandler
{
public:
    void runBatch(const QByteArray &bytes)
    {
        appendInput(bytes);
        run();
    }
};

TestEnvironment *s_environment = nullptr;

} // namespace

void ConnectionFuzzer::prepareEnvironment()
{
    if (!s_environment)
        s_environment = new TestEnvironment; // lives as long as the process
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

ConnectionFuzzer::ConnectionFuzzer()
    : m_mainFrame(std::make_unique<MainFrame>())
{
    // Nothing the server sends may start a program here.
    FileOpener::setLauncher([](const QString &, const QStringList &) { return false; });
}

ConnectionFuzzer::~ConnectionFuzzer()
{
    FileOpener::setLauncher(nullptr);
}

bool ConnectionFuzzer::endsProgramByDesign(const QByteArray &bytes)
{
    static const QRegularExpression errAttribute(QStringLiteral("\\bERR\\s*="));
    return bytes.contains("ERR") && errAttribute.match(QString::fromLatin1(bytes)).hasMatch();
}

void ConnectionFuzzer::feed(const QByteArray &bytes)
{
    if (endsProgramByDesign(bytes))
        return;
    {
        DirectSession session;
        session.cancelBlockingWaits();
        session.runBatch(bytes);
        // The same bytes line by line, as a connection hands them over.
        DirectSession lines;
        lines.cancelBlockingWaits();
        qsizetype from = 0;
        while (from < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', from);
            end = end < 0 ? bytes.size() : end + 1;
            lines.runBatch(bytes.mid(from, end - from));
            from = end;
        }
        // The parser's own stream entry, which frames and dispatches without a session.
        ProtocolParser stream;
        stream.setCallbacks(session.adapter);
        stream.processData(bytes);
        stream.setCallbacks(nullptr);
        session.closeAllScreenHandler();
        lines.closeAllScreenHandler();
    }
    // What the engine queued for the screen handlers and the main window is theirs, not the
    // engine's: drop it, and every handler left over.
    QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    {
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        const QList<ScreenHandler *> left = MainFrame::ql_screenhandler;
        MainFrame::ql_screenhandler.clear();
        locker.unlock();
        qDeleteAll(left);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
