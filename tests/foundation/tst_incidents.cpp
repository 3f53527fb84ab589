/*
 * Checks how an incident travels from its text to a file and to the central intake: the JSON
 * payload, the file name and content, the intake settings, and the posts to a list of addresses.
 * The session user and server, the app start time and the environment are shared by the whole
 * process, so init() and cleanup() reset the session and the two variables around every row.
 * Loopback servers record the requests, and the [INCIDENT] lines on stderr tell which address was
 * tried and how it ended. The last test joins these steps, starting from a worker thread.
 */
#include "TestMain.h"
#include "StderrCapture.h"
#include "TestFiles.h"

#include "IncidentPoster.h"
#include "Incidents.h"
#include "LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Short enough for a quick suite, long enough for a loaded machine to answer in time.
constexpr int postTimeoutMs = 2000;

// Serves both as the configured token and as the value expected in the request header; posting()
// also checks that it does not show up on stderr.
const QByteArray intakeToken = QByteArrayLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");

// Keeps the order of the lines and drops everything without the tag, so unrelated stderr output
// cannot upset an exact comparison. "a\n[INCIDENT] b\n" splits into three parts and gives one
// line.
QStringList incidentLines(const QString &err)
{
    QStringList lines;
    for (const QString &line : err.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("[INCIDENT]")))
            lines << line;
    return lines;
}

} // namespace

class TestIncidents : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void payloadMembers();
    void payloadDetail_data();
    void payloadDetail();
    void session_data();
    void session();

    void incidentFile_data();
    void incidentFile();
    void unwritableIncident();

    void intakeConfig_data();
    void intakeConfig();

    void posting_data();
    void posting();
    void writeIncidentFromWorkerThreadIsPosted();

private:
    // Replaced before every row, so no row finds files of an earlier one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Files that writeIncident() put into the real pending directory, which the removal of m_dir
    // does not reach.
    QStringList m_leftovers;
};

void TestIncidents::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The session texts are guarded by this mutex, held here until init() returns. They are
    // cleared directly because setIncidentSession() ignores empty texts and so could not reset
    // them.
    QMutexLocker lock(&TESK::s_incidentSessionMutex);
    TESK::s_incidentUser.clear();
    TESK::s_incidentServer.clear();
}

// Qt Test also runs this after a failed row, so neither files nor variables carry over into the
// next one. intakeConfig() depends on that: its null columns mean that the variable is not set.
void TestIncidents::cleanup()
{
    m_dir.reset();
    for (const QString &path : qAsConst(m_leftovers))
        QFile::remove(path);
    m_leftovers.clear();
    qunsetenv("TESK_INCIDENT_URLS");
    qunsetenv("TESK_INCIDENT_TOKEN");
}

void TestIncidents::payloadMembers()
{
    // The payload's time has whole seconds only. A call at 12:00:00.700 reports 12:00:00, which
    // would lie before an exact start time; the second taken off here allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QJsonObject o = TESK::incidentPayload(QStringLiteral("4gl-abort!"), QStringLiteral("detail text"));

    // Compares the whole set of keys, so an added or missing member fails. session_age_s must
    // still be absent, which holds only while nothing in this process has called markAppStart(); a
    // test that does so has to run after this point.
    QStringList keys = o.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({"arch", "build_id", "detail", "install_dir", "kind", "pcName", "platform",
                                "qt_build", "qt_version", "server", "ts", "user", "version"}));
    QCOMPARE(o.value("kind").toString(), QStringLiteral("4gl-abort!"));
    // A fixed text: it has to change together with the version the payload reports.
    QCOMPARE(o.value("version").toString(), QStringLiteral("5.1.166"));
    // qt_build is the Qt version of the headers at compile time, qt_version that of the library
    // loaded at run time; the two may differ.
    QCOMPARE(o.value("qt_build").toString(), QStringLiteral(QT_VERSION_STR));
    QCOMPARE(o.value("qt_version").toString(), QString::fromLatin1(qVersion()));
    QCOMPARE(o.value("pcName").toString(), QSysInfo::machineHostName());
    QCOMPARE(o.value("arch").toString(), QSysInfo::currentCpuArchitecture());
    QCOMPARE(o.value("install_dir").toString(), QCoreApplication::applicationDirPath());
    // An installed versions.xml may supply a build id, so the value is checked only without that
    // file. The key itself is required either way by the list above.
    if (!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/versions.xml")))
        QCOMPARE(o.value("build_id").toString(), QString());
    const QString ts = o.value("ts").toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")).match(ts).hasMatch(),
             qPrintable(ts));
    // The text carries no zone, so Qt reads it as local time, the same as currentDateTime() gives.
    const QDateTime when = QDateTime::fromString(ts, Qt::ISODate);
    QVERIFY(when >= before && when <= QDateTime::currentDateTime().addSecs(1));

    // Session age appears once the start is known.
    TESK::markAppStart();
    o = TESK::incidentPayload(QStringLiteral("crash"), QString());
    QVERIFY(o.contains("session_age_s"));
    QVERIFY(o.value("session_age_s").isDouble());
    QVERIFY(o.value("session_age_s").toInt() <= 1);
    // Moves the start back instead of waiting. The age should then be 90, or 91 if a second passes
    // before the payload is built.
    TESK::g_appStartTime = QDateTime::currentDateTime().addSecs(-90);
    o = TESK::incidentPayload(QStringLiteral("crash"), QString());
    QVERIFY(qAbs(o.value("session_age_s").toInt() - 90) <= 1);
}

void TestIncidents::payloadDetail_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("marked");

    // The first two rows sit on either side of the limit: 60,000 characters pass unmarked, one
    // more brings the cut.
    QTest::newRow("60,000 characters are kept whole") << 60000 << 60000 << false;
    QTest::newRow("60,001 characters are cut") << 60001 << 60000 << true;
    // The marker is a line feed, three dots and the 11 characters of "[truncated]", 15 in all, and
    // comes on top of the 60,000 kept.
    QTest::newRow("70,000 characters give 60,015") << 70000 << 60000 << true;
}

void TestIncidents::payloadDetail()
{
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(bool, marked);

    // Cycling through the alphabet makes the position matter: with one repeated letter, a cut at
    // the wrong end would give the same text.
    QString detail;
    for (int i = 0; i < length; ++i)
        detail += QChar(QLatin1Char('a' + i % 26));
    const QString got = TESK::incidentPayload(QStringLiteral("x"), detail).value("detail").toString();
    const QString marker = QStringLiteral("\n...[truncated]");
    QCOMPARE(got, detail.left(kept) + (marked ? marker : QString()));
}

void TestIncidents::session_data()
{
    QTest::addColumn<QStringList>("calls"); // user, server, user, server, ...
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("server");

    QTest::newRow("unset session reports empty texts") << QStringList{} << "" << "";
    QTest::newRow("both set") << QStringList{"anna", "erp1"} << "anna" << "erp1";
    // An empty text leaves its half of the session alone: anna/erp1 followed by ""/erp2 gives
    // anna/erp2.
    QTest::newRow("empty user keeps the user, sets the server")
        << QStringList{"anna", "erp1", "", "erp2"} << "anna" << "erp2";
    QTest::newRow("empty server keeps the server")
        << QStringList{"anna", "erp1", "bert", ""} << "bert" << "erp1";
    QTest::newRow("both empty change nothing") << QStringList{"anna", "erp1", "", ""} << "anna" << "erp1";
}

void TestIncidents::session()
{
    QFETCH(QStringList, calls);
    QFETCH(QString, user);
    QFETCH(QString, server);

    // Takes the list in pairs: four entries make two calls, at i = 0 and i = 2, and an empty list
    // makes none. An odd last entry would be ignored.
    for (int i = 0; i + 1 < calls.size(); i += 2)
        TESK::setIncidentSession(calls.at(i), calls.at(i + 1));
    const QJsonObject o = TESK::incidentPayload(QStringLiteral("x"), QString());
    QCOMPARE(o.value("user").toString(), user);
    QCOMPARE(o.value("server").toString(), server);
}

void TestIncidents::incidentFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("text");

    // The hyphen and the exclamation mark go, the digit stays: "4gl-abort!" becomes "4glabort".
    QTest::newRow("punctuation is removed from the kind") << "4gl-abort!" << "4glabort" << "TESK 4GL ABORT\nexitcode : 3";
    // Nothing is left of "---" after cleaning, so the fallback name is used, as for an empty kind.
    QTest::newRow("only hyphens give incident") << "---" << "incident" << "x";
    QTest::newRow("empty kind gives incident") << "" << "incident" << "x";
    // The blank goes as well as ü and ß, leaving G, r, e and 1.
    QTest::newRow("non-ASCII letters are removed") << QStringLiteral("Grüße 1") << "Gre1" << "x";
    QTest::newRow("text kept byte for byte, no line end added")
        << "updateok" << "updateok" << QStringLiteral("Größe\r\nzwei\tdrei");
    // The limit of 60,000 characters applies to the payload's detail, not to the file.
    QTest::newRow("70,000 characters are kept whole in the file")
        << "arraydrift" << "arraydrift" << QString(70000, QLatin1Char('z'));
}

void TestIncidents::incidentFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, prefix);
    QFETCH(QString, text);

    QCOMPARE(TESK::cleanIncidentKind(kind), prefix);

    // Neither level exists yet in the fresh directory, so writeIncidentIn() has to create both.
    const QString dir = m_dir->filePath(QStringLiteral("tmp/pending-incident"));
    // Has to be in place before the write, whose stderr line is compared below.
    StderrCapture capture;
    const QString path = TESK::writeIncidentIn(dir, kind, text);
    QVERIFY(!path.isEmpty());
    const QString name = QFileInfo(path).fileName();
    // The prefix goes into the pattern unescaped, which works because the rows' prefixes hold only
    // letters and digits. Eight digits of date and six of time follow.
    QVERIFY2(QRegularExpression(QStringLiteral("^") + prefix + QStringLiteral("_\\d{8}_\\d{6}\\.log$"))
                 .match(name).hasMatch(), qPrintable(name));
    QCOMPARE(QFileInfo(path).absolutePath(), dir);
    // Comparing bytes also catches a translated line end or an added one.
    QCOMPARE(fileBytes(path), text.toUtf8());
    QCOMPARE(incidentLines(capture.text()), QStringList{QStringLiteral("[INCIDENT] wrote ") + path});
}

void TestIncidents::unwritableIncident()
{
    // The pending "directory" is a plain file.
    const QString blocker = m_dir->filePath(QStringLiteral("pending-incident"));
    {
        // The inner scope closes the file, leaving a plain file where a directory is needed.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    StderrCapture capture;
    QCOMPARE(TESK::writeIncidentIn(blocker, QStringLiteral("crash"), QStringLiteral("x")), QString());
    const QStringList lines = incidentLines(capture.text());
    QCOMPARE(lines.size(), 1);
    // Only the start is compared, since the rest of the name holds the time of the call.
    QVERIFY2(lines.first().startsWith(QStringLiteral("[INCIDENT] cannot write ") + blocker + QStringLiteral("/crash_")),
             qPrintable(lines.first()));
}

void TestIncidents::intakeConfig_data()
{
    QTest::addColumn<QVariant>("envUrls");  // null: not set
    QTest::addColumn<QVariant>("envToken"); // null: not set
    QTest::addColumn<QByteArray>("iniFile"); // empty: no intake.ini
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QByteArray>("token");

    const QByteArray ini = "[Intake]\nbaseUrls=https://one.example/in/, https://two.example/in/\n"
                           "token=" + intakeToken + "\n";
    QTest::newRow("nothing configured: no address, no token")
        << QVariant() << QVariant() << QByteArray() << QStringList() << QByteArray();
    // The mixed separators and the trailing blanks must not produce empty addresses. The second
    // address gains its final slash, and the token loses the blank and line feed around it.
    QTest::newRow("environment: blanks, commas and semicolons separate; slash added")
        << QVariant("https://a.example/x/, https://b.example/y;http://127.0.0.1:8/  ")
        << QVariant(QString::fromLatin1(" " + intakeToken + "\n")) << QByteArray()
        << QStringList{"https://a.example/x/", "https://b.example/y/", "http://127.0.0.1:8/"} << intakeToken;
    QTest::newRow("intake.ini beside the program")
        << QVariant() << QVariant() << ini
        << QStringList{"https://one.example/in/", "https://two.example/in/"} << intakeToken;
    QTest::newRow("environment wins over intake.ini")
        << QVariant("https://env.example/") << QVariant("feed") << ini
        << QStringList{"https://env.example/"} << QByteArray("feed");
    // QVariant("") is not null, so the variable is set, but to nothing. The token still comes from
    // intake.ini: each of the two values is looked up on its own.
    QTest::newRow("empty environment variable switches the addresses off")
        << QVariant("") << QVariant() << ini << QStringList() << intakeToken;
}

void TestIncidents::intakeConfig()
{
    QFETCH(QVariant, envUrls);
    QFETCH(QVariant, envToken);
    QFETCH(QByteArray, iniFile);
    QFETCH(QStringList, urls);
    QFETCH(QByteArray, token);

    if (!envUrls.isNull())
        qputenv("TESK_INCIDENT_URLS", envUrls.toString().toUtf8());
    if (!envToken.isNull())
        qputenv("TESK_INCIDENT_TOKEN", envToken.toString().toUtf8());
    const QString iniPath = QCoreApplication::applicationDirPath() + QStringLiteral("/intake.ini");
    // Must come before the guard below: the skip returns from the function, and a guard already
    // made would delete the installed file.
    if (QFile::exists(iniPath))
        QSKIP("an intake.ini is installed beside the test program");
    const auto removeIni = qScopeGuard([iniPath] { QFile::remove(iniPath); });
    // The file is closed at the end of this block, so its content is on disk before the
    // configuration is read.
    if (!iniFile.isEmpty()) {
        QFile file(iniPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(iniFile);
    }

    const TESK::IncidentIntakeConfig config = TESK::incidentIntakeConfig();
    QCOMPARE(config.baseUrls, urls);
    QCOMPARE(config.token, token);
}

void TestIncidents::posting_data()
{
    // Per address: an HTTP status to answer, 0 for a server that never answers, -1 for a
    // closed port, -2 for plain http to another machine.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QList<int>>("requests"); // requests each address receives
    QTest::addColumn<QStringList>("lines");   // %1, %2, ... stand for the addresses

    const QString failed = QStringLiteral("[INCIDENT] central POST failed (neterr=%1 http=%2) via %3 -> next URL");
    // The address goes in last as "%1" or "%2", so no later arg() takes it for a placeholder of
    // its own. posting() replaces it once the ports are known.
    auto fail = [&](QNetworkReply::NetworkError error, int status, int address) {
        return failed.arg(int(error)).arg(status).arg(QLatin1Char('%') + QString::number(address));
    };

    QTest::newRow("first address answers 200: second untouched")
        << QList<int>{200, 200} << QList<int>{1, 0} << QStringList{"[INCIDENT] central POST ok via %1"};
    QTest::newRow("any 2xx is success") << QList<int>{204} << QList<int>{1}
                                        << QStringList{"[INCIDENT] central POST ok via %1"};
    QTest::newRow("500 falls through to the next address")
        << QList<int>{500, 200} << QList<int>{1, 1}
        << QStringList{fail(QNetworkReply::InternalServerError, 500, 1), "[INCIDENT] central POST ok via %2"};
    // Qt reports no network error for a redirect it does not follow, so success has to be judged
    // by the HTTP status as well.
    QTest::newRow("301 is a failure and is not followed")
        << QList<int>{301, 200} << QList<int>{1, 1}
        << QStringList{fail(QNetworkReply::NoError, 301, 1), "[INCIDENT] central POST ok via %2"};
    // The abort shows as a cancelled operation, and the status is 0 because no answer arrived.
    QTest::newRow("silent address is aborted after the time-out")
        << QList<int>{0, 200} << QList<int>{1, 1}
        << QStringList{fail(QNetworkReply::OperationCanceledError, 0, 1), "[INCIDENT] central POST ok via %2"};
    QTest::newRow("refused connection falls through")
        << QList<int>{-1, 200} << QList<int>{0, 1}
        << QStringList{fail(QNetworkReply::ConnectionRefusedError, 0, 1), "[INCIDENT] central POST ok via %2"};
    QTest::newRow("token never goes over plain http to another machine")
        << QList<int>{-2, 200} << QList<int>{0, 1}
        << QStringList{"[INCIDENT] central POST skipped (no https) via %1 -> next URL",
                       "[INCIDENT] central POST ok via %2"};
    // The line says "next URL" after the last address too.
    QTest::newRow("every address fails: each tried once, then silence")
        << QList<int>{500, 404} << QList<int>{1, 1}
        << QStringList{fail(QNetworkReply::InternalServerError, 500, 1),
                       fail(QNetworkReply::ContentNotFoundError, 404, 2)};
    QTest::newRow("no address: nothing sent") << QList<int>{} << QList<int>{} << QStringList{};
}

void TestIncidents::posting()
{
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, requests);
    QFETCH(QStringList, lines);

    // Runs parallel to bases: addresses without a server get a null entry, so that index i means
    // the same address in both lists.
    std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
    QStringList bases;
    for (int answer : qAsConst(answers)) {
        if (answer >= 0) {
            servers.push_back(std::make_unique<LoopbackHttpServer>(answer));
            QVERIFY(servers.back()->listen());
            bases << servers.back()->baseUrl();
        } else if (answer == -1) {
            // Listening picks a free port; the server is destroyed at the end of this branch, so a
            // connection to that port is then refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            bases << QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
            servers.push_back(nullptr);
        } else {
            bases << QStringLiteral("http://192.0.2.1/");
            servers.push_back(nullptr);
        }
    }
    // A redirect points at the next address; following it would show as a second path there.
    for (size_t i = 0; i + 1 < servers.size(); ++i)
        if (servers[i])
            servers[i]->setLocation((bases.at(int(i) + 1) + QStringLiteral("followed")).toLatin1());

    // Built once, so the time in it is fixed and each received body can be compared byte for byte.
    const QByteArray body = QJsonDocument(TESK::incidentPayload(QStringLiteral("geomloop"), QStringLiteral("loop")))
                                .toJson(QJsonDocument::Compact);
    StderrCapture capture;
    // The poster deletes itself when it is done, also when the list is empty. The QPointer turning
    // null is how the test notices.
    QPointer<TESK::IncidentPoster> poster = new TESK::IncidentPoster(body, intakeToken, bases, postTimeoutMs);
    poster->postNext();
    QTRY_VERIFY_WITH_TIMEOUT(poster.isNull(), 20000);

    QStringList expected;
    for (QString line : qAsConst(lines)) {
        // "%1" would also match the start of "%10", so a row must stay below ten addresses.
        for (int i = 0; i < bases.size(); ++i)
            line.replace(QLatin1Char('%') + QString::number(i + 1), bases.at(i) + QStringLiteral("incident.php"));
        expected << line;
    }
    const QString err = capture.text();
    QCOMPARE(incidentLines(err), expected);
    QVERIFY(!err.contains(QString::fromLatin1(intakeToken)));

    for (int i = 0; i < int(servers.size()); ++i) {
        if (!servers[i])
            continue;
        // Each address gets at most one request in these rows, and a 0 here proves that an earlier
        // success ended the run.
        QCOMPARE(servers[i]->requests().size(), requests.at(i));
        for (const LoopbackHttpServer::Request &r : servers[i]->requests()) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.path, QByteArray("/incident.php"));
            QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
            QCOMPARE(r.headers.value("x-intake-token"), intakeToken);
            QCOMPARE(r.body, body);
        }
    }
}

void TestIncidents::writeIncidentFromWorkerThreadIsPosted()
{
    // Comes first in the address list, so each incident has to fail here before it reaches the
    // second server.
    LoopbackHttpServer failing(500);
    LoopbackHttpServer intake(200);
    QVERIFY(failing.listen());
    QVERIFY(intake.listen());
    qputenv("TESK_INCIDENT_URLS", (failing.baseUrl() + QLatin1Char(' ') + intake.baseUrl()).toUtf8());
    qputenv("TESK_INCIDENT_TOKEN", intakeToken);
    TESK::setIncidentSession(QStringLiteral("anna"), QStringLiteral("erp1"));

    // A kind of this process alone, so that parallel tests never share its files.
    const QString kind = QStringLiteral("tst-incidents-%1").arg(::getpid());
    const QString cleaned = TESK::cleanIncidentKind(kind);
    const QString first = QStringLiteral("TESK COMMAND DROPPED\ncommand   : MENU");
    const QString second = QStringLiteral("TESK COMMAND DROPPED\ncommand   : DISPLAYARRAY");

    // The worker has no event loop: the post can only finish on the GUI thread.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TESK::writeIncident(kind, first);
        TESK::writeIncident(kind, second);
    }));
    worker->start();
    // The GUI thread is blocked during this wait, so writeIncident() must return without waiting
    // for its post; otherwise the time would run out.
    QVERIFY(worker->wait(10000));

    const QDir pending(TESK::pendingIncidentDir());
    const QStringList files = pending.entryList({cleaned + QStringLiteral("_*.log")}, QDir::Files);
    // Noted before the checks below, so that cleanup() removes the files even if one of them
    // fails.
    for (const QString &f : files)
        m_leftovers << pending.filePath(f);
    QVERIFY(files.size() == 1 || files.size() == 2);
    if (files.size() == 1) // both in the same second: the second replaced the first
        QCOMPARE(fileBytes(pending.filePath(files.first())), second.toUtf8());

    // Runs the event loop, which lets the queued posts proceed.
    QTRY_COMPARE_WITH_TIMEOUT(intake.requests().size(), 2, 20000);
    QCOMPARE(failing.requests().size(), 2);
    QStringList details;
    for (const LoopbackHttpServer::Request &r : intake.requests()) {
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        // writeIncident() sends the cleaned kind, while incidentPayload() by itself keeps the kind
        // as given.
        QCOMPARE(o.value("kind").toString(), cleaned);
        QCOMPARE(o.value("user").toString(), QStringLiteral("anna"));
        QCOMPARE(o.value("server").toString(), QStringLiteral("erp1"));
        QCOMPARE(r.headers.value("x-intake-token"), intakeToken);
        details << o.value("detail").toString();
    }
    // The order of arrival is not part of the check. Sorted, the second text comes first, because
    // DISPLAYARRAY precedes MENU. Both must arrive even if they shared one file name.
    details.sort();
    QCOMPARE(details, QStringList({second, first}));
}

TESK_TEST_MAIN_CORE(TestIncidents)
#include "tst_incidents.moc"
