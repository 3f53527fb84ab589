#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopProtocolAdapter.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"

#include <QDomDocument>

// Envelopes as the runtime sends them, one fixture per command family, dispatched the way the
// session does it: every command to the parser first; what it declines is marked as going to
// the legacy dispatcher. The screen handler's invocations must match the companion .expected
// file line by line ("slot(arg, arg)", line breaks written as \n, "#" lines are comments).
class TestParserFlow : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();
    void envelope_data();
    void envelope();

private:
    QStringList flush();

    ProtocolHandler *m_session = nullptr;
    ScreenHandler *m_handler = nullptr;
};

void TestParserFlow::init()
{
    m_session = new ProtocolHandler(nullptr);
    m_handler = new ScreenHandler(nullptr);
    m_session->adapter->screenHandler = m_handler;
    m_session->p_currSH = m_handler;
}

void TestParserFlow::cleanup()
{
    delete m_session;
    m_session = nullptr;
    delete m_handler;
    m_handler = nullptr;
}

QStringList TestParserFlow::flush()
{
    // The engine's calls reach the handler through this thread's hand-over queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QStringList lines;
    for (const ScreenHandler::Invocation &invocation : m_handler->invocations()) {
        QString line = invocation.slot + QLatin1Char('(') + invocation.arguments.join(QStringLiteral(", ")) +
                       QLatin1Char(')');
        lines.append(line.replace(QLatin1Char('\n'), QStringLiteral("\\n")));
    }
    m_handler->clearInvocations();
    return lines;
}

void TestParserFlow::envelope_data()
{
    QTest::addColumn<QString>("fixture");
    const QString dir = builtPath("TESK_TEST_SOURCE_DIR") + QStringLiteral("/tests/protocol/data/parser");
    QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
    const QStringList fixtures = QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    QVERIFY(fixtures.size() >= 8);
    for (const QString &name : fixtures)
        QTest::newRow(qPrintable(QFileInfo(name).baseName())) << QDir(dir).filePath(name);
}

void TestParserFlow::envelope()
{
    QFETCH(QString, fixture);

    QFile envelopeFile(fixture);
    QVERIFY(envelopeFile.open(QIODevice::ReadOnly));
    QDomDocument document;
    QString error;
    QVERIFY2(document.setContent(envelopeFile.readAll(), &error), qPrintable(error));

    QFile expectedFile(fixture.chopped(4) + ".expected");
    QVERIFY2(expectedFile.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(expectedFile.fileName()));
    QStringList expected;
    for (const QString &line : QString::fromUtf8(expectedFile.readAll()).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            expected.append(line);
    }

    QStringList actual;
    const QDomElement commands = document.documentElement().firstChildElement(QStringLiteral("COMMANDS"));
    for (QDomElement command = commands.firstChildElement(); !command.isNull();
         command = command.nextSiblingElement()) {
        const bool handled = m_session->parser.handleCommandElement(command);
        actual += flush();
        if (handled)
            continue;
        actual.append(QStringLiteral("legacy(%1)").arg(command.tagName()));
        // The legacy dispatcher's first step for a program start is the session's reader.
        if (command.tagName() == QLatin1String("PROGRAMSTARTUP")) {
            m_session->handleStartup(command);
            actual += flush();
        }
    }
    QCOMPARE(actual, expected);
}

TESK_TEST_MAIN(TestParserFlow)
#include "tst_parserflow.moc"
