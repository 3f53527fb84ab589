/*
 * Exercises ZipUnzip in both directions, unpacking archives and packing folders. The archives to
 * unpack are written, and the packed ones inspected, through the ZipFixture helpers, so that an
 * error in the class cannot cancel itself out; packRoundTrip() alone uses the class for both
 * halves. Each case gets a temporary sandbox with an existing target folder in it, and tree()
 * lists what is there afterwards. The failure cases check more than the returned false: old
 * content has to survive, and no half-written file may stay behind.
 */
#include "TestMain.h"

#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "ZipFixture.h"
#include "ZipUnzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

class TestZipUnzip : public QObject
{
    Q_OBJECT

private slots:
    // The lines these tests look for are debug lines of "tesk.update", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.update.debug=true")); }
    void init();
    void cleanup();

    void unpack_data();
    void unpack();
    void replacesExistingFileAtomically();
    void failedWriteKeepsOldFile();
    void directoryInTheWayFails();
    void corruptEntryKeepsOldFile();
    void missingArchive();
    void diagnosticUnpackLines();

    void packOrderNamesAndMethods();
    void packRoundTrip();
    void packEdges_data();
    void packEdges();
    void packOnFullDisk();

private:
    QString sandbox() const { return m_dir->path(); }
    // Lies one level below the sandbox, so a name that climbs out of it, such as "../x", ends up
    // in the sandbox, where tree() still sees it.
    QString target() const { return m_dir->filePath(QStringLiteral("target")); }
    QString archive() const { return m_dir->filePath(QStringLiteral("in.zip")); }
    static QStringList tree(const QString &root);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestZipUnzip::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(target()));
    if (zipFixturePython().isEmpty())
        QSKIP("python3 is needed to write the archives");
}

void TestZipUnzip::cleanup()
{
    m_dir.reset();
}

QStringList TestZipUnzip::tree(const QString &root)
{
    QStringList paths;
    // Hidden entries are listed too, so a scratch file with a leading dot would show. Folders get
    // a trailing slash, which tells an empty folder from a file.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        paths << (it.fileInfo().isDir() ? relative + QLatin1Char('/') : relative);
    }
    // QDirIterator promises no order; sorting makes the result comparable with a fixed list.
    paths.sort();
    return paths;
}

void TestZipUnzip::unpack_data()
{
    // The data function runs before init(), when there is no sandbox yet, so a name carries "%s"
    // and unpack() puts the path in.
    QTest::addColumn<QByteArrayList>("names"); // "%s" stands for the sandbox's path
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("targetTree");  // what the target holds afterwards
    QTest::addColumn<QStringList>("sandboxTree"); // what the sandbox holds beside target/ and in.zip

    QTest::newRow("empty archive") << QByteArrayList() << true << QStringList() << QStringList();
    QTest::newRow("files in folders")
        << QByteArrayList{"a.txt", "sub/b.txt", "sub/deeper/c.bin"} << true
        << QStringList{"a.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.bin"} << QStringList();
    QTest::newRow("directory entry becomes a directory")
        << QByteArrayList{"emptydir/", "x.txt"} << true << QStringList{"emptydir/", "x.txt"} << QStringList();
    // The name is resolved before anything is created: no sub/ folder appears beside z.txt.
    QTest::newRow("dot-dot that stays inside") << QByteArrayList{"sub/../z.txt"} << true << QStringList{"z.txt"}
                                               << QStringList();
    // There is no rollback: ok.txt came before the offending name and stays, while later.txt after
    // it is not written.
    QTest::newRow("climbing out stops") << QByteArrayList{"ok.txt", "../x", "later.txt"} << false
                                        << QStringList{"ok.txt"} << QStringList();
    QTest::newRow("climbing out through a folder") << QByteArrayList{"sub/../../y"} << false << QStringList()
                                                   << QStringList();
    QTest::newRow("absolute name") << QByteArrayList{"%s/abs"} << false << QStringList() << QStringList();
    QTest::newRow("the target itself") << QByteArrayList{"sub/.."} << false << QStringList() << QStringList();
}

void TestZipUnzip::unpack()
{
    QFETCH(QByteArrayList, names);
    QFETCH(bool, result);
    QFETCH(QStringList, targetTree);
    QFETCH(QStringList, sandboxTree);

    QList<ZipFixtureEntry> entries;
    for (QByteArray name : qAsConst(names)) {
        name.replace("%s", sandbox().toUtf8());
        // The content follows from the last part of the name: "sub/b.txt" holds "content of
        // b.txt", which the loop at the end can rebuild from the unpacked file alone.
        const QByteArray leaf = name.mid(name.lastIndexOf('/') + 1);
        entries.append({name, name.endsWith('/') ? QByteArray() : "content of " + leaf, false});
    }
    QVERIFY(writeZipFixture(archive(), entries));

    ZipUnzip zip;
    QCOMPARE(zip.unzipArchiv(sandbox(), QStringLiteral("in.zip"), target()), result);
    QCOMPARE(tree(target()), targetTree);
    // The pattern leaves out in.zip and whatever begins with "target/". The rest must be empty in
    // every row: the names that lead out of the target would have put x, y or abs here.
    QStringList outside = tree(sandbox()).filter(QRegularExpression(QStringLiteral("^(?!target/|in\\.zip$)")));
    outside.removeAll(QStringLiteral("target/"));
    QCOMPARE(outside, sandboxTree);

    for (const QString &path : qAsConst(targetTree)) {
        const QFileInfo info(target() + QLatin1Char('/') + path);
        if (!info.isFile())
            continue;
        // Qt keeps the owner's and the current user's rights in separate hex digits. The mask
        // drops the owner's and leaves those of user, group and others.
        QCOMPARE(info.permissions() & 0x0777, QFileDevice::Permissions(0x0755)); // mode 0755
        QCOMPARE(fileBytes(info.filePath()), "content of " + info.fileName().toUtf8());
    }
}

void TestZipUnzip::replacesExistingFileAtomically()
{
    const QString path = target() + QStringLiteral("/prog");
    writeBytes(path, "old program");
    // The old file has mode 0600 and the new one is expected with 0755, so the rights are shown
    // not to come from the replaced file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Opened before the unpacking but read only after it, so a file overwritten in place would
    // give itself away by the new text.
    QFile running(path);
    QVERIFY(running.open(QIODevice::ReadOnly));

    QVERIFY(writeZipFixture(archive(), {{"prog", "new program", false}}));
    QVERIFY(ZipUnzip().unzipArchiv(sandbox(), QStringLiteral("in.zip"), target()));
    QCOMPARE(fileBytes(path), QByteArray("new program"));
    QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFileDevice::Permissions(0x0755));
    // A program still open keeps its old content: the new file was renamed over it.
    QCOMPARE(running.readAll(), QByteArray("old program"));
    QCOMPARE(tree(target()), QStringList{"prog"});
}

void TestZipUnzip::failedWriteKeepsOldFile()
{
    const QString path = target() + QStringLiteral("/big.bin");
    writeBytes(path, "the old file");
    // The entry of 256 KiB meets a limit of 64 KiB. The tiny after.txt would fit and so shows
    // whether unpacking went on after the failure.
    QVERIFY(writeZipFixture(archive(), {{"big.bin", QByteArray(256 * 1024, 'x'), false}, {"after.txt", "x", false}}));

    bool result = true;
    {
        // The limit is meant for this block only: the archive is written before it and the checks
        // run after it. The result starts as true, so only a failure that is reported passes.
        const FileSizeLimit full(64 * 1024);
        result = ZipUnzip().unzipArchiv(sandbox(), QStringLiteral("in.zip"), target());
    }
    QVERIFY(!result);
    QCOMPARE(fileBytes(path), QByteArray("the old file"));
    QCOMPARE(tree(target()), QStringList{"big.bin"}); // no scratch file left, nothing after it
}

void TestZipUnzip::directoryInTheWayFails()
{
    // The folder is not empty, so a rename cannot put the file in its place, and its content has
    // to survive the attempt.
    QVERIFY(QDir().mkpath(target() + QStringLiteral("/a.txt/keep")));
    QVERIFY(writeZipFixture(archive(), {{"a.txt", "file", false}}));
    QVERIFY(!ZipUnzip().unzipArchiv(sandbox(), QStringLiteral("in.zip"), target()));
    QVERIFY(QFileInfo(target() + QStringLiteral("/a.txt/keep")).isDir());
}

void TestZipUnzip::corruptEntryKeepsOldFile()
{
    const QString path = target() + QStringLiteral("/lib.so");
    writeBytes(path, "working library");
    QVERIFY(writeZipFixture(archive(), {{"lib.so", "a broken library", true}}));
    // Flip one byte of the stored data: the entry's checksum no longer fits.
    QByteArray bytes = fileBytes(archive());
    const int at = bytes.indexOf("broken");
    QVERIFY(at > 0);
    // One letter for another keeps the length, so the archive's offsets still fit and only the
    // checksum can object.
    bytes[at] = 'B';
    writeBytes(archive(), bytes);

    QVERIFY(!ZipUnzip().unzipArchiv(sandbox(), QStringLiteral("in.zip"), target()));
    QCOMPARE(fileBytes(path), QByteArray("working library"));
    QCOMPARE(tree(target()), QStringList{"lib.so"});
}

void TestZipUnzip::missingArchive()
{
    // ignoreMessage() has to come before the call, and it makes the message a requirement: the
    // test fails if it is not printed.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("(unzipArchiv()): Datei konnte nicht geoeffnet werden. "
                                                   "Fehlermeldung: %1/none.zip")
                                        .arg(sandbox())));
    QVERIFY(!ZipUnzip().unzipArchiv(sandbox(), QStringLiteral("none.zip"), target()));
    QTest::ignoreMessage(QtWarningMsg, "(unzipArchiv()): Datei konnte nicht geoeffnet werden. Fehlermeldung: ");
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("file: %1/none.zip").arg(QDir::tempPath())));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("destFilePath: %1").arg(target())));
    QVERIFY(!ZipUnzip().unzipBinarieArchiv(sandbox(), QStringLiteral("none.zip"), target()));
}

void TestZipUnzip::diagnosticUnpackLines()
{
    writeBytes(target() + QStringLiteral("/old.txt"), "old");
    QVERIFY(writeZipFixture(archive(), {{"old.txt", "new", false}, {"fresh.txt", "new", false}}));
    // The "file:" line names the archive under QDir::tempPath(), although it is read from the
    // sandbox.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("file: %1/in.zip").arg(QDir::tempPath())));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("destFilePath: %1").arg(target())));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("erfolgreich %1/old.txt").arg(target())));
    QVERIFY(ZipUnzip().unzipBinarieArchiv(sandbox(), QStringLiteral("in.zip"), target()));
    QCOMPARE(fileBytes(target() + QStringLiteral("/old.txt")), QByteArray("new"));
    QCOMPARE(fileBytes(target() + QStringLiteral("/fresh.txt")), QByteArray("new"));
}

void TestZipUnzip::packOrderNamesAndMethods()
{
    const QString folder = sandbox() + QStringLiteral("/report");
    // Of these eleven files seven get in. Left out are the one two folders down, both
    // LTGR_Template.ods and the hidden one; ltgr_template.ods shows that the excluded name is
    // compared with its case.
    const QMap<QString, QByteArray> files = {
        {QStringLiteral("content.xml"), "<office/>"},
        {QStringLiteral("Zeta.xml"), "z"},
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("Pictures/b.png"), "b"},
        {QStringLiteral("Pictures/A.png"), "a"},
        {QStringLiteral("Pictures/inner/deep.txt"), "too deep"},
        {QStringLiteral("Pictures/LTGR_Template.ods"), "never"},
        {QStringLiteral("LTGR_Template.ods"), "never"},
        {QStringLiteral("ltgr_template.ods"), "kept"},
        {QStringLiteral(".hidden"), "hidden"},
        {QString::fromUtf8("\xC3\xBC.txt"), "umlaut"},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QVERIFY(QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + it.key()).absolutePath()));
        writeBytes(folder + QLatin1Char('/') + it.key(), it.value());
    }

    // Only the file name of the last argument counts: out.ods is written to the sandbox and not to
    // /elsewhere.
    QVERIFY(ZipUnzip().zipFileArchiv(sandbox(), QStringLiteral("report"), QFileInfo(QStringLiteral("/elsewhere/out.ods"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/elsewhere/out.ods")));
    bool ok = false;
    const QList<ZipFixtureInfo> entries = readZipFixture(sandbox() + QStringLiteral("/out.ods"), &ok);
    QVERIFY(ok);

    QByteArrayList names;
    for (const ZipFixtureInfo &entry : entries)
        names << entry.name;
    // "ü" is one byte, 0x81, in code page 850.
    QCOMPARE(names, (QByteArrayList{"mimetype", "content.xml", "ltgr_template.ods", "Pictures/A.png",
                                    "Pictures/b.png", "Zeta.xml", "\x81.txt"}));
    // OpenDocument wants mimetype as the first entry and uncompressed, so that the type can be
    // read at a fixed place. Method 0 means stored, 8 means deflated.
    QCOMPARE(entries.first().method, 0);
    QCOMPARE(entries.first().headerOffset, 0);
    QCOMPARE(entries.first().data, QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    for (int i = 1; i < entries.size(); ++i)
        QCOMPARE(entries.at(i).method, 8);
    QCOMPARE(entries.at(3).data, QByteArray("a"));
    QCOMPARE(entries.last().data, QByteArray("umlaut"));
}

void TestZipUnzip::packRoundTrip()
{
    const QString folder = sandbox() + QStringLiteral("/doc");
    // One folder level only, because packing leaves out deeper files and the two trees would then
    // differ.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/META-INF")));
    writeBytes(folder + QStringLiteral("/mimetype"), "application/vnd.oasis.opendocument.text");
    writeBytes(folder + QStringLiteral("/content.xml"), QByteArray(300000, 'c'));
    writeBytes(folder + QStringLiteral("/META-INF/manifest.xml"), "<manifest/>");

    QVERIFY(ZipUnzip().zipFileArchiv(sandbox(), QStringLiteral("doc"), QFileInfo(QStringLiteral("doc.odt"))));
    QVERIFY(ZipUnzip().unzipArchiv(sandbox(), QStringLiteral("doc.odt"), target()));
    QCOMPARE(tree(target()), tree(folder));
    QCOMPARE(fileBytes(target() + QStringLiteral("/content.xml")), QByteArray(300000, 'c'));
}

void TestZipUnzip::packEdges_data()
{
    QTest::addColumn<QString>("folder"); // created empty unless it is "missing"
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty folder gives an archive without entries") << "empty" << true << QString();
    QTest::newRow("missing folder") << "missing" << false << "Ordner nicht gefunden %1/missing";
}

void TestZipUnzip::packEdges()
{
    QFETCH(QString, folder);
    QFETCH(bool, result);
    QFETCH(QString, message);

    if (folder != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(sandbox() + QLatin1Char('/') + folder));
    if (!message.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message.arg(sandbox())));
    QCOMPARE(ZipUnzip().zipFileArchiv(sandbox(), folder, QFileInfo(QStringLiteral("out.zip"))), result);
    if (result) {
        bool ok = false;
        QVERIFY(readZipFixture(sandbox() + QStringLiteral("/out.zip"), &ok).isEmpty());
        QVERIFY(ok);
    }
}

void TestZipUnzip::packOnFullDisk()
{
    const QString folder = sandbox() + QStringLiteral("/big");
    QVERIFY(QDir().mkpath(folder));
    // Random bytes do not shrink: the archive outgrows the limit.
    QByteArray noise(512 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // The generator fills 32-bit numbers, so the count is 524288 / 4 = 131072. The fixed seed
    // gives the same bytes on each run.
    generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    writeBytes(folder + QStringLiteral("/noise.bin"), noise);
    // A failed packing must leave the working directory as it was, since a changed one would lead
    // later relative paths astray.
    const QString before = QDir::currentPath();

    bool result = true;
    {
        const FileSizeLimit full(64 * 1024);
        result = ZipUnzip().zipFileArchiv(sandbox(), QStringLiteral("big"), QFileInfo(QStringLiteral("big.zip")));
    }
    QVERIFY(!result);
    QCOMPARE(QDir::currentPath(), before);
    QVERIFY(!QFileInfo::exists(sandbox() + QStringLiteral("/big.zip")));
}

TESK_TEST_MAIN_CORE(TestZipUnzip)
#include "tst_zipunzip.moc"
