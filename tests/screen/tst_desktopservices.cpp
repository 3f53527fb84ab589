// Desktop services of the screen handler: which program gets started with what, and that a
// name from the server never reaches a file outside the transfer directory.
#include "TestMain.h"

#include "FglForm.h"
#include "FileOpener.h"
#include "FrontCallReply.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "TestFiles.h"

#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QDesktopServices>
#include <QLabel>
#include <QStatusBar>
#include <QUrl>

namespace {

// One recorded launch. The recorder installed in init() fills these entries instead of starting a
// process, so the tests can check both program and arguments.
struct Started
{
    QString program;
    QStringList arguments;
};

// QDesktopServices calls a URL handler by its slot name, so this has to be a QObject with handle()
// declared as a slot. It keeps each URL it is given, in order of arrival.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl &url) { urls << url; }
};

// A message can sit in the status bar itself or in a label inside it. Both are joined with '|' so
// that a caller can search for a text without knowing which one holds it.
QString statusText(FglForm *form)
{
    QStringList texts{form->statusBar()->currentMessage()};
    for (const QLabel *label : form->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

class tst_DesktopServices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mailOnlyForMailtoLinks_data();
    void mailOnlyForMailtoLinks();
    void attachmentLeadingOutsideIsRefused_data();
    void attachmentLeadingOutsideIsRefused();
    void thunderbirdMissing();
    void tobitLinkGetsTheTransferDirectory();
    void localFileOpensOnlyInsideTheTransferDirectory();
    void soundAnswers_data();
    void soundAnswers();
    void clipboard();
    void closeProgrammAsksTheProgramToEnd();
    void officeChoiceWindow_data();
    void officeChoiceWindow();

private:
    QStringList replies() const;

    ScreenHandler *handler = nullptr;
    // Watches the handler of the current test. init() creates it after the handler and cleanup()
    // releases it before the handler goes.
    std::unique_ptr<QSignalSpy> m_replies;
    QList<Started> m_started;
    UrlCatcher m_mail;
};

void tst_DesktopServices::init()
{
    ScreenHandler::setRecording(false);
    handler = new ScreenHandler;
    // This number comes back as ENVELOPEID="31" in the reply that
    // closeProgrammAsksTheProgramToEnd() expects.
    ScreenHandlerTestAccess(handler).setEnvelopeId(31);
    m_replies = std::make_unique<QSignalSpy>(handler, &ScreenHandler::fglFormResponse);
    m_started.clear();
    // Returning true tells the caller that the start succeeded, although nothing runs. The lambda
    // captures this, so both hooks that hold it are taken out again in cleanup().
    const auto recorder = [this](const QString &program, const QStringList &arguments) {
        m_started << Started{program, arguments};
        return true;
    };
    FileOpener::setLauncher(recorder);
    // Both hooks share one recorder, so m_started shows a launch whichever of the two ways it
    // took.
    ScreenHandler::setProgramStarter(recorder);
    m_mail.urls.clear();
    // Mail is what should arrive here. The http and file schemes are caught as well, so a wrongly
    // opened address is counted in m_mail.urls and does not start a browser or viewer on the test
    // machine.
    QDesktopServices::setUrlHandler("mailto", &m_mail, "handle");
    QDesktopServices::setUrlHandler("http", &m_mail, "handle");
    QDesktopServices::setUrlHandler("file", &m_mail, "handle");
}

// URL handlers, launcher and program starter apply to the whole process and not to one handler
// object, so each test has to undo them.
void tst_DesktopServices::cleanup()
{
    QDesktopServices::unsetUrlHandler("mailto");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("file");
    FileOpener::setLauncher(nullptr);
    ScreenHandler::setProgramStarter(nullptr);
    m_replies.reset();
    delete handler;
    handler = nullptr;
}

// Takes the first argument of every fglFormResponse emission, oldest first. An empty list means
// that the handler has sent no answer since init().
QStringList tst_DesktopServices::replies() const
{
    QStringList got;
    for (const QList<QVariant> &args : std::as_const(*m_replies))
        got << args.at(0).toString();
    return got;
}

// The last two rows contain "mailto:" only in the path or the query. The scheme has to decide, so
// a search for that text anywhere in the link would fail them.
void tst_DesktopServices::mailOnlyForMailtoLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opened");
    QTest::newRow("mailto in capitals") << "MAILTO:sales@example.org?subject=Order" << true;
    QTest::newRow("mailto with to=") << "mailto:a@example.org?to=b@example.org" << true;
    QTest::newRow("a web address is no mail") << "http://example.org/mailto:x" << false;
    QTest::newRow("a local file is no mail") << "file:///etc/passwd?mailto:x" << false;
}

void tst_DesktopServices::mailOnlyForMailtoLinks()
{
    QFETCH(QString, text);
    QFETCH(bool, opened);
    handler->openEmail(text);
    QCOMPARE(m_mail.urls.size(), opened ? 1 : 0);
    // QUrl turns the scheme into lower case, so "MAILTO:sales@..." is caught by the handler
    // registered for "mailto". The expected value is parsed the same way to make the two
    // comparable.
    if (opened)
        QCOMPARE(m_mail.urls.first(), QUrl(text, QUrl::TolerantMode));
    QVERIFY(m_started.isEmpty());
    QVERIFY(replies().isEmpty());
}

// The second row starts with the harmless ok.pdf, so looking at the first attachment alone is not
// enough: one bad name refuses the whole mail.
void tst_DesktopServices::attachmentLeadingOutsideIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("dot-dot") << "to='a@example.org',attachment='../secret.pdf'";
    QTest::newRow("second of two") << "to=a@example.org,attachment=ok.pdf,attachment=../../etc/passwd";
    QTest::newRow("absolute elsewhere") << "to=a@example.org,attachment=/etc/passwd";
}

void tst_DesktopServices::attachmentLeadingOutsideIsRefused()
{
    QFETCH(QString, text);
    // The window is needed for its status bar, which the last check reads through currForm().
    handler->createWindow("Mail", "main", 0, 0, 10, 40, "w_mail", "1");
    StderrCapture err;
    handler->openEmailWithAttach(text);
    const QStringList lines = err.lines();
    QVERIFY(m_started.isEmpty());
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [](const QString &l) { return l.contains("outside the transfer directory - refused"); }),
             qPrintable(lines.join('\n')));
    // Refused before anything else: no error about the mail program either.
    QVERIFY(!statusText(handler->currForm()).contains("Thunderbird"));
}

void tst_DesktopServices::thunderbirdMissing()
{
    if (QFileInfo::exists("/usr/bin/thunderbird"))
        QSKIP("Thunderbird is installed here");
    handler->createWindow("Mail", "main", 0, 0, 10, 40, "w_mail", "1");
    handler->currForm()->show();
    // offer.pdf is a plain name without a path, so the mail is not refused for its attachment and
    // gets as far as the search for the mail program.
    handler->openEmailWithAttach("to=a@example.org,attachment=offer.pdf");
    QVERIFY(m_started.isEmpty());
    QVERIFY(statusText(handler->currForm()).contains("Cannot find Thunderbird installation."));
}

void tst_DesktopServices::tobitLinkGetsTheTransferDirectory()
{
    handler->openEmailWithTobit("tic://compose?to=a&attachment=offer.pdf&attachment=list.ods");
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first().program, QStringLiteral("rundll32"));
    // cleanPath() drops a trailing slash, so exactly one is added here. With /tmp as temp
    // directory the first attachment becomes /tmp/offer.pdf.
    const QString dir = QDir::cleanPath(QDir::tempPath()) + "/";
    QCOMPARE(m_started.first().arguments,
             (QStringList{"url.dll,FileProtocolHandler",
                          "tic://compose?to=a&attachment=" + dir + "offer.pdf&attachment=" + dir + "list.ods"}));

    m_started.clear();
    // A name that leads outside stops the whole link; it is not started with the attachment left
    // out.
    handler->openEmailWithTobit("tic://compose?to=a&attachment=../../home/user/.ssh/id_rsa");
    QVERIFY(m_started.isEmpty());
}

void tst_DesktopServices::localFileOpensOnlyInsideTheTransferDirectory()
{
    writeBytes(QDir::temp().filePath("offer.pdf"), "%PDF-1.4");
    handler->openLocalFile("offer.pdf");
    QCOMPARE(m_started.size(), 1);
    QVERIFY2(m_started.first().arguments.join(' ').contains(QDir::cleanPath(QDir::tempPath()) + "/offer.pdf"),
             qPrintable(m_started.first().program + " " + m_started.first().arguments.join(' ')));

    m_started.clear();
    // The name below climbs one level, so a file is put into the parent of the temp directory.
    // With a file at that place, the refusal cannot be put down to a missing one.
    QDir parent(QDir::tempPath());
    parent.cdUp();
    writeBytes(parent.filePath("tst_desktop_outside.pdf"), "%PDF-1.4");
    StderrCapture err;
    handler->openLocalFile("../tst_desktop_outside.pdf");
    QVERIFY(err.text().contains("refused"));
    QFile::remove(parent.filePath("tst_desktop_outside.pdf"));
    QVERIFY(m_started.isEmpty());
    // The file scheme is caught in init(), so opening the document as a URL instead of through a
    // program would show up here.
    QVERIFY(m_mail.urls.isEmpty());
}

void tst_DesktopServices::soundAnswers_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing sound") << "tst_no_such_sound.wav";
    QTest::newRow("outside the sound directory") << "../../../etc/passwd";
}

void tst_DesktopServices::soundAnswers()
{
    QFETCH(QString, file);
    handler->playSound(file);
    // Both rows expect the same single answer with the value 0, and it has to be there when
    // playSound() returns, because nothing waits for it.
    QCOMPARE(replies(), QStringList{"<TRIGGERED ID=\"-123\"><SVS><SV>0</SV></SVS></TRIGGERED>"});
}

void tst_DesktopServices::clipboard()
{
    // The angle brackets check that the text reaches the clipboard literally, neither escaped nor
    // read as markup.
    handler->setClipboard("Order 4711 <copied>");
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("Order 4711 <copied>"));
    QVERIFY(replies().isEmpty());
}

void tst_DesktopServices::closeProgrammAsksTheProgramToEnd()
{
    handler->closeProgramm();
    // Without a window there is no answer. Once one exists, the same call sends exactly one -999
    // trigger.
    QVERIFY(replies().isEmpty());
    handler->createWindow("Main", "main", 0, 0, 10, 40, "w_main", "1");
    handler->closeProgramm();
    QCOMPARE(replies(), QStringList{"<TRIGGERED ID=\"-999\" ENVELOPEID=\"31\"/>"});
    QVERIFY(!handler->currForm()->isWaitingForResponse());
}

// "libre" is not a number, so the box falls back to entry 0, and Apply then writes "0" over the
// unreadable text.
void tst_DesktopServices::officeChoiceWindow_data()
{
    QTest::addColumn<QString>("storedDocument");
    QTest::addColumn<int>("shownDocument");
    QTest::addColumn<bool>("apply");
    QTest::newRow("stored choice is preselected, Apply stores") << "2" << 2 << true;
    QTest::newRow("unreadable value selects the first entry") << "libre" << 0 << true;
    QTest::newRow("Cancel stores nothing") << "1" << 1 << false;
}

void tst_DesktopServices::officeChoiceWindow()
{
    QFETCH(QString, storedDocument);
    QFETCH(int, shownDocument);
    QFETCH(bool, apply);
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), "stdDocumentProg", storedDocument));
    // The table program starts at -1, which the window shows as its first entry.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), "stdTableProg", "-1"));
    handler->createStdProgWindow();
    QWidget *window = nullptr;
    // The window is looked up among the visible top-level widgets by its title, which has to match
    // to the last character, including the blank after the colon.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == "Please choose an Office installation: ")
            window = top;
    QVERIFY(window);
    auto *document = window->findChild<QComboBox *>("documentProgramBox");
    auto *table = window->findChild<QComboBox *>("tableProgramBox");
    QVERIFY(document && table);
    QCOMPARE(document->currentIndex(), shownDocument);
    QCOMPARE(table->currentIndex(), 0);
    QCOMPARE(document->itemText(2), QStringLiteral("Open/Libre Office"));
    // Changing the selection makes the two buttons distinguishable: Apply must store "1", Cancel
    // must leave "-1".
    table->setCurrentIndex(1);
    // The guard turns null once the window is destroyed. The wait below relies on it, as the plain
    // pointer would not show this.
    QPointer<QWidget> guard(window);
    // The ampersand marks the shortcut letter and is part of what text() returns, so the
    // comparison needs it.
    const QString button = apply ? "&Apply" : "&Cancel";
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == button)
            b->click();
    QTRY_VERIFY(!guard);
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), "stdTableProg"), apply ? QStringLiteral("1") : QStringLiteral("-1"));
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), "stdDocumentProg"),
             apply ? QString::number(shownDocument) : storedDocument);
}

TESK_TEST_MAIN(tst_DesktopServices)
#include "tst_desktopservices.moc"
