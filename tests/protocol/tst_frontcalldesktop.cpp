/*
 * Feeds front calls as XML to a ProtocolHandler in this process and checks what a recording
 * ScreenHandler heard. The path of most tests is frontCall(), which builds the XML, then
 * dispatch(), which runs it through outputTree(), then outcomeOf(), which splits the recorded slot
 * calls into replies and the rest. Recording has to be on before the application exists, hence
 * initMain(). init() gives each data row a new session, a new handler, an empty settings folder
 * and a launcher that notes commands instead of starting them, and cleanup() takes all of it down
 * again. blockingWaitsEnd() alone runs outputTree() on a second thread, since there the call has
 * to hang while the test thread acts.
 */
#include "TestMain.h"
#include "TestFiles.h"

#include "DesktopServices.h"
#include "FglForm.h"
#include "FileHelpers.h"
#include "FileOpener.h"
#include "HtmlEditor.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Settings.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// Builds the element that outputTree() gets. The name "ui.tesk.openhelp" with EXPECT 1 and the
// parameter "en" ends in <VS><V>en</V></VS>; without parameters VS stays empty. Parameters are
// escaped, so markup in them arrives as text, but the name goes in as it is.
QString frontCall(const QString &name, int expect, const QStringList &params)
{
    QString values;
    for (const QString &param : params)
        values += QStringLiteral("<V>%1</V>").arg(param.toHtmlEscaped());
    // The values go in last: text put in by one arg() is searched again by the next, so a
    // parameter such as "%2" would otherwise be taken for a place marker.
    return QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"%1\" EXPECT=\"%2\"><VS>%3</VS></FRONTCALL>")
        .arg(name)
        .arg(expect)
        .arg(values);
}

// What one dispatch left behind. A reply with several values is one entry joined by a bar, such as
// "desktop|max", so the size of replies is the number of replies and not of values.
struct Outcome
{
    QStringList replies;     // the SV values of every dispatcher reply
    QStringList invocations; // other slots, as "slot(arg, arg)"
};

// Reads the handler's record and empties it, so a second call without a dispatch in between gives
// an empty outcome.
Outcome outcomeOf(ScreenHandler &handler)
{
    // Slot calls queued for the handler run here. Without this the record could be read before
    // they have arrived.
    QCoreApplication::sendPostedEvents();
    Outcome outcome;
    for (const ScreenHandler::Invocation &invocation : handler.invocations()) {
        // Left out of both lists, so the tables of expected calls need not name it.
        if (invocation.slot == QLatin1String("stopProtocolTimer"))
            continue;
        if (invocation.slot == QLatin1String("sendDirect")) {
            QDomDocument reply;
            reply.setContent(invocation.arguments.value(0));
            QStringList values;
            // Goes from the root element to its first child and then through that one's children,
            // the SV elements. The names of the elements are not checked.
            for (QDomElement sv = reply.documentElement().firstChildElement().firstChildElement(); !sv.isNull();
                 sv = sv.nextSiblingElement())
                values << sv.text();
            // A reply without any value still adds one empty string. In the tables QStringList{""}
            // therefore means an empty reply, while QStringList{} means that no reply was sent.
            outcome.replies << values.join(QLatin1Char('|'));
            continue;
        }
        outcome.invocations << invocation.slot + QLatin1Char('(') +
                                   invocation.arguments.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // Tests that dispatch several times in a row rely on this; otherwise each outcome would repeat
    // the earlier ones.
    handler.clearInvocations();
    return outcome;
}

} // namespace

// The fixture for front calls handled inside the test process. Qt Test runs init() and cleanup()
// around every data row, so rows share no session, handler or settings.
class TestFrontCallDesktop : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    // The lines these tests look for are debug lines of "tesk.protocol", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.protocol.debug=true")); }
    void init();
    void cleanup();

    void execute_data();
    void execute();
    void executeWaitsForTheOfficeLock();
    void calls_data();
    void calls();
    void md5OnlyInsideTheTransferDirectory();
    void helpPagesOnlyFromTheirFolders_data();
    void helpPagesOnlyFromTheirFolders();
    void officeProgramDefaults();
    void comboBoxForName();
    void blockingWaitsEnd_data();
    void blockingWaitsEnd();

private:
    Outcome dispatch(const QString &xml);

    QScopedPointer<ProtocolHandler> m_session;
    QScopedPointer<ScreenHandler> m_handler;
    // Files to delete in cleanup(). A failed check leaves the test function at once, so tests note
    // their paths here instead of deleting the files at their end.
    QStringList m_created;
    // One entry for each program FileOpener wanted to start, the program and its arguments joined
    // by blanks.
    QStringList m_launched;
};

void TestFrontCallDesktop::init()
{
    // Settings saved by an earlier test would change the defaults that later ones expect, so the
    // folder starts out empty.
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
    QDir().mkpath(TESK::getPathToSettingsIni());
    m_launched.clear();
    // Returning true reports a successful start to FileOpener, although nothing runs. The function
    // keeps a pointer to this object, so cleanup() has to take it out again.
    FileOpener::setLauncher([this](const QString &program, const QStringList &arguments) {
        m_launched << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return true;
    });
    m_session.reset(new ProtocolHandler);
    m_session->setDesktopServices(DesktopServices::instance());
    m_handler.reset(new ScreenHandler);
    // Makes the recording handler the session's current one. The scoped pointer still owns it.
    m_session->p_currSH = m_handler.data();
}

void TestFrontCallDesktop::cleanup()
{
    FileOpener::setLauncher(nullptr);
    // The session goes first because it was given the handler's address.
    m_session.reset();
    m_handler.reset();
    for (const QString &path : std::as_const(m_created))
        QFile::remove(path);
    m_created.clear();
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
}

// Runs one front call on the test's own thread. A call that waits for something, such as a lock
// file, holds the test here until it is done, and after that the outcome is complete.
Outcome TestFrontCallDesktop::dispatch(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    m_session->outputTree(doc.documentElement());
    return outcomeOf(*m_handler);
}

void TestFrontCallDesktop::execute_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content"); // not created when null
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("invocation"); // the one expected slot call, or empty
    QTest::addColumn<bool>("launched");

    // An x86-64 executable's header: magic, 64-bit little endian, type EXEC.
    const QByteArray elf = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(9, '\0') +
                           QByteArray("\x02\x00\x3e\x00", 4) + QByteArray(44, '\0');
    // The reply differs by type: 3 for this .docx, 1 for the picture in the next row, though both
    // are launched.
    QTest::newRow("document opens at once") << "letter.docx" << QByteArray("PK") << false << QStringList{"3"}
                                            << QString() << true;
    QTest::newRow("other type opens at once") << "image.png" << QByteArray("png") << false << QStringList{"1"}
                                              << QString() << true;
    QTest::newRow("text file goes to the text editor, no dispatcher reply")
        << "notes.txt" << QByteArray("hi") << false << QStringList{}
        << "createTextEditor(notes.txt, nowrap, 0, true, true)" << false;
    // The content is null, so no file is made: the call goes to the text editor even when the file
    // does not exist.
    QTest::newRow("name without extension goes to the text editor")
        << "README" << QByteArray() << false << QStringList{} << "createTextEditor(README, nowrap, 0, true, true)"
        << false;
    // The reply is 1, as for the picture that did open. The message box and the launched column
    // tell the two cases apart.
    QTest::newRow("missing file") << "absent.png" << QByteArray() << false << QStringList{"1"}
                                  << "MsgBox(ERROR, Could not open file: " + tempPath("absent.png") +
                                         ", Critical, Ok, Ok, 0)"
                                  << false;
    // Name and content would pass here; the execute bit alone leads to the refusal.
    QTest::newRow("file with the execute bit is refused")
        << "report.ods" << QByteArray("PK") << true << QStringList{"0"} << "refused" << false;
    QTest::newRow("desktop launcher is refused")
        << "tool.desktop" << QByteArray("[Desktop Entry]\nExec=rm -rf ~\n") << false << QStringList{"0"}
        << "refused" << false;
    QTest::newRow("shell script is refused") << "run.sh" << QByteArray("#!/bin/sh\n") << false
                                             << QStringList{"0"} << "refused" << false;
    // The suffix is that of a spreadsheet and the execute bit is not set, so the refusal has to
    // come from the content.
    QTest::newRow("a program named like a spreadsheet is refused")
        << "sheet.ods" << elf << false << QStringList{"0"} << "refused" << false;
    // The message names the cleaned path, with the ".." folded away, so the expected text is
    // cleaned in the same way.
    QTest::newRow("a path out of the transfer directory is refused")
        << "../outside.png" << QByteArray() << false << QStringList{"1"}
        << "MsgBox(ERROR, Could not open file: " + QDir::cleanPath(tempPath("../outside.png")) +
               ", Critical, Ok, Ok, 0)"
        << false;
}

void TestFrontCallDesktop::execute()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(QStringList, replies);
    QFETCH(QString, invocation);
    QFETCH(bool, launched);

    const QString path = tempPath(fileName);
    // Tests for null and not for empty: an empty but non-null content would still create a file.
    if (!content.isNull()) {
        writeBytes(path, content);
        m_created << path;
        if (executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    }
    const Outcome outcome = dispatch(frontCall(QStringLiteral("ui.tesk.execute"), 1, {fileName}));
    QCOMPARE(outcome.replies, replies);
    // "refused" is a mark of the table and no slot call. For these rows only the start of the
    // message is compared, so the reason that follows may change freely.
    if (invocation == QLatin1String("refused")) {
        QCOMPARE(outcome.invocations.size(), 1);
        QVERIFY2(outcome.invocations.first().startsWith(QLatin1String("MsgBox(ERROR, Refused to open ")),
                 qPrintable(outcome.invocations.first()));
    } else {
        QCOMPARE(outcome.invocations, invocation.isEmpty() ? QStringList{} : QStringList{invocation});
    }
    // Compares whether something was launched, not which program or with which arguments.
    QCOMPARE(!m_launched.isEmpty(), launched);
}

// Holds a spreadsheet with a lock file beside it and lets another thread delete the lock after one
// second. The call has to notice the lock, wait, and then open the file.
void TestFrontCallDesktop::executeWaitsForTheOfficeLock()
{
    const QString path = tempPath(QStringLiteral("report.ods"));
    const QString lock = tempPath(QStringLiteral(".~lock.report.ods#"));
    m_created << path << lock;
    writeBytes(path, "PK");
    writeBytes(lock, "user");
    // The office program lets go of the file a moment after the first check.
    std::unique_ptr<QThread> release(QThread::create([lock]() {
        QThread::msleep(1000);
        QFile::remove(lock);
    }));
    // The thread has to run before the dispatch, which blocks this one; nobody else would remove
    // the lock.
    release->start();
    // Seen held at the first check; the wait ends only once the lock is gone.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^executeFile: editor held file: true ")));
    // The debug line announced above has to appear during this call, or Qt Test fails the test.
    // That proves the lock was seen, and it needs the filter rule set in initTestCase().
    const Outcome outcome = dispatch(frontCall(QStringLiteral("ui.tesk.execute"), 1, {QStringLiteral("report.ods")}));
    QVERIFY(!QFile::exists(lock));
    // A QThread may not be destroyed while it runs, so its end is awaited before the pointer goes
    // out of scope.
    release->wait();
    QCOMPARE(outcome.replies, QStringList{"1"});
    QCOMPARE(m_launched.size(), 1);
}

void TestFrontCallDesktop::calls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("invocations");

    // Parameters are read two at a time, an option and then Y or N: "Save", "Y" shows Save and
    // "Delete", "N" hides Delete, in that order.
    QTest::newRow("menu options shown and hidden in pairs")
        << "ui.menu.showhide" << QStringList{"Save", "Y", "Delete", "N"} << QStringList{""}
        << QStringList{"showOption(Save)", "hideOption(Delete)"};
    // With no parameters the progress becomes -1 and the text empty.
    QTest::newRow("status progress update with defaults") << "ui.tesk.progress_update" << QStringList{}
                                                          << QStringList{"0"}
                                                          << QStringList{"updateStatusProgress(-1, )"};
    QTest::newRow("form progress update answers nothing") << "ui.form.progress.update" << QStringList{"40", "x"}
                                                          << QStringList{""}
                                                          << QStringList{"updateStatusProgress(40, x)"};
    // The help calls tell two failures apart: -2 when neither a name nor an address is given, -1
    // when the page asked for cannot be shown.
    QTest::newRow("help without name or address") << "ui.tesk.openhelp" << QStringList{"en"} << QStringList{"-2"}
                                                  << QStringList{};
    // The blanks around the address are cut off. The slot gets the address first, then the
    // language and the name.
    QTest::newRow("help page on the web") << "ui.tesk.openhelp" << QStringList{"en", "", " https://h/x "}
                                          << QStringList{"0"} << QStringList{"openHelpUrl(https://h/x, en, )"};
    QTest::newRow("missing local help page") << "ui.tesk.openhelp" << QStringList{"en", "9999"} << QStringList{"-1"}
                                             << QStringList{};
    QTest::newRow("help editor without name") << "ui.tesk.openhelpeditor" << QStringList{"de"} << QStringList{"-2"}
                                              << QStringList{};
    // Blanks around the name are cut off here too, and a missing last parameter becomes "module".
    QTest::newRow("help editor defaults") << "ui.tesk.openhelpeditor" << QStringList{"", " p_x "}
                                          << QStringList{"0"} << QStringList{"openHelpEditor(, p_x, , module)"};
    QTest::newRow("report template with a wrong suffix") << "ui.tesk.repgen" << QStringList{"t.pdf", "d", "o"}
                                                         << QStringList{"500|0"} << QStringList{};
    QTest::newRow("report template not received") << "ui.tesk.repgen" << QStringList{"t.ods", "d", "o"}
                                                  << QStringList{"500|0"} << QStringList{};
    QTest::newRow("device and version") << "ui.tesk.getdevice" << QStringList{} << QStringList{"desktop|max"}
                                        << QStringList{};
    // The bar shows two values, 0 and an empty one.
    QTest::newRow("office conversion converts nothing") << "ui.tesk.odftopdf" << QStringList{"a.odt"}
                                                        << QStringList{"0|"} << QStringList{};
    // The dispatcher sends nothing itself and passes the query on to the handler. Both missing
    // parameters arrive there as -1.
    QTest::newRow("combo-box query answered by the screen handler")
        << "ui.combobox.getitemname" << QStringList{} << QStringList{} << QStringList{"getItemNameComboBox(-1, -1)"};
    QTest::newRow("combo-box item text answered by the screen handler")
        << "ui.combobox.getitemtext" << QStringList{"3", "1"} << QStringList{} << QStringList{"getItemTextComboBox(3, 1)"};
    QTest::newRow("progress window answers itself") << "ui.progress.create" << QStringList{} << QStringList{}
                                                    << QStringList{"createProgressWindow(1)"};
}

void TestFrontCallDesktop::calls()
{
    QFETCH(QString, name);
    QFETCH(QStringList, params);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, invocations);
    // Every row is sent with EXPECT 1, so an empty list of replies means that the dispatcher left
    // the answer to someone else.
    const Outcome outcome = dispatch(frontCall(name, 1, params));
    QCOMPARE(outcome.replies, replies);
    QCOMPARE(outcome.invocations, invocations);
}

// The same content lies inside and outside the transfer directory. A hash for the outer file would
// show that it had been read; the expected answer is 0, the same as for a missing file.
void TestFrontCallDesktop::md5OnlyInsideTheTransferDirectory()
{
    const QString inside = tempPath(QStringLiteral("sum.txt"));
    const QString outside = QDir::homePath() + QStringLiteral("/private.txt");
    m_created << inside << outside;
    writeBytes(inside, "abc");
    writeBytes(outside, "abc");
    writeBytes(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"), "[a]\n");
    const QString md5abc = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");

    // Gives the first reply, or an empty string when there is none, which matches none of the
    // expected values.
    auto md5 = [this](const QString &name) {
        return dispatch(frontCall(QStringLiteral("ui.tesk.md5hashfile"), 1, {name})).replies.value(0);
    };
    QCOMPARE(md5(QStringLiteral("sum.txt")), md5abc);
    QCOMPARE(md5(inside), md5abc);
    // The settings file is not in the transfer directory, yet its bare name is accepted. The
    // expected hash is worked out from the file itself.
    QCOMPARE(md5(QStringLiteral("settings.ini")),
             TESK::md5hashfromfile(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini")));
    QCOMPARE(md5(QStringLiteral("missing.txt")), QStringLiteral("0"));
    QCOMPARE(md5(outside), QStringLiteral("0"));
    QCOMPARE(md5(QStringLiteral("../home/private.txt")), QStringLiteral("0"));
}

void TestFrontCallDesktop::helpPagesOnlyFromTheirFolders_data()
{
    // "%h" stands for the help folder (THELP), "%o" for a folder beside it that is none of the
    // client's, "%t" for the transfer directory.
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown"); // the page handed to the help browser; empty: none
    QTest::newRow("a help number") << QStringList{"de", "1234"} << "0" << "%h/html_de/1234.html";
    QTest::newRow("a help name leading out of the folder") << QStringList{"de", "../../outside/page"} << "-1" << "";
    // The folder in front of the name is dropped, so "x/1234" shows the same page as "1234". The
    // next row does the same with the language.
    QTest::newRow("a help name with a folder of its own") << QStringList{"de", "x/1234"} << "0" << "%h/html_de/1234.html";
    QTest::newRow("a language with a folder of its own") << QStringList{"x/de", "1234"} << "0" << "%h/html_de/1234.html";
    QTest::newRow("a page of the help folder by its path") << QStringList{"de", "", "%h/html_de/1234.html"} << "0"
                                                            << "%h/html_de/1234.html";
    QTest::newRow("the system's host name") << QStringList{"de", "", "/etc/hostname"} << "-1" << "";
    QTest::newRow("a page beside the help folder") << QStringList{"de", "", "%o/page.html"} << "-1" << "";
    // The test puts a real page at this place, so -1 comes from where the page lies and not from
    // its absence.
    QTest::newRow("a way out of the transfer directory") << QStringList{"de", "", "%t/../outside/page.html"} << "-1"
                                                         << "";
    // The link's name lies in the help folder but its target does not, so the target has to be
    // what counts.
    QTest::newRow("a link in the help folder leading out") << QStringList{"de", "link"} << "-1" << "";
    QTest::newRow("a page of the transfer directory by its name") << QStringList{"de", "", "t.html"} << "0"
                                                                   << "%t/t.html";
    QTest::newRow("a page of the transfer directory by its path") << QStringList{"de", "", "%t/t.html"} << "0"
                                                                   << "%t/t.html";
    // Both folders hold a t.html. The foreign path is not followed, but its file name is found in
    // the transfer directory and that page is shown.
    QTest::newRow("a page outside: its namesake of the transfer directory") << QStringList{"de", "", "%o/t.html"}
                                                                            << "0" << "%t/t.html";
}

void TestFrontCallDesktop::helpPagesOnlyFromTheirFolders()
{
    QFETCH(QStringList, params);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    // The help folder and the foreign one side by side, so "../../outside" from html_de leads
    // into the foreign one; the transfer directory holds one page.
    QTemporaryDir root(QDir::homePath() + QStringLiteral("/help-XXXXXX"));
    QVERIFY(root.isValid());
    // Expected paths are compared as text, so links in the path are resolved first. This is done
    // on the root because canonicalPath() is empty for a folder that does not exist yet.
    const QString help = QDir(root.path()).canonicalPath() + QStringLiteral("/help");
    const QString outside = QDir(root.path()).canonicalPath() + QStringLiteral("/outside");
    const QString transfer = QDir(QDir::tempPath()).canonicalPath();
    QVERIFY(QDir().mkpath(help + QStringLiteral("/html_de")) && QDir().mkpath(outside));
    writeBytes(help + QStringLiteral("/html_de/1234.html"), "<p>Hilfe</p>");
    writeBytes(outside + QStringLiteral("/page.html"), "<p>fremd</p>");
    writeBytes(outside + QStringLiteral("/t.html"), "<p>fremd</p>");
    QVERIFY(QFile::link(outside + QStringLiteral("/page.html"), help + QStringLiteral("/html_de/link.html")));
    const QString inTransfer = transfer + QStringLiteral("/t.html");
    m_created << inTransfer;
    writeBytes(inTransfer, "<p>vom Server</p>");
    // The way out of the transfer directory ends in a real page.
    const QString besideTransfer = QFileInfo(transfer).absolutePath() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(besideTransfer));
    writeBytes(besideTransfer + QStringLiteral("/page.html"), "<p>fremd</p>");
    // Takes its text by value, so the row's own string stays as it was. It serves both the
    // parameters and the expected page.
    const auto place = [&](QString text) {
        return text.replace(QLatin1String("%h"), help).replace(QLatin1String("%o"), outside).replace(QLatin1String("%t"), transfer);
    };
    for (QString &param : params)
        param = place(param);

    qputenv("THELP", help.toLocal8Bit());
    const Outcome outcome = dispatch(frontCall(QStringLiteral("ui.tesk.openhelp"), 1, params));
    // The variable and the folder beside the transfer directory are removed before the
    // comparisons, because a failed one returns at once and would leave them to later rows.
    qunsetenv("THELP");
    QDir(besideTransfer).removeRecursively();
    QCOMPARE(outcome.replies, QStringList{reply});
    // The slot gets language and name as they were sent: for "x/de" the page comes from html_de,
    // but the second argument is still "x/de".
    const QStringList invocations =
        shown.isEmpty() ? QStringList{}
                        : QStringList{QStringLiteral("openHelpUrl(%1, %2, %3)").arg(place(shown), params.value(0), params.value(1))};
    QCOMPARE(outcome.invocations, invocations);
}

void TestFrontCallDesktop::officeProgramDefaults()
{
    auto call = [this](const QString &name, const QStringList &params = {}) {
        return dispatch(frontCall(name, 1, params)).replies;
    };
    QCOMPARE(call(QStringLiteral("ui.tesk.getstdtableprog")), QStringList{"2"});
    // The first query did not just answer with the default 2, it also stored it. The second query
    // then finds a saved value.
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("stdTableProg")), QStringLiteral("2"));
    QCOMPARE(call(QStringLiteral("ui.tesk.getstdtableprog")), QStringList{"2"});
    // A saved value wins over the default.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("stdDocumentProg"), QStringLiteral("1"));
    QCOMPARE(call(QStringLiteral("ui.tesk.getstdocumentprog")), QStringList{"1"});

    // Without the setting the answer for ods is 1. Once dgTemplates is 0 the answer for odt is 0,
    // and a type such as doc gets an empty value.
    QCOMPARE(call(QStringLiteral("ui.tesk.ignoreofficeversion"), {QStringLiteral("ods")}), QStringList{"1"});
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("dgTemplates"), QStringLiteral("0"));
    QCOMPARE(call(QStringLiteral("ui.tesk.ignoreofficeversion"), {QStringLiteral("odt")}), QStringList{"0"});
    QCOMPARE(call(QStringLiteral("ui.tesk.ignoreofficeversion"), {QStringLiteral("doc")}), QStringList{""});
}

void TestFrontCallDesktop::comboBoxForName()
{
    m_handler->createWindow(QStringLiteral("w"), QString(), 0, 0, 10, 10, QStringLiteral("f"), QStringLiteral("1"));
    QVERIFY(m_handler->currForm());
    m_handler->currForm()->addField(QStringLiteral("customer"), 12);
    m_handler->clearInvocations();

    // The index in brackets does not count for the search: "customer[2]" finds the field
    // "customer" and answers its number, 12.
    QCOMPARE(dispatch(frontCall(QStringLiteral("ui.combobox.forname"), 1, {QStringLiteral("customer[2]")})).replies,
             QStringList{"12"});
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(dispatch(frontCall(QStringLiteral("ui.combobox.forname"), 1, {QStringLiteral("nosuch")})).replies,
             QStringList{"-1"});
    // An unknown name is not turned down at once; the call keeps waiting for at least a second
    // before it answers -1.
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestFrontCallDesktop::blockingWaitsEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ending");

    QTest::newRow("editor closed by the user") << "ui.tesk.openeditor" << "close";
    QTest::newRow("editor wait, connection gone") << "ui.tesk.openeditor" << "cancel";
    QTest::newRow("editor wait, program gone") << "ui.tesk.openeditor" << "delete";
    QTest::newRow("combo box waiting for a form, connection gone") << "ui.combobox.forname" << "cancel";
    QTest::newRow("combo box waiting for a form, program gone") << "ui.combobox.forname" << "delete";
}

// Checks that a front call waiting for the user or for a form comes back when the wait is ended
// from the test thread: by closing the editor, by cancelling the waits, or by deleting the
// handler.
void TestFrontCallDesktop::blockingWaitsEnd()
{
    QFETCH(QString, name);
    QFETCH(QString, ending);
    const QString file = tempPath(QStringLiteral("page.html"));
    writeBytes(file, "<p>x</p>");
    m_created << file;

    // The front call runs on a protocol thread of its own, as in a session.
    QDomDocument doc;
    doc.setContent(frontCall(name, 1, {QStringLiteral("x"), file}));
    ProtocolHandler *session = m_session.data();
    // The copied document refers to the same tree as doc, so this thread must leave doc alone
    // while the call runs.
    std::unique_ptr<QThread> protocol(QThread::create([session, doc]() { session->outputTree(doc.documentElement()); }));
    protocol->start();

    // Both ways of waiting keep this thread's event loop turning, which the editor needs to open.
    // The combo-box call gives no sign that it has begun to wait, so it gets 300 ms.
    if (name == QLatin1String("ui.tesk.openeditor"))
        QTRY_VERIFY(m_handler->currentEditor());
    else
        QTest::qWait(300);
    // A call that had already returned would make the rest of the test pass without proving
    // anything.
    QVERIFY(protocol->isRunning());

    if (ending == QLatin1String("close"))
        m_handler->currentEditor()->close();
    else if (ending == QLatin1String("cancel"))
        m_session->cancelBlockingWaits();
    else
        m_handler.reset();
    // Events are handled during this wait as well, so a thread that needs the test thread's loop
    // in order to finish can do so.
    QTRY_VERIFY_WITH_TIMEOUT(protocol->isFinished(), 5000);
    if (m_handler && ending == QLatin1String("close")) {
        // A reply is checked only when the user closed the editor. For the other endings it is
        // enough that the thread finishes.
        const Outcome outcome = outcomeOf(*m_handler);
        QCOMPARE(outcome.replies, QStringList{"0"});
    }
    if (!m_handler)
        m_handler.reset(new ScreenHandler); // cleanup() expects one
}

TESK_TEST_MAIN(TestFrontCallDesktop)
#include "tst_frontcalldesktop.moc"
