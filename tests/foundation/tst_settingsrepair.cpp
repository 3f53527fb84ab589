/*
 * Tests the cleaning of damaged INI text, the merge of a server's settings into the local ones and
 * the safe rewrite of settings.ini. The table-driven tests take their rows from a function of the
 * same name with _data added, which QtTest calls first; QFETCH then reads the columns by name, so
 * names and types must agree on both sides. The early tests work on strings alone, the later ones
 * on real files below a scoped home that is set up afresh for each row. Expected log texts are
 * built by two helpers, so that a change of wording in the sanitizer has few places to be followed
 * up here.
 */
#include "TestMain.h"
#include "FileSizeLimit.h"
#include "ScopedHome.h"
#include "StderrCapture.h"
#include "TestFiles.h"

#include "Settings.h"
#include "SettingsFileWriter.h"
#include "SettingsRepair.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_settingsrepair {

namespace {

// Builds the log line expected for one removed INI line. The text is cut after 80 bytes of UTF-8,
// not after 80 characters, and has to be passed in already trimmed. Both values go in through a
// single arg() call, so that percent sequences in the INI text, such as %2B, are not taken for
// place markers.
QString msg(const char *what, const QString &trimmed)
{
    return QStringLiteral("TESK::sanitizeIniContent: %1: %2...").arg(QLatin1String(what), QString::fromUtf8(trimmed.toUtf8().left(80)));
}

// Expected closing message of a run that removed something. Section headers are counted in the
// second number and not in the first.
QString summary(int lines, int sections)
{
    return QStringLiteral("TESK::sanitizeIniContent: Removed %1 lines, %2 sections").arg(lines).arg(sections);
}

// The directory string is joined without a separator, so it has to end in one.
QString iniPath() { return TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"); }

} // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each data row. A
// row therefore can't see the files of the row before it, and rows may be added or reordered
// freely.
class TestSettingsRepair : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void isCorruptSettingsKey_data();
    void isCorruptSettingsKey();
    void sanitizeIniContent_data();
    void sanitizeIniContent();
    void removedListIsCapped_data();
    void removedListIsCapped();
    void mergeServerSettings_data();
    void mergeServerSettings();
    void repairSettingsIni_data();
    void repairSettingsIni();
    void repairRemovesScratchFiles();
    void readIniContentLeavesNoCopy();

private:
    // Held by pointer so that init() can build a new home for each row and cleanup() can end it at
    // a defined moment.
    std::unique_ptr<ScopedHome> m_home;
};

// A failed check here keeps the test function from running. The settings directory is created
// because several tests write files straight into it.
void TestSettingsRepair::init()
{
    m_home = std::make_unique<ScopedHome>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(TESK::getPathToSettingsIni()));
}

// Also runs after a test that failed, so the home is given up in that case too.
void TestSettingsRepair::cleanup()
{
    m_home.reset();
}

void TestSettingsRepair::isCorruptSettingsKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("corrupt");

    // The markers count anywhere in the key: "pos0.000000" is corrupt despite its prefix. The
    // limits are narrow: six zeros after the point match and five do not, and an exponent needs
    // the capital E, while the hex prefix counts with either x or X.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plain name") << "Orders--Main" << false;
    QTest::newRow("hex float") << "Win0x0.0p+0" << true;
    QTest::newRow("upper hex") << "W0X0" << true;
    QTest::newRow("zero fraction") << "pos0.000000" << true;
    QTest::newRow("denormal exponent") << "4.9E-310" << true;
    QTest::newRow("positive exponent") << "1E+08" << true;
    QTest::newRow("lower case exponent is no marker") << "1e+08" << false;
    QTest::newRow("short fraction") << "0.00000" << false;
}

void TestSettingsRepair::isCorruptSettingsKey()
{
    QFETCH(QString, key);
    QFETCH(bool, corrupt);
    QCOMPARE(TESK::isCorruptSettingsKey(key), corrupt);
}

void TestSettingsRepair::sanitizeIniContent_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("messages");

    // In each row "removed" is what lands in the caller's list and "messages" is what goes to
    // stderr. When nothing is removed there is no summary message either, so both are empty.
    QTest::newRow("empty text") << "" << "" << QStringList() << QStringList();
    QTest::newRow("sound file unchanged") << "[G]\nk=v\n; note\n# note\n\n[H]\nx=\"@ByteArray(ab)\"\n"
                                          << "[G]\nk=v\n; note\n# note\n\n[H]\nx=\"@ByteArray(ab)\"\n"
                                          << QStringList() << QStringList();
    // Once a corrupt header is met, everything up to the next sound header goes, including
    // comments and blank lines. The summary counts x=1, y=2 and noequals, which makes 3 lines; the
    // comment, the blank line and the header itself are not among them. The header is recognised
    // and reported without its surrounding spaces.
    QTest::newRow("corrupt section up to the next sound header")
        << "[A]\na=1\n  [B 0.000000]  \nx=1\n; comment\n\ny=2\nnoequals\n[C]\nc=3"
        << "[A]\na=1\n[C]\nc=3" << QStringList{"section [B 0.000000]"}
        << QStringList{"TESK::sanitizeIniContent: Skipping corrupt section: [B 0.000000]", summary(3, 1)};
    // Four corrupt sections in a row: each header is judged for itself and reported once. [U 0X1]
    // has no lines of its own, so the summary is 3 lines for 4 sections.
    QTest::newRow("sections matched by the pattern")
        << "[W E-05]\na=1\n[V 0x1.]\nb=2\n[U 0X1]\n[T 1.1234567E]\nc=3\n[S]\ns=1"
        << "[S]\ns=1" << QStringList{"section [W E-05]", "section [V 0x1.]", "section [U 0X1]", "section [T 1.1234567E]"}
        << QStringList{"TESK::sanitizeIniContent: Skipping corrupt section: [W E-05]",
                       "TESK::sanitizeIniContent: Skipping corrupt section: [V 0x1.]",
                       "TESK::sanitizeIniContent: Skipping corrupt section: [U 0X1]",
                       "TESK::sanitizeIniContent: Skipping corrupt section: [T 1.1234567E]", summary(3, 4)};
    // A line that opens a bracket without closing it is no header. "[G" then fails for want of an
    // equals sign, while "[G=1" passes as a key with a value.
    QTest::newRow("open bracket without close is a value line")
        << "[G\n[G=1" << "[G=1" << QStringList()
        << QStringList{msg("Removing invalid INI line", "[G"), summary(1, 0)};
    // A typed value needs its closing parenthesis. Losing it costs this one line; the section and
    // the next key stay. Removed binary lines are listed for the caller with the label "binary"
    // and two spaces.
    QTest::newRow("binary cut short")
        << "[G]\nstate=@ByteArray(abc\nok=1" << "[G]\nok=1" << QStringList{"binary  state=@ByteArray(abc"}
        << QStringList{msg("Removing corrupt binary line", "state=@ByteArray(abc"), summary(1, 0)};
    // Spaces around a value are ignored for the check but kept in the output, as the third line
    // shows.
    QTest::newRow("typed values closed, quoted or not, are kept")
        << "a=\"@ByteArray(abc)\"\nb=@Variant(\\0\\0)\nc= @String(x) " << "a=\"@ByteArray(abc)\"\nb=@Variant(\\0\\0)\nc= @String(x) "
        << QStringList() << QStringList();
    // A tab is allowed inside a typed value, the control character 0x01 is not. The z after \x01
    // is no hex digit, so the escape ends where it should.
    QTest::newRow("control character in a typed value")
        << "a=@ByteArray(a\x01z)\nb=@ByteArray(a\tz)" << "b=@ByteArray(a\tz)" << QStringList{"binary  a=@ByteArray(a\x01z)"}
        << QStringList{msg("Removing corrupt binary line", "a=@ByteArray(a\x01z)"), summary(1, 0)};
    QTest::newRow("oldstate must be typed")
        << "oldstate=1\nx=1" << "x=1" << QStringList{"binary  oldstate=1"}
        << QStringList{msg("Removing corrupt binary line", "oldstate=1"), summary(1, 0)};
    QTest::newRow("a quote on one side only is not a quoted value")
        << "a=\"@ByteArray(x)" << "" << QStringList{"binary  a=\"@ByteArray(x)"}
        << QStringList{msg("Removing corrupt binary line", "a=\"@ByteArray(x)"), summary(1, 0)};

    // The frame around the filler is 14 characters long, 13 in front and the closing parenthesis,
    // so this line has 70014 characters. The list entry holds its first 60 characters, the message
    // its first 80 bytes.
    const QString typedBig = QStringLiteral("k=@ByteArray(") + QString(70000, QLatin1Char('x')) + QLatin1Char(')');
    QTest::newRow("typed line of 70000 characters")
        << typedBig + "\nz=1" << "z=1" << QStringList{"binary  " + typedBig.left(60)}
        << QStringList{msg("Removing corrupt binary line", typedBig), summary(1, 0)};
    // 65522 filler characters and the frame of 14 make exactly 65536, the longest typed line shown
    // to pass. Typed lines are thus not held to the limit of 2000 that the plain lines below meet.
    const QString typedLimit = QStringLiteral("k=@ByteArray(") + QString(65536 - 14, QLatin1Char('x')) + QLatin1Char(')');
    QTest::newRow("typed line of 65536 characters") << typedLimit << typedLimit << QStringList() << QStringList();

    // "k=" adds two characters to the filler: 2 + 1999 = 2001 is one too many, 2 + 1998 = 2000
    // still passes. The message for such a line gives its length instead of its text.
    const QString plain2001 = QStringLiteral("k=") + QString(1999, QLatin1Char('v'));
    const QString plain2000 = QStringLiteral("k=") + QString(1998, QLatin1Char('v'));
    QTest::newRow("plain line of 2001 characters")
        << plain2001 << "" << QStringList()
        << QStringList{"TESK::sanitizeIniContent: Removing oversized line (2001 chars)", summary(1, 0)};
    QTest::newRow("plain line of 2000 characters") << plain2000 << plain2000 << QStringList() << QStringList();
    // The order of the tests shows only in the message, since the line would go either way.
    QTest::newRow("URL test comes before XML")
        << "k=%3C?xml version" << "" << QStringList()
        << QStringList{msg("Removing URL-encoded line", "k=%3C?xml version"), summary(1, 0)};
    // An angle bracket alone is no reason for removal, so n=<b> stays. Lines removed as text,
    // unlike binary ones, are logged but not put in the caller's list.
    QTest::newRow("XML fragments")
        << "k=<?xml version\nm=<BACKGROUNDREQUEST a\nn=<b>" << "n=<b>" << QStringList()
        << QStringList{msg("Removing XML fragment", "k=<?xml version"), msg("Removing XML fragment", "m=<BACKGROUNDREQUEST a"), summary(2, 0)};
    // An encoded plus sign in 1E%2B05 is reported as a corrupt value and not as URL encoding. An
    // ordinary fraction such as 3.14159 has to survive.
    QTest::newRow("denormal values")
        << "a=1.0E-05\nb=1E%2B05\nc=0X1\nd=3.14159\ne=1.1234567E" << "d=3.14159" << QStringList()
        << QStringList{msg("Removing corrupt value", "a=1.0E-05"), msg("Removing corrupt value", "b=1E%2B05"),
                       msg("Removing corrupt value", "c=0X1"), msg("Removing corrupt value", "e=1.1234567E"), summary(4, 0)};
    // The text is split at the line feed, so a carriage return belongs to its line: it goes out
    // again with a kept line and is trimmed from the message of a removed one.
    QTest::newRow("carriage returns stay on kept lines")
        << "[G]\r\nk=v\r\nbad\r\n" << "[G]\r\nk=v\r\n" << QStringList()
        << QStringList{msg("Removing invalid INI line", "bad"), summary(1, 0)};
    // The text has 55 characters but 105 bytes, as each umlaut takes two. Cut at 80 bytes, the
    // message keeps "k=" and 39 umlauts; a cut at 80 characters would keep the whole text.
    const QString longUmlauts = QStringLiteral("k=") + QString(50, QChar(0xfc)) + QStringLiteral("%22");
    QTest::newRow("messages cut at 80 bytes of UTF-8")
        << longUmlauts << "" << QStringList() << QStringList{msg("Removing URL-encoded line", longUmlauts), summary(1, 0)};
}

void TestSettingsRepair::sanitizeIniContent()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, messages);

    QList<QString> list;
    StderrCapture capture;
    const QString result = TESK::sanitizeIniContent(input, &list);
    // Read before the second call below, so that the comparison covers the messages of one call.
    const QStringList lines = capture.lines();
    QCOMPARE(result, expected);
    QCOMPARE(list, removed);
    // Messages are compared as UTF-8 bytes: a cut may fall inside a character.
    QCOMPARE(lines.size(), messages.size());
    // QCOMPARE leaves the function on a mismatch, so the sizes are equal here and the index fits
    // both lists.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i).toUtf8(), QString::fromUtf8(messages.at(i).toUtf8()).toUtf8());
    // The list is optional: a null pointer must not change the resulting text.
    QCOMPARE(TESK::sanitizeIniContent(input, nullptr), expected);
}

void TestSettingsRepair::removedListIsCapped_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<int>("corruptLines");
    QTest::addColumn<int>("size");

    // The list takes 40 entries and then one closing marker, so it never grows past 41. In the
    // last row 38 entries are there already: two of the five new ones fit, the marker follows and
    // the other three leave no trace.
    QTest::newRow("below the cap") << 0 << 39 << 39;
    QTest::newRow("exactly the cap") << 0 << 40 << 40;
    QTest::newRow("one over the cap") << 0 << 41 << 41;
    QTest::newRow("far over the cap") << 0 << 100 << 41;
    QTest::newRow("list is not cleared first") << 38 << 5 << 41;
}

void TestSettingsRepair::removedListIsCapped()
{
    QFETCH(int, already);
    QFETCH(int, corruptLines);
    QFETCH(int, size);

    QList<QString> list;
    for (int i = 0; i < already; ++i)
        list << QStringLiteral("earlier %1").arg(i);
    QStringList lines;
    // Each line lacks the closing parenthesis and so yields exactly one "binary" entry, numbered
    // to make the last one recognisable.
    for (int i = 0; i < corruptLines; ++i)
        lines << QStringLiteral("k%1=@ByteArray(x").arg(i);
    StderrCapture quiet;
    TESK::sanitizeIniContent(lines.join(QLatin1Char('\n')), &list);

    QCOMPARE(list.size(), size);
    if (already > 0)
        QCOMPARE(list.first(), QStringLiteral("earlier 0"));
    // Entries already in the list count towards the cap. With 0 + 39 the last entry is the one for
    // k38; with 38 + 5 = 43 it is the marker.
    if (already + corruptLines > 40)
        QCOMPARE(list.last(), QStringLiteral("... (more, truncated)"));
    else
        QCOMPARE(list.last(), QStringLiteral("binary  k%1=@ByteArray(x").arg(corruptLines - 1));
}

void TestSettingsRepair::mergeServerSettings_data()
{
    // Entries are written as key=value. "added" counts keys copied from the server, "kept" local
    // keys that the server has too, and "dropped" keys removed from the local store. A local key
    // unknown to the server, such as G/only further down, stays without being counted.
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("merged");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("dropped");

    // A local 0 matters only against a server's 1: were it dropped, the 1 would be copied in, as
    // the fourth row shows, and the local choice would be lost. With a 0 or nothing on the server
    // it carries no information and goes.
    QTest::newRow("local maximized 0 kept when the server holds 1")
        << QStringList{"W/windowIsMaximized=0"} << QStringList{"W/windowIsMaximized=1"}
        << QStringList{"W/windowIsMaximized=0"} << 0 << 1 << 0;
    QTest::newRow("local maximized 0 dropped when the server holds 0")
        << QStringList{"W/windowIsMaximized=0"} << QStringList{"W/windowIsMaximized=0"} << QStringList{} << 0 << 0 << 1;
    QTest::newRow("local maximized 0 dropped when the server lacks it")
        << QStringList{"W/windowIsMaximized=0"} << QStringList{} << QStringList{} << 0 << 0 << 1;
    QTest::newRow("server maximized 1 copied in")
        << QStringList{} << QStringList{"W/windowIsMaximized=1"} << QStringList{"W/windowIsMaximized=1"} << 1 << 0 << 0;
    QTest::newRow("local maximized 1 always kept")
        << QStringList{"W/windowIsMaximized=1"} << QStringList{"W/windowIsMaximized=0"}
        << QStringList{"W/windowIsMaximized=1"} << 0 << 1 << 0;
    QTest::newRow("server-only columnId neither added nor counted")
        << QStringList{"F/a=1"} << QStringList{"F/t/columnId=3"} << QStringList{"F/a=1"} << 0 << 0 << 0;
    // The layout keys are removed from the local store as well, not just refused from the server.
    // Of five keys the correctly spelt sortIndicator remains, hence 4 dropped.
    QTest::newRow("layout keys dropped locally")
        << QStringList{"F/t/columnId=1", "F/t/columnWidthId=2", "F/sortIndecator=1", "F/oldstate=x", "F/sortIndicator=1"}
        << QStringList{} << QStringList{"F/sortIndicator=1"} << 0 << 0 << 4;
    QTest::newRow("sort key travels, misspelt one does not")
        << QStringList{} << QStringList{"F/sortIndicator=0", "F/sortIndecator=0"} << QStringList{"F/sortIndicator=0"} << 1 << 0 << 0;
    // The first component of the path decides, not the direct parent: Main--x/a/setAutoExpanded
    // stays although it sits in the subgroup a. A flag without a group goes too.
    QTest::newRow("expansion flags only under menu-tree groups")
        << QStringList{"Main--x/a/setAutoExpanded=1", "Form/a/setAutoExpanded=1", "setAutoExpanded=1"}
        << QStringList{"Main--y/setAutoExpanded=0", "Other/setAutoExpanded=1"}
        << QStringList{"Main--x/a/setAutoExpanded=1", "Main--y/setAutoExpanded=0"} << 1 << 0 << 2;
    QTest::newRow("local value wins over the server's")
        << QStringList{"G/w=1", "G/only=l"} << QStringList{"G/w=2", "G/new=s", "top=t"}
        << QStringList{"G/new=s", "G/only=l", "G/w=1", "top=t"} << 2 << 1 << 0;
    // Neither a longer name that starts alike nor one that ends alike may match a layout key.
    QTest::newRow("last component compared exactly")
        << QStringList{"G/columnIdx=1", "G/xcolumnId=2"} << QStringList{} << QStringList{"G/columnIdx=1", "G/xcolumnId=2"} << 0 << 0 << 0;
}

void TestSettingsRepair::mergeServerSettings()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, server);
    QFETCH(QStringList, merged);
    QFETCH(int, added);
    QFETCH(int, kept);
    QFETCH(int, dropped);

    // Splits at the first equals sign; whatever follows it, further equals signs included, is the
    // value.
    auto fill = [&](QSettings &store, const QStringList &entries) {
        for (const QString &entry : entries)
            store.setValue(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    };
    QSettings localStore(m_home->filePath("local.ini"), QSettings::IniFormat);
    QSettings serverStore(m_home->filePath("server.ini"), QSettings::IniFormat);
    fill(localStore, local);
    fill(serverStore, server);

    // Start values that no row expects, so a counter left unset by the merge fails the comparison.
    int a = -1, k = -1, d = -1;
    TESK::mergeServerSettings(localStore, serverStore, a, k, d);
    // QSettings writes late, so a write error would show in status() only after sync().
    localStore.sync();
    QCOMPARE(localStore.status(), QSettings::NoError);

    QSettings reread(m_home->filePath("local.ini"), QSettings::IniFormat);
    QStringList result;
    for (const QString &key : reread.allKeys())
        result << key + QLatin1Char('=') + reread.value(key).toString();
    // "merged" must be listed in sorted order in the rows, because the result is sorted as whole
    // key=value strings.
    result.sort();
    QCOMPARE(result, merged);
    QCOMPARE(a, added);
    QCOMPARE(k, kept);
    QCOMPARE(d, dropped);
}

// States of settings.ini before the repair. The enum stands outside the class and the namespace is
// closed after it because Q_DECLARE_METATYPE has to be used at global scope, and before
// addColumn() needs the type.
enum class RepairCase { Missing, Sound, Corrupt, Unreadable, DiskFull };
} // namespace tst_settingsrepair
Q_DECLARE_METATYPE(tst_settingsrepair::RepairCase)
namespace tst_settingsrepair {

void TestSettingsRepair::repairSettingsIni_data()
{
    QTest::addColumn<RepairCase>("which");
    QTest::addColumn<bool>("ok");

    QTest::newRow("missing file stays missing") << RepairCase::Missing << true;
    QTest::newRow("sound file is not rewritten") << RepairCase::Sound << true;
    QTest::newRow("corrupt file is replaced by the clean text") << RepairCase::Corrupt << true;
    QTest::newRow("unreadable file is reported") << RepairCase::Unreadable << false;
    QTest::newRow("disk full keeps the old file") << RepairCase::DiskFull << false;
}

void TestSettingsRepair::repairSettingsIni()
{
    QFETCH(RepairCase, which);
    QFETCH(bool, ok);

    const QByteArray sound = "[G]\nk=v\n";
    // The repair has to drop the section X with a=1 and the value b=1.0E-05, which leaves exactly
    // the text in "clean". Not const, since the disk-full case makes it longer and later compares
    // the file with it.
    QByteArray corrupt = "[G]\nk=v\n[X 0.000000]\na=1\n[H]\nb=1.0E-05\nc=2\n";
    const QByteArray clean = "[G]\nk=v\n[H]\nc=2\n";
    // A fixed time in the past: if the file still carries it afterwards, nobody has written to it.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800);
    std::unique_ptr<FileSizeLimit> limit;
    switch (which) {
    case RepairCase::Missing:
        break;
    case RepairCase::Sound:
    case RepairCase::Corrupt:
    case RepairCase::DiskFull: {
        if (which == RepairCase::DiskFull) {
            // Five lines of 904 bytes each. They are valid and survive the cleaning, so the clean
            // text is still far above the limit of 1024 set below and can't be written in full.
            for (int i = 0; i < 5; ++i)
                corrupt += "k" + QByteArray::number(i) + "=" + QByteArray(900, 'x') + "\n";
        }
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(which == RepairCase::Sound ? sound : corrupt);
        file.close();
        // The file is closed first so that all data is written, and opened again because
        // setFileTime() needs an open file. Setting the time before the last write would let that
        // write replace it.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        break;
    }
    case RepairCase::Unreadable:
        // A directory in place of the file can't be opened for reading, whatever rights the test
        // runs with.
        QVERIFY(QDir().mkpath(iniPath()));
        break;
    }
    // Set after the corrupt file has been written, or the preparation itself would hit the limit.
    if (which == RepairCase::DiskFull)
        limit = std::make_unique<FileSizeLimit>(1024);

    QList<QString> removed;
    QCOMPARE(TESK::repairSettingsIni(&removed), ok);
    switch (which) {
    case RepairCase::Missing:
        QVERIFY(!QFile::exists(iniPath()));
        break;
    case RepairCase::Sound:
        // Equal bytes alone would not rule out a rewrite with the same content; the unchanged time
        // does.
        QVERIFY(removed.isEmpty());
        QCOMPARE(fileBytes(iniPath()), sound);
        QCOMPARE(QFileInfo(iniPath()).lastModified(), old);
        break;
    case RepairCase::Corrupt:
        // The list names the section but not b=1.0E-05, as corrupt plain values are only logged.
        QCOMPARE(removed, QList<QString>{"section [X 0.000000]"});
        QCOMPARE(fileBytes(iniPath()), clean);
        break;
    case RepairCase::Unreadable:
    case RepairCase::DiskFull:
        break;
    }

    // The whole-file writer the sync and the file transfer use.
    const QByteArray replacement(3000, 'y');
    // The 3000 bytes also exceed the limit of 1024, which is still in force, so the disk-full case
    // must fail a second time. Where the file was missing, the writer has to create it.
    QCOMPARE(TESK::writeSettingsIniContent(replacement), which != RepairCase::Unreadable && which != RepairCase::DiskFull);
    // Lifted once the last write has been tried; what follows just looks at the result.
    limit.reset();
    if (which == RepairCase::Unreadable) {
        QVERIFY(QFileInfo(iniPath()).isDir());
    } else if (which == RepairCase::DiskFull) {
        // Content and time must both have survived two failed writes, the repair and the
        // replacement.
        QCOMPARE(fileBytes(iniPath()), corrupt);
        QCOMPARE(QFileInfo(iniPath()).lastModified(), old);
    } else {
        QCOMPARE(fileBytes(iniPath()), replacement);
    }
    // No lock or temporary file may stay behind, after a failure either. AllEntries includes
    // directories, so the one that blocks the path in the unreadable case is listed under the same
    // name.
    const QStringList left = QDir(TESK::getPathToSettingsIni()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty() || left == QStringList{"settings.ini"}, qPrintable(left.join(',')));
}

void TestSettingsRepair::repairRemovesScratchFiles()
{
    // Interrupted rewrites leave their scratch files beside the settings files; only names
    // of that exact pattern go.
    const QString dir = TESK::getPathToSettingsIni();
    // The random part is six ASCII letters or digits, optionally followed by .check, .lock or both
    // in that order, or by a second random part. The incoming names have eight letters and are
    // matched as fixed names.
    const QStringList scratch{"settings.ini.Ab12Cd",        "settings.ini.zZ09xy.check",
                              "settings.ini.Ab12Cd.lock",   "settings.ini.zZ09xy.check.lock",
                              "settings-local.ini.q1w2e3", "settings-local.ini.q1w2e3.lock",
                              // The save file of QSettings' own sync of a scratch file.
                              "settings.ini.Ab12Cd.Ef34Gh", "settings-local.ini.q1w2e3.R5t6Y7",
                              // The server's copy to merge, where earlier versions wrote it.
                              "settings.ini.incoming", "settings-local.ini.incoming"};
    // Near misses of each pattern: random parts of five or seven characters, a hyphen or an umlaut
    // in them, suffixes in the wrong order or with something added, and other base names.
    // Loosening the pattern would delete files such as settings.ini.bak that belong to somebody
    // else.
    const QStringList kept{"settings.ini", "settings.ini.lock", "settings.ini.bak", "settings.ini.Ab12C",
                           "settings.ini.Ab12Cd7", "settings.ini.Ab-2Cd", "other.ini.Ab12Cd", "xsettings.ini.Ab12Cd",
                           "settings-local.ini", "settings.ini.Ab12Cd.lock.old", "settings.ini.lock.Ab12Cd",
                           "settings.ini.\u00c4b12Cd", "settings.ini.Ab12Cd.lock.check", "settings.ini.Ab12Cd.checklock",
                           "settings.ini.Ab12Cd.Ef34G", "settings.ini.Ab12Cd.Ef34Gh7", "settings.ini.Ab12Cd.Ef-4Gh",
                           "settings.ini.Ab12Cd.check.Ef34Gh", "settings.ini.lock.Ab12Cd.Ef34Gh",
                           "settings.ini.incoming2", "settings.ini.incomin", "settings.ini.Incoming",
                           "settings.ini.incoming.lock", "settings.ini.incoming.Ab12Cd", "xsettings.ini.incoming",
                           // Other writers' scratch files, which do not take the settings lock.
                           ".tesk5-Ab12Cd"};
    for (const QString &name : scratch + kept) {
        QFile file(dir + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name == QLatin1String("settings.ini") ? "[G]\nk=v\n" : "x=1\n");
    }
    // settings.ini is sound here, so the sweep has to happen even when there is nothing to repair.
    QVERIFY(TESK::repairSettingsIni());
    // Hidden is needed for the name that starts with a dot, which would otherwise be missing from
    // the list on Unix.
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    QStringList expected = kept;
    // The lock is the writer's own; a dead one without a process id is cleared on the way.
    expected.removeOne(QStringLiteral("settings.ini.lock"));
    // Taken out of both lists, so the test accepts the lock file whether it is still there or not.
    left.removeOne(QStringLiteral("settings.ini.lock"));
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(fileBytes(dir + QStringLiteral("settings.ini")), QByteArray("[G]\nk=v\n"));
}

void TestSettingsRepair::readIniContentLeavesNoCopy()
{
    // The server's copy is read from a scratch file that is gone again once the store is
    // handed over, and the store still answers from what it read.
    const QString dir = TESK::getPathToSettingsIni();
    // The path handed to readIniContent() names no existing file, so the listing below would also
    // show a settings.ini created by mistake.
    QFile::remove(iniPath());
    // Covers two values that are easily spoilt on reading: a bare percent sign, which INI files
    // use for escapes, and an umlaut given as raw UTF-8 bytes.
    const QByteArray content = "[srv]\na=\"50%\"\nname=\xc3\x84rger\n[G]\nk=v\n";
    const std::unique_ptr<QSettings> store = TESK::readIniContent(iniPath(), content, "test");
    QVERIFY(store);
    QCOMPARE(store->status(), QSettings::NoError);
    QCOMPARE(store->allKeys(), (QStringList{"G/k", "srv/a", "srv/name"}));
    QCOMPARE(store->value(QStringLiteral("srv/a")).toString(), QStringLiteral("50%"));
    QCOMPARE(store->value(QStringLiteral("srv/name")).toString(), QStringLiteral("\u00c4rger"));
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeOne(QStringLiteral("settings.ini.lock"));
    // Checked while the store is still alive: its file must be gone already, not just once the
    // store is destroyed.
    QCOMPARE(left, QStringList());

    // Merged into the settings file, which is free to be synced, as the server sync does.
    {
        QSettings local(iniPath(), QSettings::IniFormat);
        local.setValue(QStringLiteral("G/k"), QStringLiteral("local"));
        int added = 0, kept = 0, dropped = 0;
        TESK::mergeServerSettings(local, *store, added, kept, dropped);
        local.sync();
        QCOMPARE(local.status(), QSettings::NoError);
        // The server brings three keys. srv/a and srv/name are new, which makes 2; G/k exists on
        // both sides, so the local value stays and counts as kept.
        QCOMPARE(added, 2);
        QCOMPARE(kept, 1);
    }
    QSettings written(iniPath(), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("G/k")).toString(), QStringLiteral("local"));
    QCOMPARE(written.value(QStringLiteral("srv/name")).toString(), QStringLiteral("\u00c4rger"));
    left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeOne(QStringLiteral("settings.ini.lock"));
    QCOMPARE(left, QStringList{"settings.ini"});
}

// Stands inside the namespace because the class is named without a qualifier.
TESK_TEST_MAIN_CORE(TestSettingsRepair)
} // namespace tst_settingsrepair

#include "tst_settingsrepair.moc"
