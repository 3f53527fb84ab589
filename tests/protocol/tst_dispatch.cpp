/*
 * Feeds one command element at a time to the session and compares the slot calls recorded by the
 * screen handler, written as lines of text, with an expected list. Everything runs on the test
 * thread. The start-up rows first lay out files in a fresh working directory and in the system's
 * temporary directory, to show which of them is picked. Recording is switched on once, ahead of
 * the handlers made for the tests.
 */
#include "TestMain.h"

#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"

#include <QDomDocument>
#include <QTemporaryDir>

namespace {

using Files = QMap<QString, QByteArray>; // "cwd/name" or "tmp/name" -> content

} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();

    void programStartup_data();
    void programStartup();
    void commands_data();
    void commands();
    void droppedWithoutScreenHandler();

private:
    QStringList dispatch(const QString &xml);

    QScopedPointer<QTemporaryDir> m_workDir;
    QString m_previousDir;
    // Paths written by programStartup(). Those in the system's temporary directory lie outside
    // m_workDir and would otherwise outlive the test.
    QStringList m_created;
    QScopedPointer<ProtocolHandler> m_session;
    QScopedPointer<ScreenHandler> m_handler;
};

void TestDispatch::init()
{
    m_workDir.reset(new QTemporaryDir);
    m_previousDir = QDir::currentPath();
    // Relative lookups now end in the empty directory, so a row sees its own "cwd/" files and no
    // others there.
    QDir::setCurrent(m_workDir->path());
    m_session.reset(new ProtocolHandler);
    m_handler.reset(new ScreenHandler);
    ScreenHandlerTestAccess(m_handler).setProcessId(4711);
    m_session->p_currSH = m_handler.data();
}

void TestDispatch::cleanup()
{
    // The session holds a plain pointer to the handler in p_currSH, so it is destroyed first.
    m_session.reset();
    m_handler.reset();
    for (const QString &path : std::as_const(m_created))
        QFile::remove(path);
    m_created.clear();
    // Leave the directory before m_workDir deletes it; some systems refuse to remove the current
    // directory of a running process.
    QDir::setCurrent(m_previousDir);
    m_workDir.reset();
}

QStringList TestDispatch::dispatch(const QString &xml)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return {QStringLiteral("<bad test XML>")};
    m_session->outputTree(doc.documentElement());
    // Delivers calls still queued for objects on this thread, so that they are in the record
    // before it is read.
    QCoreApplication::sendPostedEvents();
    QStringList lines;
    for (const ScreenHandler::Invocation &invocation : m_handler->invocations()) {
        // Empty arguments stay visible as gaps: fileBrowser with "savefile", "/x" and three empty
        // texts becomes "fileBrowser(savefile, /x, , , )".
        QString line = invocation.slot + QLatin1Char('(') + invocation.arguments.join(QStringLiteral(", ")) +
                       QLatin1Char(')');
        // Line breaks inside XML arguments are dropped so that the rows can state them on one
        // line.
        lines << line.remove(QLatin1Char('\n'));
    }
    return lines;
}

void TestDispatch::programStartup_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("invocations");

    // The program's own .4st wins over default.4st, while .4ad has no own file and falls back to
    // tesk.4ad. The unreadable p_demo.4sc yields no call, and tesk.4sc does not step in for it.
    // The ID ends up as the last argument of createWindow.
    QTest::newRow("own files first, shared ones as fallbacks")
        << "<PROGRAMSTARTUP PROGRAMNAME=\"p_demo\" ID=\"5\"/>"
        << Files{{"cwd/p_demo.4st", "<S/>"},          {"tmp/default.4st", "<unused/>"},
                 {"tmp/tesk.4ad", "<A/>"},            {"tmp/tesk4_de.4id", "<I><c/></I>"},
                 {"cwd/p_demo.4sc", "broken <"},      {"tmp/tesk.4sc", "<unused/>"}}
        << QStringList{"stopProtocolTimer()",
                       "setProgramName(p_demo)",
                       "handleXMLStyles(<S/>)",
                       "handleXMLActions(<A/>)",
                       "parseXmlFile(<I><c/></I>)",
                       "createWindow(dummy_brisel, , 0, 0, 100, 100, , 5)"};
    // The suffix is appended to the whole name, giving "./p_master.4ae.4tb"; the existing ending
    // is not replaced. With no ID, the last createWindow argument is empty.
    QTest::newRow("a name with a path is used as received")
        << "<PROGRAMSTARTUP PROGRAMNAME=\"./p_master.4ae\"/>"
        << Files{{"cwd/p_master.4ae.4tb", "<T/>"}, {"tmp/tesk.4cf", "<C/>"}}
        << QStringList{"stopProtocolTimer()", "setProgramName(./p_master.4ae)", "handleXMLToolBar(<T/>)",
                       "handleXMLColors(<C/>)", "createWindow(dummy_brisel, , 0, 0, 100, 100, , )"};
    QTest::newRow("without PROGRAMNAME the bare suffix is looked for")
        << "<PROGRAMSTARTUP/>" << Files{{"cwd/.4st", "<E/>"}}
        << QStringList{"stopProtocolTimer()", "setProgramName()", "handleXMLStyles(<E/>)",
                       "createWindow(dummy_brisel, , 0, 0, 100, 100, , )"};
    // Finding the file settles the choice, not its content: the handler is called with an empty
    // argument and default.4ad stays unread.
    QTest::newRow("an empty own file is still the one used")
        << "<PROGRAMSTARTUP PROGRAMNAME=\"p\"/>" << Files{{"cwd/p.4ad", ""}, {"tmp/default.4ad", "<unused/>"}}
        << QStringList{"stopProtocolTimer()", "setProgramName(p)", "handleXMLActions()",
                       "createWindow(dummy_brisel, , 0, 0, 100, 100, , )"};
}

void TestDispatch::programStartup()
{
    QFETCH(QString, command);
    QFETCH(Files, files);
    QFETCH(QStringList, invocations);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // mid(3) drops the prefix but keeps the slash, so "tmp/tesk.4ad" becomes the temporary
        // directory plus "/tesk.4ad".
        const QString path = (it.key().startsWith(QLatin1String("cwd/")) ? m_workDir->path() : QDir::tempPath()) +
                             it.key().mid(3);
        // Local to the loop body, so the file is flushed and closed before the command is
        // dispatched.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
        m_created << path;
    }
    QStringList got = dispatch(command);
    // The start-up element reader may pass environment entries on; only the dispatcher's part counts.
    got.removeIf([](const QString &line) { return line.startsWith(QLatin1String("setEnv(")); });
    QCOMPARE(got, invocations);
}

void TestDispatch::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("invocations");

    // Heads the expected list of each row, since even an unknown command stops the timer.
    const QString stop = QStringLiteral("stopProtocolTimer()");
    QTest::newRow("file dialog")
        << "<CALL><F>openfile</F><P>/home</P><N>*.txt</N><T>Text</T><C>Pick one</C></CALL>"
        << QStringList{stop, "fileBrowser(openfile, /home, *.txt, Text, Pick one)"};
    // The tags here are a and b instead of F and P, yet the values land in the same places: the
    // children count by position, not by name.
    QTest::newRow("missing dialog texts are empty") << "<CALL><a>savefile</a><b>/x</b></CALL>"
                                                    << QStringList{stop, "fileBrowser(savefile, /x, , , )"};
    QTest::newRow("function in capitals does nothing") << "<CALL><F>OPENFILE</F></CALL>" << QStringList{stop};
    QTest::newRow("other function does nothing") << "<CALL><F>delete</F></CALL>" << QStringList{stop};
    QTest::newRow("UIOPTION is accepted without effect") << "<UIOPTION NAME=\"a\" VALUE=\"b\"/>" << QStringList{stop};
    QTest::newRow("own command in lower case matches nothing")
        << "<programstop EXITCODE=\"3\"><line>x</line></programstop>" << QStringList{stop};
    QTest::newRow("unknown command is ignored") << "<NOSUCHCOMMAND/>" << QStringList{stop};
}

void TestDispatch::commands()
{
    QFETCH(QString, command);
    QFETCH(QStringList, invocations);
    QCOMPARE(dispatch(command), invocations);
}

void TestDispatch::droppedWithoutScreenHandler()
{
    // dispatch() still reads m_handler's record, so the empty lists show that nothing reached it,
    // not even stopProtocolTimer().
    m_session->p_currSH = nullptr;
    QCOMPARE(dispatch(QStringLiteral("<CALL><F>openfile</F></CALL>")), QStringList{});
    QCOMPARE(dispatch(QStringLiteral("<PROGRAMSTARTUP PROGRAMNAME=\"p\"/>")), QStringList{});
}

TESK_TEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
