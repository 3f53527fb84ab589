/*
 * Runs single front calls through a real session and checks two results: the values the session
 * replies with, and which service operations it called, with what arguments and from which thread.
 * A recording double stands in for the services and gives fixed answers, so these can be
 * recognised in the reply. The session works on a second thread while the test thread keeps its
 * event loop turning, because some calls are handed over to it. The record is read after that
 * second thread has ended.
 */
#include "TestMain.h"

#include "IDesktopServices.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"

#include <QDateTime>
#include <QDomDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <memory>
#include <vector>

// The desktop front calls reach the services above the engine only through the session's
// IDesktopServices, with the call's parameters as the services take them and on the thread
// they always ran on: the session's own for the services the session calls itself, the GUI
// thread for what it hands there. A call that moved to the other thread would freeze the window
// (a report run on the GUI thread) or touch widgets from the session thread.
namespace {

// Notes a call and then gives a fixed answer. The overrides without a record() call leave no
// trace, so a test cannot tell from the list whether they were reached.
class RecordingServices : public IDesktopServices
{
public:
    struct Call
    {
        QString operation;
        QStringList arguments;
        bool onGuiThread = false;
    };

    // Hands out a copy made under the lock, so the caller can walk the list without holding the
    // mutex.
    QList<Call> calls() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }

    // record() returns nothing, so the comma operator runs it first and then yields the fixed
    // answer. The other overrides written this way work alike.
    bool isMdiEnabled() override { return record("isMdiEnabled", {}), true; }
    void addToRecent(const QString &company, const QString &userId, const QString &program, const QString &tableName,
                     int serial, const QString &id, const QString &text) override
    {
        record("addToRecent", {company, userId, program, tableName, QString::number(serial), id, text});
    }
    void showSystemTrayMessage(const QString &title, const QString &text) override
    {
        record("showSystemTrayMessage", {title, text});
    }
    void showToast(const QPointer<ScreenHandler> &, const QString &text, int kind, int milliseconds) override
    {
        record("showToast", {text, QString::number(kind), QString::number(milliseconds)});
    }
    void showFieldHelp(const QString &title, const QString &text) override { record("showFieldHelp", {title, text}); }
    bool generateReport(const QString &templateFile, const QString &dataFile, const QString &outputFile,
                        const std::function<bool()> &) override
    {
        return record("generateReport", {templateFile, dataFile, outputFile}), true;
    }
    bool createDocumentInfo(const QString &templateName, const QString &infoName) override
    {
        return record("createDocumentInfo", {templateName, infoName}), true;
    }
    bool openWithDesktop(const QString &path) override { return record("openWithDesktop", {path}), true; }
    bool isFileHeldByEditor(const QString &path, const QDateTime &) override
    {
        return record("isFileHeldByEditor", {path}), false;
    }
    // The returned thread stays owned by m_watchers, so the pointer is valid as long as this
    // double lives and the caller must not delete it. start() and wait() bring the empty thread to
    // its end before returning, so whoever waits for it finds it finished.
    QThread *watchWorkbookUntilSaved(const QString &file) override
    {
        record("watchWorkbookUntilSaved", {file});
        // Saved at once: a thread that has ended.
        m_watchers.emplace_back(QThread::create([] {}));
        m_watchers.back()->start();
        m_watchers.back()->wait();
        return m_watchers.back().get();
    }
    QString setUpVpn(const QString &managementUrl, const QString &setupKey) override
    {
        return record("setUpVpn", {managementUrl, setupKey}), QStringLiteral("vpn ready");
    }
    void setBackgroundScreenHandler(ScreenHandler *) override {}
    void handleBackgroundResponse(const QString &, const QString &, const QString &) override {}
    // Returns null instead of an editor object. isEditorClosed() ignores its argument and answers
    // true, which is why the editor row expects one such question after the opening.
    QObject *openEditor(ScreenHandler *, const QString &file, bool) override
    {
        return record("openEditor", {file}), nullptr;
    }
    bool isEditorClosed(const QObject *) override { return record("isEditorClosed", {}), true; }
    // The 7 written here comes back as the text "7" in the reply of the field row.
    bool fieldIdByName(ScreenHandler *, const QString &fieldName, int *id) override
    {
        record("fieldIdByName", {fieldName});
        *id = 7;
        return true;
    }
    bool formDropOrCell(ScreenHandler *, const QString &action, QStringList *values) override
    {
        record("formDropOrCell", {action});
        *values = {QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("sheet")};
        return true;
    }
    void saveWindowGeometries() override { record("saveWindowGeometries", {}); }
    bool dashboardShows(ScreenHandler *, const QString &, const QString &) override { return false; }
    bool removeDashboardWidget(ScreenHandler *, const QString &, const QString &, const QString &) override
    {
        return false;
    }
    void releaseCaches() override {}

private:
    // The thread has to be judged here, while still on the caller's thread. It is compared with
    // the thread the application object lives in, which is the one running the tests.
    void record(const char *operation, const QStringList &arguments)
    {
        QMutexLocker locker(&m_mutex);
        m_calls.append({QString::fromLatin1(operation), arguments,
                        QThread::currentThread() == QCoreApplication::instance()->thread()});
    }

    mutable QMutex m_mutex;
    QList<Call> m_calls;
    std::vector<std::unique_ptr<QThread>> m_watchers;
};

// Builds the call as XML, one V element per parameter. An empty parameter still yields an empty V,
// so later ones keep their position: {"", "notes.html"} becomes <V></V><V>notes.html</V>. Both
// texts go into one arg() call, so a percent sign with a digit inside a parameter is not taken for
// a placeholder.
QString frontCall(const QString &name, const QStringList &params)
{
    QString values;
    for (const QString &param : params)
        values += QStringLiteral("<V>%1</V>").arg(param.toHtmlEscaped());
    return QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"%1\" EXPECT=\"1\"><VS>%2</VS></FRONTCALL>")
        .arg(name, values);
}

} // namespace

class TestDesktopServiceCalls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void servedOnTheirThread_data();
    void servedOnTheirThread();
    void unservedWithoutServices();

private:
    // Runs the front call on a thread of its own, as a session runs it, while this (the GUI)
    // thread serves what the call hands over; the reply's values.
    QStringList run(const QString &xml);

    std::unique_ptr<RecordingServices> m_services;
    std::unique_ptr<ProtocolHandler> m_session;
    std::unique_ptr<ScreenHandler> m_handler;
};

void TestDesktopServiceCalls::init()
{
    m_services = std::make_unique<RecordingServices>();
    m_session = std::make_unique<ProtocolHandler>();
    m_session->setDesktopServices(m_services.get());
    m_handler = std::make_unique<ScreenHandler>();
    // Replies leave through this handler's fglFormResponse signal, which run() listens to.
    m_session->p_currSH = m_handler.get();
}

void TestDesktopServiceCalls::cleanup()
{
    // The session goes first because it was given plain pointers to the other two.
    m_session.reset();
    m_handler.reset();
    m_services.reset();
}

QStringList TestDesktopServiceCalls::run(const QString &xml)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return {QStringLiteral("unreadable test call")};
    // Must be listening before the thread starts, or an early reply would be missed.
    QSignalSpy replies(m_handler.get(), &ScreenHandler::fglFormResponse);
    ProtocolHandler *session = m_session.get();
    std::unique_ptr<QThread> thread(QThread::create([session, doc]() { session->outputTree(doc.documentElement()); }));
    thread->start();
    // qWaitFor() keeps processing events, so work handed to this thread gets done. A plain
    // thread->wait() would block it, and a session waiting for an answer from here would hang.
    if (!QTest::qWaitFor([&thread]() { return thread->isFinished(); }, 20000))
        return {QStringLiteral("the call did not end")};
    // The reply may still be on its way when the thread has ended. None within five seconds gives
    // an empty list, the same result as a reply without values.
    if (!QTest::qWaitFor([&replies]() { return !replies.isEmpty(); }, 5000))
        return {};
    QDomDocument reply;
    reply.setContent(replies.first().first().toString());
    QStringList values;
    // Takes the first element below the root and collects the text of its children, so
    // <a><b><c>B</c><c>2</c></b></a> gives "B", "2".
    for (QDomElement sv = reply.documentElement().firstChildElement().firstChildElement(); !sv.isNull();
         sv = sv.nextSiblingElement())
        values << sv.text();
    return values;
}

void TestDesktopServiceCalls::servedOnTheirThread_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("operations"); // "operation(arguments) thread"
    QTest::addColumn<QStringList>("reply");

    QTest::newRow("window manager asked on the session thread")
        << "ui.tesk.mdi" << QStringList{} << QStringList{"isMdiEnabled() session"} << QStringList{"1"};
    QTest::newRow("recent record trimmed, serial as number")
        << "ui.tesk.history_add" << QStringList{" C1 ", "u", "p_art", "artikel", " 42 ", "id", "Schraube"}
        << QStringList{"addToRecent(C1|u|p_art|artikel|42|id|Schraube) session"} << QStringList{"1"};
    QTest::newRow("tray message with its defaults")
        << "ui.tesk.systraymessage" << QStringList{} << QStringList{"showSystemTrayMessage(TESK|) session"}
        << QStringList{"0"};
    QTest::newRow("toast with its defaults")
        << "ui.tesk.toast" << QStringList{"saved"} << QStringList{"showToast(saved|3|4000) session"}
        << QStringList{"0"};
    QTest::newRow("field help with its defaults")
        << "ui.tesk.fieldhelp" << QStringList{} << QStringList{"showFieldHelp(Help|) session"} << QStringList{"0"};
    // The empty operations list is the point here: generateReport() would have been recorded and
    // answered true, so the reply "500", "0" has to come from the session itself.
    QTest::newRow("refused report template never reaches the generator")
        << "ui.tesk.repgen" << QStringList{"/etc/passwd.ods", "d", "o"} << QStringList{} << QStringList{"500", "0"};
    QTest::newRow("editor opened and watched on the GUI thread")
        << "ui.tesk.openeditor" << QStringList{"", "notes.html"}
        << QStringList{"openEditor(notes.html) gui", "isEditorClosed() gui"} << QStringList{"0"};
    // One front call is expected to ask for the field three times; the comparison covers the
    // number of calls as well as their order.
    QTest::newRow("field looked up on the GUI thread")
        << "ui.combobox.forname" << QStringList{"customer"}
        << QStringList{"fieldIdByName(customer) gui", "fieldIdByName(customer) gui", "fieldIdByName(customer) gui"}
        << QStringList{"7"};
    QTest::newRow("cell reference read on the GUI thread")
        << "ui.tesk.action" << QStringList{"ZELLE"} << QStringList{"formDropOrCell(ZELLE) gui"}
        << QStringList{"B", "2", "sheet"};
    // An empty reply list means that run() waits out its five seconds if no reply comes.
    QTest::newRow("workbook watched from the session thread")
        << "ui.tesk.execute" << QStringList{"book.xlsm"} << QStringList{"watchWorkbookUntilSaved(book.xlsm) session"}
        << QStringList{};
    QTest::newRow("VPN set up on the session thread")
        << "ui.tesk.action" << QStringList{"NETBIRD_SETUP", "https://m", "key"}
        << QStringList{"setUpVpn(https://m|key) session"} << QStringList{"vpn ready"};
}

void TestDesktopServiceCalls::servedOnTheirThread()
{
    QFETCH(QString, name);
    QFETCH(QStringList, params);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, reply);

    // run() has to come first, since it fills the record read below. A wrong reply ends the test
    // here, before the operations are compared.
    QCOMPARE(run(frontCall(name, params)), reply);
    QStringList seen;
    // Turns a call into the notation of the rows: "showToast" with {"saved", "3", "4000"} from the
    // session thread becomes "showToast(saved|3|4000) session". An empty last argument leaves a
    // trailing bar, as in "showFieldHelp(Help|)".
    for (const RecordingServices::Call &call : m_services->calls())
        seen << call.operation + QLatin1Char('(') + call.arguments.join(QLatin1Char('|')) + QLatin1Char(')')
                    + (call.onGuiThread ? QStringLiteral(" gui") : QStringLiteral(" session"));
    QCOMPARE(seen, operations);
}

void TestDesktopServiceCalls::unservedWithoutServices()
{
    // A session made before the client installed its services serves none of these calls;
    // it must not reach for the windows on its own.
    m_session->setDesktopServices(nullptr);
    QCOMPARE(run(frontCall(QStringLiteral("ui.tesk.history_add"), {"C1", "u", "p", "t", "1", "i", "x"})),
             QStringList{});
    QCOMPARE(run(frontCall(QStringLiteral("ui.tesk.mdi"), {})), QStringList{});
    // init() had already installed the double, so this also proves that the session does not go on
    // using the earlier pointer.
    QVERIFY(m_services->calls().isEmpty());
}

TESK_TEST_MAIN(TestDesktopServiceCalls)

#include "tst_desktopservicecalls.moc"
