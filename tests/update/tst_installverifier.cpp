/*
 * Checks InstallVerifier::run() against a small installation whose manifest comes from the real
 * sha256sum tool. init() builds four files under inst/bin and makes that the application
 * directory; check() hashes them, then alters the manifest text or the files as the row asks, and
 * only then runs the verifier. The outcome is compared twice, in the returned result and in the
 * lines at the end of verify.log, which lies one level up in inst.
 */
#include "TestMain.h"

#include "InstallVerifier.h"
#include "TestFiles.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

class TestInstallVerifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void check_data();
    void check();
    void noManifest();

private:
    // Both paths are built from m_dir, so they can be used only between init() and cleanup().
    QString app() const { return m_dir->filePath(QStringLiteral("inst/bin")); }
    QString templateDir() const { return m_dir->filePath(QStringLiteral("inst")); }
    // Returns the tool's output for files named relative to app(), or an empty array if it cannot
    // be run, takes too long or reports an error.
    QByteArray sha256sum(const QStringList &arguments);
    QStringList verifyLogLines();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestInstallVerifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(app() + QStringLiteral("/lib")));
    QVERIFY(QDir().mkpath(app() + QStringLiteral("/doc")));
    writeBytes(app() + QStringLiteral("/tesk5"), "program");
    writeBytes(app() + QStringLiteral("/lib/a.so"), "library");
    // Blanks also separate digest and path in a manifest, so these two names show that only the
    // separator is cut off and the path keeps its own blanks.
    writeBytes(app() + QStringLiteral("/doc/read me.txt"), "blank");
    writeBytes(app() + QStringLiteral("/doc/two  blanks.txt"), "two");
    TESK::setApplicationDir(app());
    // Pins down where verifyLogLines() has to look: the template directory of inst/bin is its
    // parent, inst.
    QCOMPARE(TESK::getTemplateDir(), templateDir());
}

void TestInstallVerifier::cleanup()
{
    // The application directory is a process-wide setting, so it is cleared before the directory
    // it names is deleted.
    TESK::setApplicationDir(QString());
    m_dir.reset();
}

QByteArray TestInstallVerifier::sha256sum(const QStringList &arguments)
{
    QProcess process;
    // Running inside app() makes the tool print paths such as "lib/a.so", relative to the
    // directory that holds the manifest.
    process.setWorkingDirectory(app());
    process.start(QStringLiteral("sha256sum"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QStringList TestInstallVerifier::verifyLogLines()
{
    QStringList lines;
    const QString text = QString::fromUtf8(fileBytes(templateDir() + QStringLiteral("/verify.log")));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Each line starts with "[<ISO date-time>] ".
        const int end = line.indexOf(QStringLiteral("] "));
        // Only the first "] " ends the time stamp, and just one blank goes with it, so the two
        // leading blanks of a "  missing:" line survive for the comparison.
        lines << line.mid(end + 2);
    }
    return lines;
}

void TestInstallVerifier::check_data()
{
    QTest::addColumn<QString>("setup");
    // Counts the manifest entries taken up, whether or not the file turns out good: the row with a
    // missing file still expects 4.
    QTest::addColumn<int>("checked");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("mismatched");

    const QStringList none;
    QTest::newRow("text mode, clean") << "text" << 4 << none << none;
    QTest::newRow("binary mode, clean, two blanks inside a path") << "binary" << 4 << none << none;
    QTest::newRow("upper-case digests") << "upper" << 4 << none << none;
    QTest::newRow("CRLF line ends") << "crlf" << 4 << none << none;
    QTest::newRow("single blank separator") << "single" << 4 << none << none;
    QTest::newRow("comments, blank, short digest, no path and no blank are ignored") << "junk" << 4 << none
                                                                                     << none;
    QTest::newRow("one byte changed") << "changed" << 4 << none << QStringList{"lib/a.so"};
    QTest::newRow("missing file") << "missing" << 4 << QStringList{"doc/read me.txt"} << none;
    QTest::newRow("a folder cannot be read") << "folder" << 4 << none << QStringList{"lib/a.so (read-error)"};
    // The fifth entry is the link that check() adds for this row. It expects "hash-error", while
    // the folder above, which cannot be opened as a file, expects "read-error".
    QTest::newRow("reading fails on the way") << "ioerror" << 5 << none << QStringList{"lib/mem.so (hash-error)"};
}

void TestInstallVerifier::check()
{
    QFETCH(QString, setup);
    QFETCH(int, checked);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, mismatched);

    const QStringList files{QStringLiteral("tesk5"), QStringLiteral("lib/a.so"), QStringLiteral("doc/read me.txt"),
                            QStringLiteral("doc/two  blanks.txt")};
    // Hashed before anything is altered, so the digests describe the intact files. With -b the
    // tool writes a blank and an asterisk before the path instead of two blanks.
    QByteArray manifest = sha256sum((setup == QLatin1String("binary") ? QStringList{QStringLiteral("-b")} : QStringList())
                                    + files);
    QVERIFY(!manifest.isEmpty());
    if (setup == QLatin1String("upper")) {
        // A SHA-256 digest is 64 hex digits, so only those change case and the path stays as it
        // is. The empty piece after the last newline passes through unchanged, and join() restores
        // that newline.
        QByteArrayList lines = manifest.split('\n');
        for (QByteArray &line : lines)
            line = line.left(64).toUpper() + line.mid(64);
        manifest = lines.join('\n');
    } else if (setup == QLatin1String("crlf")) {
        manifest.replace("\n", "\r\n");
    } else if (setup == QLatin1String("single")) {
        manifest.replace("  ", " ");
        // The replacement above also shrinks the two blanks inside this file name, so they are put
        // back.
        manifest.replace("doc/two blanks.txt", "doc/two  blanks.txt");
    } else if (setup == QLatin1String("junk")) {
        const QByteArray digest(64, 'a');
        // Around the four good entries this adds a comment, an empty line, a digest of 63 digits,
        // a digest with blanks but no path, a bare digest, and a digest joined to its path. The
        // count must stay at 4.
        manifest = "# generated\n\n" + manifest + digest.left(63) + "  tesk5\n" + digest + "  \n" + digest
                   + "\n" + digest + "tesk5\n";
    } else if (setup == QLatin1String("changed")) {
        // Same length as "library", so a comparison of sizes alone would miss the change.
        writeBytes(app() + QStringLiteral("/lib/a.so"), "librarz");
    } else if (setup == QLatin1String("missing")) {
        QVERIFY(QFile::remove(app() + QStringLiteral("/doc/read me.txt")));
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QFile::remove(app() + QStringLiteral("/lib/a.so")));
        QVERIFY(QDir().mkpath(app() + QStringLiteral("/lib/a.so")));
    } else if (setup == QLatin1String("ioerror")) {
        // Opens fine, but a read at offset 0 of a process's memory fails.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), app() + QStringLiteral("/lib/mem.so")));
        manifest += QByteArray(64, '0') + "  lib/mem.so\n";
    }
    writeBytes(app() + QStringLiteral("/manifest.sha256"), manifest);

    const InstallVerifier::Result result = InstallVerifier::run();
    QCOMPARE(result.error, QString());
    QCOMPARE(result.manifestPath, app() + QStringLiteral("/manifest.sha256"));
    QCOMPARE(result.filesChecked, checked);
    QCOMPARE(result.missing, missing);
    QCOMPARE(result.mismatched, mismatched);

    // For the row with a missing file this gives "RUN files=4 missing=1 mismatched=0 result=FAIL",
    // followed by one line for that file. Missing files are listed before mismatched ones.
    QStringList expectedLog{QStringLiteral("RUN files=%1 missing=%2 mismatched=%3 result=%4")
                                .arg(checked)
                                .arg(missing.size())
                                .arg(mismatched.size())
                                .arg(missing.isEmpty() && mismatched.isEmpty() ? "OK" : "FAIL")};
    for (const QString &path : qAsConst(missing))
        expectedLog << QStringLiteral("  missing:    ") + path;
    for (const QString &entry : qAsConst(mismatched))
        expectedLog << QStringLiteral("  mismatched: ") + entry;
    // Compares only as many lines at the end of the log as this run should have written.
    QCOMPARE(verifyLogLines().mid(verifyLogLines().size() - expectedLog.size()), expectedLog);
}

void TestInstallVerifier::noManifest()
{
    const InstallVerifier::Result result = InstallVerifier::run();
    const QString path = app() + QStringLiteral("/manifest.sha256");
    QCOMPARE(result.error, QStringLiteral("manifest.sha256 not found: %1").arg(path));
    QCOMPARE(result.manifestPath, path);
    QCOMPARE(result.filesChecked, 0);
    // value() returns an empty string when the log has no lines, so an absent log fails the
    // comparison instead of reading out of range.
    QCOMPARE(verifyLogLines().value(verifyLogLines().size() - 1),
             QStringLiteral("RUN error=manifest.sha256 not found: %1").arg(path));
}

TESK_TEST_MAIN_CORE(TestInstallVerifier)
#include "tst_installverifier.moc"
