/*
 * Checks how a session uploads settings.ini to the server and restores it from there, by sending
 * ui.tesk.action front calls and reading the values of the replies. Uploads and restores go in
 * chunks, through a transfer file or as one whole text, with line ends written as |NL| in the
 * chunks and the whole text. Each test starts from an empty settings directory, a lowered reset
 * flag and a new session, whose handler records its invocations so that action() can pick out the
 * answer. The last test repeats the chunked round trip against a started program.
 */
#include "TestMain.h"
#include "TestFiles.h"

#include "DesktopServices.h"
#include "Incidents.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Settings.h"

#include "data/frontcalls/ProgramUnderTest.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

namespace {

// The file name is appended without a separator, so the directory path has to end with one.
QString settingsPath()
{
    return TESK::getPathToSettingsIni() + QStringLiteral("settings.ini");
}

// The flag is kept in the local ini, apart from settings.ini, so raising it does not alter the
// text that is uploaded.
void setResetPending(bool pending)
{
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("screenFormsReset"),
                                 pending ? QStringLiteral("1") : QStringLiteral("0"));
}

// settings.ini text whose upload encoding ("[g]|NL|" and each key line with "|NL|") has
// exactly `encodedLength` characters; no line is long enough to be dropped as oversized.
QByteArray iniWithEncodedLength(int encodedLength)
{
    QString ini = QStringLiteral("[g]\n");
    // The section line takes 7 characters once encoded: 3 for "[g]" and 4 for the line marker.
    int left = encodedLength - 7;
    int key = 0;
    while (left > 0) {
        // Lines of 1000 are cut while more than 2000 characters are left, so a long text ends in a
        // line of 1001 to 2000 and never in a scrap too short for its key. For 30000, 29993 are
        // left after the section: 28 lines of 1000 and one of 1993. Lengths from 17 up come out
        // exact.
        const int length = left > 2000 ? 1000 : left;
        const QString prefix = QStringLiteral("k%1=").arg(key++, 4, 10, QLatin1Char('0'));
        // The 4 stands for the encoded line end, although a single newline is written here. A line
        // of 1000 has a 6-character prefix and 990 times "v".
        ini += prefix + QString(length - 4 - prefix.size(), QLatin1Char('v')) + QLatin1Char('\n');
        left -= length;
    }
    return ini.toUtf8();
}

// Builds the expected upload independently of the session. The final newline is cut off first so
// that it is not counted twice: "[g]\nk=v\n" gives "[g]|NL|k=v|NL|". Empty input would give a lone
// marker, so callers leave that case out.
QString encoded(const QByteArray &ini)
{
    QString text = QString::fromUtf8(ini);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.replace(QLatin1Char('\n'), QStringLiteral("|NL|")) + QStringLiteral("|NL|");
}

QStringList settingsFailIncidents()
{
    return QDir(TESK::pendingIncidentDir()).entryList({QStringLiteral("settingsfail_*.log")}, QDir::Files);
}

} // namespace

// Drives one session and one handler per test, both made in init and dropped in cleanup.
class TestSettingsSync : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

public:
    TestSettingsSync() { qputenv("TESK_INCIDENT_URLS", ""); }

private slots:
    void init();
    void cleanup();

    void uploadChunkEdges_data();
    void uploadChunkEdges();
    void uploadEncoding_data();
    void uploadEncoding();
    void uploadRepairsCorruptFile();
    void uploadClearsPendingReset();
    void uploadSnapshotFile();
    void uploadOfMissingFile();
    void download_data();
    void download();
    void downloadFromTransferFile();
    void wholeFile();
    void failedWriteIsAnswered();
    void hash();
    void formQueriesWithoutForm();
    void context();
    void endToEnd();

private:
    QStringList action(const QStringList &params, int expect = 2);
    void removeIncidents();

    // The session points at the handler through p_currSH while this class owns both, so cleanup
    // drops the session first.
    QScopedPointer<ProtocolHandler> m_session;
    QScopedPointer<ScreenHandler> m_handler;
};

// Runs before and after each test, because some tests expect exactly one incident of this kind.
void TestSettingsSync::removeIncidents()
{
    for (const QString &name : settingsFailIncidents())
        QFile::remove(QDir(TESK::pendingIncidentDir()).filePath(name));
}

// Leaves the settings directory without a settings.ini, which the tests for a missing file rely
// on. The directory must exist before the reset flag is written into it.
void TestSettingsSync::init()
{
    // Removes the plain file that failedWriteIsAnswered puts in place of the directory. On a real
    // directory this call fails and changes nothing.
    QFile::remove(QDir::homePath() + QStringLiteral("/.tesk"));
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
    QDir().mkpath(TESK::getPathToSettingsIni());
    setResetPending(false);
    removeIncidents();
    m_session.reset(new ProtocolHandler);
    // The client's services: the geometry save before an upload runs as in the client.
    m_session->setDesktopServices(DesktopServices::instance());
    m_handler.reset(new ScreenHandler);
    m_session->p_currSH = m_handler.data();
    // This number becomes part of the snapshot's file name, where uploadSnapshotFile expects it.
    m_session->pid = 77;
}

void TestSettingsSync::cleanup()
{
    m_session.reset();
    m_handler.reset();
    // The counter is static and outlives the session, so it is checked once the session is gone:
    // an upload left open must have been given back by then. A failed comparison returns at once
    // and skips the removals below, which init repeats.
    QCOMPARE(ProtocolHandler::s_settingsUploadsActive.loadAcquire(), 0);
    removeIncidents();
    QFile::remove(QDir::homePath() + QStringLiteral("/.tesk"));
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
}

// Sends one front call with each parameter as a value element and returns the texts of the reply's
// values, or an empty list if no reply was recorded. The parameters are escaped here, so callers
// pass plain text.
QStringList TestSettingsSync::action(const QStringList &params, int expect)
{
    QString values;
    for (const QString &param : params)
        values += QStringLiteral("<V>%1</V>").arg(param.toHtmlEscaped());
    QDomDocument doc;
    // The values are filled in last, so a percent sign with a digit inside a parameter is not
    // mistaken for a placeholder.
    doc.setContent(QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.action\" EXPECT=\"%1\"><VS>%2</VS></FRONTCALL>")
                       .arg(expect)
                       .arg(values));
    // Drops the invocations of earlier calls; otherwise their answers would be returned along with
    // this one.
    m_handler->clearInvocations();
    m_session->outputTree(doc.documentElement());
    // Delivers what the session has queued, so that an invocation posted to the handler is
    // recorded before the list is read.
    QCoreApplication::sendPostedEvents();
    QStringList answer;
    for (const ScreenHandler::Invocation &invocation : m_handler->invocations()) {
        if (invocation.slot != QLatin1String("sendDirect"))
            continue;
        QDomDocument reply;
        reply.setContent(invocation.arguments.value(0));
        // The values are siblings two levels below the reply's root element.
        for (QDomElement sv = reply.documentElement().firstChildElement().firstChildElement(); !sv.isNull();
             sv = sv.nextSiblingElement())
            answer << sv.text();
    }
    return answer;
}

// Pins the chunk limit of 30000 characters from both sides. A text of exactly that size is DONE at
// once, while 30001 gives MORE with 30000 and then DONE with 1. A NEXT after the end answers DONE
// with an empty text.
void TestSettingsSync::uploadChunkEdges_data()
{
    QTest::addColumn<int>("encodedLength");
    QTest::addColumn<QStringList>("statuses"); // START, then NEXT ... as long as given
    QTest::addColumn<QList<int>>("chunkLengths");

    QTest::newRow("exactly 30000 characters in one chunk") << 30000 << QStringList{"DONE", "DONE"}
                                                           << QList<int>{30000, 0};
    QTest::newRow("30001 characters in two chunks") << 30001 << QStringList{"MORE", "DONE", "DONE"}
                                                    << QList<int>{30000, 1, 0};
    QTest::newRow("65000 characters in three chunks") << 65000 << QStringList{"MORE", "MORE", "DONE"}
                                                      << QList<int>{30000, 30000, 5000};
    QTest::newRow("empty file") << 0 << QStringList{"DONE"} << QList<int>{0};
}

void TestSettingsSync::uploadChunkEdges()
{
    QFETCH(int, encodedLength);
    QFETCH(QStringList, statuses);
    QFETCH(QList<int>, chunkLengths);
    // The generator writes at least a section line, so the empty file is made without it.
    const QByteArray ini = encodedLength ? iniWithEncodedLength(encodedLength) : QByteArray();
    writeBytes(settingsPath(), ini);

    QString text;
    for (int i = 0; i < statuses.size(); ++i) {
        const QStringList answer =
            action({i == 0 ? QStringLiteral("GETSETTINGS_START") : QStringLiteral("GETSETTINGS_NEXT")});
        QCOMPARE(answer.size(), 2);
        QCOMPARE(answer[0], statuses[i]);
        QCOMPARE(answer[1].size(), chunkLengths[i]);
        // A quit waits exactly while chunks are left.
        QCOMPARE(ProtocolHandler::settingsUploadInProgress(), statuses[i] == QLatin1String("MORE"));
        // The pieces are joined to show that nothing is lost or repeated where one chunk ends and
        // the next begins.
        text += answer[1];
    }
    QCOMPARE(text.size(), encodedLength);
    if (encodedLength)
        QCOMPARE(text, encoded(ini));
}

void TestSettingsSync::uploadEncoding_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("upload");

    QTest::newRow("key before the first section travels without a section")
        << QByteArray("top=1\n[a]\nx=2\n") << "top=1|NL|[a]|NL|x=2|NL|";
    // Only [a] has a key. [empty] and [b] are left out along with the blank lines.
    QTest::newRow("sections without keys and empty lines stay home")
        << QByteArray("[empty]\n\n[a]\n\nx=2\n[b]\n") << "[a]|NL|x=2|NL|";
    QTest::newRow("lines are not trimmed") << QByteArray("[a]\nx = 2 \n") << "[a]|NL|x = 2 |NL|";
}

void TestSettingsSync::uploadEncoding()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, upload);
    writeBytes(settingsPath(), ini);
    QCOMPARE(action({QStringLiteral("GETSETTINGS_START")}), (QStringList{QStringLiteral("DONE"), upload}));
}

// A line without an equals sign is left out of the upload, and the file on disk is rewritten
// without it as well. The repair must leave exactly one incident, whose text begins with the
// reason and then the path.
void TestSettingsSync::uploadRepairsCorruptFile()
{
    writeBytes(settingsPath(), "[a]\nx=1\nthis line has no equals sign\n");
    QCOMPARE(action({QStringLiteral("GETSETTINGS_START")}), (QStringList{"DONE", "[a]|NL|x=1|NL|"}));
    QVERIFY(!readBytes(settingsPath()).contains("no equals sign"));
    QCOMPARE(settingsFailIncidents().size(), 1);
    QFile incident(QDir(TESK::pendingIncidentDir()).filePath(settingsFailIncidents().first()));
    QVERIFY(incident.open(QIODevice::ReadOnly));
    QVERIFY(incident.readAll().startsWith("settings.ini CORRUPTION detected and auto-rewritten clean\npath: "));
}

// The file exists but is empty, so the upload succeeds with no text, and that success alone lowers
// the flag.
void TestSettingsSync::uploadClearsPendingReset()
{
    writeBytes(settingsPath(), "");
    setResetPending(true);
    QCOMPARE(action({QStringLiteral("GETSETTINGS_START")}), (QStringList{"DONE", ""}));
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("screenFormsReset")), QStringLiteral("0"));
}

// The snapshot is a byte copy in the temporary directory, without |NL| markers. The answer gives
// only its name, built from the process ID and the session's pid of 77. The upload counts as
// active until the file has been fetched.
void TestSettingsSync::uploadSnapshotFile()
{
    writeBytes(settingsPath(), "[a]\nx=1\n");
    const QStringList answer = action({QStringLiteral("GETSETTINGS_FILE")});
    const QString name = QStringLiteral("tesk5_upload_%1_77.dat").arg(QCoreApplication::applicationPid());
    QCOMPARE(answer, (QStringList{"0", name}));
    const QString snapshot = QDir::tempPath() + QLatin1Char('/') + name;
    QCOMPARE(readBytes(snapshot), QByteArray("[a]\nx=1\n"));
    QVERIFY(ProtocolHandler::settingsUploadInProgress());

    // The server fetches it; then it is gone and the upload is over.
    QSignalSpy lines(m_session.data(), &ProtocolHandler::makeResponse);
    QDomDocument doc;
    doc.setContent(QStringLiteral("<REQUESTFILE FILEID=\"%1\"/>").arg(name));
    m_session->outputTree(doc.documentElement());
    QCOMPARE(lines.size(), 1);
    // The file's content travels inside the response line as Base64.
    QVERIFY(lines.first().first().toString().contains(QString::fromLatin1(QByteArray("[a]\nx=1\n").toBase64())));
    QVERIFY(!QFileInfo::exists(snapshot));
    QVERIFY(!ProtocolHandler::settingsUploadInProgress());
}

// Each of the three ways to upload reports the missing file in its own form, and none may leave an
// upload counted as active, since a quit would wait for it.
void TestSettingsSync::uploadOfMissingFile()
{
    QCOMPARE(action({QStringLiteral("GETSETTINGS_START")}), (QStringList{"ERROR", ""}));
    QCOMPARE(action({QStringLiteral("GETSETTINGS_FILE")}), (QStringList{"1", "Cannot read settings.ini"}));
    QCOMPARE(action({QStringLiteral("GETSETTINGS")}), (QStringList{"1", ""}));
    // Three calls fail here, but only the presence of an incident is required, not one per call.
    QCOMPARE(settingsFailIncidents().size() >= 1, true);
    QVERIFY(!ProtocolHandler::settingsUploadInProgress());
}

void TestSettingsSync::download_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<bool>("resetPending");
    QTest::addColumn<QStringList>("endAnswer");
    QTest::addColumn<QString>("valueOfA"); // [srv] a after the restore
    QTest::addColumn<QString>("localX");   // [loc] x after the restore

    // The first chunk breaks off inside the section name "[loc]", so decoding has to work on the
    // joined text. The chunks hold 32 and 18 characters, so their answers count 32 and 50. END
    // answers with the decoded length of 29, as each |NL|, |QT| and |PC| shrinks to one character.
    QTest::newRow("chunks are decoded and merged, local values win")
        << QStringList{"[srv]|NL|a=|QT|50|PC||QT||NL|[lo", "c]|NL|x=server|NL|"} << false
        << QStringList{"0", "29"} << "50%" << "local";
    QTest::newRow("END without chunks merges nothing") << QStringList{} << false << QStringList{"0", "0"} << ""
                                                       << "local";
    // The chunks are still accepted and counted; it is END that discards them, answering success
    // with a length of 0.
    QTest::newRow("a pending screen-form reset discards the server copy")
        << QStringList{"[srv]|NL|a=1|NL|"} << true << QStringList{"0", "0"} << "" << "local";
}

void TestSettingsSync::download()
{
    QFETCH(QStringList, chunks);
    QFETCH(bool, resetPending);
    QFETCH(QStringList, endAnswer);
    QFETCH(QString, valueOfA);
    QFETCH(QString, localX);
    writeBytes(settingsPath(), "[loc]\nx=local\n");
    setResetPending(resetPending);

    QCOMPARE(action({QStringLiteral("SETSETTINGS_START")}), (QStringList{"0", "OK"}));
    int total = 0;
    for (const QString &chunk : chunks) {
        // The expected answer is the running total of characters as sent, before any decoding.
        total += chunk.size();
        QCOMPARE(action({QStringLiteral("SETSETTINGS_CHUNK"), chunk}), (QStringList{"0", QString::number(total)}));
    }
    // A chunk without text changes nothing.
    QCOMPARE(action({QStringLiteral("SETSETTINGS_CHUNK")}), (QStringList{"0", QString::number(total)}));
    QCOMPARE(action({QStringLiteral("SETSETTINGS_END")}), endAnswer);

    QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("srv/a")).toString(), valueOfA);
    QCOMPARE(settings.value(QStringLiteral("loc/x")).toString(), localX);
    // The server's copy leaves no file beside the settings.
    QStringList left = QFileInfo(settingsPath()).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The lock files and the local ini may be there or not, as removing a name that is absent does
    // nothing. Whatever else remains is a leftover of the restore.
    for (const char *name : {"settings.ini", "settings.ini.lock", "settings-local.ini", "settings-local.ini.lock"})
        left.removeOne(name);
    QCOMPARE(left, QStringList());
    // The reset flag survives a refused restore.
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("screenFormsReset")),
             resetPending ? QStringLiteral("1") : QStringLiteral("0"));
}

// Only the last part of the server's path counts; the file is looked up by that name in the
// temporary directory. Its text is merged without decoding, so |QT| stays as written.
void TestSettingsSync::downloadFromTransferFile()
{
    writeBytes(settingsPath(), "[loc]\nx=local\n");
    const QString transfer = QDir::tempPath() + QStringLiteral("/restore.ini");
    writeBytes(transfer, "[srv]\na=|QT|kept as sent|QT|\n");
    QCOMPARE(action({QStringLiteral("SETSETTINGS_FILE"), QStringLiteral("/srv/x/restore.ini")}),
             (QStringList{"0", QString::number(QStringLiteral("[srv]\na=|QT|kept as sent|QT|\n").size())}));
    QVERIFY(!QFileInfo::exists(transfer));
    QVERIFY(readBytes(settingsPath()).contains("|QT|kept as sent|QT|"));

    // The first restore removed the transfer file, so asking for the same name again must fail,
    // leave one incident and keep the settings as they are.
    QCOMPARE(action({QStringLiteral("SETSETTINGS_FILE"), QStringLiteral("restore.ini")}),
             (QStringList{"1", "Transfer file missing"}));
    QCOMPARE(settingsFailIncidents().size(), 1);
    QVERIFY(readBytes(settingsPath()).contains("x=local"));
}

// SETSETTINGS replaces the file instead of merging, so section [a] is gone afterwards. It turns
// |NL| into newlines but keeps |QT|, which makes the stored length 12. On reading, both CRLF and
// LF become |NL|.
void TestSettingsSync::wholeFile()
{
    writeBytes(settingsPath(), "[a]\r\nx=1\ny=2\r\n");
    QCOMPARE(action({QStringLiteral("GETSETTINGS")}), (QStringList{"0", "[a]|NL|x=1|NL|y=2|NL|"}));

    QCOMPARE(action({QStringLiteral("SETSETTINGS"), QStringLiteral("[b]|NL|z=|QT|3|NL|")}),
             (QStringList{"0", QString::number(QStringLiteral("[b]\nz=|QT|3\n").size())}));
    QCOMPARE(readBytes(settingsPath()), QByteArray("[b]\nz=|QT|3\n"));

    setResetPending(true);
    // While a reset is pending the text is dropped, yet the answer is a success with length 0 and
    // the file keeps its earlier content.
    QCOMPARE(action({QStringLiteral("SETSETTINGS"), QStringLiteral("[c]|NL|")}), (QStringList{"0", "0"}));
    QCOMPARE(readBytes(settingsPath()), QByteArray("[b]\nz=|QT|3\n"));
    // The next logout read uploads the reset file and clears the flag.
    QCOMPARE(action({QStringLiteral("GETSETTINGS")}).value(0), QStringLiteral("0"));
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("screenFormsReset")), QStringLiteral("0"));
}

void TestSettingsSync::failedWriteIsAnswered()
{
    // The settings directory is a plain file: nothing can be written below it.
    writeBytes(settingsPath(), "[a]\nx=1\n");
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
    writeBytes(QDir::homePath() + QStringLiteral("/.tesk"), "not a directory");

    QCOMPARE(action({QStringLiteral("SETSETTINGS"), QStringLiteral("[b]|NL|z=1|NL|")}),
             (QStringList{"1", "Cannot write file"}));
    action({QStringLiteral("SETSETTINGS_START")});
    action({QStringLiteral("SETSETTINGS_CHUNK"), QStringLiteral("[b]|NL|z=1|NL|")});
    QCOMPARE(action({QStringLiteral("SETSETTINGS_END")}), (QStringList{"1", "Cannot write file"}));
    // The failed restore keeps what arrived, so a retry of END can still merge it.
    QCOMPARE(action({QStringLiteral("SETSETTINGS_CHUNK")}), (QStringList{"0", "14"}));
    QCOMPARE(readBytes(QDir::homePath() + QStringLiteral("/.tesk")), QByteArray("not a directory"));
}

// The hash is the file's size and its modification time in seconds, or NONE without a file.
void TestSettingsSync::hash()
{
    QCOMPARE(action({QStringLiteral("GETSETTINGS_HASH")}), (QStringList{"NONE", "OK"}));
    writeBytes(settingsPath(), "[a]\nx=1\n");
    const QFileInfo info(settingsPath());
    const QString stamp = QStringLiteral("%1_%2").arg(info.size()).arg(info.lastModified().toSecsSinceEpoch());
    QCOMPARE(action({QStringLiteral("GETSETTINGS_HASH")}), (QStringList{stamp, "OK"}));
    // One byte more, 9 instead of 8, changes the stamp even if both writes fall within the same
    // second.
    writeBytes(settingsPath(), "[a]\nx=12\n");
    QVERIFY(action({QStringLiteral("GETSETTINGS_HASH")}).value(0) != stamp);
}

// Without a form each query must still fill all the values it was asked for; ZELLE gives "0" as
// its second.
void TestSettingsSync::formQueriesWithoutForm()
{
    QCOMPARE(action({QStringLiteral("DRAGDROP")}, 6), (QStringList{"", "", "", "", "", ""}));
    QCOMPARE(action({QStringLiteral("DRAGZEIT")}, 3), (QStringList{"", "", ""}));
    QCOMPARE(action({QStringLiteral("ZELLE")}, 3), (QStringList{"", "0", ""}));
}

void TestSettingsSync::context()
{
    QCOMPARE(action({QStringLiteral("SETCONTEXT"), QStringLiteral("F1"), QStringLiteral("db1")}),
             (QStringList{"0", "OK"}));
    QCOMPARE(m_handler->contextCompanyId(), QStringLiteral("F1"));
    QCOMPARE(m_handler->database(), QStringLiteral("db1"));
}

void TestSettingsSync::endToEnd()
{
    // One character over the chunk limit, so the upload needs exactly one NEXT.
    const QByteArray ini = iniWithEncodedLength(30001);
    writeBytes(settingsPath(), ini);
    ProgramUnderTest program;
    QString why;
    if (!program.start(&why))
        QFAIL(qPrintable(why));

    // Plays the part of action() for the started program: sends the call, then reads the same
    // reply structure. The parameters go in as ready markup and are not escaped here.
    auto values = [&program](const QByteArray &params, int expect) {
        program.frontCall("ui.tesk.action", expect, params);
        QDomDocument reply;
        reply.setContent(program.runtime.readReply(10000));
        QStringList list;
        for (QDomElement sv = reply.documentElement().firstChildElement().firstChildElement(); !sv.isNull();
             sv = sv.nextSiblingElement())
            list << sv.text();
        return list;
    };
    // Logout sync: two chunks, reassembled to the encoded file.
    const QStringList first = values("<V>GETSETTINGS_START</V>", 2);
    QCOMPARE(first.value(0), QStringLiteral("MORE"));
    const QStringList second = values("<V>GETSETTINGS_NEXT</V>", 2);
    QCOMPARE(second.value(0), QStringLiteral("DONE"));
    QCOMPARE(first.value(1) + second.value(1), encoded(ini));

    // Login restore: the server's values are merged in, the local ones kept.
    QCOMPARE(values("<V>SETSETTINGS_START</V>", 2), (QStringList{"0", "OK"}));
    // k0000 also exists locally with a value made of "v" characters, so finding "v" at its start
    // after the restore shows that the local value won over "other".
    const QByteArray chunk = "[srv]|NL|a=1|NL|[g]|NL|k0000=other|NL|";
    QCOMPARE(values("<V>SETSETTINGS_CHUNK</V><V>" + chunk + "</V>", 2),
             (QStringList{"0", QString::number(chunk.size())}));
    QCOMPARE(values("<V>SETSETTINGS_END</V>", 2).value(0), QStringLiteral("0"));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("srv/a")).toString(), QStringLiteral("1"));
    QVERIFY(settings.value(QStringLiteral("g/k0000")).toString().startsWith(QLatin1Char('v')));
}

TESK_TEST_MAIN(TestSettingsSync)
#include "tst_settingssync.moc"
