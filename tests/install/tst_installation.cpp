// The build installed with `cmake --install`: the layout the client, its update check and the
// updater rely on, the records written from what was installed, the start file, the desktop
// entry, and the installed client checking itself and loading its modules from its own folder.
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "InstallationFixture.h"
#include "TestFiles.h"
#include "UpdateManifest.h"
#include "WebLibraries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

namespace {

// Lower-case hex, the form of the digests in manifest.sha256, so the two can be compared directly.
QByteArray sha256(const QString &path)
{
    return QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex();
}

} // namespace

// One installation made in initTestCase() serves all tests here, so a test that changes it leaves
// the undoing to cleanup(), which QtTest runs after each test function and each data row, failed
// ones included. The members tell cleanup() what there is to undo: a client to stop, a media
// folder to delete, a file to write back. Tests that need other records or another program beside
// the start file build a second fixture instead.
class tst_Installation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void layout_data();
    void layout();
    void installedProgramsAreTheBuilds_data();
    void installedProgramsAreTheBuilds();
    void manifestListsEveryInstalledFile();
    void versionsNameThisBuild();
    void startFileStartsTheProgramWithItsLibraries_data();
    void startFileStartsTheProgramWithItsLibraries();
    void desktopEntryStartsTheStartFile();
    void verifyNamesWhatChanged_data();
    void verifyNamesWhatChanged();
    void installedClientChecksItselfAndLoadsItsModules();

private:
    // Lines of bin/manifest.sha256: path -> digest.
    QMap<QString, QByteArray> manifest() const;

    std::unique_ptr<InstallationFixture> m_installation;
    // A path that is not empty tells cleanup() to write the bytes and permissions below back to
    // it.
    QString m_restorePath;
    QByteArray m_restoreBytes;
    QFile::Permissions m_restorePermissions;
    QString m_media;
    // Declared after m_installation and therefore destroyed before it, so the client object is
    // gone when the temporary folder is deleted.
    std::unique_ptr<QProcess> m_client;
};

void tst_Installation::initTestCase()
{
    // A blank, a dollar and a per cent sign: the root is quoted and escaped wherever it is named.
    m_installation = std::make_unique<InstallationFixture>(QStringLiteral("TESK 5 $root %u"));
    QVERIFY(m_installation->isValid());
    QVERIFY2(m_installation->install(), qPrintable(m_installation->output()));
}

void tst_Installation::cleanup()
{
    // The client is stopped first, since it runs from the installation and may still use the media
    // folder that is deleted next.
    if (m_client)
        FakeRuntime::stopClient(*m_client);
    m_client.reset();
    if (!m_media.isEmpty())
        QVERIFY(QDir(m_media).removeRecursively());
    m_media.clear();
    // A file a row changed is put back for the next row.
    if (!m_restorePath.isEmpty()) {
        // Opening for writing creates the file again when the row removed it, and truncates it
        // when the row only changed a byte. A file created again has default permissions, which is
        // why the saved ones are set afterwards; without them the updater would no longer be
        // executable.
        QFile file(m_restorePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(m_restoreBytes), m_restoreBytes.size());
        file.close();
        QVERIFY(QFile::setPermissions(m_restorePath, m_restorePermissions));
    }
    // Emptied so that the next cleanup() does not write back a file its own test did not touch.
    m_restorePath.clear();
}

// Splits each line at fixed columns: 64 hex digits, two separating blanks, then the path from
// column 66 to the end. Blanks inside a path survive this way. The empty piece after the last
// newline is skipped, and a path listed twice would count once.
QMap<QString, QByteArray> tst_Installation::manifest() const
{
    QMap<QString, QByteArray> lines;
    for (const QByteArray &line : readBytes(m_installation->bin(QStringLiteral("manifest.sha256"))).split('\n')) {
        if (!line.isEmpty())
            lines.insert(QString::fromUtf8(line.mid(66)), line.left(64));
    }
    return lines;
}

void tst_Installation::layout_data()
{
    QTest::addColumn<QString>("path"); // relative to the root
    // False only leaves the check out; layout() does not demand that such a file is not
    // executable.
    QTest::addColumn<bool>("executable");
    QTest::newRow("client") << "bin/tesk5" << true;
    QTest::newRow("start file") << "bin/TESK5" << true;
    QTest::newRow("updater beside the client") << "bin/update" << true;
    QTest::newRow("web module") << "bin/libtesk_webviews.so" << false;
    QTest::newRow("chart module") << "bin/libtesk_charts.so" << false;
    QTest::newRow("PDF module") << "bin/libtesk_pdfviews.so" << false;
    QTest::newRow("sound module") << "bin/libtesk_sounds.so" << false;
    QTest::newRow("build's manifest") << "bin/versions.xml" << false;
    QTest::newRow("installation manifest") << "bin/manifest.sha256" << false;
    QTest::newRow("desktop entry") << "share/applications/tesk5.desktop" << false;
    QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/tesk5.svg" << false;
    QTest::newRow("rendered icon") << "share/icons/hicolor/128x128/apps/tesk5.png" << false;
}

void tst_Installation::layout()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(m_installation->root() + QLatin1Char('/') + path);
    // isFile() follows symbolic links, so a link to a regular file would pass as well, while a
    // dangling one fails.
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    QVERIFY(file.size() > 0);
    if (executable)
        QVERIFY(file.isExecutable());
    // The folder the start file puts first, there to receive what a full bundle brings.
    QVERIFY(QFileInfo(m_installation->root() + QStringLiteral("/lib")).isDir());
}

void tst_Installation::installedProgramsAreTheBuilds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("built");
    QTest::newRow("client") << "tesk5" << builtPath("TESK_BUILT_CLIENT");
    QTest::newRow("updater") << "update" << builtPath("TESK_BUILT_UPDATER");
    QTest::newRow("sound module") << "libtesk_sounds.so" << builtPath("TESK_BUILT_SOUND_MODULE");
}

void tst_Installation::installedProgramsAreTheBuilds()
{
    QFETCH(QString, name);
    QFETCH(QString, built);
    // Comparing digests shows that installing left the bytes alone: stripping symbols or rewriting
    // a run path on the way would make this fail.
    QCOMPARE(sha256(m_installation->bin(name)), sha256(built));
}

void tst_Installation::manifestListsEveryInstalledFile()
{
    // Every line as sha256sum writes it in text mode.
    static const QRegularExpression line(QStringLiteral("^[0-9a-f]{64}  [^ ].*$"));
    const QByteArray text = readBytes(m_installation->bin(QStringLiteral("manifest.sha256")));
    // Checked on the raw text, because trimmed() below drops the final newline to avoid an empty
    // last entry.
    QVERIFY(text.endsWith('\n'));
    for (const QByteArray &entry : text.trimmed().split('\n'))
        QVERIFY2(line.match(QString::fromUtf8(entry)).hasMatch(), entry.constData());

    QStringList installed;
    // Only bin/ and lib/ are compared, hidden files and subfolders included. The desktop entry and
    // the icons under share/ are outside the manifest, so listing one of them would fail the
    // comparison.
    for (const QString &folder : {QStringLiteral("bin"), QStringLiteral("lib")}) {
        QDirIterator it(m_installation->root() + QLatin1Char('/') + folder, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // Paths are taken relative to bin/, as the manifest writes them: ROOT/lib/qt/x becomes
        // ../lib/qt/x.
        while (it.hasNext())
            installed << QDir(m_installation->bin()).relativeFilePath(it.next());
    }
    // The manifest cannot hold its own digest, since writing the digest in would change it.
    installed.removeOne(QStringLiteral("manifest.sha256"));
    // The folder iterator gives no fixed order, so both lists are sorted before they are compared
    // as a whole; an extra file fails the test just as a missing one does.
    installed.sort();
    const QMap<QString, QByteArray> lines = manifest();
    QStringList listed = lines.keys();
    listed.sort();
    QCOMPARE(listed, installed);
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        QCOMPARE(it.value(), sha256(m_installation->bin(it.key())));

    // The tool whose format it is agrees.
    QProcess check;
    // sha256sum resolves the listed paths against its working directory, so it has to run in bin/.
    check.setWorkingDirectory(m_installation->bin());
    check.setProcessChannelMode(QProcess::MergedChannels);
    // Without --strict a badly formed line would only bring a warning and leave the exit code at
    // 0.
    check.start(QStringLiteral("sha256sum"), {QStringLiteral("--check"), QStringLiteral("--strict"),
                                              QStringLiteral("manifest.sha256")});
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAll().constData());
}

void tst_Installation::versionsNameThisBuild()
{
    const UpdateManifest::Reading reading = UpdateManifest::read(m_installation->bin(QStringLiteral("versions.xml")));
    QVERIFY(reading.parsed);
    QCOMPARE(reading.form, UpdateManifest::Form::Flat);
    QCOMPARE(reading.table.value(QStringLiteral("TESK_VERSION")), QStringLiteral(TESK_PROJECT_VERSION));
    QCOMPARE(reading.table.value(QStringLiteral("QT_VERSION")), QStringLiteral(QT_VERSION_STR));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                .match(reading.table.value(QStringLiteral("TESK_CHECKSUM")))
                .hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"))
                .match(reading.table.value(QStringLiteral("TESK_RELEASE_DATE")))
                .hasMatch());

    // Written from what is installed: the same files under another version are another build.
    InstallationFixture copy;
    // The copy holds just a few files put there by hand and no install() runs on it, so its
    // records can come only from writeRecords().
    QVERIFY(copy.isValid());
    QDir().mkpath(copy.bin());
    for (const QString &name : {QStringLiteral("TESK5"), QStringLiteral("libtesk_sounds.so")})
        QVERIFY(QFile::copy(m_installation->bin(name), copy.bin(name)));
    // A library the installation brings along is listed too, relative to bin/.
    QDir().mkpath(copy.root() + QStringLiteral("/lib/qt"));
    // The content need not be a real library: the test asks only whether the file is listed, and
    // with which digest.
    writeBytes(copy.root() + QStringLiteral("/lib/qt/libQt6Extra.so.6"), "library");
    QVERIFY2(copy.writeRecords(QStringLiteral(TESK_PROJECT_VERSION), QStringLiteral(QT_VERSION_STR)),
             qPrintable(copy.output()));
    // Read before the second writeRecords(), which replaces versions.xml in the same place.
    const QString first = UpdateManifest::read(copy.bin(QStringLiteral("versions.xml"))).table.value(QStringLiteral("TESK_CHECKSUM"));
    QVERIFY2(copy.writeRecords(InstallationFixture::nextVersion(), QStringLiteral(QT_VERSION_STR)),
             qPrintable(copy.output()));
    const QString second = UpdateManifest::read(copy.bin(QStringLiteral("versions.xml"))).table.value(QStringLiteral("TESK_CHECKSUM"));
    // The whole line is compared, up to its newline: digest, two blanks and the path that leaves
    // bin/ through "..".
    QVERIFY(readBytes(copy.bin(QStringLiteral("manifest.sha256")))
                .contains(sha256(copy.root() + QStringLiteral("/lib/qt/libQt6Extra.so.6")) + "  ../lib/qt/libQt6Extra.so.6\n"));
    // Two missing values would be equal and one missing value would differ from the other, so
    // emptiness is ruled out before the comparison.
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
    // Same version, other files: the checksum has to depend on the files as well as on the
    // version.
    QVERIFY(first != reading.table.value(QStringLiteral("TESK_CHECKSUM")));
}

void tst_Installation::startFileStartsTheProgramWithItsLibraries_data()
{
    QTest::addColumn<bool>("throughLink");
    // The link lies in another folder, so a start file that took its root from the path it was
    // called by would look for the program beside the link.
    QTest::newRow("started by its path") << false;
    QTest::newRow("started through a link elsewhere") << true;
}

void tst_Installation::startFileStartsTheProgramWithItsLibraries()
{
    QFETCH(bool, throughLink);
    // The installed start file beside a program that records how it was started.
    InstallationFixture other(QStringLiteral("moved root"));
    QVERIFY(other.isValid());
    QDir().mkpath(other.bin());
    QVERIFY(QFile::copy(m_installation->bin(QStringLiteral("TESK5")), other.bin(QStringLiteral("TESK5"))));
    const QString record = other.scratch(QStringLiteral("record"));
    QFile recorder(other.bin(QStringLiteral("tesk5")));
    QVERIFY(recorder.open(QIODevice::WriteOnly));
    // Writes each argument on a line of its own to record.args and the library path to record.env.
    // Quoting "$@" keeps an argument with blanks whole and an empty one present.
    recorder.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.toUtf8() + ".args\"\nprintf '%s\\n' \"$LD_LIBRARY_PATH\" > \""
                   + record.toUtf8() + ".env\"\n");
    recorder.close();
    // A newly written file has no execute permission, and the start file could not run it without
    // one.
    QVERIFY(recorder.setPermissions(recorder.permissions() | QFile::ExeOwner));

    QString program = other.bin(QStringLiteral("TESK5"));
    if (throughLink) {
        program = other.scratch(QStringLiteral("menu/TESK5"));
        QDir().mkpath(other.scratch(QStringLiteral("menu")));
        QVERIFY(QFile::link(other.bin(QStringLiteral("TESK5")), program));
    }
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value set by the caller, which the expected output below does not contain: the start file
    // has to replace the variable, not extend it.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("/elsewhere"));
    start.setProcessEnvironment(environment);
    // Away from the installation, so that a path relative to the working directory would not find
    // the program.
    start.setWorkingDirectory(QDir::tempPath());
    start.start(program, {QStringLiteral("-p"), QStringLiteral("two words"), QString()});
    QVERIFY(start.waitForFinished(30000));
    QCOMPARE(start.exitCode(), 0);
    // The three arguments give "-p", "two words" and an empty line, hence the two newlines at the
    // end. An argument split at its blank or dropped for being empty would show here.
    QCOMPARE(readBytes(record + QStringLiteral(".args")), QByteArray("-p\ntwo words\n\n"));
    // One arg() call fills both places of %1. The order matters as well: lib/ is searched before
    // bin/.
    QCOMPARE(readBytes(record + QStringLiteral(".env")),
             QStringLiteral("%1/lib:%1/bin\n").arg(other.root()).toUtf8());
}

void tst_Installation::desktopEntryStartsTheStartFile()
{
    const QString entry = m_installation->root() + QStringLiteral("/share/applications/tesk5.desktop");
    QString output;
    int status = -1;
    // The result is false when desktop-file-validate cannot be started, so the tool has to be on
    // the search path of the machine running the test.
    QVERIFY(InstallationFixture::run(QStringLiteral("desktop-file-validate"), {entry}, &output, &status));
    QVERIFY2(status == 0 && output.isEmpty(), qPrintable(output));

    QHash<QString, QString> keys;
    const QList<QByteArray> lines = readBytes(entry).split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    for (const QByteArray &line : lines) {
        // Split at the first '=' only, so a value may contain more of them. Group headers and
        // empty lines have none and are skipped.
        const int at = line.indexOf('=');
        if (at > 0)
            keys.insert(QString::fromUtf8(line.left(at)), QString::fromUtf8(line.mid(at + 1)));
    }
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The value's escapes, then the quoted argument's: what remains is the start file's path.
    QString exec = keys.value(QStringLiteral("Exec"));
    // The layers come off in the reverse order of writing. For this root the file holds \\$root
    // %%u; this step gives \$root %%u, the quoted argument's escapes then give $root %%u, and the
    // per cent signs $root %u. Undoing them in another order could take a backslash of one layer
    // for one of the other.
    exec.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    QVERIFY2(exec.startsWith(QLatin1Char('"')) && exec.endsWith(QLatin1Char('"')), qPrintable(exec));
    exec = exec.mid(1, exec.size() - 2);
    exec.replace(QRegularExpression(QStringLiteral("\\\\([\"`$\\\\])")), QStringLiteral("\\1"));
    exec.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QCOMPARE(exec, m_installation->bin(QStringLiteral("TESK5")));
    // Icon is used as it stands, without undoing escapes, so it has to be a plain absolute path to
    // an existing file.
    QVERIFY(QFileInfo(keys.value(QStringLiteral("Icon"))).isFile());
    QVERIFY(keys.value(QStringLiteral("Icon")).startsWith(m_installation->root() + QStringLiteral("/share/icons/")));
}

void tst_Installation::verifyNamesWhatChanged_data()
{
    QTest::addColumn<QString>("name"); // in bin/; empty: nothing changed
    QTest::addColumn<bool>("remove");  // else one byte is changed
    QTest::newRow("clean installation") << "" << false;
    QTest::newRow("client changed by one byte") << "tesk5" << false;
    QTest::newRow("module changed by one byte") << "libtesk_pdfviews.so" << false;
    QTest::newRow("build's manifest changed by one byte") << "versions.xml" << false;
    QTest::newRow("updater missing") << "update" << true;
}

void tst_Installation::verifyNamesWhatChanged()
{
    QFETCH(QString, name);
    QFETCH(bool, remove);
    // Counted from the manifest, since the client's messages name the number of files checked. No
    // row changes the manifest itself, so the count holds for all of them.
    const int files = int(manifest().size());
    // Keeps a nearly empty manifest from passing as a clean installation with few files to check.
    QVERIFY(files >= 8);
    if (!name.isEmpty()) {
        // Saved before anything is touched, so cleanup() can put the file back even when a later
        // check ends the test early.
        m_restorePath = m_installation->bin(name);
        m_restoreBytes = readBytes(m_restorePath);
        m_restorePermissions = QFile::permissions(m_restorePath);
        // Makes sure that there is a byte in the middle to change and that the file's content was
        // really read.
        QVERIFY(m_restoreBytes.size() > 100);
        if (remove) {
            QVERIFY(QFile::remove(m_restorePath));
        } else {
            QFile file(m_restorePath);
            // ReadWrite keeps the content, where WriteOnly alone would truncate the file. It is
            // closed at the end of this block, before the client runs: Linux refuses to execute a
            // file that is still open for writing.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(m_restoreBytes.size() / 2));
            // Flipping the lowest bit gives another byte whatever was there, and the size stays
            // the same, so a check of sizes alone would miss it.
            QVERIFY(file.putChar(char(m_restoreBytes.at(m_restoreBytes.size() / 2) ^ 0x01)));
        }
    }
    QString output;
    QString errors;
    int status = -1;
    // Standard error is taken separately, so that log lines do not disturb the exact comparison of
    // the output. In the row that changes the client, it is the changed program that runs and has
    // to report itself.
    QVERIFY(InstallationFixture::run(m_installation->bin(QStringLiteral("tesk5")), {QStringLiteral("--verify")}, &output,
                                     &status, &errors));
    if (name.isEmpty()) {
        QCOMPARE(output, QStringLiteral("Verify installation: OK (%1 files)\n").arg(files));
        QCOMPARE(status, 0);
    } else if (remove) {
        // A missing file is counted as missing and not as modified too, and it stays in the number
        // checked.
        QCOMPARE(output, QStringLiteral("Verify installation: FAILED - 1 missing, 0 modified (out of %1 checked)\n"
                                        "  missing:    %2\n")
                             .arg(files)
                             .arg(name));
        QCOMPARE(status, 1);
    } else {
        QCOMPARE(output, QStringLiteral("Verify installation: FAILED - 0 missing, 1 modified (out of %1 checked)\n"
                                        "  mismatched: %2\n")
                             .arg(files)
                             .arg(name));
        QCOMPARE(status, 1);
    }
}

void tst_Installation::installedClientChecksItselfAndLoadsItsModules()
{
    // Outside the build tree the client looks for its modules nowhere but beside itself.
    QVERIFY(!m_installation->root().startsWith(builtPath("TESK_BUILD_DIR")));
    // The sounds a program plays lie in the installation's media folder.
    m_media = m_installation->bin(QStringLiteral("media"));
    QVERIFY(QDir().mkpath(m_media));
    QVERIFY(writeSilentWave(m_media + QStringLiteral("/beep.wav")));
    // Held by the class rather than the test, so that a failed check below still has the client
    // stopped by cleanup().
    m_client = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt 6.4's GStreamer backend crashes making a player where GStreamer's base plugins are
    // missing (as on the test machines); the FFmpeg backend needs nothing beyond Qt's packages.
    environment.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("ffmpeg"));
    const quint16 port = FakeRuntime::freePort();
    // Started through the start file, not the program, so that its library path is part of what is
    // tested.
    QVERIFY(FakeRuntime::startClient(*m_client, m_installation->bin(QStringLiteral("TESK5")), port, {}, environment));
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port));
    // The process id is that of the start file as launched. It names the client only because the
    // start file replaces itself with the program; as a child, the client would have another id.
    const qint64 pid = m_client->processId();
    // The start file handed its process over to the program.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), m_installation->bin(QStringLiteral("tesk5")));
    // Read from /proc, which shows the environment the program was started with and not changes it
    // made later.
    QCOMPARE(InstallationFixture::environmentValue(pid, "LD_LIBRARY_PATH"), QStringLiteral("%1/lib:%1/bin").arg(m_installation->root()));

    runtime.sendEnvelope(1, 4743, "<PROGRAMSTARTUP PROGRAMNAME=\"./sounds\"/>");
    runtime.sendEnvelope(2, 4743,
                         "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.playsound\" EXPECT=\"1\"><VS><V>beep.wav</V></VS></FRONTCALL><WAITFOREVENT/>");
    // The reply carries the call's result, 1. Waiting for it also makes sure that the sound module
    // was needed before the mapped libraries are looked at.
    QCOMPARE(runtime.readReply(20000), QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>1</SV></SVS></TRIGGERED>"));
    // A line of /proc/PID/maps has five fields before the path: addresses, permissions, offset,
    // device and inode. The path is matched by .* and not \S+, because this root contains blanks.
    static const QRegularExpression soundModule(QStringLiteral("^\\S+\\s+\\S+\\s+\\S+\\s+\\S+\\s+\\S+\\s+(/.*/libtesk_sounds\\.so)$"));
    // Comparing the whole list also rules out a second copy of the module mapped from another
    // folder.
    QCOMPARE(librariesMapped(soundModule, QString::number(pid)),
             QStringList{m_installation->bin(QStringLiteral("libtesk_sounds.so"))});

    // Its start-up check read the installation's manifest and found every file in place.
    const QString verified = QStringLiteral(">>> STARTUP: Installation verify OK (%1 files)").arg(manifest().size());
    // Each read empties the process's buffer, so the pieces are collected here; the awaited line
    // may arrive split over two reads.
    QString log;
    QTRY_VERIFY2((log += QString::fromLocal8Bit(m_client->readAllStandardError())).contains(verified),
                 qPrintable(log.right(4000)));
    runtime.disconnectFromClient();
}

TESK_TEST_MAIN(tst_Installation)
#include "tst_installation.moc"
