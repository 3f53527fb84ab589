/*
 * Transfers files in both directions through a ProtocolHandler and checks the bytes on disk, the
 * reply lines and the recorded screen calls. Most tests send XML through dispatch() and
 * outputTree(); a few call saveFile() or encodeXMLFile() directly because they need the return
 * value. init() rebuilds the settings folder and the objects, and cleanup() deletes the paths
 * noted in m_created, so a test notes a path before a check can end it early. Requested files
 * arrive as base64 parts, which parseLine() and reassemble() turn back into bytes. endToEnd()
 * repeats the main cases against a running program.
 */
#include "TestMain.h"
#include "TestFiles.h"

#include "FileTransfer.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Settings.h"

#include "data/frontcalls/ProgramUnderTest.h"

#include <QDomDocument>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Covers the full byte range, including zero bytes and invalid UTF-8, so treating the content as
// text on the way would change it. The buffer may start uninitialised because the loop writes each
// byte.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The extra text is pasted into the tag as it stands, so it has to begin with a blank and hold
// complete attributes. The name is not escaped either, which limits this helper to names without
// XML special characters. The three texts are inserted in one pass, so a %1 inside a name is not
// expanded again.
QString fileElement(const QString &name, const QByteArray &content, const QString &extra = QString())
{
    return QStringLiteral("<FILE NAME=\"%1\"%2>%3</FILE>")
        .arg(name, extra, QString::fromLatin1(content.toBase64()));
}

struct FileRequestLine
{
    QString fileId;
    // Counts base64 characters, not file bytes. A negative number means that more parts follow.
    int fileLen = 0;
    QString chunk;
};

// Parses one FILEREQUEST reply line; fileLen -999 when the line does not have that form.
FileRequestLine parseLine(const QString &line)
{
    // Anchored at both ends, so extra text around the reply fails the match. The chunk may be
    // empty, which an empty last part needs. FILEID is returned as written, with XML entities
    // unresolved.
    static const QRegularExpression form(QStringLiteral(
        "^<TRIGGERED ID=\"FILEREQUEST\" FILEID=\"([^\"]*)\" FILELEN=\"(-?\\d+)\"><SVS><SV>([A-Za-z0-9+/=]*)</SV></SVS></TRIGGERED>$"));
    const QRegularExpressionMatch match = form.match(line);
    // reassemble() rejects -999 in any position: it is neither the -100000 of an earlier part nor
    // the length of a last one.
    if (!match.hasMatch())
        return {QString(), -999, QString()};
    return {match.captured(1), match.captured(2).toInt(), match.captured(3)};
}

// The content the server gets from a run of FILEREQUEST lines, checking the part rules.
QByteArray reassemble(const QList<FileRequestLine> &lines, bool *wellFormed)
{
    *wellFormed = !lines.isEmpty();
    QString base64;
    for (int i = 0; i < lines.size(); ++i) {
        // The part rules differ for the last line: it states the real length of its chunk, at most
        // 99999, while the lines before it state -100000 and carry exactly 100000 characters. For
        // 250000 bytes, 333336 characters make three full parts and a last one of 33336.
        const bool last = i == lines.size() - 1;
        if (last ? (lines[i].fileLen != lines[i].chunk.size() || lines[i].fileLen > 99999)
                 : (lines[i].fileLen != -100000 || lines[i].chunk.size() != 100000))
            *wellFormed = false;
        base64 += lines[i].chunk;
    }
    // Decoded once after joining, because the parts are pieces of a single base64 text.
    return QByteArray::fromBase64(base64.toLatin1());
}

} // namespace

// Unlike a test that calls one reader, dispatch() goes through the session's own choice by element
// name, so the routing of FILE and REQUESTFILE is covered too.
class TestFileTransfer : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

public:
    TestFileTransfer() { qputenv("TESK_INCIDENT_URLS", ""); }

private slots:
    void init();
    void cleanup();

    void storedWithRecordedName();
    void storedAtomicallyOwnerOnly();
    void plantedSymlinkIsReplacedNotFollowed();
    void failedWriteIsAFailure();
    void settingsFile_data();
    void settingsFile();
    void namesLikeTheSettingsFileStayInTransfer_data();
    void namesLikeTheSettingsFileStayInTransfer();
    void resourceFiles_data();
    void resourceFiles();
    void versionFile_data();
    void versionFile();
    void decodeXmlFile_data();
    void decodeXmlFile();
    void requestFile_data();
    void requestFile();
    void requestedNameIsEscaped();
    void endToEnd();

private:
    QList<FileRequestLine> request(const QString &fileId);
    void dispatch(const QString &xml);
    QStringList delivered();

    // Members are destroyed in reverse order, which would remove the handler before the session
    // that points to it; cleanup() therefore resets the session explicitly first.
    QScopedPointer<ProtocolHandler> m_session;
    QScopedPointer<ScreenHandler> m_handler;
    // Paths to delete after the current row; an entry may be a file, a link or a directory, and
    // need not exist.
    QStringList m_created;
};

// Starts each row with an empty settings folder. The screenFormsReset flag is set to 0 because a
// pending reset keeps the local settings.ini, as settingsFile() shows.
void TestFileTransfer::init()
{
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
    QDir().mkpath(TESK::getPathToSettingsIni());
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("screenFormsReset"), QStringLiteral("0"));
    m_session.reset(new ProtocolHandler);
    m_handler.reset(new ScreenHandler);
    m_session->p_currSH = m_handler.data();
}

void TestFileTransfer::cleanup()
{
    m_session.reset();
    m_handler.reset();
    for (const QString &path : std::as_const(m_created)) {
        QFileInfo info(path);
        // isDir() follows links, so a link to a directory has to be excluded here; otherwise the
        // contents of its target would be deleted instead of the link.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    m_created.clear();
    // The version text is static and outlives the session, so without this a later row would see
    // the value of an earlier one.
    QMutexLocker locker(&ProtocolHandler::s_versionFactsMutex);
    ProtocolHandler::s_serverVersionInfo.clear();
}

// A failed QVERIFY2 returns from this helper only. With badly formed XML nothing is dispatched,
// and the calling test goes on although it is already marked as failed.
void TestFileTransfer::dispatch(const QString &xml)
{
    QDomDocument doc;
    QVERIFY2(doc.setContent(xml), qPrintable(xml));
    m_session->outputTree(doc.documentElement());
}

// Delivers the queued calls, formats them and empties the record. stopProtocolTimer is filtered
// out, so the expected lists need not mention it.
QStringList TestFileTransfer::delivered()
{
    QCoreApplication::sendPostedEvents();
    QStringList lines;
    for (const ScreenHandler::Invocation &invocation : m_handler->invocations()) {
        if (invocation.slot != QLatin1String("stopProtocolTimer"))
            lines << invocation.slot + QLatin1Char('(') + invocation.arguments.join(QStringLiteral(", ")) +
                         QLatin1Char(')');
    }
    m_handler->clearInvocations();
    return lines;
}

// Returns the parsed reply lines of one REQUESTFILE. The spy has to exist before dispatch(), and
// as nothing waits here, the replies must have been emitted by the time dispatch() returns.
QList<FileRequestLine> TestFileTransfer::request(const QString &fileId)
{
    QSignalSpy spy(m_session.data(), &ProtocolHandler::makeResponse);
    // The name goes into an attribute, so quotes and ampersands in it have to be escaped.
    dispatch(QStringLiteral("<REQUESTFILE FILEID=\"%1\"/>").arg(fileId.toHtmlEscaped()));
    QList<FileRequestLine> lines;
    for (const QList<QVariant> &arguments : std::as_const(spy))
        lines << parseLine(arguments.at(0).toString());
    return lines;
}

void TestFileTransfer::storedWithRecordedName()
{
    m_created << tempPath(QStringLiteral("report.ods"));
    // The directory part of NAME is dropped and the file lands directly in the transfer directory.
    // The blanks around BASENAME are expected to disappear.
    dispatch(fileElement(QStringLiteral("/x/y/report.ods"), "ODS bytes\x01\x02",
                         QStringLiteral(" BASENAME=\" Quarterly.ods \"")));
    QCOMPARE(readBytes(tempPath(QStringLiteral("report.ods"))), QByteArray("ODS bytes\x01\x02"));
    // The recorded name is found by file name alone, whatever directory is given. For a file that
    // was never received, the lookup returns the file's own name.
    QCOMPARE(ProtocolHandler::getOriginalBasename(QStringLiteral("/anywhere/report.ods")),
             QStringLiteral("Quarterly.ods"));
    QCOMPARE(ProtocolHandler::getOriginalBasename(QStringLiteral("/anywhere/other.ods")), QStringLiteral("other.ods"));

    m_created << tempPath(QStringLiteral("letter.odt"));
    // CLIENTNAME is accepted as a second way to give the recorded name.
    dispatch(fileElement(QStringLiteral("letter.odt"), "x", QStringLiteral(" CLIENTNAME=\"Brief.odt\"")));
    QCOMPARE(ProtocolHandler::getOriginalBasename(QStringLiteral("letter.odt")), QStringLiteral("Brief.odt"));
}

void TestFileTransfer::storedAtomicallyOwnerOnly()
{
    const QString target = tempPath(QStringLiteral("data.csv"));
    m_created << target;
    // The old content is the longer one, so writing over it without shortening the file would
    // leave a visible tail.
    writeBytes(target, "old content that is longer than the new one");
    // Loosens the old file's mode first; a new file that took over these permissions would fail
    // the check below.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOther | QFile::ExeOwner);
    dispatch(fileElement(QStringLiteral("data.csv"), "a;b\n"));
    QCOMPARE(readBytes(target), QByteArray("a;b\n"));
    const QFile::Permissions permissions = QFile::permissions(target);
    // Masks out the owner's read and write bits, which are allowed, and requires that none of the
    // other listed bits is set.
    QCOMPARE(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                            QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    // No temporary file is left beside it.
    QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral(".tesk5-*")}, QDir::Files | QDir::Hidden), QStringList());
}

// The link sits in the transfer directory and points to a file in the home directory. Writing
// through it would change the victim, so both the victim's content and the type of the target are
// checked.
void TestFileTransfer::plantedSymlinkIsReplacedNotFollowed()
{
    const QString victim = QDir::homePath() + QStringLiteral("/victim.txt");
    const QString target = tempPath(QStringLiteral("planted.txt"));
    m_created << victim << target;
    writeBytes(victim, "precious");
    QVERIFY(QFile::link(victim, target));
    dispatch(fileElement(QStringLiteral("planted.txt"), "from the server"));
    QCOMPARE(readBytes(victim), QByteArray("precious"));
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("from the server"));
}

void TestFileTransfer::failedWriteIsAFailure()
{
    // A directory under the target name cannot be replaced by the file.
    const QString target = tempPath(QStringLiteral("blocked.pdf"));
    m_created << target;
    QVERIFY(QDir().mkpath(target));
    // Created before saveFile() runs, since a spy records only signals emitted after its
    // construction.
    QSignalSpy boxes(m_session.data(), &ProtocolHandler::MsgBox);
    QDomDocument doc;
    QVERIFY(doc.setContent(fileElement(QStringLiteral("blocked.pdf"), "pdf")));
    // Called directly instead of through dispatch(), because the return value is part of the
    // check.
    QVERIFY(!m_session->saveFile(doc.documentElement(), QString()));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().at(0).toString(), QStringLiteral("Save File Error"));
    QCOMPARE(boxes.first().at(1).toString(), QStringLiteral("Filename: ") + target);
    // The same failure reaches the screen handler as well, with title and text joined by a dash.
    QCOMPARE(delivered(), QStringList{QStringLiteral("displayError(Save File Error - Filename: %1)").arg(target)});

    // A FILE without NAME stores nothing and says so.
    QVERIFY(doc.setContent(QStringLiteral("<FILE>eA==</FILE>")));
    QVERIFY(!m_session->saveFile(doc.documentElement(), QString()));
    // A well-formed element with a NAME is still refused when its tag is not FILE.
    QVERIFY(doc.setContent(QStringLiteral("<NOTFILE NAME=\"x\">eA==</NOTFILE>")));
    QVERIFY(!m_session->saveFile(doc.documentElement(), QString()));
}

void TestFileTransfer::settingsFile_data()
{
    QTest::addColumn<bool>("resetPending");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("server copy replaces settings.ini") << false << QByteArray("[a]\nk=server\n");
    QTest::newRow("pending form reset keeps the local file") << true << QByteArray("[a]\nk=local\n");
}

void TestFileTransfer::settingsFile()
{
    QFETCH(bool, resetPending);
    QFETCH(QByteArray, expected);
    const QString ini = TESK::getPathToSettingsIni() + QStringLiteral("settings.ini");
    writeBytes(ini, "[a]\nk=local\n");
    // The flag is written with the local-settings function and must not alter settings.ini itself,
    // whose exact bytes are compared below.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("screenFormsReset"),
                                 resetPending ? QStringLiteral("1") : QStringLiteral("0"));
    QDomDocument doc;
    QVERIFY(doc.setContent(fileElement(QStringLiteral("srv/settings.ini"), "[a]\nk=server\n")));
    // True is expected in both rows: leaving out the server copy during a pending reset does not
    // count as a failure.
    QVERIFY(m_session->saveFile(doc.documentElement(), QString()));
    QCOMPARE(readBytes(ini), expected);
    // The server's copy must not turn up in the transfer directory either, whether it was used or
    // not.
    QVERIFY(!QFileInfo::exists(tempPath(QStringLiteral("settings.ini"))));
}

// Only the exact name settings.ini is meant for the settings folder. The rows begin or end with
// that name or merely resemble it, so a comparison by prefix, suffix or substring would misplace
// some of them.
void TestFileTransfer::namesLikeTheSettingsFileStayInTransfer_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the writer's lock") << QStringLiteral("settings.ini.lock");
    QTest::newRow("a scratch name") << QStringLiteral("settings.ini.AbC123");
    QTest::newRow("a prefix") << QStringLiteral("old-settings.ini");
    QTest::newRow("the local file") << QStringLiteral("settings-local.ini");
}

void TestFileTransfer::namesLikeTheSettingsFileStayInTransfer()
{
    QFETCH(QString, name);
    m_created << tempPath(name);
    const QDir settingsDir(TESK::getPathToSettingsIni());
    // Hidden files are listed too. The comparison notices added or removed names, not changed
    // contents.
    const QStringList before = settingsDir.entryList(QDir::Files | QDir::Hidden);
    dispatch(fileElement(QStringLiteral("srv/") + name, "payload"));
    QCOMPARE(readBytes(tempPath(name)), QByteArray("payload"));
    QCOMPARE(settingsDir.entryList(QDir::Files | QDir::Hidden), before);
}

void TestFileTransfer::resourceFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("invocations");
    // Whether the file should exist in the transfer directory afterwards, independently of whether
    // its content was applied.
    QTest::addColumn<bool>("stored");

    // All rows carry this same content, so the differences in outcome come from the command and
    // the name alone. resourceFiles() repeats the literal, and the two have to be changed
    // together.
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<ToolBar>\n<Item/>\n</ToolBar>";
    QTest::newRow("tool bar applied and stored") << "FILE" << "tools.4tb"
                                                 << QStringList{"handleXMLToolBar(<ToolBar><Item/></ToolBar>)"} << true;
    QTest::newRow("start menu applied, not stored") << "FILE" << "menu.4sm"
                                                    << QStringList{"handleXMLStartMenu(<ToolBar><Item/></ToolBar>)"}
                                                    << false;
    QTest::newRow("icon list without tesk4 changes nothing") << "FILE" << "icons.4id" << QStringList{} << true;
    // The old commands must be cleared before the new list is parsed, and the comparison checks
    // that order.
    QTest::newRow("tesk4 icon list replaces the command table")
        << "FILE" << "tesk4_en.4id"
        << QStringList{"clearmenuCommands()", "parseXmlFile(<ToolBar><Item/></ToolBar>)"} << true;
    // The blanks around the name must not hide its suffix. The launcher command applies the
    // content but stores no file.
    QTest::newRow("launcher XML for a tool bar") << "SETAPPLICATIONLAUNCHERXML" << " start.4tb "
                                                 << QStringList{"handleXMLToolBar(<ToolBar><Item/></ToolBar>)"} << false;
    QTest::newRow("launcher XML for colours does nothing") << "SETAPPLICATIONLAUNCHERXML" << "start.4cf"
                                                          << QStringList{} << false;
}

void TestFileTransfer::resourceFiles()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QStringList, invocations);
    QFETCH(bool, stored);
    const QString path = tempPath(name.trimmed());
    m_created << path;
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<ToolBar>\n<Item/>\n</ToolBar>";
    dispatch(QStringLiteral("<%1 NAME=\"%2\">%3</%1>").arg(command, name, QString::fromLatin1(xml.toBase64())));
    QStringList got = delivered();
    // Line feeds are taken out of the calls before comparing, so this test does not decide whether
    // they are kept in the XML passed on; decodeXmlFile() covers that.
    for (QString &line : got)
        line.remove(QLatin1Char('\n'));
    QCOMPARE(got, invocations);
    QCOMPARE(QFileInfo::exists(path), stored);
}

void TestFileTransfer::versionFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("line");

    // Missing parts are left out together with their separators, and the database number gets the
    // prefix DB#.
    QTest::newRow("suite version and database change")
        << QByteArray("<V><BRISEL_VERSIONSNR>12.3</BRISEL_VERSIONSNR><DB_AENDERUNG>456</DB_AENDERUNG></V>")
        << "BRISEL 12.3, DB#456";
    // The order of the parts is fixed and not that of the document: BRISEL comes first although
    // A4GL_VERSION precedes it in the XML.
    QTest::newRow("all parts") << QByteArray("<V><A4GL_VERSION>1.2</A4GL_VERSION><BRISEL_VERSIONSNR>12</BRISEL_VERSIONSNR>"
                                             "<PACKAGE_DATE>16.12.2026</PACKAGE_DATE><DB_AENDERUNG>9</DB_AENDERUNG></V>")
                               << "BRISEL 12, A4GL 1.2, 16.12.2026, DB#9";
    QTest::newRow("not XML keeps the facts") << QByteArray("<V><unclosed>") << "earlier";
}

void TestFileTransfer::versionFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, line);
    {
        // The inner block releases the mutex before dispatch() and serverVersionFacts() run, since
        // code behind them may need the same lock.
        QMutexLocker locker(&ProtocolHandler::s_versionFactsMutex);
        // A recognisable old value lets the row with broken XML tell "kept" from "cleared".
        ProtocolHandler::s_serverVersionInfo = QStringLiteral("earlier");
    }
    m_created << tempPath(QStringLiteral("version.xml"));
    dispatch(fileElement(QStringLiteral("srv/version.xml"), content));
    QCOMPARE(ProtocolHandler::serverVersionFacts().versionInfo, line);
}

void TestFileTransfer::decodeXmlFile_data()
{
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<QString>("text");

    QTest::newRow("declaration and line feeds go") << QByteArray("<?xml version=\"1.0\"?>\n<a>\n<b/></a>\n")
                                                   << "<a><b/></a>";
    QTest::newRow("text without declaration stays") << QByteArray("<a>x</a>") << "<a>x</a>";
    // The explicit length of 9 covers four characters, the zero byte and four more. Without it the
    // byte array would already end at the zero and the row would test nothing.
    QTest::newRow("cut at the first zero byte") << QByteArray("<a/>\0junk", 9) << "<a/>";
    QTest::newRow("a declaration alone leaves nothing") << QByteArray("<?xml version=\"1.0\"?>\n") << "";
}

// Despite its name, encodeXMLFile() is given base64 here and returns the decoded text.
void TestFileTransfer::decodeXmlFile()
{
    QFETCH(QByteArray, decoded);
    QFETCH(QString, text);
    QCOMPARE(m_session->encodeXMLFile(QString::fromLatin1(decoded.toBase64())), text);
}

void TestFileTransfer::requestFile_data()
{
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("createAt"); // where the file is, relative to TMPDIR ("~/" for HOME)
    QTest::addColumn<int>("size");
    // The expected FILELEN values in order; a refused or missing file is one line with 0.
    QTest::addColumn<QList<int>>("fileLens");
    // False means that empty content is expected, even though the row may create a file with bytes
    // in it.
    QTest::addColumn<bool>("delivered");

    // Ten bytes make four groups of three, the last one padded, hence 16 base64 characters.
    QTest::newRow("10 bytes in one line") << "small.dat" << "small.dat" << 10 << QList<int>{16} << true;
    // 75000 bytes give exactly 100000 characters. That fills one part, and since a full part
    // always announces another, an empty one has to close the transfer.
    QTest::newRow("75000 bytes: a full part and an empty last part")
        << "exact.dat" << "exact.dat" << 75000 << QList<int>{-100000, 0} << true;
    QTest::newRow("250000 bytes in four lines")
        << "large.bin" << "large.bin" << 250000 << QList<int>{-100000, -100000, -100000, 33336} << true;
    // The @ stands for the transfer directory and ~ for the home directory; requestFile() replaces
    // both, because the real paths are known only at run time.
    QTest::newRow("absolute path inside the transfer directory") << "@/abs.dat" << "abs.dat" << 3
                                                                 << QList<int>{4} << true;
    QTest::newRow("missing file gives an empty file") << "nothing.dat" << "" << 0 << QList<int>{0} << false;
    // The file exists, yet the reply is the same as for a missing one, so the answer does not
    // reveal the difference.
    QTest::newRow("absolute path outside is refused")
        << "~/secret.txt" << "~/secret.txt" << 20 << QList<int>{0} << false;
    QTest::newRow("dot-dot out of the directory is refused")
        << "../home/secret.txt" << "~/secret.txt" << 20 << QList<int>{0} << false;
    // The requested name itself lies inside the directory; only the target of the link is outside,
    // so the check has to resolve links.
    QTest::newRow("symlink out of the directory is refused")
        << "link.txt" << "~/secret.txt" << 20 << QList<int>{0} << false;
}

void TestFileTransfer::requestFile()
{
    QFETCH(QString, fileId);
    QFETCH(QString, createAt);
    QFETCH(int, size);
    QFETCH(QList<int>, fileLens);
    QFETCH(bool, delivered);

    const QByteArray content = randomBytes(size);
    QString location;
    // mid(1) drops the ~ and keeps the slash, so "~/secret.txt" becomes the home path followed by
    // "/secret.txt".
    if (createAt.startsWith(QLatin1String("~/")))
        location = QDir::homePath() + createAt.mid(1);
    else if (!createAt.isEmpty())
        location = tempPath(createAt);
    if (!location.isEmpty()) {
        writeBytes(location, content);
        m_created << location;
    }
    // For this row the file was created in the home directory above, and the link to it is placed
    // in the transfer directory under the requested name.
    if (fileId == QLatin1String("link.txt")) {
        QVERIFY(QFile::link(location, tempPath(fileId)));
        m_created << tempPath(fileId);
    }
    fileId.replace(QLatin1String("~"), QDir::homePath());
    fileId.replace(QLatin1String("@"), QDir::tempPath());
    // "../home" is seven characters long, so mid(7) keeps "/secret.txt", and the real folder name
    // of HOME takes the place of "home". The path reaches the file only if HOME lies beside the
    // temporary directory.
    if (fileId.startsWith(QLatin1String("../home/")))
        fileId = QStringLiteral("../") + QFileInfo(QDir::homePath()).fileName() + fileId.mid(7);

    const QList<FileRequestLine> lines = request(fileId);
    QList<int> lens;
    for (const FileRequestLine &line : lines) {
        lens << line.fileLen;
        // Every part has to repeat the requested name exactly as it was sent, not a resolved path.
        QCOMPARE(line.fileId, fileId);
    }
    QCOMPARE(lens, fileLens);
    bool wellFormed = false;
    const QByteArray received = reassemble(lines, &wellFormed);
    // Refused requests must be well formed too: a single line with length 0 and an empty chunk
    // meets the part rules.
    QVERIFY(wellFormed);
    QCOMPARE(received, delivered ? content : QByteArray());
}

// The name contains an ampersand and quotes, which have to be unescaped from the request to find
// the file and escaped again in the reply. FILELEN is 4 because one byte encodes to four
// characters.
void TestFileTransfer::requestedNameIsEscaped()
{
    m_created << tempPath(QStringLiteral("a&b \"c\".txt"));
    writeBytes(tempPath(QStringLiteral("a&b \"c\".txt")), "x");
    QSignalSpy spy(m_session.data(), &ProtocolHandler::makeResponse);
    dispatch(QStringLiteral("<REQUESTFILE FILEID=\"a&amp;b &quot;c&quot;.txt\"/>"));
    QCOMPARE(spy.size(), 1);
    const QString line = spy.first().first().toString();
    QVERIFY2(line.contains(QStringLiteral("FILEID=\"a&amp;b &quot;c&quot;.txt\" FILELEN=\"4\"")), qPrintable(line));
    QDomDocument doc;
    // Parsing the reply as XML shows that a receiver gets the original name back.
    QVERIFY(doc.setContent(line));
    QCOMPARE(doc.documentElement().attribute(QStringLiteral("FILEID")), QStringLiteral("a&b \"c\".txt"));
}

void TestFileTransfer::endToEnd()
{
    ProgramUnderTest program;
    QString why;
    // When the program cannot be started, the reason it reports becomes the failure message.
    if (!program.start(&why))
        QFAIL(qPrintable(why));
    m_created << tempPath(QStringLiteral("report.ods")) << tempPath(QStringLiteral("big.bin"))
              << QDir::homePath() + QStringLiteral("/outside.txt");

    const QByteArray ods = randomBytes(300);
    program.runtime.sendEnvelope(1, 4711,
                                 fileElement(QStringLiteral("/srv/out/report.ods"), ods,
                                             QStringLiteral(" BASENAME=\"Quarterly.ods\""))
                                     .toUtf8());
    program.frontCall("ui.tesk.getbasename", 1, "<V>report.ods</V>");
    // The name in this reply can only come from the FILE element sent before, so that element has
    // been handled by the time the stored bytes are compared.
    QVERIFY(program.runtime.readReply().contains("<SV>Quarterly.ods</SV>"));
    QCOMPARE(readBytes(tempPath(QStringLiteral("report.ods"))), ods);

    // Requests one file and reads lines until a part with a non-negative length closes it. A line
    // that does not parse gives -999 and also ends the loop, and reassemble() then reports the
    // result as not well formed.
    auto fetch = [&program](const QByteArray &fileId, bool *wellFormed) {
        program.runtime.sendEnvelope(1, 4711, "<REQUESTFILE FILEID=\"" + fileId + "\"/>");
        QList<FileRequestLine> lines;
        forever {
            const FileRequestLine line = parseLine(QString::fromLatin1(program.runtime.readLine(10000)));
            lines << line;
            if (line.fileLen >= 0 || line.fileLen == -999)
                break;
        }
        return reassemble(lines, wellFormed);
    };
    bool wellFormed = false;
    QCOMPARE(fetch("report.ods", &wellFormed), ods);
    QVERIFY(wellFormed);

    // 180000 bytes give 240000 characters, so the loop has to collect two full parts and a last
    // one of 40000.
    const QByteArray big = randomBytes(180000);
    writeBytes(tempPath(QStringLiteral("big.bin")), big);
    QCOMPARE(fetch("big.bin", &wellFormed), big);
    QVERIFY(wellFormed);

    // The file does exist and has content, so an empty but well-formed answer shows that the
    // running program refuses the path as well.
    writeBytes(QDir::homePath() + QStringLiteral("/outside.txt"), "not for the server");
    QCOMPARE(fetch((QDir::homePath() + QStringLiteral("/outside.txt")).toUtf8(), &wellFormed), QByteArray());
    QVERIFY(wellFormed);
}

// The moc file has to follow because the Q_OBJECT class is declared in this source file.
TESK_TEST_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
