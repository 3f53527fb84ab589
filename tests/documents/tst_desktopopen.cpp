/*
 * Checks how a document reaches a desktop program and comes back: whether an editor still holds
 * the file, which program is tried in which order, what arguments and environment it gets, and how
 * the wait for a saved file ends. Real programs are kept out in two ways: a launcher function that
 * replaces the start, or recording scripts that are alone on the search path. init() gives each
 * data row a new directory and removes both office settings, and cleanup() takes the launcher out.
 * The wait for a changed file works in the temp path instead of that directory.
 */
#include "TestMain.h"

#include "EditorWait.h"
#include "ExecuteFile.h"
#include "FakePrograms.h"
#include "FileOpener.h"
#include "TestFiles.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

class tst_DesktopOpen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lockFiles_data();
    void lockFiles();
    void programOrder_data();
    void programOrder();
    void startedProgramLosesClientPaths();
    void programsOnThePath_data();
    void programsOnThePath();
    void waitForAChangedFile_data();
    void waitForAChangedFile();

private:
    // Creates a file in the directory of the current row and gives its path, or an empty string
    // when it can't be opened.
    QString makeFile(const QString &name, const QByteArray &content = "x");
    // Owned per data row. Replacing it deletes the directory with its contents, so a lock file of
    // one row can't be found by the next.
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_DesktopOpen::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Settings outlast a test, so both keys are removed first; otherwise a row without a setting
    // would run with the value saved by an earlier one.
    TESK::removeSettingsFromLocalIni(QString(), "stdTableProg");
    TESK::removeSettingsFromLocalIni(QString(), "stdDocumentProg");
}

void tst_DesktopOpen::cleanup()
{
    // The launcher of programOrder() refers to local variables of that test, so it must not stay
    // installed after it.
    FileOpener::setLauncher(nullptr);
    dir.reset();
}

QString tst_DesktopOpen::makeFile(const QString &name, const QByteArray &content)
{
    const QString path = dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    // The QFile is closed on leaving, so the caller finds the content written out under this path.
    return path;
}

void tst_DesktopOpen::lockFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("lock");       // empty: none
    // Negative values make the lock older than the opening of the document.
    QTest::addColumn<int>("lockAgeSeconds"); // relative to the opening time
    QTest::addColumn<bool>("held");

    QTest::newRow("no lock, file free") << "report.ods" << "" << 0 << false;
    QTest::newRow("office lock file") << "report.ods" << ".~lock.report.ods#" << 0 << true;
    // One second older still counts as held and ten seconds older does not, so the limit lies
    // between the two. A lock may be written slightly before the opening time was noted.
    QTest::newRow("lock written just before the open") << "report.ods" << ".~lock.report.ods#"
                                                       << -1 << true;
    QTest::newRow("lock left over from a crash") << "report.ods" << ".~lock.report.ods#" << -10
                                                 << false;
    // The name inside the lock must be that of the document; a neighbour being edited doesn't hold
    // it.
    QTest::newRow("lock of another file") << "report.ods" << ".~lock.other.ods#" << 0 << false;
    QTest::newRow("owner file of any document") << "report.ods" << "~$report.ods" << 0 << true;
    // Word replaces the first two characters of a long name by its own prefix: Angebot12.docx
    // becomes ~$gebot12.docx.
    QTest::newRow("word, long name shortened by two") << "Angebot12.docx" << "~$gebot12.docx" << 0
                                                      << true;
    QTest::newRow("word, long name in full") << "Angebot12.docx" << "~$Angebot12.docx" << 0 << true;
    // Three characters less fits no naming rule, so this belongs to another document.
    QTest::newRow("word, long name shortened by three") << "Angebot12.docx" << "~$ebot12.docx" << 0
                                                        << false;
    // Angebot has seven letters and loses just one, unlike the nine characters of Angebot12, which
    // lose two.
    QTest::newRow("word, seven letters shortened by one") << "Angebot.docx" << "~$ngebot.docx" << 0
                                                          << true;
    QTest::newRow("word, short name in full") << "Brief.docx" << "~$Brief.docx" << 0 << true;
    QTest::newRow("word extension in capitals") << "Angebot12.DOCX" << "~$gebot12.DOCX" << 0 << true;
    // A spreadsheet's owner file carries the full name, as in the ~$report.ods row, so the
    // shortened one doesn't count.
    QTest::newRow("shortening is for word files only") << "Tabelle12.xlsx" << "~$belle12.xlsx" << 0
                                                        << false;
    QTest::newRow("missing file, no lock") << "" << "" << 0 << false;
    QTest::newRow("writable file that cannot be opened for writing") << "running" << "" << 0 << true;
}

void tst_DesktopOpen::lockFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, lock);
    QFETCH(int, lockAgeSeconds);
    QFETCH(bool, held);

    // Taken before the lock files are made, since their times are set relative to it.
    const QDateTime openedAt = QDateTime::currentDateTime();
    QString path = dir->filePath("missing.ods");
    if (file == "running") {
        // This test's own program: writable by its rights, yet no one (root neither) may open
        // it for writing while it runs.
        path = QCoreApplication::applicationFilePath();
        // Makes sure the rights allow writing, so that a held result can only come from the open
        // that fails.
        QVERIFY(QFileInfo(path).isWritable());
    } else if (!file.isEmpty()) {
        path = makeFile(file);
    }
    if (!lock.isEmpty()) {
        // makeFile() has closed the file; it is opened again because setFileTime() works on an
        // open file only.
        QFile lockFile(makeFile(lock));
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        // The time is set explicitly, as a freshly made lock would otherwise count as new in every
        // row.
        QVERIFY(lockFile.setFileTime(openedAt.addSecs(lockAgeSeconds),
                                     QFileDevice::FileModificationTime));
    }
    QCOMPARE(EditorWait::isFileHeldByEditor(path, openedAt), held);
}

void tst_DesktopOpen::programOrder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("settingKey"); // set to 2 when not empty
    // The launcher in programOrder() reports success for this name alone, so the attempts end
    // there.
    QTest::addColumn<QString>("startable");  // the one program that starts
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<bool>("opened");

    // The capitals in the extension must not keep the file from being seen as a spreadsheet.
    QTest::newRow("office setting starts libreoffice")
        << "Report.XLSX" << "stdTableProg" << "libreoffice" << QStringList{"libreoffice"} << true;
    QTest::newRow("no libreoffice: soffice")
        << "Report.xlsx" << "stdTableProg" << "soffice" << QStringList{"libreoffice", "soffice"}
        << true;
    // The setting is a preference only: when both office names fail to start, the desktop default
    // still gets the file.
    QTest::newRow("no office suite: desktop default")
        << "report.ods" << "stdTableProg" << "xdg-open"
        << QStringList{"libreoffice", "soffice", "xdg-open"} << true;
    QTest::newRow("spreadsheet without office setting")
        << "report.csv" << "" << "xdg-open" << QStringList{"xdg-open"} << true;
    QTest::newRow("document setting for documents")
        << "letter.odt" << "stdDocumentProg" << "libreoffice" << QStringList{"libreoffice"} << true;
    // Each setting covers its own kind of file, so the one for documents leaves an .ods to the
    // desktop default.
    QTest::newRow("spreadsheet ignores the document setting")
        << "report.ods" << "stdDocumentProg" << "xdg-open" << QStringList{"xdg-open"} << true;
    // okular is tried and fails before evince starts; gio is never reached, as the first success
    // ends the search.
    QTest::newRow("pdf viewers only after xdg-open")
        << "scan.pdf" << "" << "evince" << QStringList{"xdg-open", "okular", "evince"} << true;
    // A zip file is no spreadsheet, so the table setting changes nothing and no office program is
    // tried.
    QTest::newRow("other files: xdg-open then gio")
        << "data.zip" << "stdTableProg" << "gio" << QStringList{"xdg-open", "gio open"} << true;
    // No attempt succeeds, so the list shows the whole chain for such a file, down to Qt's own
    // desktop services.
    QTest::newRow("nothing starts: desktop services decline")
        << "data.zip" << "" << ""
        << QStringList{"xdg-open", "gio open", "QDesktopServices::openUrl"} << false;
    QTest::newRow("desktop services take the file")
        << "data.zip" << "" << "QDesktopServices::openUrl"
        << QStringList{"xdg-open", "gio open", "QDesktopServices::openUrl"} << true;
    // xdg-open would start, but the missing file is noticed before any program is tried.
    QTest::newRow("missing file starts nothing") << "" << "" << "xdg-open" << QStringList{} << false;
}

void tst_DesktopOpen::programOrder()
{
    QFETCH(QString, file);
    QFETCH(QString, settingKey);
    QFETCH(QString, startable);
    QFETCH(QStringList, attempts);
    QFETCH(bool, opened);

    if (!settingKey.isEmpty())
        QVERIFY(TESK::saveSettingsToLocalIni(QString(), settingKey, "2"));
    const QString path = file.isEmpty() ? dir->filePath("missing.ods") : makeFile(file);
    const QString absolute = QFileInfo(path).absoluteFilePath();

    QStringList tried;
    bool argumentsRight = true;
    // Captures by reference, so it must only be called while this function runs. It also stands in
    // for QDesktopServices::openUrl, which arrives under that name like a program.
    FileOpener::setLauncher([&](const QString &program, const QStringList &arguments) {
        QStringList expected{absolute};
        // gio takes a subcommand before the path, whereas the others get the path alone.
        if (program == "gio")
            expected.prepend("open");
        // Collected in a flag over all calls and checked at the end: QVERIFY returns without a
        // value, which a lambda returning bool does not allow.
        argumentsRight = argumentsRight && arguments == expected;
        tried.append(program == "gio" ? QStringLiteral("gio open") : program);
        return program == startable;
    });
    QCOMPARE(FileOpener::openLocalFileWithDesktop(path), opened);
    QCOMPARE(tried, attempts);
    QVERIFY(argumentsRight);
}

void tst_DesktopOpen::startedProgramLosesClientPaths()
{
    const QString out = dir->filePath("env.txt");
    // Two library paths of the client that must not reach a started program, and a third variable
    // to show that the rest of the environment does.
    qputenv("LD_LIBRARY_PATH", "/opt/tesk/lib");
    qputenv("QT_PLUGIN_PATH", "/opt/tesk/plugins");
    qputenv("TESK_PASSED_ON", "yes");
    // The shell writes to a .part file and renames it when done, so once env.txt exists it is
    // complete.
    QVERIFY(FileOpener::startDetachedWithCleanDesktopEnv(
        "sh", {"-c", QStringLiteral("env > '%1.part' && mv '%1.part' '%1'").arg(out)}));
    // The program runs detached, so its file can only be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    qunsetenv("LD_LIBRARY_PATH");
    qunsetenv("QT_PLUGIN_PATH");
    qunsetenv("TESK_PASSED_ON");

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray env = file.readAll();
    QVERIFY(env.contains("TESK_PASSED_ON=yes"));
    QVERIFY(!env.contains("LD_LIBRARY_PATH="));
    QVERIFY(!env.contains("QT_PLUGIN_PATH="));
}

void tst_DesktopOpen::programsOnThePath_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("settingKey"); // set to 2 when not empty
    // Names for which a script is put on the search path; the others can't be found there.
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("started");
    QTest::addColumn<QStringList>("arguments"); // "%1" stands for the absolute path

    const QStringList all{"libreoffice", "soffice", "xdg-open", "okular", "evince", "gio"};
    QTest::newRow("office setting: libreoffice") << "Report.XLSX" << "stdTableProg" << all << "libreoffice"
                                                 << QStringList{"%1"};
    // Neither libreoffice nor soffice is installed here, so the setting finds nothing and the
    // desktop default takes over.
    QTest::newRow("no office suite installed: xdg-open")
        << "Report.xlsx" << "stdTableProg" << QStringList{"xdg-open", "gio"} << "xdg-open" << QStringList{"%1"};
    QTest::newRow("pdf: xdg-open first") << "scan.pdf" << "" << all << "xdg-open" << QStringList{"%1"};
    QTest::newRow("pdf without xdg-open: okular") << "scan.pdf" << "" << QStringList{"okular", "evince", "gio"}
                                                  << "okular" << QStringList{"%1"};
    // libreoffice and okular are there but don't fit a zip file, so gio is started although two
    // other programs could be.
    QTest::newRow("other files without xdg-open: gio") << "data.zip" << "stdTableProg"
                                                       << QStringList{"libreoffice", "okular", "gio"} << "gio"
                                                       << QStringList{"open", "%1"};
}

void tst_DesktopOpen::programsOnThePath()
{
    QFETCH(QString, file);
    QFETCH(QString, settingKey);
    QFETCH(QStringList, installed);
    QFETCH(QString, started);
    QFETCH(QStringList, arguments);

    // Recording stand-ins of the desktop programs, alone on the search path.
    const QString records = dir->filePath("records");
    QVERIFY(QDir().mkpath(records));
    FakePrograms programs;
    for (const QString &program : installed) {
        // The script sets its own PATH, because the one it inherits holds only such scripts and
        // env and mv would not be found. It writes each argument as an arg= line, then the
        // environment, and renames the file at the end. Both names go into one arg() call, so a
        // percent sign in the path is not replaced a second time.
        programs.add(program, QStringLiteral("PATH=/usr/bin:/bin\n"
                                             "{ for a in \"$@\"; do echo \"arg=$a\"; done; env; } > '%1/%2.part'\n"
                                             "mv '%1/%2.part' '%1/%2.txt'\n")
                                  .arg(records, program)
                                  .toUtf8());
    }
    if (!settingKey.isEmpty())
        QVERIFY(TESK::saveSettingsToLocalIni(QString(), settingKey, "2"));
    const QString path = makeFile(file);
    // From here on the scripts are the only programs to be found, whatever the machine has
    // installed.
    programs.alonePath();
    qputenv("LD_LIBRARY_PATH", "/opt/tesk/lib");
    qputenv("QT_PLUGIN_PATH", "/opt/tesk/plugins");
    // A relative name is opened by its absolute path.
    const QString current = QDir::currentPath();
    // The call below gets the bare file name, which exists only relative to this directory.
    QDir::setCurrent(dir->path());
    const bool opened = FileOpener::openLocalFileWithDesktop(file);
    // Directory and variables are put back before the first check, since a failing QVERIFY returns
    // at once.
    QDir::setCurrent(current);
    qunsetenv("LD_LIBRARY_PATH");
    qunsetenv("QT_PLUGIN_PATH");
    QVERIFY(opened);

    const QString record = records + '/' + started + ".txt";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    // A single record means that no second program was started next to the expected one.
    QCOMPARE(QDir(records).entryList({"*.txt"}, QDir::Files), QStringList{started + ".txt"});
    QStringList got;
    QByteArrayList environment;
    // Sorts the record into its two parts by the arg= prefix written by the script.
    for (const QByteArray &line : fileBytes(record).split('\n')) {
        if (line.startsWith("arg="))
            got << QString::fromUtf8(line.mid(4));
        else
            environment << line;
    }
    QStringList expected;
    // Puts the absolute path into a copy of the argument, so a relative name passed on unchanged
    // fails the comparison.
    for (const QString &argument : arguments)
        expected << QString(argument).replace("%1", QFileInfo(path).absoluteFilePath());
    QCOMPARE(got, expected);
    for (const QByteArray &line : environment) {
        QVERIFY2(!line.startsWith("LD_LIBRARY_PATH=") && !line.startsWith("QT_PLUGIN_PATH="), line.constData());
    }
}

void tst_DesktopOpen::waitForAChangedFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("status");

    QTest::newRow("saved by the user") << true << true << 0;
    // Status 0 does not mean that the file changed: running out of checks ends the same way. Only
    // a missing file has its own status, 404.
    QTest::newRow("never saved: the checks run out") << true << false << 0;
    QTest::newRow("missing file") << false << false << 404;
}

void tst_DesktopOpen::waitForAChangedFile()
{
    QFETCH(bool, exists);
    QFETCH(bool, change);
    QFETCH(int, status);

    // No desktop program starts for real: the wait is the same.
    FileOpener::setLauncher([](const QString &, const QStringList &) { return true; });
    // Makes a file name of the row's tag, so rows don't share a file: the second row gives
    // makro-never_saved_the_checks_run_out.xlsm.
    const QString name = QStringLiteral("makro-%1.xlsm").arg(QTest::currentDataTag()).replace(' ', '_').remove(':');
    if (exists)
        writeBytes(tempPath(name), "before");
    ExecuteFile wait;
    // All fields are set before start(), as the wait works with them from then on.
    wait.fileName = name;
    wait.settleMs = 0;
    wait.pollMs = 5;
    // At 5 ms a check, 20 checks end after about 0.1 s. The changing rows get 100000, or 500 s,
    // far beyond the 30 s allowed below, so a finish there comes from the change and not from the
    // count.
    wait.maxChecks = change ? 100000 : 20;
    wait.start();
    if (change) {
        // Saved again and again: whenever the wait took its first sum, the next save ends it,
        // long before its checks could run out.
        int saves = 0;
        // The counter makes each content differ from the last one: after 1, after 2 and so on.
        // Equal bytes would give an equal sum.
        const auto saveAgain = [&]() {
            writeBytes(tempPath(name), "after " + QByteArray::number(++saves));
            return wait.isFinished();
        };
        // The macro evaluates its expression again on every try, and each evaluation saves the
        // file once more.
        QTRY_VERIFY_WITH_TIMEOUT(saveAgain(), 30000);
    }
    // Rows without a change come straight here, so this is where they wait for the checks to run
    // out.
    QVERIFY(wait.wait(60000));
    QCOMPARE(wait.status, status);
    // The bare name given above has become the full path by the end, for the missing file too.
    QCOMPARE(wait.fileName, QDir::tempPath() + '/' + name);
    QFile::remove(tempPath(name));
}

TESK_TEST_MAIN_CORE(tst_DesktopOpen)
#include "tst_desktopopen.moc"
