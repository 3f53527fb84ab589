#include "TestMain.h"

#include "EditorWait.h"
#include "FileOpener.h"
#include "Settings.h"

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

private:
    QString makeFile(const QString &name, const QByteArray &content = "x");
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_DesktopOpen::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    TESK::removeSettingsFromLocalIni(QString(), "stdTableProg");
    TESK::removeSettingsFromLocalIni(QString(), "stdDocumentProg");
}

void tst_DesktopOpen::cleanup()
{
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
    return path;
}

void tst_DesktopOpen::lockFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("lock");       // empty: none
    QTest::addColumn<int>("lockAgeSeconds"); // relative to the opening time
    QTest::addColumn<bool>("held");

    QTest::newRow("no lock, file free") << "report.ods" << "" << 0 << false;
    QTest::newRow("office lock file") << "report.ods" << ".~lock.report.ods#" << 0 << true;
    QTest::newRow("lock written just before the open") << "report.ods" << ".~lock.report.ods#"
                                                       << -1 << true;
    QTest::newRow("lock left over from a crash") << "report.ods" << ".~lock.report.ods#" << -10
                                                 << false;
    QTest::newRow("lock of another file") << "report.ods" << ".~lock.other.ods#" << 0 << false;
    QTest::newRow("owner file of any document") << "report.ods" << "~$report.ods" << 0 << true;
    QTest::newRow("word, long name shortened by two") << "Angebot12.docx" << "~$gebot12.docx" << 0
                                                      << true;
    QTest::newRow("word, long name in full") << "Angebot12.docx" << "~$Angebot12.docx" << 0 << true;
    QTest::newRow("word, long name shortened by three") << "Angebot12.docx" << "~$ebot12.docx" << 0
                                                        << false;
    QTest::newRow("word, seven letters shortened by one") << "Angebot.docx" << "~$ngebot.docx" << 0
                                                          << true;
    QTest::newRow("word, short name in full") << "Brief.docx" << "~$Brief.docx" << 0 << true;
    QTest::newRow("word extension in capitals") << "Angebot12.DOCX" << "~$gebot12.DOCX" << 0 << true;
    QTest::newRow("shortening is for word files only") << "Tabelle12.xlsx" << "~$belle12.xlsx" << 0
                                                        << false;
    QTest::newRow("missing file, no lock") << "" << "" << 0 << false;
    QTest::newRow("write-only file cannot be opened") << "writeonly" << "" << 0 << true;
}

void tst_DesktopOpen::lockFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, lock);
    QFETCH(int, lockAgeSeconds);
    QFETCH(bool, held);

    const QDateTime openedAt = QDateTime::currentDateTime();
    QString path = dir->filePath("missing.ods");
    if (file == "writeonly") {
        if (geteuid() == 0)
            QSKIP("root opens every file");
        path = makeFile("sheet.ods");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (!file.isEmpty()) {
        path = makeFile(file);
    }
    if (!lock.isEmpty()) {
        QFile lockFile(makeFile(lock));
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(lockFile.setFileTime(openedAt.addSecs(lockAgeSeconds),
                                     QFileDevice::FileModificationTime));
    }
    QCOMPARE(EditorWait::isFileHeldByEditor(path, openedAt), held);
}

void tst_DesktopOpen::programOrder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("settingKey"); // set to 2 when not empty
    QTest::addColumn<QString>("startable");  // the one program that starts
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<bool>("opened");

    QTest::newRow("office setting starts libreoffice")
        << "Report.XLSX" << "stdTableProg" << "libreoffice" << QStringList{"libreoffice"} << true;
    QTest::newRow("no libreoffice: soffice")
        << "Report.xlsx" << "stdTableProg" << "soffice" << QStringList{"libreoffice", "soffice"}
        << true;
    QTest::newRow("no office suite: desktop default")
        << "report.ods" << "stdTableProg" << "xdg-open"
        << QStringList{"libreoffice", "soffice", "xdg-open"} << true;
    QTest::newRow("spreadsheet without office setting")
        << "report.csv" << "" << "xdg-open" << QStringList{"xdg-open"} << true;
    QTest::newRow("document setting for documents")
        << "letter.odt" << "stdDocumentProg" << "libreoffice" << QStringList{"libreoffice"} << true;
    QTest::newRow("spreadsheet ignores the document setting")
        << "report.ods" << "stdDocumentProg" << "xdg-open" << QStringList{"xdg-open"} << true;
    QTest::newRow("pdf viewers only after xdg-open")
        << "scan.pdf" << "" << "evince" << QStringList{"xdg-open", "okular", "evince"} << true;
    QTest::newRow("other files: xdg-open then gio")
        << "data.zip" << "stdTableProg" << "gio" << QStringList{"xdg-open", "gio open"} << true;
    QTest::newRow("nothing starts: desktop services decline")
        << "data.zip" << "" << ""
        << QStringList{"xdg-open", "gio open", "QDesktopServices::openUrl"} << false;
    QTest::newRow("desktop services take the file")
        << "data.zip" << "" << "QDesktopServices::openUrl"
        << QStringList{"xdg-open", "gio open", "QDesktopServices::openUrl"} << true;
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
    FileOpener::setLauncher([&](const QString &program, const QStringList &arguments) {
        QStringList expected{absolute};
        if (program == "gio")
            expected.prepend("open");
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
    qputenv("LD_LIBRARY_PATH", "/opt/tesk/lib");
    qputenv("QT_PLUGIN_PATH", "/opt/tesk/plugins");
    qputenv("TESK_PASSED_ON", "yes");
    QVERIFY(FileOpener::startDetachedWithCleanDesktopEnv(
        "sh", {"-c", QStringLiteral("env > '%1.part' && mv '%1.part' '%1'").arg(out)}));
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

TESK_TEST_MAIN_CORE(tst_DesktopOpen)
#include "tst_desktopopen.moc"
