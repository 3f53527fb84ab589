// The login window's About window (versions, the last start-up check, the check on demand
// against a copied program directory with a real manifest.sha256) and the user guide in the
// client's browser window.
#include "TestMain.h"

#include "BrowserWindows.h"
#include "FileHelpers.h"
#include "InstallVerifier.h"
#include "LoginForm.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "ModalDialogs.h"
#include "MyWebBrowser.h"
#include "ProtocolHandler.h"
#include "ScopedHome.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "StoreNames.h"
#include "TestFiles.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "WebBrowser.h"
#include "WorkingDirectory.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

namespace {

// Built straight in the return statement because QSettings can't be copied or moved. C++17 creates
// it in the caller's variable, so putting it into a named local first would not compile.
QSettings installStore()
{
    return QSettings(TESK::storeOrganisation(TESK::SettingsStore::Install),
                     TESK::storeApplication(TESK::SettingsStore::Install));
}

// Looks the window up by its object name. The visibility test passes over an About window that is
// closed but not yet deleted. Null means none is shown yet, which lets openAbout poll this
// function.
QWidget *visibleAbout()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("aboutDialog") && top->isVisible())
            return top;
    }
    return nullptr;
}

// The facts grid of the About window, row by row: "label value".
QStringList facts(QWidget *about)
{
    QStringList rows;
    // findChild searches the whole widget tree and gives the first grid it meets. Without a grid
    // the list stays empty, so the comparison in versionFacts fails with a readable message.
    const auto *grid = about->findChild<QGridLayout *>();
    if (!grid)
        return rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // A grid row that was skipped when the window was filled has no items and is left out
        // here. The result therefore shows the order of the facts, not their row numbers.
        const QLayoutItem *label = grid->itemAtPosition(row, 0);
        const QLayoutItem *value = grid->itemAtPosition(row, 1);
        if (!label || !value)
            continue;
        // Both columns have to hold QLabels. A cell with another widget type would make the cast
        // null, so such a change to the window needs a change here too.
        rows << qobject_cast<QLabel *>(label->widget())->text() + QLatin1Char(' ')
                    + qobject_cast<QLabel *>(value->widget())->text();
    }
    return rows;
}

// Feeds the server's facts in through the same parser as a real version file. init passes four
// empty strings, which gives a VERSION element with nothing in it, so that each test begins
// without facts.
void setServerFacts(const QString &brisel, const QString &generated, const QString &packageDate, const QString &db)
{
    QString xml = QStringLiteral("<VERSION>");
    const QList<std::pair<const char *, QString>> elements{
        {"BRISEL_VERSIONSNR", brisel}, {"GENERATED", generated}, {"PACKAGE_DATE", packageDate}, {"DB_AENDERUNG", db}};
    for (const auto &[tag, text] : elements) {
        // An empty value leaves its element out altogether instead of writing an empty one. The
        // text goes in unescaped, so test values must be free of XML special characters such as
        // the ampersand.
        if (!text.isEmpty())
            xml += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text);
    }
    xml += QStringLiteral("</VERSION>");
    const QString path = tempPath(QStringLiteral("version.xml"));
    writeBytes(path, xml.toUtf8());
    ProtocolHandler::parseServerVersionXml(path);
}

// Polls for up to 30 seconds and returns false when the heading has not appeared by then. Run it
// before reading anything else from the page by script.
bool waitForPage(WebBrowser *browser)
{
    // Loaded once the guide's own title heading is in the page.
    return QTest::qWaitFor(
        [browser] {
            // The view is tested first so that no script is sent to a browser that has none yet.
            // The script in turn answers with an empty text while the document has no body.
            return browser->view()
                   && evaluate(browser, QStringLiteral("document.body ? document.body.innerText : ''"))
                          .toString()
                          .contains(QLatin1String("TESK5 User Guide"));
        },
        30000);
}

// The page header the guide must start with, with the colours of one theme.
QString expectedHeader(const QStringList &colours)
{
    // Takes six colours in this order: page background, text, headings, code background, borders,
    // table header. The accent colour e5a833 is the same in both themes. The guide's file is
    // compared with this text character by character, so even the run of spaces after the font
    // size counts.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset='UTF-8'><style>body { font-family: 'Segoe UI', Arial, "
               "sans-serif; font-size: 10pt;   background-color: %1; color: %2; line-height: 1.6; padding: 20px 40px; "
               "}h1, h2, h3, h4 { color: %3; margin-top: 1em; }h1 { border-bottom: 2px solid #e5a833; padding-bottom: "
               "6px; }h2 { border-bottom: 1px solid %5; padding-bottom: 4px; }table { border-collapse: collapse; "
               "margin: 10px 0; }th, td { border: 1px solid %5; padding: 6px 10px; }th { background-color: %6; "
               "font-weight: bold; }code { background-color: %4; padding: 2px 4px; font-size: 9pt; }pre { "
               "background-color: %4; padding: 10px; overflow-x: auto; }blockquote { border-left: 3px solid #e5a833; "
               "padding-left: 12px; margin: 10px 0; }hr { border: none; border-top: 1px solid %5; margin: 20px 0; }img "
               "{ display: none; }</style></head><body>")
        .arg(colours.at(0), colours.at(1), colours.at(2), colours.at(3), colours.at(4), colours.at(5));
}

} // namespace

// QtTest runs init before and cleanup after each data row, not just each test function. The three
// members are thus rebuilt for every row, while statics and singletons live on and have to be set
// back by hand.
class tst_LoginHelp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionFacts_data();
    void versionFacts();
    void installStatus_data();
    void installStatus();
    void closingKeys_data();
    void closingKeys();
    void verify_data();
    void verify();
    void guide_data();
    void guide();
    void guideTwiceGivesTwoWindows();
    void guideNotWritten();

private:
    LoginForm *openWindow();
    QWidget *openAbout(LoginForm *form);
    void addHandler(const QString &a4glVersion);
    // Gives just the path; verify creates the directory. It needs m_program, so it can be called
    // only between init and cleanup.
    QString programDir() const { return m_program->filePath(QStringLiteral("inst/bin")); }

    // cleanup empties these by hand in the order main frame, program directory, home. Plain member
    // destruction would run the other way round and delete the program directory while the main
    // frame still exists.
    std::unique_ptr<ScopedHome> m_home;
    std::unique_ptr<MainFrame> m_mainFrame;
    std::unique_ptr<QTemporaryDir> m_program;
};

// The home is replaced first, because the following steps write below QDir::homePath() and would
// otherwise reach the real one.
void tst_LoginHelp::init()
{
    m_home = std::make_unique<ScopedHome>();
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.tesk")));
    // Marks the client as started before. Without the key the main window empties settings.ini as
    // on a first start, and the values versionFacts stores before opening the window would be
    // lost.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("firstStartWithNewDesign"), QStringLiteral("1")));
    // A record left by an earlier row would give the About window an installStatus label, which
    // versionFacts expects to be absent, and would break the last check of verify.
    installStore().clear();
    setServerFacts(QString(), QString(), QString(), QString());
    // The theme manager is a singleton, and a dark row of guide that fails leaves before its own
    // last line. Setting the theme here keeps that from reaching the next test.
    ThemeManager::instance()->setTheme(ThemeManager::Light);
    // Removes a guide written by an earlier test, so that a file found there later comes from the
    // running one.
    QDir(TESK::privateDirectory(QStringLiteral("guide"))).removeRecursively();
    m_program = std::make_unique<QTemporaryDir>();
    QVERIFY(m_program->isValid());
}

// Runs after failed rows as well. The main frame goes first, while its home and program directory
// still exist, and the application directory is set back before the directory it names is deleted.
void tst_LoginHelp::cleanup()
{
    releaseMainFrame(m_mainFrame);
    TESK::setApplicationDir(QString());
    m_program.reset();
    m_home.reset();
}

// Settings, manifest and application directory have to be in place before this call where the
// window reads them at start. The form is reached through m_mainFrame and must not be used after
// cleanup.
LoginForm *tst_LoginHelp::openWindow()
{
    m_mainFrame = std::make_unique<MainFrame>();
    m_mainFrame->show();
    return m_mainFrame->loginForm();
}

// Opens the window the way a user does, through the Help menu. If the entry's text changes nothing
// is triggered, the wait runs out after 10 seconds and the result is null, so callers check it
// first.
QWidget *tst_LoginHelp::openAbout(LoginForm *form)
{
    for (QAction *action : form->helpMenu()->actions()) {
        if (action->text() == QLatin1String("&About TESK"))
            action->trigger();
    }
    QWidget *about = nullptr;
    // The assignment inside the condition keeps the window that ended the wait, so no second
    // search is needed.
    if (!QTest::qWaitFor([&about] { return (about = visibleAbout()) != nullptr; }, 10000))
        return nullptr;
    return about;
}

// A null version leaves A4GL_VERSION unset, while an empty but non-null one sets it to an empty
// text. The fallback row of versionFacts depends on the second case.
void tst_LoginHelp::addHandler(const QString &a4glVersion)
{
    auto *handler = new ScreenHandler;
    if (!a4glVersion.isNull())
        handler->setEnv(QStringLiteral("A4GL_VERSION"), a4glVersion);
    // The list is shared by the whole program, so it is changed under its own mutex. Appending
    // makes the latest handler the newest program.
    std::lock_guard<std::recursive_mutex> lock(MainFrame::ql_screenhandlerMutex);
    MainFrame::ql_screenhandler.append(handler);
}

void tst_LoginHelp::versionFacts_data()
{
    // Server facts "brisel|generated|packageDate|db", the A4GL_VERSION of the running programs
    // (oldest first; "-" for a program without one), the settings.ini values, and the rows.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("rows");
    // Taken from the Qt headers of the build, so the expected row follows a Qt upgrade by itself.
    const QString qt = QStringLiteral("Qt Version: ") + QLatin1String(QT_VERSION_STR);

    // Three bars split into four empty strings, so the server reports nothing and the unknown
    // versions show a question mark.
    QTest::newRow("nothing known") << "|||" << QStringList{} << QStringList{}
                                   << QStringList{qt, "A4GL Version: ?", "XML Protocol: ?"};
    QTest::newRow("last reported values") << "|||" << QStringList{} << QStringList{"a4gl_version=1.3.1", "xml_version=2"}
                                          << QStringList{qt, "A4GL Version: 1.3.1", "XML Protocol: 2"};
    // The stored 1.3.1 loses to the last program's 2.0. XML Protocol stays unknown because this
    // row stores no xml_version.
    QTest::newRow("the newest program wins") << "|||" << QStringList{"1.0", "2.0"} << QStringList{"a4gl_version=1.3.1"}
                                             << QStringList{qt, "A4GL Version: 2.0", "XML Protocol: ?"};
    // The newest program reports an empty version. The fallback is the stored 1.3.1, not the 2.0
    // of the program before it.
    QTest::newRow("an empty value falls back to settings.ini")
        << "|||" << QStringList{"2.0", ""} << QStringList{"a4gl_version=1.3.1"}
        << QStringList{qt, "A4GL Version: 1.3.1", "XML Protocol: ?"};
    // With both dates given, the generated value is shown and the package date gets no line of its
    // own.
    QTest::newRow("generated and package date: only Package")
        << "8.2|20261201-1200|2026-12-01|" << QStringList{} << QStringList{}
        << QStringList{qt, "A4GL Version: ?", "XML Protocol: ?", "BRISEL Version: 8.2", "Package: 20261201-1200"};
    QTest::newRow("package date takes row 3, DB change row 4")
        << "||2026-12-01|4711" << QStringList{} << QStringList{}
        << QStringList{qt, "A4GL Version: ?", "XML Protocol: ?", "Package Date: 2026-12-01", "DB Change Nr: 4711"};
}

void tst_LoginHelp::versionFacts()
{
    QFETCH(QString, server);
    QFETCH(QStringList, programs);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, rows);
    // Empty parts are kept, so two leading bars give two empty facts: the last row becomes empty,
    // empty, 2026-12-01 and 4711. A server text needs exactly three bars, since four parts are
    // read by index.
    const QStringList parts = server.split(QLatin1Char('|'));
    setServerFacts(parts.at(0), parts.at(1), parts.at(2), parts.at(3));
    // Cuts at the first equals sign, so a4gl_version=1.3.1 becomes key a4gl_version and value
    // 1.3.1. The values are saved before the window is opened.
    for (const QString &pair : stored)
        QVERIFY(TESK::saveSettingsToIni(QString(), pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)));
    LoginForm *form = openWindow();
    // The programs join in row order before the About window opens, so the last one listed counts
    // as the newest.
    for (const QString &version : programs)
        addHandler(version);

    QWidget *about = openAbout(form);
    QVERIFY(about);
    QCOMPARE(about->windowTitle(), QStringLiteral("About TESK5"));
    QCOMPARE(about->width(), 450);
    QVERIFY(!about->parentWidget());
    QCOMPARE(facts(about), rows);
    QStringList header;
    // Collects the texts of all labels, so version and build are found wherever they stand in the
    // window. Both are fixed texts here and have to change together with the program's.
    for (const QLabel *label : about->findChildren<QLabel *>())
        header << label->text();
    QVERIFY(header.join('\n').contains(QLatin1String("Version 5.1.166")));
    QVERIFY(header.join('\n').contains(QLatin1String("Build: 2026-12-03")));
    // Nothing is in the install store after init, so there is no last check to report.
    QVERIFY(!about->findChild<QLabel *>(QStringLiteral("installStatus")));
    // Spaces of the row's name become hyphens in the file name: nothing known gives
    // login-about-nothing-known.
    saveScreenshot(about, QStringLiteral("login-about-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
}

void tst_LoginHelp::installStatus_data()
{
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("mismatched");
    QTest::addColumn<int>("checked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failed");
    // Either count alone is enough for the failed text. The number of checked files appears only
    // in the text for a clean result.
    QTest::newRow("mismatches only") << 0 << 2 << 40 << "Install FAILED: 0 missing, 2 modified (2026-12-10T08:15:00)" << true;
    QTest::newRow("missing only") << 3 << 0 << 40 << "Install FAILED: 3 missing, 0 modified (2026-12-10T08:15:00)" << true;
    QTest::newRow("clean") << 0 << 0 << 40 << "Install OK (40 files, 2026-12-10T08:15:00)" << false;
}

void tst_LoginHelp::installStatus()
{
    QFETCH(int, missing);
    QFETCH(int, mismatched);
    QFETCH(int, checked);
    QFETCH(QString, text);
    QFETCH(bool, failed);
    {
        // The inner block ends the life of this QSettings before the window opens; its destructor
        // writes out values that are still pending.
        QSettings store = installStore();
        store.setValue(QStringLiteral("Install/lastVerifyMissing"), missing);
        store.setValue(QStringLiteral("Install/lastVerifyMismatched"), mismatched);
        store.setValue(QStringLiteral("Install/lastVerifyChecked"), checked);
        store.setValue(QStringLiteral("Install/lastVerifyAt"), QStringLiteral("2026-12-10T08:15:00"));
    }
    QWidget *about = openAbout(openWindow());
    QVERIFY(about);
    const auto *status = about->findChild<QLabel *>(QStringLiteral("installStatus"));
    QVERIFY(status);
    // The colour is asked from the theme rather than written down here, so a changed palette
    // doesn't break the test.
    const QString colour = failed ? ThemeColors::highlightOrange().name() : ThemeColors::textColor().name();
    // The whole rich text is compared, font size and colour included, not just what the user
    // reads.
    QCOMPARE(status->text(), QStringLiteral("<span style='font-size:10px; color:%1;'>%2</span>").arg(colour, text));
}

void tst_LoginHelp::closingKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    // Qt has two codes here: Key_Return is the main keyboard's key, Key_Enter usually the one on
    // the number pad. Both must close the window.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("F12") << int(Qt::Key_F12);
}

void tst_LoginHelp::closingKeys()
{
    QFETCH(int, key);
    QWidget *about = openAbout(openWindow());
    QVERIFY(about);
    about->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    // The guard turns null when the window is destroyed, so hiding it would not pass. After the
    // key has been sent, about may be dangling and is not used again.
    QPointer<QWidget> guard(about);
    // Sent to the focused widget when there is one, as a real key press would be, so a button or
    // label that swallows the key is noticed.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : about, Qt::Key(key));
    QTRY_VERIFY(!guard);
}

void tst_LoginHelp::verify_data()
{
    // Files of the copied program, then how the test spoils it: "missing:<n>" removes the
    // first n listed files, "modified:<n>" changes them, "nomanifest" removes the manifest.
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<int>("missingLines");
    QTest::addColumn<QString>("moreLine");
    QTest::addColumn<bool>("warning");
    QTest::newRow("clean") << 3 << "" << "OK — 3 files checked, all SHA-256 hashes match." << 0 << "" << false;
    QTest::newRow("two modified") << 5 << "modified:2" << "0 missing, 2 modified (out of 5 checked)." << 0 << "" << true;
    // This row and the next mark the limit of the list: 20 missing files are all named, while 21
    // give 20 names and a line for the 1 left over.
    QTest::newRow("twenty missing, all listed") << 25 << "missing:20" << "20 missing, 0 modified (out of 25 checked)." << 20
                                                << "" << true;
    QTest::newRow("twenty-one missing") << 25 << "missing:21" << "21 missing, 0 modified (out of 25 checked)." << 20
                                        << "… and 1 more missing files" << true;
    // The message goes on with a path in a temporary directory, which no fixed row can hold, so
    // verify compares its full text separately.
    QTest::newRow("no manifest") << 2 << "nomanifest" << "Error: manifest.sha256 not found: " << 0 << "" << true;
}

void tst_LoginHelp::verify()
{
    QFETCH(int, files);
    QFETCH(QString, spoil);
    QFETCH(QString, firstLine);
    QFETCH(int, missingLines);
    QFETCH(QString, moreLine);
    QFETCH(bool, warning);

    // The program directory as installed, and its manifest made by sha256sum.
    QVERIFY(QDir().mkpath(programDir() + QStringLiteral("/lib")));
    QStringList names;
    for (int i = 0; i < files; ++i) {
        // Numbers are padded to two digits, as in lib/part07.so, because the pattern further down
        // looks for exactly two.
        names << QStringLiteral("lib/part%1.so").arg(i, 2, 10, QLatin1Char('0'));
        writeBytes(programDir() + QLatin1Char('/') + names.last(), QByteArray("part ") + QByteArray::number(i));
    }
    // Needs sha256sum on the PATH. It runs inside the program directory with relative names, so
    // the manifest lists lib/part00.so and not an absolute path.
    QProcess sha;
    sha.setWorkingDirectory(programDir());
    // The manifest lies in the directory it describes. It doesn't list itself, because the names
    // are passed one by one.
    sha.setStandardOutputFile(programDir() + QStringLiteral("/manifest.sha256"));
    sha.start(QStringLiteral("sha256sum"), names);
    QVERIFY(sha.waitForFinished(30000) && sha.exitCode() == 0);
    TESK::setApplicationDir(programDir());

    // modified:2 gives 2. An empty text and nomanifest have no second part, which converts to 0,
    // so the loop below is skipped.
    const int count = spoil.section(QLatin1Char(':'), 1).toInt();
    for (int i = 0; i < count; ++i) {
        const QString path = programDir() + QLatin1Char('/') + names.at(i);
        if (spoil.startsWith(QLatin1String("missing")))
            QVERIFY(QFile::remove(path));
        else
            writeBytes(path, "changed");
    }
    if (spoil == QLatin1String("nomanifest"))
        QVERIFY(QFile::remove(programDir() + QStringLiteral("/manifest.sha256")));

    QWidget *about = openAbout(openWindow());
    QVERIFY(about);
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    // Must be set up before the click, which returns only after the box is closed. The box can't
    // be asked afterwards, so its texts are copied while it is open.
    whenModalOpens<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        icon = box->icon();
        title = box->windowTitle();
        QCOMPARE(box->parentWidget(), about);
        box->accept();
    });
    about->findChild<QPushButton *>(QStringLiteral("verifyButton"))->click();
    // An empty text here means that no message box was opened at all.
    QVERIFY(!text.isEmpty());
    QCOMPARE(title, QStringLiteral("Verify Installation"));
    QCOMPARE(icon, warning ? QMessageBox::Warning : QMessageBox::Information);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(firstLine), qPrintable(text));
    if (spoil == QLatin1String("nomanifest")) {
        const QString manifest = programDir() + QStringLiteral("/manifest.sha256");
        QCOMPARE(text, QStringLiteral("Error: manifest.sha256 not found: %1\nExpected manifest at: %1").arg(manifest));
    } else if (!spoil.isEmpty()) {
        // Missing lines have two spaces after the bracket and modified lines one, which lines up
        // the file names behind the two words of different length.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\[missing\\]  lib/part\\d\\d\\.so$"))).size(), missingLines);
        const QStringList modified = lines.filter(QStringLiteral("[modified] "));
        QCOMPARE(modified.size(), spoil.startsWith(QLatin1String("modified")) ? count : 0);
        if (!modified.isEmpty())
            QCOMPARE(modified.first(), QStringLiteral("[modified] lib/part00.so"));
        // Compares the complete list of such lines, so a row without a leftover count also proves
        // that the line is absent.
        QCOMPARE(lines.filter(QStringLiteral("… and ")), moreLine.isEmpty() ? QStringList() : QStringList{moreLine});
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{QString(), "Full report in verify.log"}));
    } else {
        QCOMPARE(lines.size(), 1);
    }
    // The check on demand leaves the start-up record alone.
    QVERIFY(!installStore().contains(QStringLiteral("Install/lastVerifyAt")));
}

void tst_LoginHelp::guide_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("tableHeader");
    // The six colours stand in the order expectedHeader reads them. The last two columns repeat
    // the first and sixth as a browser reports them: 1e1e1e is 30, 30, 30 and 252526 is 37, 37,
    // 38.
    QTest::newRow("dark") << int(ThemeManager::Dark)
                          << QStringList{"#1e1e1e", "#d4d4d4", "#ffffff", "#2d2d30", "#3e3e42", "#252526"}
                          << "rgb(30, 30, 30)" << "rgb(37, 37, 38)";
    QTest::newRow("light") << int(ThemeManager::Light)
                           << QStringList{"#ffffff", "#333333", "#000000", "#f5f5f5", "#dddddd", "#f8f8f8"}
                           << "rgb(255, 255, 255)" << "rgb(248, 248, 248)";
}

void tst_LoginHelp::guide()
{
    QFETCH(int, theme);
    QFETCH(QStringList, colours);
    QFETCH(QString, background);
    QFETCH(QString, tableHeader);
    // Set before the guide is opened, since the page is written with the colours of the theme in
    // force.
    ThemeManager::instance()->setTheme(ThemeManager::Theme(theme));
    LoginForm *form = openWindow();
    form->showDocumentation();
    QCOMPARE(visibleBrowsers().size(), 1);
    WebBrowser *browser = visibleBrowsers().first();
    QVERIFY(waitForPage(browser));

    // Written where only the user reaches it, never into the shared temporary directory.
    const QString path = QUrl(browser->address()).toLocalFile();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("tesk5-user-guide.html"));
    // Keeps three permission bits and expects none of them. A directory with mode 0700 passes, one
    // with 0750 fails on the group's read bit.
    QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(!QFileInfo(path).absolutePath().startsWith(QDir::tempPath()));
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/tesk5-user-guide.html")));
    const QString page = QString::fromUtf8(fileBytes(path));
    // Header and closing tags are checked in the file itself, which also shows that it was written
    // to its end. The checks after that ask the browser what became of the styles.
    QVERIFY(page.startsWith(expectedHeader(colours)));
    QVERIFY(page.endsWith(QLatin1String("</body></html>")));

    QCOMPARE(evaluate(browser, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(), background);
    // Adds a header cell for a moment just to read its computed colour, then removes it so that
    // the page is unchanged for the checks below.
    const QVariant headerCell = evaluate(browser, QStringLiteral(
        "(() => { const cell = document.createElement('th'); document.body.appendChild(cell);"
        " const colour = getComputedStyle(cell).backgroundColor; cell.remove(); return colour; })()"));
    QCOMPARE(headerCell.toString(), tableHeader);
    // Screenshots are referred to but hidden; the notes about them are no text of the page.
    QVERIFY(evaluate(browser, QStringLiteral("document.images.length")).toInt() > 0);
    QCOMPARE(evaluate(browser, QStringLiteral("[...document.images].every(i => getComputedStyle(i).display == 'none')")).toBool(),
             true);
    // innerText leaves out what the styles hide, so it stands for what the user sees.
    const QString visible = evaluate(browser, QStringLiteral("document.body.innerText")).toString();
    QVERIFY(!visible.contains(QLatin1String("Screenshot:")));
    QVERIFY(!visible.contains(QLatin1String("<!--")));
    QVERIFY(visible.contains(QLatin1String("Window navigator (Ctrl+W)")));
    QVERIFY(evaluate(browser, QStringLiteral("document.querySelectorAll('table').length")).toInt() > 3);
    saveScreenshot(browser, QStringLiteral("login-user-guide-") + QString::fromLatin1(QTest::currentDataTag()));
    ThemeManager::instance()->setTheme(ThemeManager::Light);
}

void tst_LoginHelp::guideTwiceGivesTwoWindows()
{
    LoginForm *form = openWindow();
    QAction *documentation = nullptr;
    for (QAction *action : form->helpMenu()->actions()) {
        if (action->text() == QLatin1String("&Documentation"))
            documentation = action;
    }
    QVERIFY(documentation);
    documentation->trigger();
    documentation->trigger();
    const QList<WebBrowser *> browsers = visibleBrowsers();
    // Counted without waiting, so both windows have to be open when trigger returns. A second call
    // must not reuse the first window.
    QCOMPARE(browsers.size(), 2);
    QCOMPARE(browsers.at(0)->address(), browsers.at(1)->address());
    QVERIFY(waitForPage(browsers.at(1)));

    // Escape closes the window it is typed into; the other stays.
    browsers.at(1)->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(browsers.at(1)));
    QTest::keyClick(browsers.at(1), Qt::Key_Escape);
    QTRY_COMPARE(visibleBrowsers().size(), 1);
    QCOMPARE(visibleBrowsers().first(), browsers.at(0));
}

void tst_LoginHelp::guideNotWritten()
{
    LoginForm *form = openWindow();
    const QString path = TESK::privateDirectory(QStringLiteral("guide")) + QStringLiteral("/tesk5-user-guide.html");
    // Leaves an older guide in place, so that the test also shows it is not opened when the new
    // one can't be written.
    writeBytes(path, "an older copy");
    WriteBlocker blocker(path);
    // Started right before the call, and read before the checks, so the lines are those of
    // showDocumentation.
    StderrCapture errors;
    form->showDocumentation();
    const QStringList lines = errors.lines();
    QVERIFY(visibleBrowsers().isEmpty());
    QVERIFY2(lines.filter(QStringLiteral("LoginForm::showDocumentation: cannot write ") + path).size() == 1,
             qPrintable(lines.join('\n')));
}

// Calls the main function's macro before the moc include, which is needed because a Q_OBJECT class
// defined in a source file has no header for moc to serve.
TESK_WEBENGINE_TEST_MAIN(tst_LoginHelp)
#include "tst_loginhelp.moc"
