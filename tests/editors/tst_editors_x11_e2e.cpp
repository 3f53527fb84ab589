// The browser, the plain-text editor, the HTML editor and the help editor in the running client,
// driven by a fake 4GL runtime and typed into with real keys: the answers the program gets and
// the files left in the transfer directory.
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "ProcessMemory.h"
#include "ReplyText.h"
#include "TestFiles.h"
#include "XDoTool.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>

namespace {

constexpr int programId = 4751;
// The title shows the editor's state. After typing, the tests wait for the modified title, so that
// the next key is not sent before the text has arrived.
const QString textEditor = QStringLiteral("BRISEL - Text Editor");
const QString textEditorModified = QStringLiteral("BRISEL - Text Editor - modified");
const QString question = QStringLiteral("File has been modified");
// The text editor gives this same answer whether the text was saved or discarded; only the file
// shows which of the two happened.
const QByteArray editorAnswer = "<TRIGGERED ID=\"-123\"><SVS><SV>1</SV></SVS></TRIGGERED>";

// Puts the values into the call as they are, without escaping, so they must not contain markup.
// The values {"0", "x.html"} become <V>0</V><V>x.html</V>.
QByteArray frontCall(const QByteArray &name, const QList<QByteArray> &values)
{
    QByteArray call = "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"" + name + "\" EXPECT=\"1\"><VS>";
    for (const QByteArray &value : values)
        call += "<V>" + value + "</V>";
    return call + "</VS></FRONTCALL>";
}

} // namespace

// Every test drives a client process of its own: init() starts it and connects the runtime to it,
// cleanup() stops it. The tests share the transfer directory, which is why they write or remove
// their files before use.
class tst_EditorsX11E2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void numberedBrowsers();
    void userGuideFromTheHelpMenu();
    void textEditorAnswersWhenClosed();
    void wrapColumnBeyondTheScreen();
    void htmlEditorHoldsTheProgram();
    void helpEditorSendsANewPage();

private:
    void openTextEditor(const QByteArray &bytes);
    void assertSandboxLine();
    qint64 pid() const { return m_client->processId(); }

    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
    // Number of the next envelope, raised with every one sent. It is not set back in init(), so
    // the numbers go on rising over the tests.
    int m_envelope = 1;
    // Error output of the running client gathered so far. Reading empties the buffer of the
    // process, so the text is kept here for counting and for the report of a failed test.
    QString m_output;
};

// When one of these checks fails, QtTest runs none of the tests, so a missing program or display
// shows up as one clear message and not as a row of timeouts.
void tst_EditorsX11E2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_EditorsX11E2e::init()
{
    // The port is chosen first because the client is started with it and the runtime connects to
    // it afterwards.
    const quint16 port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    m_output.clear();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdotool finds windows and sends keys through the X server, so the client must not pick
    // another platform such as Wayland.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), port, {}, environment));
    m_runtime = std::make_unique<FakeRuntime>();
    QVERIFY(m_runtime->connectToClient(port));
    // A program without a UTF-8 locale: its text files are Latin-1.
    m_runtime->sendEnvelope(m_envelope++, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./editors\"/><CREATEWINDOW NAME=\"w_editors\" ID=\"1\" "
                            "STYLE=\"main\" X=\"1\" Y=\"1\" H=\"10\" W=\"40\" SOURCE=\"editors\"/>");
}

void tst_EditorsX11E2e::cleanup()
{
    m_runtime.reset();
    FakeRuntime::stopClient(*m_client);
    // The output is printed only for a failed test, cut to its last 6000 characters. It has to be
    // read before m_client is reset, as the buffer goes with the process.
    if (QTest::currentTestFailed())
        qInfo().noquote() << (m_output + QString::fromLocal8Bit(m_client->readAllStandardError())).right(6000);
    m_client.reset();
}

void tst_EditorsX11E2e::numberedBrowsers()
{
    // The answer is the number of the new browser, counted from 0. Later calls name the browser by
    // it.
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.browser.create", {}));
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"0"});
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.browser.create", {}));
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"1"});
    // Only 0 and 1 exist, so a call for browser 7 must be answered with 408 and must not open a
    // window.
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.browser.openurl", {"7", "x.html"}));
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"408"});

    writeBytes(tempPath("x.html"), "<html><head><title>Seite X</title></head><body><p>Hallo</p></body></html>");
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.browser.openurl", {"0", "x.html"}));
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"0"});
    // The title is the page's own: the web engine started (as root too) and loaded it.
    QVERIFY(XDoTool::activate(pid(), QStringLiteral("Seite X"), 1, 30000));
    // Shows that the client still answers its program after the web engine has started.
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.version", {}) + "<WAITFOREVENT/>");
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"tesk5"});
    assertSandboxLine();

    // Browser 1 stays open. Closing one browser must end neither the client nor its connection.
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.browser.close", {"0"}));
    QVERIFY(XDoTool::waitUntilGone(pid(), QStringLiteral("Seite X")));
    QVERIFY(m_client->state() == QProcess::Running);
}

// Called once a page has loaded, since the web engine writes its messages while starting.
void tst_EditorsX11E2e::assertSandboxLine()
{
    m_output += QString::fromLocal8Bit(m_client->readAllStandardError());
    // Root cannot have the engine's sandbox: the client says once that it turned it off.
    const int lines = m_output.count(QStringLiteral("the web engine's sandbox is turned off"));
    // Counted over the whole output of this client, so a second browser must not bring the line a
    // second time. For a user other than root it must not appear at all.
    QCOMPARE(lines, ::geteuid() == 0 ? 1 : 0);
    QVERIFY(!m_output.contains(QStringLiteral("Running as root without")));
    QVERIFY(!m_output.contains(QStringLiteral("must be set before QCoreApplication is created")));
    QVERIFY(m_client->state() == QProcess::Running);
}

void tst_EditorsX11E2e::userGuideFromTheHelpMenu()
{
    // Help, Documentation in the login window, typed as a person would.
    QVERIFY(XDoTool::activate(pid(), QStringLiteral("TESK - Brisel Desktop Client"), 1, 30000));
    // Goes through the keyboard shortcuts of the menu, so changed shortcut letters or an inserted
    // entry with the same letter break this test.
    QVERIFY(XDoTool::key(QStringLiteral("alt+h")));
    QVERIFY(XDoTool::key(QStringLiteral("d")));
    // A page without a title of its own is titled with its file name once it has loaded.
    QVERIFY(XDoTool::activate(pid(), QStringLiteral("tesk5-user-guide.html"), 1, 30000));
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.version", {}) + "<WAITFOREVENT/>");
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"tesk5"});
    // Escape closes the guide; waiting for its title to go shows that the key reached this window
    // and not the login window.
    QVERIFY(XDoTool::key(QStringLiteral("Escape")));
    QVERIFY(XDoTool::waitUntilGone(pid(), QStringLiteral("tesk5-user-guide.html")));
    assertSandboxLine();
}

// Leaves the editor open and active for the keys of the caller. No reply is read here, because the
// call is answered only when the window closes.
void tst_EditorsX11E2e::openTextEditor(const QByteArray &bytes)
{
    writeBytes(tempPath("n.txt"), bytes);
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.texteditor", {"n.txt", "nowrap", "0"}));
    QVERIFY(XDoTool::activate(pid(), textEditor, 1, 30000));
}

void tst_EditorsX11E2e::textEditorAnswersWhenClosed()
{
    // F12 saves the repaired letters and closes: one answer.
    openTextEditor("\x81\x84\x94\xe1\n");
    // Opening alone must send nothing; an early answer would let the program read the file before
    // it is saved.
    QVERIFY(m_runtime->expectSilence(300));
    QVERIFY(XDoTool::key(QStringLiteral("F12")));
    QCOMPARE(m_runtime->readReply(), editorAnswer);
    // All four bytes are replaced in the saved file, among them \xe1 by \xdf, although no key but
    // F12 was pressed.
    QCOMPARE(readBytes(tempPath("n.txt")), QByteArray("\xfc\xe4\xf6\xdf\n"));
    // The next editor has the same title, so this window has to be gone before that title is
    // looked for again.
    QVERIFY(XDoTool::waitUntilGone(pid(), textEditor));

    // A typed a with acute is saved as it is, not taken for a code page letter.
    openTextEditor("x\n");
    QVERIFY(XDoTool::key(QStringLiteral("aacute")));
    QVERIFY(XDoTool::activate(pid(), textEditorModified, 1, 15000));
    QVERIFY(XDoTool::key(QStringLiteral("F12")));
    QCOMPARE(m_runtime->readReply(), editorAnswer);
    // The same byte \xe1 that was replaced above stays here because it was typed. The repair
    // therefore applies to the loaded text, not to the text as it is saved. The letter stands
    // before the x as the cursor starts at the beginning.
    QCOMPARE(readBytes(tempPath("n.txt")), QByteArray("\xe1x\n"));

    // Escape asks, Escape again discards: one answer, the file as it was.
    openTextEditor("alt\n");
    QVERIFY(XDoTool::run({QStringLiteral("type"), QStringLiteral("neu")}));
    QVERIFY(XDoTool::activate(pid(), textEditorModified, 1, 15000));
    // The first Escape only brings up the question, and nothing is sent while it is open. The
    // second one answers it and closes the editor.
    QVERIFY(XDoTool::key(QStringLiteral("Escape")));
    QVERIFY(XDoTool::activate(pid(), question, 1, 15000));
    QVERIFY(m_runtime->expectSilence(300));
    QVERIFY(XDoTool::key(QStringLiteral("Escape")));
    QCOMPARE(m_runtime->readReply(), editorAnswer);
    // Waits on after the answer, because closing the question and then the editor could send two.
    QVERIFY(m_runtime->expectSilence(500));
    QCOMPARE(readBytes(tempPath("n.txt")), QByteArray("alt\n"));

    // A save that fails answers nothing and keeps the editor with its changes.
    openTextEditor("alt\n");
    QVERIFY(XDoTool::run({QStringLiteral("type"), QStringLiteral("neu")}));
    QVERIFY(XDoTool::activate(pid(), textEditorModified, 1, 15000));
    // Keeps the client from writing n.txt. It is held by pointer so that it can be lifted before
    // the file is read back.
    auto blocker = std::make_unique<WriteBlocker>(tempPath("n.txt"));
    QVERIFY(XDoTool::key(QStringLiteral("F12")));
    QVERIFY(XDoTool::activate(pid(), QStringLiteral("BRISEL"), 1, 15000)); // the note
    QVERIFY(m_runtime->expectSilence(500));
    blocker.reset();
    QCOMPARE(readBytes(tempPath("n.txt")), QByteArray("alt\n"));
    // The modified title shows that the window is still open and its text still counts as unsaved.
    // The window is left to cleanup(), which stops the client.
    QCOMPARE(XDoTool::windows(pid(), textEditorModified).size(), 1);
}

// The largest column a program can send: the editor opens at once, wraps at the widest line a
// screen shows and answers when closed (it took gigabytes and froze the client for minutes).
void tst_EditorsX11E2e::wrapColumnBeyondTheScreen()
{
    // One line longer than the widest wrap, so that the limit shows in the saved file.
    writeBytes(tempPath("n.txt"), QByteArray(1200, 'a') + '\n');
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.texteditor", {"n.txt", "wordwrap", "2147483647"}));
    QVERIFY(XDoTool::activate(pid(), textEditor, 1, 30000));
    // Measured while the editor is open, as the memory would be taken when the wrap is set up. The
    // limit is 300 * 1024 KiB, that is 300 MiB; a value of 0 or less counts as a failed reading.
    const qint64 peak = peakResidentKiB(pid());
    QVERIFY2(peak > 0 && peak < 300 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(peak)));
    QVERIFY(XDoTool::key(QStringLiteral("F12")));
    QCOMPARE(m_runtime->readReply(), editorAnswer);
    // The wrap is saved as real line feeds: 1200 letters become one line of 1000 and one of 200.
    QCOMPARE(readBytes(tempPath("n.txt")), QByteArray(1000, 'a') + '\n' + QByteArray(200, 'a') + '\n');
    QVERIFY(m_client->state() == QProcess::Running);
}

void tst_EditorsX11E2e::htmlEditorHoldsTheProgram()
{
    writeBytes(tempPath("seite.html"), "<p>Hallo</p>");
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.openeditor", {"", "seite.html"}) + "<WAITFOREVENT/>");
    // The program's next envelope waits for the editor.
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.version", {}) + "<WAITFOREVENT/>");
    QVERIFY(XDoTool::activate(pid(), QStringLiteral("seite.html - TESK HTML Editor"), 1, 30000));
    // Neither envelope may be answered while the editor is open, the version call included,
    // although it has nothing to do with the editor.
    QVERIFY(m_runtime->expectSilence(500));
    QVERIFY(XDoTool::key(QStringLiteral("Escape")));
    // The answers come in the order of the calls: first the editor's, then the version that had to
    // wait.
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"0"});
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"tesk5"});
    QCOMPARE(readBytes(tempPath("seite.html")), QByteArray("<p>Hallo</p>"));

    // A name that means no file opens nothing and answers at once, as does a link leading out
    // of the transfer directory; the program goes on.
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.openeditor", {"", "../seite.html"}) + "<WAITFOREVENT/>");
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"0"});
    // Lies in the home directory and removes itself at the end of the test.
    QTemporaryDir outside(QDir::homePath() + QStringLiteral("/outside-XXXXXX"));
    writeBytes(outside.filePath(QStringLiteral("fremd.html")), "<p>fremd</p>");
    // QFile::link() fails when the name exists, so a link left by an earlier run is removed first.
    // Removing it deletes the link and not its target.
    QFile::remove(tempPath("link.html"));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("fremd.html")), tempPath("link.html")));
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.openeditor", {"", "link.html"}) + "<WAITFOREVENT/>");
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"0"});
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.version", {}) + "<WAITFOREVENT/>");
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"tesk5"});
    // The answer alone is the same for an opened and a refused file, so the missing window is what
    // shows the refusal.
    QCOMPARE(XDoTool::windows(pid(), QStringLiteral("link.html - TESK HTML Editor")).size(), 0);
    QFile::remove(tempPath("link.html"));
}

void tst_EditorsX11E2e::helpEditorSendsANewPage()
{
    // The editor starts a new page only when there is no file for this number.
    QFile::remove(tempPath("4711.md"));
    m_runtime->sendEnvelope(m_envelope++, programId, frontCall("ui.tesk.openhelpeditor", {"D", "4711", "Titel", "module"})
                                                         + "<WAITFOREVENT/>");
    // Unlike the HTML editor, the help editor answers at once, while its window is still open. The
    // page itself follows later as an event of its own.
    QCOMPARE(replyValues(m_runtime->readReply()), QStringList{"0"});
    const QString title = QStringLiteral("Help Editor - Titel [4711] (module)");
    QVERIFY(XDoTool::activate(pid(), title, 1, 30000));
    QVERIFY(m_runtime->expectSilence(300));

    // Saving sends the page to the program in a HELPSAVE event.
    QVERIFY(XDoTool::key(QStringLiteral("F12")));
    const QByteArray reply = m_runtime->readReply();
    // The language D leads to the directories md_de and html_de, and the number 4711 gives both
    // file names.
    QVERIFY2(reply.startsWith("<TRIGGERED ID=\"HELPSAVE\"><SVS><SV FN=\"MDPATH\">$THELP/md_de/4711.md</SV>"
                              "<SV FN=\"HTMLPATH\">$THELP/html_de/4711.html</SV><SV FN=\"MDCONTENT\">"),
             reply.left(200).constData());
    // Both contents are Base64, which has no '<', so [^<]* stops exactly at the closing tag. The
    // '$' makes sure that nothing follows the event.
    const QRegularExpressionMatch content =
        QRegularExpression(QStringLiteral("<SV FN=\"MDCONTENT\">([^<]*)</SV><SV FN=\"HTMLCONTENT\">([^<]*)</SV></SVS>"
                                          "</TRIGGERED>$"))
            .match(QString::fromLatin1(reply));
    QVERIFY(content.hasMatch());
    const QString page = QString::fromUtf8(QByteArray::fromBase64(content.captured(1).toLatin1()));
    // The head of the new page is built from the values of the call: 4711, Titel, module in
    // capital letters and D as "de". The date is that of the day the test runs.
    const QString start = QStringLiteral("---\nnr_hilfe: 4711\nbez: Titel\nsatzart: MODULE\nlang: de\nupdated: %1\n---\n\n"
                                         "# Titel\n\nDescription of the module.\n")
                              .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QVERIFY2(page.startsWith(start), qPrintable(page.left(200)));
    QVERIFY(page.endsWith(QStringLiteral("- [Related Module](related.md)\n")));
    const QString html = QString::fromUtf8(QByteArray::fromBase64(content.captured(2).toLatin1()));
    // The heading "# Titel" arrives as h1, so the second part is the converted page and not the
    // Markdown text again.
    QVERIFY(html.contains(QStringLiteral("<h1>Titel</h1>")));
    QVERIFY(XDoTool::waitUntilGone(pid(), title));
    // The window has closed by now, and closing after a save must not send the page a second time.
    QVERIFY(m_runtime->expectSilence(300));
    QVERIFY(m_client->state() == QProcess::Running);
}

TESK_TEST_MAIN(tst_EditorsX11E2e)
#include "tst_editors_x11_e2e.moc"
