/*
 * Drives QuickSupport in a home directory emptied before each test. The merge table pins the text
 * transformation alone; the other tests call writeConfigurations or openQuickSupport and read back
 * what is on disk. openQuickSupport takes the relay from the local settings, so configureRelay has
 * to run before it. A started tool runs as its own process, which is why its argument file is
 * polled, while the configuration file can be compared at once. The test object also serves as the
 * handler for https addresses, so the download page ends up in a list.
 */
#include "TestMain.h"

#include "FakePrograms.h"
#include "ModalDialogs.h"
#include "QuickSupport.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "TestFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <unistd.h>

// Remote-support set-up: the configuration merge, the files it writes and the tool it starts,
// with fake tools on PATH.
class tst_QuickSupport : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot with this name and parameter.
    void openUrl(const QUrl &url) { m_opened << url; }

private slots:
    void init();

    void merge_data();
    void merge();
    void firstRunWritesTheOptions();
    void everyInstallationsFileIsWritten();
    void unreadableFileIsKept_data();
    void unreadableFileIsKept();
    void unsafeRelayIsNotWritten();
    void installationsTried_data();
    void installationsTried();

private:
    void configureRelay(const QString &server, const QString &key);
    // The place that applies while XDG_CONFIG_HOME is unset, as init leaves it.
    QString configFile() const { return QDir::homePath() + QStringLiteral("/.config/rustdesk/RustDesk2.toml"); }

    QList<QUrl> m_opened;
};

namespace {

const QString relayKey = QStringLiteral("OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw=");

// The four lines in the order in which the merge adds them when none is there yet. Options without
// a value are written as '' and not left out.
QByteArray wantedLines()
{
    return "custom-rendezvous-server = 'relay.test'\nrelay-server = ''\napi-server = ''\nkey = '" + relayKey.toUtf8()
           + "'\n";
}

// A fake program that appends its arguments to <name>.args beside it.
QByteArray recordingBody(const QString &dir, const QString &name, const QByteArray &rest = QByteArray())
{
    // "$*" joins the arguments with blanks into one line, so a start without arguments leaves a
    // lone line feed. The >> gives a second start a line of its own. What is passed as rest runs
    // after the recording.
    return "echo \"$*\" >> '" + dir.toUtf8() + "/" + name.toUtf8() + ".args'\n" + rest;
}

} // namespace

void tst_QuickSupport::init()
{
    m_opened.clear();
    // This deletes the whole home directory of the process, so HOME must point at a throwaway
    // folder before the tests run.
    QDir(QDir::homePath()).removeRecursively();
    QDir().mkpath(QDir::homePath());
    // everyInstallationsFileIsWritten sets this variable and leaves it set; a later test would
    // then look for the file in the wrong folder.
    qunsetenv("XDG_CONFIG_HOME");
}

void tst_QuickSupport::configureRelay(const QString &server, const QString &key)
{
    // A failing QVERIFY returns from this helper alone: the calling test is marked as failed but
    // runs on.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("remoteSupport"), QStringLiteral("relayServer"), server));
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("remoteSupport"), QStringLiteral("relayKey"), key));
}

// Rows hold whole files, so order, blanks and line feeds count too. Here w stands for all four
// lines, and k, c, r and a for the single ones, needed where an existing option changes the order.
void tst_QuickSupport::merge_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    const QString w = QString::fromUtf8(wantedLines());
    const QString k = QStringLiteral("key = '") + relayKey + QStringLiteral("'\n");
    const QString c = QStringLiteral("custom-rendezvous-server = 'relay.test'\n");
    const QString r = QStringLiteral("relay-server = ''\n");
    const QString a = QStringLiteral("api-server = ''\n");

    QTest::newRow("no file yet") << QString() << QStringLiteral("[options]\n") + w;
    // An added section is set off by one blank line. This row and the next must give the same
    // text, whether or not the last line was closed.
    QTest::newRow("other sections, final line feed")
        << "[ui]\ntheme = 'dark'\n" << QStringLiteral("[ui]\ntheme = 'dark'\n\n[options]\n") + w;
    QTest::newRow("other sections, no final line feed")
        << "[ui]\ntheme = 'dark'" << QStringLiteral("[ui]\ntheme = 'dark'\n\n[options]\n") + w;
    // The key keeps its place and the unknown lang its line. The three missing options go to the
    // end of the section, ahead of [ui], because after that header they would belong to another
    // section.
    QTest::newRow("key replaced in place, the rest before the next section")
        << "[options]\nkey = 'OLD'\nlang = 'de'\n[ui]\nx = 1\n"
        << QStringLiteral("[options]\n") + k + "lang = 'de'\n" + c + r + a + "[ui]\nx = 1\n";
    // A replaced line is rewritten in the usual form: "  key='OLD'" loses its indent and gains
    // blanks around the =. Two options are found here, so just c and a are added.
    QTest::newRow("no blanks and indented") << "[options]\n  key='OLD'\nrelay-server=x\n[ui]"
                                            << QStringLiteral("[options]\n") + k + r + c + a + "[ui]\n";
    // TOML does not allow a key twice in one section, so the second line is dropped and not
    // rewritten.
    QTest::newRow("twice: the second goes") << "[options]\nkey = 'A'\nkey = 'B'\n[x]"
                                            << QStringLiteral("[options]\n") + k + c + r + a + "[x]\n";
    QTest::newRow("the same keys elsewhere untouched")
        << "[other]\nkey = 'X'\n[options]" << QStringLiteral("[other]\nkey = 'X'\n[options]\n") + w;
    QTest::newRow("header with blanks counts") << "  [options]  \nkey=1"
                                               << QStringLiteral("  [options]  \n") + k + c + r + a;
    // Section names in TOML are case-sensitive, so [Options] is a foreign section that keeps its
    // key.
    QTest::newRow("header in other letters does not")
        << "[Options]\nkey = 'X'" << QStringLiteral("[Options]\nkey = 'X'\n\n[options]\n") + w;
    QTest::newRow("a line starting with = stays") << "[options]\n= x\n[y]"
                                                  << QStringLiteral("[options]\n= x\n") + w + "[y]\n";
}

void tst_QuickSupport::merge()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(QuickSupport::mergeOptions(before, QuickSupport::rustDeskWantedOpts(QStringLiteral("relay.test"), relayKey)),
             after);
}

void tst_QuickSupport::firstRunWritesTheOptions()
{
    FakePrograms programs;
    programs.add(QStringLiteral("rustdesk"), recordingBody(programs.dir(), QStringLiteral("rustdesk")));
    configureRelay(QStringLiteral("relay.test"), relayKey);

    QWidget parent;
    QuickSupport::openQuickSupport(&parent);
    QCOMPARE(readBytes(configFile()), "[options]\n" + wantedLines());
    // The lone line feed means exactly one start, without arguments.
    QTRY_COMPARE(readBytes(programs.dir() + QStringLiteral("/rustdesk.args")), QByteArray("\n"));
}

void tst_QuickSupport::everyInstallationsFileIsWritten()
{
    const QString home = QDir::homePath();
    // The folder of an installation is enough to make its file a candidate. The folders below it
    // do not exist yet, so writing has to create them.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.var/app/com.rustdesk.RustDesk")));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/snap/rustdesk")));
    const QString config = tempPath(QStringLiteral("xdg-config"));
    // The untidy ending must be cleaned up: the path expected below has a single slash between the
    // folder and rustdesk.
    qputenv("XDG_CONFIG_HOME", config.toUtf8() + "//./");
    const QStringList files = QuickSupport::candidateFiles();
    QCOMPARE(files, QStringList({config + QStringLiteral("/rustdesk/RustDesk2.toml"),
                                 home + QStringLiteral("/.var/app/com.rustdesk.RustDesk/config/rustdesk/RustDesk2.toml"),
                                 home + QStringLiteral("/snap/rustdesk/current/.config/rustdesk/RustDesk2.toml")}));
    QString failure;
    QVERIFY(QuickSupport::writeConfigurations(QuickSupport::rustDeskWantedOpts(QStringLiteral("relay.test"), relayKey),
                                              &failure));
    QVERIFY(failure.isEmpty());
    for (const QString &file : files)
        QCOMPARE(readBytes(file), "[options]\n" + wantedLines());
}

void tst_QuickSupport::unreadableFileIsKept_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("no read permission") << false;
    QTest::newRow("a folder in its place") << true;
}

void tst_QuickSupport::unreadableFileIsKept()
{
    // Taking the read permission from an ordinary file would not do, since root may read it
    // regardless.
    const QString noReadFile = QStringLiteral("/proc/sys/vm/drop_caches");
    QFETCH(bool, directory);
    const QString file = configFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    const QByteArray kept = "[options]\nkey = 'mine'\n";
    if (directory) {
        QVERIFY(QDir().mkpath(file));
        writeBytes(file + QStringLiteral("/inside"), kept);
    } else {
        // A file only writable, for root as well: the kernel's switch to drop its caches.
        QVERIFY(QFile::link(noReadFile, file));
    }
    QString failure;
    // The failed read has to stop the writing. Treated as an empty file, it would be replaced by
    // one that lacks the user's own options.
    QVERIFY(!QuickSupport::writeConfigurations(
        QuickSupport::rustDeskWantedOpts(QStringLiteral("relay.test"), relayKey), &failure));
    QCOMPARE(failure, QStringLiteral("cannot read ") + file);
    if (directory)
        QCOMPARE(readBytes(file + QStringLiteral("/inside")), kept);
    else
        QCOMPARE(QFileInfo(file).symLinkTarget(), noReadFile);
}

void tst_QuickSupport::unsafeRelayIsNotWritten()
{
    FakePrograms programs;
    programs.add(QStringLiteral("rustdesk"), recordingBody(programs.dir(), QStringLiteral("rustdesk")));
    // Between single quotes TOML knows no escapes, so the quote in this value would end the string
    // and the line feed would begin a second option, relay-server = 'evil'.
    configureRelay(QStringLiteral("relay.test' \nrelay-server = 'evil"), relayKey);

    StderrCapture capture;
    QWidget parent;
    QuickSupport::openQuickSupport(&parent);
    QVERIFY(!QFileInfo::exists(configFile()));
    QVERIFY(capture.text().contains(QStringLiteral("QuickSupport: RustDesk auto-config failed: ")));
    // The tool is started even though its configuration was refused.
    QTRY_VERIFY(QFileInfo::exists(programs.dir() + QStringLiteral("/rustdesk.args")));
}

void tst_QuickSupport::installationsTried_data()
{
    QTest::addColumn<QStringList>("packages"); // which package queries find the tool
    QTest::addColumn<QString>("started");      // "<program>.args" expected: its arguments
    QTest::addColumn<QString>("answer");       // the download question: "", "yes", "no"

    QTest::newRow("flatpak com") << QStringList{"info com.rustdesk.RustDesk"} << "flatpak: run com.rustdesk.RustDesk"
                                 << "";
    QTest::newRow("flatpak org") << QStringList{"info org.rustdesk.RustDesk"} << "flatpak: run org.rustdesk.RustDesk"
                                 << "";
    QTest::newRow("snap") << QStringList{"list rustdesk"} << "snap: run rustdesk" << "";
    QTest::newRow("nowhere, no download") << QStringList() << "" << "no";
    QTest::newRow("nowhere, download") << QStringList() << "" << "yes";
}

void tst_QuickSupport::installationsTried()
{
    QFETCH(QStringList, packages);
    QFETCH(QString, started);
    QFETCH(QString, answer);

    FakePrograms programs;
    QByteArray found;
    // Gives, for example, [ "$*" = 'info com.rustdesk.RustDesk' ] && exit 0, so a query in other
    // words does not find the package.
    for (const QString &query : qAsConst(packages))
        found += "[ \"$*\" = '" + query.toUtf8() + "' ] && exit 0\n";
    for (const char *tool : {"flatpak", "snap"}) {
        const QString name = QLatin1String(tool);
        // Queries are answered by the exit status and end before the recording; another first
        // argument, such as run, passes the case and is recorded.
        programs.add(name, "case \"$1\" in info|list) " + found + "exit 1;; esac\n"
                               + recordingBody(programs.dir(), name));
    }
    configureRelay(QStringLiteral("relay.test"), relayKey);
    TESK::saveSettingsToLocalIni(QStringLiteral("remoteSupport"), QStringLiteral("downloadUrl"),
                                 QStringLiteral("https://download.test/rustdesk"));
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");

    bool asked = false;
    // The question blocks openQuickSupport until it is answered, so the click has to be arranged
    // before the call.
    if (!answer.isEmpty()) {
        whenModalOpens<QMessageBox>([&asked, answer](QMessageBox *box) {
            // With a wrong text or default button asked stays false, but the click still follows,
            // so that the call can return.
            asked = box->text().startsWith(QStringLiteral("RustDesk was not found on this system."))
                    && box->defaultButton() == box->button(QMessageBox::Yes);
            box->button(answer == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    }
    QWidget parent;
    QuickSupport::openQuickSupport(&parent);
    // Comes before the first comparison, since a failing one returns at once and would leave the
    // handler in place.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QCOMPARE(asked, !answer.isEmpty());
    QCOMPARE(m_opened, answer == QLatin1String("yes") ? QList<QUrl>{QUrl("https://download.test/rustdesk")} : QList<QUrl>());
    if (!started.isEmpty()) {
        // "snap: run rustdesk" splits into the program snap and the arguments "run rustdesk".
        const QString program = started.section(QStringLiteral(": "), 0, 0);
        const QString args = programs.dir() + QLatin1Char('/') + program + QStringLiteral(".args");
        // The fake program's shell creates the file before it writes the line.
        QTRY_COMPARE(readBytes(args), started.section(QStringLiteral(": "), 1).toUtf8() + "\n");
    }
    // The options are written in every row, also where no installation is found and the download
    // is declined.
    QCOMPARE(readBytes(configFile()), "[options]\n" + wantedLines());
}

TESK_TEST_MAIN(tst_QuickSupport)
#include "tst_quicksupport.moc"
