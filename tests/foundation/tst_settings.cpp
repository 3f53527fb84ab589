/*
 * Checks how the TESK settings functions read and write settings.ini and settings-local.ini, both
 * in a home directory made afresh for each test and data row. Most tests prepare a file through
 * plain QSettings or raw bytes, call the TESK functions, and then look at the file again without
 * them, so that a mistake shared by reader and writer still shows. The later tests cover what
 * surrounds a write: a full disk, linked files, lock files of other programs, several threads at
 * once, and batches that gather writes until the outermost one ends.
 */
#include "TestMain.h"
#include "FileSizeLimit.h"
#include "IniRewriteCounter.h"
#include "ScopedHome.h"
#include "TestFiles.h"

#include "Settings.h"
#include "SettingsWriteBatch.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No slash is added, so the directory path must end in one; brokenFiles() relies on the same when
// it chops the last character.
QString iniPath() { return TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"); }
QString localPath() { return TESK::getPathToSettingsIni() + QStringLiteral("settings-local.ini"); }

// Entries "group|key|value", written the way an older client or another code path would
// have written them (raw group names included).
void writeEntries(const QString &path, const QStringList &entries)
{
    // Plain QSettings does no encoding of group names, so umlauts reach the file as group names
    // just as given.
    QSettings store(path, QSettings::IniFormat);
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        // An empty first part, as in "|key|7", puts the key at the top level. Missing parts read
        // as empty strings, and a value must not contain '|' because only the third part is
        // stored.
        store.beginGroup(parts.value(0));
        store.setValue(parts.value(1), parts.value(2));
        store.endGroup();
    }
    // The sync forces the write now, so that status() can report a failure. A failing QCOMPARE
    // leaves only this helper: the test is marked as failed but its caller runs on.
    store.sync();
    QCOMPARE(store.status(), QSettings::NoError);
}

QString storedValue(const QString &path, const QString &group, const QString &key)
{
    // Reads past the TESK functions, so neither encoding, fallback nor gathered values can hide
    // what is in the file. A missing key and a stored empty value both come back as an empty
    // string.
    QSettings store(path, QSettings::IniFormat);
    store.beginGroup(group);
    return store.value(key).toString();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A sound INI text: empty, or lines that are sections or key=value, ending in a line feed.
// Returns the number of key lines, -1 when the text is torn.
int keyLinesOrTorn(const QByteArray &text)
{
    if (text.isEmpty())
        return 0;
    // Each line is written with its line feed, so "[G]\na=1" counts as torn while "[G]\na=1\n"
    // gives 1.
    if (!text.endsWith('\n'))
        return -1;
    int keys = 0;
    // The split leaves an empty piece behind the last line feed, which is skipped like a blank
    // line. A text cut exactly at a line end passes as sound; the reader in
    // concurrentWritersLoseNothing() notices that by the lower key count.
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || (line.startsWith('[') && line.endsWith(']')))
            continue;
        if (!line.contains('='))
            return -1;
        ++keys;
    }
    return keys;
}

// The states brokenFiles() puts the settings directory or its files into before it reads and
// writes.
enum class Broken { MissingDirectory, DirectoryIsAFile, FileIsADirectory, Garbage, FullDisk };

} // namespace

// Lets the enum be the type of a test data column. The macro specializes a Qt template and so has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Broken)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void groupNameEncoding_data();
    void groupNameEncoding();
    void readersFallBackToRawGroup_data();
    void readersFallBackToRawGroup();
    void readerWithDefault_data();
    void readerWithDefault();
    void getAllKeysFromGroup_data();
    void getAllKeysFromGroup();
    void readLastSortSettings_data();
    void readLastSortSettings();
    void writeSkipsUnchangedValues();
    void localWriteSkipsUnchangedValues();
    void replaceSettingsKeysWith();
    void clearAndReset();
    void menuTreeSettingsGroup_data();
    void menuTreeSettingsGroup();
    void localFile_data();
    void localFile();
    void brokenFiles_data();
    void brokenFiles();
    void rewriteKeepsLinkAndPermissions();
    void quickSameSizeRewritesAreSeen();
    void concurrentWritersLoseNothing();
    void deadLockFileDoesNotDelayWrites_data();
    void deadLockFileDoesNotDelayWrites();
    void lockBeingMadeIsLeftToItsWriter();
    void batchWritesOnceWhenTheOutermostEnds();
    void batchFlushesBeforeWholeFileEdits();

private:
    // Held by pointer so that init() can make a new home for each run and cleanup() can end it at
    // a fixed moment.
    std::unique_ptr<ScopedHome> m_home;
};

void TestSettings::init()
{
    // A fresh home per test: the settings directory lives under $HOME/.tesk.
    m_home = std::make_unique<ScopedHome>();
    QVERIFY(m_home->isValid());
    // Most tests write files with QSettings or QFile directly, and QFile does not create missing
    // directories.
    QVERIFY(QDir().mkpath(TESK::getPathToSettingsIni()));
}

void TestSettings::cleanup()
{
    // Let go here and not in the next init(): an assignment there would build the new home first
    // and only then destroy the old one, so the two would overlap.
    m_home.reset();
}

void TestSettings::groupNameEncoding_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("ascii unchanged") << "Orders--Main/Sub" << "Orders--Main/Sub";
    QTest::newRow("german umlauts") << QString::fromUtf8("Bestellübersicht") << "Bestelluebersicht";
    QTest::newRow("capitals and sharp s") << QString::fromUtf8("ÄÖÜß") << "AeOeUess";
    QTest::newRow("french accents") << QString::fromUtf8("éèêàâùûôîïç") << "eeeaauuoiic";
    // A character the table does not know becomes one underscore, whether it lies outside Latin-1
    // like the euro sign or inside it like ñ. Different names can therefore end up in the same
    // group.
    QTest::newRow("unlisted character") << QString::fromUtf8("Preis€") << "Preis_";
    QTest::newRow("latin-1 not in the table") << QString::fromUtf8("Año") << "A_o";
}

void TestSettings::groupNameEncoding()
{
    QFETCH(QString, group);
    QFETCH(QString, encoded);

    QCOMPARE(TESK::encodeGroupName(group), encoded);
    QVERIFY(TESK::saveSettingsToIni(group, QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(storedValue(iniPath(), encoded, QStringLiteral("k")), QStringLiteral("v"));
    // Where encoding changes nothing, the raw group is the one just written, so its absence can be
    // checked only for the other rows. childGroups() lists top-level names only, hence the part
    // before the first slash.
    if (encoded != group) {
        QSettings store(iniPath(), QSettings::IniFormat);
        QVERIFY(!store.childGroups().contains(group.section(QLatin1Char('/'), 0, 0)));
    }
}

void TestSettings::readersFallBackToRawGroup_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected");

    const QString raw = QString::fromUtf8("Bestellübersicht");
    QTest::newRow("only the raw group holds it") << QStringList{raw + "|width|120"} << "120";
    QTest::newRow("encoded group wins") << QStringList{raw + "|width|120", "Bestelluebersicht|width|80"} << "80";
    // An encoded value that is present but empty counts as missing: the reader goes on to the raw
    // group and finds 120.
    QTest::newRow("empty encoded value falls back")
        << QStringList{raw + "|width|120", "Bestelluebersicht|width|"} << "120";
    QTest::newRow("neither holds it") << QStringList{"Other|width|1"} << "";
}

void TestSettings::readersFallBackToRawGroup()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    writeEntries(iniPath(), entries);

    const QString group = QString::fromUtf8("Bestellübersicht");
    const QString key = QStringLiteral("width");
    QCOMPARE(TESK::readSettingsFromIni(group, key), expected);
    // The default comes last, after both groups have failed to give a text. It must not hide a
    // value that only the raw group holds.
    QCOMPARE(TESK::readSettingsFromIni(group, key, QStringLiteral("dflt")), expected.isEmpty() ? "dflt" : expected);
    QCOMPARE(TESK::readSettingsFromIni1(group, key), expected.toUtf8());
    QCOMPARE(TESK::readSettingsGroupFromIni(group).value(key), expected);
    // Each key is followed by '|', the last one too, so one key gives "width|". When both groups
    // hold the key it is still listed once.
    QCOMPARE(TESK::getAllKeysFromGroup(group), expected.isEmpty() ? QString() : QStringLiteral("width|"));
}

void TestSettings::readerWithDefault_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing key") << QStringList{"G|other|x"} << "fallback";
    // For this reader an empty stored value is as good as none. readSettingsFromLocalIni()
    // differs: it returns the stored empty text and keeps "-1" for a missing key.
    QTest::newRow("stored empty") << QStringList{"G|key|"} << "fallback";
    QTest::newRow("stored value") << QStringList{"G|key|42"} << "42";
    // A key of the same name outside any group must not be taken for the one in G.
    QTest::newRow("top level") << QStringList{"|key|top"} << "fallback";
}

void TestSettings::readerWithDefault()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    writeEntries(iniPath(), entries);
    QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("G"), QStringLiteral("key"), QStringLiteral("fallback")), expected);
}

void TestSettings::getAllKeysFromGroup_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two keys") << QStringList{"Dashboard12|a|1", "Dashboard12|b|2", "Other|c|3"} << "Dashboard12" << "a|b|";
    QTest::newRow("missing group") << QStringList{"Other|c|3"} << "Dashboard12" << "";
    // The two groups are not merged: as soon as the encoded group has a key, here b, the raw
    // group's a is left out.
    QTest::newRow("raw only when encoded is empty")
        << QStringList{QString::fromUtf8("Grüße|a|1"), "Gruesse|b|2"} << QString::fromUtf8("Grüße") << "b|";
    // QSettings treats the slash in a/x as a nested group; the list still gives the key with its
    // path relative to G.
    QTest::newRow("sub-keys listed") << QStringList{"G|a/x|1"} << "G" << "a/x|";
}

void TestSettings::getAllKeysFromGroup()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, group);
    QFETCH(QString, expected);
    writeEntries(iniPath(), entries);
    QCOMPARE(TESK::getAllKeysFromGroup(group), expected);
}

void TestSettings::readLastSortSettings_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("indicator");

    // Builds the stored entries of one sorted table: indicator, column index and time. An empty
    // time leaves the third entry out altogether, which is the case of files without
    // sortUpdatedAt.
    auto sort = [](const QString &g, const QString &ind, const QString &idx, const QString &at) {
        QStringList e{g + "|sortIndicator|" + ind, g + "|sortLogicalIndex|" + idx};
        if (!at.isEmpty())
            e << g + "|sortUpdatedAt|" + at;
        return e;
    };
    const QString raw = QString::fromUtf8("Bestellübersicht");

    // A group whose name ends in "--" and the form's name competes with the form's own group, and
    // the later time decides: 200 beats 100, so index 3 and indicator 1 are returned.
    QTest::newRow("newer menu-tree group wins")
        << sort("Orders", "0", "1", "100") + sort("Main--Orders", "1", "3", "200") << "Orders" << true << 3 << "1";
    // The entries of the other group are written first on purpose: the form group must win a tie
    // by rule and not by its place in the file.
    QTest::newRow("equal times keep the form group")
        << sort("Main--Orders", "1", "3", "100") + sort("Orders", "0", "1", "100") << "Orders" << true << 1 << "0";
    QTest::newRow("older menu-tree group loses")
        << sort("Orders", "0", "1", "300") + sort("Main--Orders", "1", "3", "200") << "Orders" << true << 1 << "0";
    // The time 900 is the latest, but without an indicator there is no sorting to restore, so the
    // older complete entry is used.
    QTest::newRow("empty indicator never wins")
        << sort("Orders", "0", "1", "100") + sort("Main--Orders", "", "5", "900") << "Orders" << true << 1 << "0";
    QTest::newRow("raw group of an older file")
        << sort(raw, "1", "2", "50") << raw << true << 2 << "1";
    // Raw names count behind the "--" as well. Time decides across encoded and raw names: 20 beats
    // 10.
    QTest::newRow("menu-tree group under the raw name beats older encoded")
        << sort("Bestelluebersicht", "0", "1", "10") + sort("Main--" + raw, "1", "4", "20") << raw << true << 4 << "1";
    // The name must match up to its end and follow a "--": Orders2 has a character too many and
    // XOrders has no separator.
    QTest::newRow("similar names are no candidates")
        << sort("Main--Orders2", "1", "3", "900") + sort("XOrders", "1", "3", "900") << "Orders" << false << 77 << "keep";
    QTest::newRow("index that is no number reads 0") << sort("Orders", "1", "abc", "5") << "Orders" << true << 0 << "1";
    QTest::newRow("missing time still found") << sort("Orders", "1", "6", "") << "Orders" << true << 6 << "1";
    QTest::newRow("nothing found leaves outputs") << QStringList{"Orders|width|4"} << "Orders" << false << 77 << "keep";
}

void TestSettings::readLastSortSettings()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, group);
    QFETCH(bool, found);
    QFETCH(int, index);
    QFETCH(QString, indicator);
    writeEntries(iniPath(), entries);

    // Start values that no row stores. When nothing is found they must come back untouched, so a
    // caller can preset its own defaults.
    int gotIndex = 77;
    QString gotIndicator = QStringLiteral("keep");
    QCOMPARE(TESK::readLastSortSettings(group, &gotIndex, &gotIndicator), found);
    QCOMPARE(gotIndex, index);
    QCOMPARE(gotIndicator, indicator);
    // Either output may be null for a caller who only asks whether a sorting is stored.
    QCOMPARE(TESK::readLastSortSettings(group, nullptr, nullptr), found);
}

void TestSettings::writeSkipsUnchangedValues()
{
    // An empty hash does not even create the file.
    QVERIFY(TESK::writeSettingsToIni(QStringLiteral("G"), {}));
    QVERIFY(!QFile::exists(iniPath()));

    QVERIFY(TESK::writeSettingsToIni(QStringLiteral("G"), {{"text", QStringLiteral("a")}, {"number", 5}, {"ratio", 1.5}, {"flag", true}}));
    // Any rewrite stamps the file with the present time, so finding this old time again means that
    // nothing was written.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800);
    auto backdate = [&] {
        QFile file(iniPath());
        // Setting a file time needs an open file, and ReadWrite opens it without emptying it,
        // which WriteOnly alone would do.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    backdate();

    QVERIFY(TESK::writeSettingsToIni(QStringLiteral("G"), {}));
    QCOMPARE(QFileInfo(iniPath()).lastModified(), old);
    // The file keeps numbers and flags as text, so the comparison has to treat a stored "5" and
    // the number 5 as equal. Otherwise each call with typed values would rewrite the file.
    QVERIFY(TESK::writeSettingsToIni(QStringLiteral("G"), {{"text", QStringLiteral("a")}, {"number", 5}, {"ratio", 1.5}, {"flag", true}}));
    QCOMPARE(QFileInfo(iniPath()).lastModified(), old);
    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("G"), QStringLiteral("text"), QStringLiteral("a")));
    QCOMPARE(QFileInfo(iniPath()).lastModified(), old);

    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("G"), QStringLiteral("text"), QStringLiteral("b")));
    QVERIFY(QFileInfo(iniPath()).lastModified() != old);
    QCOMPARE(storedValue(iniPath(), "G", "text"), QStringLiteral("b"));
    // Changing one key must carry the others of the group over into the new file.
    QCOMPARE(storedValue(iniPath(), "G", "number"), QStringLiteral("5"));

    // The length is given because the bytes begin with a zero, where a constructor looking for the
    // end of a C string would stop.
    const QByteArray state("\x00\x01\xff geometry", 13);
    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("G"), QStringLiteral("state"), state));
    QCOMPARE(TESK::readSettingsFromIni1(QStringLiteral("G"), QStringLiteral("state")), state);
    // Storing the new state has just renewed the file time, so it is set back before the repeated
    // save is judged.
    backdate();
    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("G"), QStringLiteral("state"), state));
    QCOMPARE(QFileInfo(iniPath()).lastModified(), old);
}

void TestSettings::localWriteSkipsUnchangedValues()
{
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("TableviewRowHeight"), QStringLiteral("30")));
    // Set up after the first save, so the write that created the file is not counted.
    IniRewriteCounter rewrites(localPath());
    QVERIFY(rewrites.isValid());

    // Another program holds the lock: the value that is already stored needs none of it.
    const QByteArray lockPath = QFile::encodeName(localPath() + QStringLiteral(".lock"));
    // O_EXCL fails if the file exists, so this also shows that the save above removed its own lock
    // file.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The lock names a process that is alive, this one, so it cannot be dismissed as left behind
    // by a dead owner.
    const QByteArray owner = QByteArray::number(QCoreApplication::applicationPid()) + "\nother\n";
    QCOMPARE(::write(fd, owner.constData(), size_t(owner.size())), ssize_t(owner.size()));
    // Must succeed although the lock is held throughout: the stored value is compared before the
    // lock is asked for.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("TableviewRowHeight"), QStringLiteral("30")));
    // The file is removed while the flock is still held. Closing first would let another program
    // lock it in between and then lose it to this unlink.
    QCOMPARE(::unlink(lockPath.constData()), 0);
    ::close(fd);
    QCOMPARE(rewrites.count(), 0);

    // A changed value is stored as before.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("TableviewRowHeight"), QStringLiteral("32")));
    QCOMPARE(rewrites.count(), 1);
    QCOMPARE(storedValue(localPath(), QString(), "TableviewRowHeight"), QStringLiteral("32"));
    // The same key and value in another group are a different entry, so this one has to be
    // written.
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("G"), QStringLiteral("TableviewRowHeight"), QStringLiteral("32")));
    QCOMPARE(rewrites.count(), 2);
    QCOMPARE(storedValue(localPath(), "G", "TableviewRowHeight"), QStringLiteral("32"));
}

void TestSettings::replaceSettingsKeysWith()
{
    const QString raw = QString::fromUtf8("Menü");
    writeEntries(iniPath(), {"Menue|a/expanded|0", "Menue|b/expanded|1", "Menue|width|7",
                             raw + "|c/expanded|1", raw + "|height|3"});

    // Old keys for "expanded" leave both the encoded and the raw group, and the new ones go to the
    // encoded group only. If c/expanded stayed in the raw group, the readers' fallback would bring
    // it back.
    QVERIFY(TESK::replaceSettingsKeysWith(raw, QStringLiteral("expanded"), {{"a/expanded", "1"}}));

    QSettings store(iniPath(), QSettings::IniFormat);
    store.beginGroup(QStringLiteral("Menue"));
    // QSettings returns keys in sorted order and relative to the open group, so the lists can be
    // compared directly.
    QCOMPARE(store.allKeys(), QStringList({"a/expanded", "width"}));
    QCOMPARE(store.value("a/expanded").toString(), QStringLiteral("1"));
    // Groups nest: without this the next beginGroup() would look for Menue/Menü.
    store.endGroup();
    store.beginGroup(raw);
    QCOMPARE(store.allKeys(), QStringList({"height"}));
}

void TestSettings::clearAndReset()
{
    QStringList entries;
    for (int i = 0; i < 12; ++i)
        entries << QStringLiteral("G%1|k%2|v").arg(i % 3).arg(i);
    writeEntries(iniPath(), entries);
    // The result is the number of keys removed: 12 keys over the groups G0, G1 and G2, four in
    // each.
    QCOMPARE(TESK::resetSettingsIni(), 12);
    QVERIFY(QSettings(iniPath(), QSettings::IniFormat).allKeys().isEmpty());
    // The reset leaves its flag in the other file, since settings.ini is emptied. It is read once
    // through TESK and once from the file itself.
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("screenFormsReset")), QStringLiteral("1"));
    QCOMPARE(storedValue(localPath(), QString(), "screenFormsReset"), QStringLiteral("1"));

    writeEntries(iniPath(), {"A|x|1", "|top|2"});
    QCOMPARE(TESK::clearSettingsIni(), 2);
    QVERIFY(QSettings(iniPath(), QSettings::IniFormat).allKeys().isEmpty());
    // An empty file is no failure: the result is 0, whereas resetSettingsIni() reports a failure
    // as -1.
    QCOMPARE(TESK::clearSettingsIni(), 0);
}

void TestSettings::menuTreeSettingsGroup_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("isNull");

    // Outer blanks are trimmed, while the inner blank and the umlaut each become an underscore.
    // This is not encodeGroupName(), which would turn ü into ue.
    QTest::newRow("blanks, umlaut and inner blank") << QString::fromUtf8("  Haupt menü ") << "x" << "Haupt_men_--x" << false;
    QTest::newRow("blanks only") << "   " << "x" << QString() << true;
    QTest::newRow("second unchanged") << "M1" << QString::fromUtf8("Ä b/c") << QString::fromUtf8("M1--Ä b/c") << false;
}

void TestSettings::menuTreeSettingsGroup()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    QFETCH(bool, isNull);
    const QString group = TESK::menuTreeSettingsGroup(first, second);
    QCOMPARE(group, expected);
    // QString compares null and empty as equal, so the comparison above cannot tell them apart. A
    // first name of blanks only must give a null string.
    QCOMPARE(group.isNull(), isNull);
}

void TestSettings::localFile_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no file") << QStringList{} << "" << "-1";
    QTest::newRow("missing key") << QStringList{"|other|1"} << "" << "-1";
    // Only a missing key reads as "-1"; an empty stored value stays empty.
    QTest::newRow("stored empty is empty") << QStringList{"|key|"} << "" << "";
    QTest::newRow("top level") << QStringList{"|key|7"} << "" << "7";
    // Names in the local file are neither encoded nor searched under a second spelling, so the
    // umlaut group is found exactly as written.
    QTest::newRow("group used as given")
        << QStringList{QString::fromUtf8("Grüße|key|8")} << QString::fromUtf8("Grüße") << "8";
    QTest::newRow("no fallback to other group") << QStringList{"G|key|8"} << "" << "-1";
}

void TestSettings::localFile()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, group);
    QFETCH(QString, expected);
    // With no entries the file is not made at all, so reading and the first save start without
    // one.
    if (!entries.isEmpty())
        writeEntries(localPath(), entries);

    const QString key = QStringLiteral("key");
    QCOMPARE(TESK::readSettingsFromLocalIni(group, key), expected);
    QVERIFY(TESK::saveSettingsToLocalIni(group, key, QStringLiteral("new")));
    QCOMPARE(TESK::readSettingsFromLocalIni(group, key), QStringLiteral("new"));
    QVERIFY(TESK::removeSettingsFromLocalIni(group, key));
    QCOMPARE(TESK::readSettingsFromLocalIni(group, key), QStringLiteral("-1"));
    // Other keys of the file survive both.
    for (const QString &entry : std::as_const(entries)) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        // The one entry this test itself overwrote and removed is passed over; the others must
        // still have their stored values.
        if (parts[0] != group || parts[1] != key)
            QCOMPARE(TESK::readSettingsFromLocalIni(parts[0], parts[1]), parts[2]);
    }
    // An empty key must not remove the group it names.
    QVERIFY(TESK::saveSettingsToLocalIni(group, QStringLiteral("other2"), QStringLiteral("x")));
    // QSettings::remove() with an empty key deletes the whole open group, and at the top level the
    // whole file. The function must catch the empty key before it gets there, and still report
    // success.
    QVERIFY(TESK::removeSettingsFromLocalIni(group, QString()));
    QCOMPARE(TESK::readSettingsFromLocalIni(group, QStringLiteral("other2")), QStringLiteral("x"));
}

void TestSettings::brokenFiles_data()
{
    QTest::addColumn<Broken>("broken");
    QTest::addColumn<bool>("writable");

    // "writable" is the result expected from each write below. A missing directory is no obstacle
    // because the write creates it, and garbage in a file is replaced.
    QTest::newRow("settings directory missing") << Broken::MissingDirectory << true;
    QTest::newRow("settings directory is a file") << Broken::DirectoryIsAFile << false;
    QTest::newRow("settings files are directories") << Broken::FileIsADirectory << false;
    QTest::newRow("garbage bytes in the files") << Broken::Garbage << true;
    QTest::newRow("disk full during the rewrite") << Broken::FullDisk << false;
}

void TestSettings::brokenFiles()
{
    QFETCH(Broken, broken);
    QFETCH(bool, writable);

    const QString dir = TESK::getPathToSettingsIni();
    // The length is explicit because the text contains zero bytes, which would otherwise end it
    // early.
    const QByteArray garbage("\x01\x02[\xff\xfe=\n\x00\x00zz@ByteArray(\n[G]\nsortIndicator", 40);
    const QByteArray sound = "[G]\nsortIndicator=1\nsortLogicalIndex=2\nwidth=3\n";
    switch (broken) {
    case Broken::MissingDirectory:
        QVERIFY(QDir(dir).removeRecursively());
        break;
    case Broken::DirectoryIsAFile:
        QVERIFY(QDir(dir).removeRecursively());
        // The path without its final slash, so that a plain file takes the place of the directory
        // itself.
        writeFile(dir.chopped(1), "not a directory");
        break;
    case Broken::FileIsADirectory:
        // Makes a directory with the name of the INI file, so that the file can neither be opened
        // nor replaced.
        QVERIFY(QDir().mkpath(iniPath()));
        QVERIFY(QDir().mkpath(localPath()));
        break;
    case Broken::Garbage:
        writeFile(iniPath(), garbage);
        writeFile(localPath(), garbage);
        break;
    case Broken::FullDisk:
        writeFile(iniPath(), sound);
        writeFile(localPath(), "[G]\nwidth=3\n");
        break;
    }

    // On the full disk both files are still sound and hold width=3, so these checks for empty
    // results do not apply to it.
    if (broken != Broken::FullDisk) {
        // Unreadable files read as empty and never as a half-parsed value.
        QCOMPARE(TESK::readSettingsFromIni("G", "width"), QString());
        QCOMPARE(TESK::readSettingsFromIni("G", "width", "d"), QStringLiteral("d"));
        QVERIFY(TESK::readSettingsFromIni1("G", "width").isEmpty());
        QVERIFY(TESK::readSettingsGroupFromIni("G").value("width").isEmpty());
        int index = 9;
        QString indicator = QStringLiteral("keep");
        // The garbage contains a [G] section, so what the sort settings and the key list give for
        // it is not fixed here.
        if (broken != Broken::Garbage) {
            QVERIFY(!TESK::readLastSortSettings("G", &index, &indicator));
            QCOMPARE(index, 9);
            QCOMPARE(TESK::getAllKeysFromGroup("G"), QString());
        }
        QCOMPARE(TESK::readSettingsFromLocalIni("G", "width"), QStringLiteral("-1"));
    }

    // One value of 4096 characters is four times the limit of 1024 set for the full disk, so no
    // file containing it can be completed.
    const QString big(4096, QLatin1Char('x'));
    std::unique_ptr<FileSizeLimit> limit;
    if (broken == Broken::FullDisk)
        limit = std::make_unique<FileSizeLimit>(1024);

    // A failed write is reported, and what the file held before is still there.
    QCOMPARE(TESK::saveSettingsToIni("G", "width", big), writable);
    QCOMPARE(TESK::writeSettingsToIni("G", {{"a", big}, {"b", 2}}), writable);
    QCOMPARE(TESK::replaceSettingsKeysWith("G", "wid", {{"widthX", big}}), writable);
    QCOMPARE(TESK::saveSettingsToLocalIni("G", "width", big), writable);
    if (broken == Broken::FullDisk) {
        limit.reset();
        // Compared byte by byte: the failed writes must leave the 47 bytes as they were, neither
        // shortened nor reordered.
        QCOMPARE(fileBytes(iniPath()), sound);
        QCOMPARE(TESK::readSettingsFromIni("G", "width"), QStringLiteral("3"));
        QCOMPARE(TESK::readSettingsFromLocalIni("G", "width"), QStringLiteral("3"));
        // An emptied settings.ini would fit into 8 bytes, but the local file with the flag added
        // would not. So the flag cannot be stored, and the comparison after the reset requires
        // that settings.ini was then not emptied either.
        limit = std::make_unique<FileSizeLimit>(8);
    } else if (writable) {
        QCOMPARE(TESK::readSettingsFromIni("G", "widthX"), big);
        QCOMPARE(TESK::readSettingsFromIni("G", "a"), big);
        QCOMPARE(TESK::readSettingsFromLocalIni("G", "width"), big);
    }

    // A reset that could not store its flag, or not empty the file, says so.
    const int resetResult = TESK::resetSettingsIni();
    limit.reset();
    if (writable) {
        QVERIFY(resetResult >= 0);
        QCOMPARE(TESK::readSettingsFromLocalIni(QString(), "screenFormsReset"), QStringLiteral("1"));
    } else {
        QCOMPARE(resetResult, -1);
        // The two values differ in meaning: the number -1 above reports the failed reset, while
        // this text is what a missing key reads as.
        QCOMPARE(TESK::readSettingsFromLocalIni(QString(), "screenFormsReset"), QStringLiteral("-1"));
    }
    if (broken == Broken::FullDisk)
        QCOMPARE(fileBytes(iniPath()), sound);
    // No scratch files are left behind.
    if (broken != Broken::DirectoryIsAFile) {
        // Lists files only, so the directories standing in for the INI files do not appear. A lock
        // file or a half-written copy would.
        const QStringList left = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QString &name : left)
            QVERIFY2(name == "settings.ini" || name == "settings-local.ini", qPrintable(name));
    }
}

void TestSettings::rewriteKeepsLinkAndPermissions()
{
    // Users who keep settings.ini elsewhere link it into ~/.tesk; the rewrite must land on
    // the target and keep the link and the file's permissions.
    const QString target = m_home->filePath(QStringLiteral("elsewhere/settings.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    writeFile(target, "[G]\nold=1\n");
    const QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, perms));
    QVERIFY(QFile::link(target, iniPath()));

    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("G"), QStringLiteral("new"), QStringLiteral("2")));
    // Renaming a new file over settings.ini itself would have replaced the link with a plain file
    // and left the target old.
    QVERIFY(QFileInfo(iniPath()).isSymLink());
    QCOMPARE(storedValue(target, "G", "old"), QStringLiteral("1"));
    QCOMPARE(storedValue(target, "G", "new"), QStringLiteral("2"));
    // The mask drops the third hex digit from the right, Qt's "User" bits, which describe the
    // rights of whoever asks. They are not set in perms but are reported by permissions(); owner,
    // group and others remain, 0x6040 here.
    QCOMPARE(QFileInfo(target).permissions() & 0xF0FF, perms & 0xF0FF);
}

void TestSettings::quickSameSizeRewritesAreSeen()
{
    // Rewrites of equal size within one tick of the file-system clock: a reader in this
    // process must see each new value, not the one QSettings parsed before.
    for (int i = 0; i < 20; ++i) {
        // One digit each time, so the file size stays the same, and neighbouring rounds differ,
        // also from 9 to 0. A value kept from the round before therefore shows at once.
        const QString value = QString::number(i % 10);
        QVERIFY(TESK::saveSettingsToIni(QStringLiteral("G"), QStringLiteral("k"), value));
        QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value(QStringLiteral("G/k")).toString(), value);
    }
}

void TestSettings::concurrentWritersLoseNothing()
{
    // Protocol threads and the GUI thread write their own keys at the same time while
    // other code reads the file whole (as the sync and the MD5 front call do). Every key
    // must arrive, and no reader may see a torn file or one with fewer keys than before.
    const int writerCount = 3;
    const int keysPerWriter = 16;
    // Makes the file long enough to be caught halfway: at the end it holds 64 values with 150
    // filler characters each, 9600 in all.
    const QString filler(150, QLatin1Char('f'));
    std::atomic<bool> writing{true};
    std::atomic<int> writerFaults{0};
    std::atomic<int> tornReads{0};
    std::atomic<int> shrinkingReads{0};
    std::atomic<int> reads{0};

    // Each writer has a group to itself, named like the writer, and stores the same key in both
    // files. Faults are only counted here and compared later in the test's own thread.
    auto writer = [&](const QString &name) {
        for (int i = 0; i < keysPerWriter; ++i) {
            const QString key = QStringLiteral("key%1").arg(i);
            const QString value = name + QLatin1Char('-') + QString::number(i) + filler;
            if (!TESK::saveSettingsToIni(name, key, value) || !TESK::saveSettingsToLocalIni(name, key, value))
                ++writerFaults;
            // Every key this writer stored so far is still there.
            const QHash<QString, QString> group = TESK::readSettingsGroupFromIni(name);
            // Nobody else writes to this group, so after round i it has exactly i + 1 keys. Fewer
            // would mean that another writer replaced the file from an older copy.
            if (group.size() != i + 1 || group.value(key) != value)
                ++writerFaults;
        }
    };
    // With the mutex this reads as code in this process should; without it, as another program
    // does, which knows nothing of the mutex. The second is sound only if a finished file replaces
    // the old one in a single step.
    auto wholeFileReader = [&](bool locked) {
        int lastKeys = 0;
        while (writing) {
            QByteArray text;
            {
                // The pointer makes the lock optional. The block ends right after the read, so the
                // text is examined without holding up the writers.
                std::unique_ptr<QMutexLocker<QMutex>> lock;
                if (locked)
                    lock = std::make_unique<QMutexLocker<QMutex>>(TESK::settingsIniMutex());
                text = fileBytes(iniPath());
            }
            const int keys = keyLinesOrTorn(text);
            // Keys are only added during this test, so a count below the highest seen by this
            // reader means that keys were lost for a time. A torn text leaves that highest count
            // as it is.
            if (keys < 0)
                ++tornReads;
            else if (keys < lastKeys)
                ++shrinkingReads;
            else
                lastKeys = keys;
            ++reads;
        }
    };

    QList<QThread *> threads;
    for (int w = 0; w < writerCount; ++w)
        threads << QThread::create(writer, QStringLiteral("Protocol%1").arg(w));
    QThread *lockedReader = QThread::create(wholeFileReader, true);
    QThread *unlockedReader = QThread::create(wholeFileReader, false);
    // The readers start before the writers, so they can see the file grow from its first keys.
    lockedReader->start();
    unlockedReader->start();
    for (QThread *t : std::as_const(threads))
        t->start();
    // The test's own thread is the fourth writer and works at the same time as the three started
    // above.
    writer(QStringLiteral("Gui"));
    for (QThread *t : std::as_const(threads))
        QVERIFY(t->wait(120000));
    // Cleared only after the writers are done; until then the readers go on, and without it they
    // would not end.
    writing = false;
    QVERIFY(lockedReader->wait(30000));
    QVERIFY(unlockedReader->wait(30000));
    // A QThread must not be destroyed while it runs, so the objects are deleted after the waits.
    qDeleteAll(threads);
    delete lockedReader;
    delete unlockedReader;

    QCOMPARE(writerFaults.load(), 0);
    QCOMPARE(tornReads.load(), 0);
    QCOMPARE(shrinkingReads.load(), 0);
    // Without a single read the zero counts above would say nothing.
    QVERIFY(reads.load() > 0);

    QSettings shared(iniPath(), QSettings::IniFormat);
    QSettings local(localPath(), QSettings::IniFormat);
    // Four writers with 16 keys each make 64 keys in either file.
    QCOMPARE(shared.allKeys().size(), (writerCount + 1) * keysPerWriter);
    QCOMPARE(local.allKeys().size(), (writerCount + 1) * keysPerWriter);
    for (const QString &group : shared.childGroups()) {
        for (int i = 0; i < keysPerWriter; ++i) {
            const QString key = group + QStringLiteral("/key%1").arg(i);
            const QString value = group + QLatin1Char('-') + QString::number(i) + filler;
            QCOMPARE(shared.value(key).toString(), value);
            QCOMPARE(local.value(key).toString(), value);
        }
    }
}

void TestSettings::deadLockFileDoesNotDelayWrites_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");

    // The lock files are empty, hold only line feeds, or cannot be read. None of them names an
    // owner the writer could look up, and none has a flock on it.
    QTest::newRow("settings.ini, empty lock") << false << QByteArray() << true;
    QTest::newRow("settings-local.ini, empty lock") << true << QByteArray() << true;
    QTest::newRow("lock without a process id") << false << QByteArray("\n\n\n") << true;
    QTest::newRow("unreadable lock") << false << QByteArray("12345\n") << false;
}

void TestSettings::deadLockFileDoesNotDelayWrites()
{
    QFETCH(bool, local);
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);

    // What a writer killed at the wrong moment leaves behind: a lock of this very moment.
    const QString lockPath = (local ? localPath() : iniPath()) + QStringLiteral(".lock");
    // Written just now, so its age gives no reason to drop it, and the write has to recognise the
    // dead lock in another way.
    writeFile(lockPath, content);
    if (!readable)
        QVERIFY(QFile::setPermissions(lockPath, QFileDevice::Permissions()));

    // A lock still counted as held would make the write wait out its lock timeout and fail
    // (the lock turns stale only after that), so the value read back shows it was not.
    if (local) {
        // The result is not checked here, unlike below; the value read back decides.
        TESK::saveSettingsToLocalIni(QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(TESK::readSettingsFromLocalIni(QStringLiteral("G"), QStringLiteral("k")), QStringLiteral("v"));
    } else {
        QVERIFY(TESK::saveSettingsToIni(QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("G"), QStringLiteral("k")), QStringLiteral("v"));
    }
    // The write must have taken over the dead lock and removed the file at its end, so the next
    // writer does not meet it again.
    QVERIFY(!QFile::exists(lockPath));
}

void TestSettings::lockBeingMadeIsLeftToItsWriter()
{
    // Another program has just made its lock file and takes the flock on it a moment later,
    // as QLockFile does: a write here that took the lock away from it in that moment let both
    // replace the file, each with its own copy, and the keys of one were lost.
    const QByteArray lockPath = QFile::encodeName(localPath() + QStringLiteral(".lock"));
    QVERIFY(QDir().mkpath(TESK::getPathToSettingsIni()));
    // On disk this looks like the empty lock in deadLockFileDoesNotDelayWrites(): new, without
    // content and without a flock. There the write must get through, here it must hold off, so
    // only waiting can tell the two cases apart.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    QVERIFY(fd >= 0);
    struct stat made = {};
    QVERIFY(::fstat(fd, &made) == 0);
    // The name alone is not enough, since a writer could remove the lock and make its own. The
    // open descriptor keeps the first file's inode in use, so a new file cannot have the same
    // number.
    auto stillMine = [&] {
        struct stat now = {};
        return ::stat(lockPath.constData(), &now) == 0 && now.st_ino == made.st_ino;
    };

    // Atomic because the writer thread sets it while this thread looks at it.
    std::atomic<bool> written{false};
    std::unique_ptr<QThread> writer(QThread::create([&] {
        written = TESK::saveSettingsToLocalIni(QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("v"));
    }));
    writer->start();
    // The write waits and leaves the lock where it is.
    QDeadlineTimer quiet(500);
    // Watches for 500 milliseconds and stops as soon as the lock is gone or replaced. A write that
    // takes over empty locks must therefore wait longer than this.
    while (!quiet.hasExpired() && stillMine())
        QThread::yieldCurrentThread();
    QVERIFY(stillMine());
    // The lock could also have been ignored and left in place; then the write would be finished by
    // now.
    QVERIFY(!written);

    // The other program takes its lock, is done and lets go; then the write goes through.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const QByteArray owner = QByteArray::number(QCoreApplication::applicationPid()) + "\nother\n";
    QCOMPARE(::write(fd, owner.constData(), size_t(owner.size())), ssize_t(owner.size()));
    // Between the flock and this point the waiting writer may have looked again; it must still not
    // have touched the file.
    QVERIFY(stillMine());
    // Removed before the descriptor is closed, so the flock covers the file for as long as its
    // name exists.
    QCOMPARE(::unlink(lockPath.constData()), 0);
    ::close(fd);
    QVERIFY(writer->wait(30000));
    QVERIFY(written);
    QCOMPARE(TESK::readSettingsFromLocalIni(QStringLiteral("G"), QStringLiteral("k")), QStringLiteral("v"));
}

void TestSettings::batchWritesOnceWhenTheOutermostEnds()
{
    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("Kunden"), QStringLiteral("width"), QStringLiteral("300")));
    // Counts from here on, so the save that put 300 into the file is not included.
    IniRewriteCounter rewrites(iniPath());
    QVERIFY(rewrites.isValid());
    {
        // The batch lasts as long as this object, and its end at the closing brace triggers the
        // write. It needs a name: an unnamed temporary would end at once.
        const SettingsWriteBatch outer;
        {
            const SettingsWriteBatch inner;
            QVERIFY(TESK::saveSettingsToIni(QStringLiteral("Kunden"), QStringLiteral("width"), QStringLiteral("400")));
            QVERIFY(TESK::writeSettingsToIni(QStringLiteral("Bestellübersicht"),
                                             {{QStringLiteral("posX"), QStringLiteral("10")},
                                              {QStringLiteral("height"), QStringLiteral("90")}}));
            // Replaces the 10 gathered a moment ago; the later value must win within the batch
            // too.
            QVERIFY(TESK::saveSettingsToIni(QStringLiteral("Bestellübersicht"), QStringLiteral("posX"), QStringLiteral("20")));
        }
        // The inner batch has ended, but the outer one is still open, so nothing may be written
        // yet.
        QCOMPARE(rewrites.count(), 0);
        // The file still says the old; this thread reads what it gathered.
        QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value(QStringLiteral("Kunden/width")).toString(),
                 QStringLiteral("300"));
        QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("Kunden"), QStringLiteral("width")), QStringLiteral("400"));
        // Neither key is in the file so far, so the whole-group reader has to include the gathered
        // values, and under the unencoded name as well.
        const QHash<QString, QString> group = TESK::readSettingsGroupFromIni(QStringLiteral("Bestellübersicht"));
        QCOMPARE(group.value(QStringLiteral("posX")), QStringLiteral("20"));
        QCOMPARE(group.value(QStringLiteral("height")), QStringLiteral("90"));
        // Another thread sees only what is written.
        QString elsewhere;
        std::unique_ptr<QThread> reader(QThread::create(
            [&] { elsewhere = TESK::readSettingsFromIni(QStringLiteral("Kunden"), QStringLiteral("width")); }));
        reader->start();
        QVERIFY(reader->wait(QDeadlineTimer(30000)));
        // Gathered values belong to the thread that opened the batch. The wait has ended before
        // this, so the string is no longer in use by the reader.
        QCOMPARE(elsewhere, QStringLiteral("300"));
    }
    // Three calls in two groups end in one rewrite.
    QCOMPARE(rewrites.count(), 1);
    QSettings written(iniPath(), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("Kunden/width")).toString(), QStringLiteral("400"));
    // Batched writes encode the group name just as direct ones do.
    QCOMPARE(written.value(QStringLiteral("Bestelluebersicht/posX")).toString(), QStringLiteral("20"));
    QCOMPARE(written.value(QStringLiteral("Bestelluebersicht/height")).toString(), QStringLiteral("90"));

    // A batch of values the file already holds leaves it alone.
    {
        const SettingsWriteBatch again;
        QVERIFY(TESK::saveSettingsToIni(QStringLiteral("Kunden"), QStringLiteral("width"), QStringLiteral("400")));
    }
    // When the batch ends, its values are compared with the file, and equal ones cause no rewrite.
    QCOMPARE(rewrites.count(), 1);
}

void TestSettings::batchFlushesBeforeWholeFileEdits()
{
    // Edits that rework the file in place keep their order against what was gathered.
    {
        const SettingsWriteBatch batch;
        QVERIFY(TESK::saveSettingsToIni(QStringLiteral("Kunden"), QStringLiteral("width"), QStringLiteral("400")));
        // The home is new and the file has no keys, so a result of at least 1 is possible only if
        // the gathered width was written first and then cleared.
        QVERIFY(TESK::clearSettingsIni() >= 1);
        // After the flush the batch is still open and gathers again.
        QVERIFY(TESK::saveSettingsToIni(QStringLiteral("Kunden"), QStringLiteral("height"), QStringLiteral("120")));
        QVERIFY(TESK::replaceSettingsKeysWith(QStringLiteral("Tabelle"), QStringLiteral("col"),
                                              {{QStringLiteral("col1"), QStringLiteral("5")}}));
        // The height must be readable here whether it is still gathered or was written out by the
        // replacement just before.
        QCOMPARE(TESK::readSettingsFromIni(QStringLiteral("Kunden"), QStringLiteral("height")), QStringLiteral("120"));
    }
    QSettings written(iniPath(), QSettings::IniFormat);
    // Had the clearing passed over the gathered width, the end of the batch would have written it
    // back into the emptied file.
    QVERIFY(!written.contains(QStringLiteral("Kunden/width")));
    QCOMPARE(written.value(QStringLiteral("Kunden/height")).toString(), QStringLiteral("120"));
    QCOMPARE(written.value(QStringLiteral("Tabelle/col1")).toString(), QStringLiteral("5"));
}

TESK_TEST_MAIN_CORE(TestSettings)
#include "tst_settings.moc"
