/*
 * Runs the updater end to end against a throwaway installation and checks what is left on disk, in
 * its logs, in its message boxes and which program it starts. init() builds an old tree and a
 * newer bundle tree side by side in one temporary folder and starts a local HTTP server. A test
 * then alters either tree or plants a marker file, calls offerBundle() to pack and publish the
 * bundle, and calls runUpdater() to let TESKUpdate work until it stops. Bundle changes must come
 * before offerBundle(), because archive and checksum are made there. The snapshot in m_oldTree is
 * the yardstick for an unchanged or restored installation.
 */
#include "TestMain.h"

#include "FileSizeLimit.h"
#include "LoopbackHttpServer.h"
#include "Settings.h"
#include "TESKUpdate.h"
#include "UpdateFixture.h"
#include "WorkingDirectory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_fullbundle {

namespace {

QString sha256(const QByteArray &bytes)
{
    // toHex() gives 64 lower-case digits, the form used both in the update manifest and in
    // manifest.sha256.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Relative path -> content of every file under root, the snapshot's view of a tree.
QMap<QString, QByteArray> treeOf(const QString &root, const QString &skip = QString())
{
    QMap<QString, QByteArray> tree;
    // Hidden files are listed as well, so a stray dot file shows up in a comparison. Folders are
    // not entries of their own: an empty one left behind goes unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // A plain prefix match on the relative path, so callers pass "tmp/" with the slash to
        // leave out that folder alone. The isEmpty() test is needed because every string starts
        // with the empty string, and the default argument would otherwise skip all files.
        if (!skip.isEmpty() && relative.startsWith(skip))
            continue;
        tree.insert(relative, UpdateFixture::readFile(path));
    }
    return tree;
}

} // namespace

// A full bundle installed over a real tree with the real tar and cp, in the standard layout:
// <root>/bin holds the client, <root>/tmp is its working directory.
class TestFullBundle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void verification_data();
    void verification();
    void knownBadVersionIsSkipped();
    void backupThatFailsPostpones();
    void replacingCopyThatFailsRestores();
    void extractionThatFails_data();
    void extractionThatFails();
    void linksLeadingOutAreNotInstalled();

private:
    // The installation sits one level below m_base, so the updater's "inst_BACKUP" folder lands
    // beside it, still inside the temporary folder.
    QString root() const { return m_base->path() + QStringLiteral("/inst"); }
    QString bin() const { return root() + QStringLiteral("/bin"); }
    QString templatePath(const QString &name) const { return root() + QStringLiteral("/tmp/") + name; }
    // The last path part becomes the top folder within the archive, as offerBundle() packs it by
    // name from its parent.
    QString bundle() const { return m_base->path() + QStringLiteral("/new/tesk5-linux"); }
    // Packs the bundle tree and offers it with its checksum.
    void offerBundle(const QByteArray &packageBytes = QByteArray());
    std::unique_ptr<TESKUpdate> runUpdater();
    QString verifyLine() const;

    std::unique_ptr<QTemporaryDir> m_base;
    // Kept apart from m_base: the start records, the packed archive and the fake tar must not turn
    // up in the trees being compared.
    std::unique_ptr<QTemporaryDir> m_records;
    std::unique_ptr<LoopbackHttpServer> m_web;
    QMap<QString, QByteArray> m_oldTree;
    // Texts of the message boxes in the order the updater raised them, collected by the seam set
    // in runUpdater().
    QStringList m_boxes;
    // Limit in milliseconds handed to the updater for its external commands; extractionThatFails()
    // lowers it.
    int m_commandTimeoutMs = 300000;
};

void TestFullBundle::init()
{
    // The working directory is <root>/tmp only where the root's own path holds no "tmp".
    QString base = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    // The check is on the cleaned path, with the ".." resolved, so a "tmp" in a folder that the
    // ".." leaves again does not count.
    if (QDir::cleanPath(base).contains(QLatin1String("tmp")))
        base = QStringLiteral("/dev/shm");
    m_base = std::make_unique<QTemporaryDir>(base + QStringLiteral("/bundle-XXXXXX"));
    m_records = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid() && m_records->isValid());
    // Checked again on the finished path, since the random suffix and the fallback folder are part
    // of it too.
    QVERIFY(!m_base->path().contains(QLatin1String("tmp")));

    // The old tree has both "tesk5" and "TESK5" in bin, the latter written below, so the test
    // needs a file system that tells case apart. Each content differs from its counterpart in the
    // bundle, which lets a single read show which version is in place.
    for (const auto &[path, content] : QList<QPair<QString, QByteArray>>{
             {"bin/tesk5", "old program"},
             {"bin/versions.xml", UpdateFixture::manifest("5.1.166", "c1", {{"QT_VERSION", "6.4.2"}})},
             {"lib/libfoo.so.6", "old library"},
             {"doc/readme.txt", "old text"},
             {"bin/TESK5.sh", "old helper"}})
        QVERIFY(UpdateFixture::writeFile(root() + QLatin1Char('/') + path, content));
    // The old and the new TESK5 record under different names, "old" and "new", so the record files
    // reveal which of the two was started.
    QVERIFY(UpdateFixture::writeRecordingProgram(bin() + QStringLiteral("/TESK5"), m_records->filePath(QStringLiteral("old"))));
    // Taken before the updater has run and while nothing is in tmp yet. Later comparisons
    // therefore skip "tmp/" on their side only. Tests that add files to the old tree have to take
    // it again.
    m_oldTree = treeOf(root());

    for (const auto &[path, content] : QList<QPair<QString, QByteArray>>{{"bin/tesk5", "new program"},
                                                                         {"lib/libfoo.so.6", "new library"},
                                                                         {"doc/readme.txt", "new text"},
                                                                         {"bin/TESK5.sh", "new helper"}})
        QVERIFY(UpdateFixture::writeFile(bundle() + QLatin1Char('/') + path, content));
    // This fifth bundle file is not listed in the manifest that verification() writes, which is
    // why the expected count there is 4.
    QVERIFY(UpdateFixture::writeRecordingProgram(bundle() + QStringLiteral("/bin/TESK5"), m_records->filePath(QStringLiteral("new"))));

    TESK::setApplicationDir(bin());
    // templatePath() builds its paths on this folder, so a different working directory would make
    // the log and marker checks look in the wrong place.
    QCOMPARE(TESK::getTemplateDir(), root() + QStringLiteral("/tmp"));
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("teskInstallDir"), bin());
    m_web = std::make_unique<LoopbackHttpServer>(404);
    QVERIFY(m_web->listen());
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), m_web->baseUrl());
    // Qt Test runs all test functions on one object, so boxes and a shortened time limit from an
    // earlier test would otherwise carry over.
    m_boxes.clear();
    m_commandTimeoutMs = 300000;
}

void TestFullBundle::cleanup()
{
    m_web.reset();
    TESK::setApplicationDir(QString());
    TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("teskInstallDir"));
    // root() dereferences m_base, so this has to come before the reset below and only when the
    // folder object exists.
    if (m_base)
        QDir(root() + QStringLiteral("_BACKUP")).removeRecursively();
    m_base.reset();
    m_records.reset();
}

void TestFullBundle::offerBundle(const QByteArray &packageBytes)
{
    // Given bytes are served as they are; empty bytes mean that the bundle tree is packed.
    QByteArray package = packageBytes;
    if (package.isEmpty()) {
        const QString path = m_records->filePath(QStringLiteral("bundle.tar.gz"));
        QProcess tar;
        // With -C the entries are stored as "tesk5-linux/..." rather than with the full path of
        // the temporary folder. The tar found through PATH is used, so a test that puts a fake one
        // there must call this first.
        tar.start(QStringLiteral("tar"), {QStringLiteral("czf"), path, QStringLiteral("-C"),
                                          m_base->path() + QStringLiteral("/new"), QStringLiteral("tesk5-linux")});
        QVERIFY(tar.waitForFinished(60000));
        QCOMPARE(tar.exitCode(), 0);
        package = UpdateFixture::readFile(path);
    }
    LoopbackHttpServer::Response manifest;
    // The offer differs from the installed versions.xml in all its values: 5.1.166 to 5.2.0, "c1"
    // to "c2" and QT_VERSION 6.4.2 to 6.5.0. The checksum is computed over the very bytes served
    // below, so it fits even a package that is no archive, and such a package gets as far as
    // extraction.
    manifest.body = UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2"),
                                            {{QStringLiteral("QT_VERSION"), QStringLiteral("6.5.0")},
                                             {QStringLiteral("DMG_CHECKSUM"), sha256(package)}});
    m_web->setResponse("/downloads/tesk5update_linux.xml", manifest);
    LoopbackHttpServer::Response answer;
    answer.body = package;
    m_web->setResponse("/downloads/TESK5-Linux-standalone.tar.gz", answer);
}

std::unique_ptr<TESKUpdate> TestFullBundle::runUpdater()
{
    auto updater = std::make_unique<TESKUpdate>(QString(), QString(), QString());
    // Time limit and message box seam must be in place before start(), as the run uses both.
    updater->setCommandTimeoutMs(m_commandTimeoutMs);
    // The lambda captures this, so the updater must not outlive the test object; the tests keep it
    // in a local variable.
    updater->setMessageBoxSeam([this](QMessageBox::Icon, const QString &text) { m_boxes << text; });
    updater->start();
    // Every end enables "&Close", except the dead end of a package that cannot be unpacked.
    if (!QTest::qWaitFor([&] { return updater->progressValue() == 100
                                      && (updater->buttonText() == QLatin1String("&Close")
                                          || updater->statusText() == QLatin1String("Failed to extract update package.")); },
                         60000))
        qWarning("updater did not end: %s", qPrintable(updater->statusText()));
    return updater;
}

QString TestFullBundle::verifyLine() const
{
    // The log can hold several lines of this kind; the last one counts. What precedes the marker
    // on the line is cut off, so the tests compare from "[VERIFY] " on. Without such a line the
    // result is empty.
    const QStringList lines = QString::fromUtf8(UpdateFixture::readFile(templatePath(QStringLiteral("update.log"))))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList found = lines.filter(QStringLiteral("[VERIFY] "));
    return found.isEmpty() ? QString() : found.last().mid(found.last().indexOf(QStringLiteral("[VERIFY] ")));
}

void TestFullBundle::verification_data()
{
    // Paths are relative to bin, as in the manifest, hence "../lib/..." for files outside it.
    QTest::addColumn<QString>("damaged");  // manifest path given a wrong digest; empty: none
    QTest::addColumn<bool>("withManifest");
    QTest::addColumn<QString>("verify");
    // In every row this goes with critical=yes: a FAIL on its own keeps the new version, only a
    // critical mismatch brings the old one back.
    QTest::addColumn<bool>("rolledBack");

    QTest::newRow("clean") << "" << true
                           << "[VERIFY] post-update files=4 missing=0 mismatched=0 manifest=yes critical=no result=OK"
                           << false;
    // A wrong digest for a file that is present counts as mismatched, not as missing.
    QTest::newRow("the program file") << "tesk5" << true
                                      << "[VERIFY] post-update files=4 missing=0 mismatched=1 manifest=yes critical=yes "
                                         "result=FAIL"
                                      << true;
    // The library counts as critical although ".so" is followed by a version number, so its name
    // does not end in ".so".
    QTest::newRow("a versioned library") << "../lib/libfoo.so.6" << true
                                         << "[VERIFY] post-update files=4 missing=0 mismatched=1 manifest=yes "
                                            "critical=yes result=FAIL"
                                         << true;
    QTest::newRow("a documentation file") << "../doc/readme.txt" << true
                                          << "[VERIFY] post-update files=4 missing=0 mismatched=1 manifest=yes "
                                             "critical=no result=FAIL"
                                          << false;
    // Differs from the program's name only by case and the ".sh" ending, yet must not count as
    // critical.
    QTest::newRow("a script named like the program") << "TESK5.sh" << true
                                                     << "[VERIFY] post-update files=4 missing=0 mismatched=1 "
                                                        "manifest=yes critical=no result=FAIL"
                                                     << false;
    // Without a manifest nothing is checked, so all counts are 0. The result is FAIL, but the new
    // version stays.
    QTest::newRow("no manifest") << "" << false
                                 << "[VERIFY] post-update files=0 missing=0 mismatched=0 manifest=absent critical=no "
                                    "result=FAIL"
                                 << false;
}

void TestFullBundle::verification()
{
    QFETCH(QString, damaged);
    QFETCH(bool, withManifest);
    QFETCH(QString, verify);
    QFETCH(bool, rolledBack);

    // The manifest goes into the bundle's own bin folder and is packed with it, so it must be
    // written before offerBundle().
    if (withManifest) {
        QByteArray manifest;
        for (const QString &path : {QStringLiteral("tesk5"), QStringLiteral("../lib/libfoo.so.6"),
                                    QStringLiteral("../doc/readme.txt"), QStringLiteral("TESK5.sh")}) {
            const QByteArray content = UpdateFixture::readFile(bundle() + QStringLiteral("/bin/") + path);
            // Only the digest is falsified, never the file: the bundle installs completely and it
            // is the verification afterwards that objects.
            const QString digest = path == damaged ? QString(64, QLatin1Char('0')) : sha256(content);
            // Digest, two spaces, path: the line format of the sha256sum tool.
            manifest += digest.toLatin1() + "  " + path.toUtf8() + "\n";
        }
        QVERIFY(UpdateFixture::writeFile(bundle() + QStringLiteral("/bin/manifest.sha256"), manifest));
    }
    // A marker of another version never blocks; a good installation removes it.
    QVERIFY(UpdateFixture::writeFile(templatePath(QStringLiteral("verify_repair_attempted")), "5.1.9"));
    offerBundle();

    auto updater = runUpdater();
    QCOMPARE(verifyLine(), verify);
    QCOMPARE(updater->buttonText(), QStringLiteral("&Close"));
    QVERIFY(updater->buttonEnabled());
    QVERIFY(!QFileInfo::exists(templatePath(QStringLiteral("update.lock"))));
    if (rolledBack) {
        // Every file of the old tree is back; what only the bundle brought stays.
        const QMap<QString, QByteArray> now = treeOf(root(), QStringLiteral("tmp/"));
        // Compares in one direction only, from the old tree to the present one. A lost file gives
        // an empty value, which differs because no file of the old tree is empty. Extra files such
        // as bin/manifest.sha256 are not looked at.
        for (auto it = m_oldTree.cbegin(); it != m_oldTree.cend(); ++it)
            QCOMPARE(now.value(it.key()), it.value());
        // The marker written as 5.1.9 now names the version that failed. This is the state from
        // which knownBadVersionIsSkipped() starts.
        QCOMPARE(UpdateFixture::readFile(templatePath(QStringLiteral("verify_repair_attempted"))), QByteArray("5.2.0"));
        QCOMPARE(updater->statusText(), QStringLiteral("Update failed - previous version restored."));
        QCOMPARE(m_boxes, QStringList{"The update did not install correctly. The previous working version has been "
                                      "restored and will start now."});
        QVERIFY(QFileInfo(root() + QStringLiteral("_BACKUP/bin/tesk5")).isFile());
        // The snapshot leaves the working directory out: this run's logs survive the restore.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("_BACKUP/tmp")));
    } else {
        // This branch also covers the rows with result=FAIL but critical=no: new files in place,
        // marker and backup gone, no message box.
        QCOMPARE(UpdateFixture::readFile(bin() + QStringLiteral("/tesk5")), QByteArray("new program"));
        QCOMPARE(UpdateFixture::readFile(root() + QStringLiteral("/lib/libfoo.so.6")), QByteArray("new library"));
        QVERIFY(!QFileInfo::exists(templatePath(QStringLiteral("verify_repair_attempted"))));
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("_BACKUP")));
        QCOMPARE(updater->statusText(), QStringLiteral("Update completed successfully."));
        QVERIFY(m_boxes.isEmpty());
    }
    const QString started = m_records->filePath(rolledBack ? QStringLiteral("old") : QStringLiteral("new"));
    // The program is started as a process of its own and may write its record after the updater
    // has ended, so the check is repeated for a while.
    QTRY_VERIFY(QFileInfo::exists(started + QStringLiteral(".args")));
    // For a root of /x/inst the expected line is "/x/inst/lib:/x/inst/bin": both folders belong to
    // the installation, library folder first, after a rollback too.
    QCOMPARE(UpdateFixture::readFile(started + QStringLiteral(".env")), QStringLiteral("%1/lib:%1/bin\n").arg(root()).toUtf8());
    const QByteArray log = UpdateFixture::readFile(templatePath(QStringLiteral("logs/patchlog.log")));
    QVERIFY(log.contains(QStringLiteral("[DEBUG] Backup snapshot created: %1 -> %1_BACKUP").arg(root()).toUtf8()));
    QVERIFY(log.contains(QStringLiteral("[DEBUG] Restart Linux TESK5 (%1): %2/TESK5 (ok=1)")
                             .arg(rolledBack ? "verify failed, rolled back" : "full bundle update", bin())
                             .toUtf8()));
}

void TestFullBundle::knownBadVersionIsSkipped()
{
    // Same version as the one offerBundle() announces; verification() shows that a marker for
    // another version does not stop the update.
    QVERIFY(UpdateFixture::writeFile(templatePath(QStringLiteral("verify_repair_attempted")), "5.2.0"));
    offerBundle();
    auto updater = runUpdater();
    QCOMPARE(verifyLine(), QStringLiteral("[VERIFY] skip known-bad version 5.2.0; launching current working install"));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("The update to version 5.2.0 keeps failing to install correctly, so it "
                                                 "has been skipped and your working version kept. Please reinstall TESK5 "
                                                 "from %1downloads or contact support.")
                                      .arg(m_web->baseUrl())});
    // Whole maps are compared here, so an added file would fail as well: nothing of the bundle may
    // have reached the installation.
    QCOMPARE(treeOf(root(), QStringLiteral("tmp/")), m_oldTree);
    QTRY_VERIFY(QFileInfo::exists(m_records->filePath(QStringLiteral("old.args"))));
    QCOMPARE(updater->buttonText(), QStringLiteral("&Close"));
}

void TestFullBundle::backupThatFailsPostpones()
{
    // The old tree holds a file the snapshot cannot take on a full disk.
    QByteArray big(2 * 1024 * 1024, 'b');
    QVERIFY(UpdateFixture::writeFile(root() + QStringLiteral("/lib/big.so"), big));
    // Taken again so that big.so belongs to the expected tree.
    m_oldTree = treeOf(root());
    offerBundle();
    std::unique_ptr<TESKUpdate> updater;
    {
        // The 2 MiB file exceeds this limit of 1 MiB, so its copy into the snapshot breaks off.
        // The inner block ends the limit before the checks, while the updater, declared outside,
        // lives on.
        const FileSizeLimit full(1024 * 1024);
        updater = runUpdater();
    }
    // Only the start is compared, as the text after the last colon is the reason for the failed
    // copy and is not fixed here.
    QVERIFY2(verifyLine().startsWith(QStringLiteral("[VERIFY] backup failed -> update postponed, keeping working install "
                                                    "([ERROR] Backup copy failed (%1 -> %1_BACKUP): ")
                                         .arg(root())),
             qPrintable(verifyLine()));
    QCOMPARE(m_boxes, QStringList{"The update could not be prepared safely (not enough free disk space for a backup?). "
                                  "Your current version is unchanged and will start now."});
    QCOMPARE(treeOf(root(), QStringLiteral("tmp/")), m_oldTree);
    // The partly written snapshot must be gone too, or it could be taken for a complete one.
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("_BACKUP")));
    QTRY_VERIFY(QFileInfo::exists(m_records->filePath(QStringLiteral("old.args"))));
}

void TestFullBundle::replacingCopyThatFailsRestores()
{
    // The bundle has a file where the installation has a folder: cp cannot put it there.
    QVERIFY(UpdateFixture::writeFile(root() + QStringLiteral("/share/icons/a.png"), "icon"));
    // Here the copying itself fails, before any verification. The status and message texts
    // expected below therefore differ from those of a rollback in verification().
    QVERIFY(UpdateFixture::writeFile(bundle() + QStringLiteral("/share/icons"), "not a folder"));
    m_oldTree = treeOf(root());
    offerBundle();
    auto updater = runUpdater();
    QCOMPARE(updater->statusText(), QStringLiteral("Update failed; previous version restored."));
    QCOMPARE(m_boxes, QStringList{"The update could not be installed; the previous working version has been restored."});
    // The old content must be back whether or not the copy had already replaced this file when it
    // failed.
    QCOMPARE(UpdateFixture::readFile(bin() + QStringLiteral("/tesk5")), QByteArray("old program"));
    QVERIFY(UpdateFixture::readFile(templatePath(QStringLiteral("logs/patchlog.log")))
                .contains(QStringLiteral("[DEBUG] Restored install from snapshot: %1_BACKUP -> %1").arg(root()).toUtf8()));
    QTRY_VERIFY(QFileInfo::exists(m_records->filePath(QStringLiteral("old.args"))));
}

void TestFullBundle::extractionThatFails_data()
{
    QTest::addColumn<bool>("hangs"); // else the package is no archive
    QTest::newRow("package is no archive") << false;
    QTest::newRow("tar does not end in time") << true;
}

void TestFullBundle::extractionThatFails()
{
    QFETCH(bool, hangs);

    const QString fakes = m_records->filePath(QStringLiteral("fakes"));
    const QByteArray savedPath = qgetenv("PATH");
    if (hangs) {
        // Records its process id, then waits far longer than the limit.
        QVERIFY(UpdateFixture::writeFile(fakes + QStringLiteral("/tar"),
                                         "#!/bin/sh\necho $$ > '" + m_records->filePath(QStringLiteral("tar.pid")).toUtf8()
                                             + "'\nexec sleep 600\n"));
        // The script needs the execute bit, or the search through PATH would pass over it to the
        // real tar.
        QFile::setPermissions(fakes + QStringLiteral("/tar"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        offerBundle();
        // Set only after offerBundle(), which needs the real tar to pack. The folder goes in
        // front, so other commands are still found through the old PATH.
        qputenv("PATH", fakes.toLocal8Bit() + ':' + savedPath);
        m_commandTimeoutMs = 300;
    } else {
        offerBundle("this is not a tar archive");
    }
    auto updater = runUpdater();
    // Restored before the first check: a failing QCOMPARE returns from the function and would
    // leave the fake tar in place for the tests that follow.
    qputenv("PATH", savedPath);

    QCOMPARE(updater->statusText(), QStringLiteral("Failed to extract update package."));
    // This end differs from the others: the button stays disabled, and the program is not started
    // again.
    QVERIFY(!updater->buttonEnabled());
    QCOMPARE(treeOf(root(), QStringLiteral("tmp/")), m_oldTree);
    QVERIFY(!QFileInfo::exists(m_records->filePath(QStringLiteral("old.args"))));
    if (hangs) {
        const qint64 pid = UpdateFixture::readFile(m_records->filePath(QStringLiteral("tar.pid"))).trimmed().toLongLong();
        // Text that is no number converts to 0, and kill() with 0 addresses the test's own process
        // group, which always exists.
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and only asks whether the process exists. An ended process still
        // counts until its parent has collected it, so the check is repeated.
        QTRY_VERIFY(::kill(pid_t(pid), 0) != 0);
        // The limit of 300 ms appears in whole seconds, hence "after 0 s".
        QVERIFY(UpdateFixture::readFile(templatePath(QStringLiteral("logs/patchlog.log")))
                    .contains("[ERROR] Failed to extract standalone: tar still running after 0 s, stopped"));
    }
}

void TestFullBundle::linksLeadingOutAreNotInstalled()
{
    const QString outside = m_base->path() + QStringLiteral("/outside/outside.txt");
    QVERIFY(UpdateFixture::writeFile(outside, "not the installation's"));
    const QString lib = bundle() + QStringLiteral("/lib/");
    const QString binDir = bundle() + QStringLiteral("/bin/");
    QVERIFY(QFile::link(outside, binDir + QStringLiteral("evil-link")));
    // Climbs three levels. From <base>/new/tesk5-linux/bin that is <base>, so the link reaches the
    // outside file; from <base>/inst/bin it is the folder above <base>. It leads out of the tree
    // in both places.
    QVERIFY(QFile::link(QStringLiteral("../../../outside/outside.txt"), binDir + QStringLiteral("up-link")));
    // One ".." would still be the installation's root; the second leaves it, so this is a link to
    // a folder outside.
    QVERIFY(QFile::link(QStringLiteral("../.."), binDir + QStringLiteral("up-folder")));
    // Links within the tree, as real bundles have them, stay, a dangling one too.
    QVERIFY(QFile::link(QStringLiteral("libfoo.so.6"), lib + QStringLiteral("libfoo.so")));
    QVERIFY(QFile::link(QStringLiteral("../lib/libfoo.so.6"), binDir + QStringLiteral("libfoo.so.6")));
    QVERIFY(QFile::link(QStringLiteral("libgone.so.1"), lib + QStringLiteral("libgone.so")));
    offerBundle();

    auto updater = runUpdater();
    QCOMPARE(updater->statusText(), QStringLiteral("Update completed successfully."));
    for (const char *gone : {"bin/evil-link", "bin/up-link", "bin/up-folder"}) {
        const QFileInfo link(root() + QLatin1Char('/') + QLatin1String(gone));
        // Both tests are needed: exists() follows the link and is false for a dangling one, while
        // isSymLink() looks at the link itself.
        QVERIFY2(!link.exists() && !link.isSymLink(), gone);
    }
    for (const auto &[path, target] : QList<QPair<QString, QString>>{{"lib/libfoo.so", "libfoo.so.6"},
                                                                    {"bin/libfoo.so.6", "../lib/libfoo.so.6"},
                                                                    {"lib/libgone.so", "libgone.so.1"}}) {
        const QFileInfo link(root() + QLatin1Char('/') + path);
        QVERIFY2(link.isSymLink(), qPrintable(path));
        // symLinkTarget() returns an absolute path, so it is made relative to the link's folder
        // again: <root>/lib/libfoo.so.6 seen from bin gives "../lib/libfoo.so.6". This also works
        // for libgone.so, whose target does not exist.
        QCOMPARE(QDir(link.absolutePath()).relativeFilePath(link.symLinkTarget()), target);
    }
    // Read through the link, so it shows that the kept link leads to the newly installed library.
    QCOMPARE(UpdateFixture::readFile(root() + QStringLiteral("/lib/libfoo.so")), QByteArray("new library"));
    QCOMPARE(UpdateFixture::readFile(outside), QByteArray("not the installation's"));
    const QByteArray log = UpdateFixture::readFile(templatePath(QStringLiteral("logs/patchlog.log")));
    // The log names the target as stored in the link, absolute here and relative for up-link
    // below. Including the line end makes sure that nothing follows the target.
    QVERIFY2(log.contains(QStringLiteral("[WARN] Link leading out of the installation not installed: bin/evil-link -> %1\r\n")
                              .arg(outside)
                              .toUtf8()),
             log.constData());
    QVERIFY(log.contains("[WARN] Link leading out of the installation not installed: bin/up-link -> "
                         "../../../outside/outside.txt\r\n"));
}

TESK_TEST_MAIN(TestFullBundle)
} // namespace tst_fullbundle

#include "tst_fullbundle.moc"
