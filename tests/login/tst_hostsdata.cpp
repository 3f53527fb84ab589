/*
 * Checks how the hosts-file editor splits lines into table cells, how the table and the add dialog
 * write back to the file, and what happens when the file cannot be opened. The tests that need a
 * file write it at m_path, build a HostsData on it without a parent and compare the table, the
 * fields or the file's bytes. They never delete the editor; cleanup() does so after each test,
 * also when a check has failed.
 */
#include "TestMain.h"

#include "Dialog.h"
#include "HostsData.h"
#include "ModalDialogs.h"
#include "TestFiles.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

// The hosts-file editor on a hosts file of the test's own.
class tst_HostsData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tokens_data();
    void tokens();
    void rows_data();
    void rows();
    void saveWritesTheCells();
    void entryAppended_data();
    void entryAppended();
    void partsRefuseWhatCannotMatch_data();
    void partsRefuseWhatCannotMatch();
    void noRightsWarns();

private:
    QString m_path;
};

namespace {

using Row = QStringList; // three cells, then "hidden" or "shown"

// A cell without an item reads as empty text. The hidden state is part of the result because
// comment lines stay in the table as hidden rows.
QList<Row> tableRows(const QTableWidget *table)
{
    QList<Row> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        Row cells;
        for (int column = 0; column < 3; ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        cells << (table->isRowHidden(row) ? QStringLiteral("hidden") : QStringLiteral("shown"));
        rows << cells;
    }
    return rows;
}

} // namespace

void tst_HostsData::init()
{
    m_path = tempPath(QStringLiteral("hosts"));
    QFile::remove(m_path);
}

void tst_HostsData::cleanup()
{
    // The windows are collected first and deleted afterwards. If deleting one also destroys
    // another that it owns, that QPointer becomes null and its delete does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<HostsData *>(window) || qobject_cast<Dialog *>(window))
            windows << window;
    }
    for (const QPointer<QWidget> &window : qAsConst(windows))
        delete window.data();
}

void tst_HostsData::tokens_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("address and name") << "127.0.0.1\tlocalhost" << QStringList{"127.0.0.1", "localhost"};
    QTest::newRow("runs of blanks") << "  a   b" << QStringList{"a", "b"};
    // The last character of a line is kept as text even when it is a blank. In this row it joins
    // the b; in the next, the first of the two blanks has already ended the b, so the last stands
    // alone.
    QTest::newRow("one blank at the end stays with the word") << "a b " << QStringList{"a", "b "};
    QTest::newRow("two blanks at the end: the last is a token") << "a b  " << QStringList{"a", "b", " "};
    QTest::newRow("a single blank") << " " << QStringList{" "};
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("unicode blanks") << QString::fromUtf8("a\u00a0b\u0085c\u2003d")
                                    << QStringList{"a", "b", "c", "d"};
}

void tst_HostsData::tokens()
{
    QFETCH(QString, line);
    QFETCH(QStringList, tokens);
    QCOMPARE(HostsData::tokens(line), tokens);
}

void tst_HostsData::rows_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<Row>>("rows");

    QTest::newRow("address and one name")
        << QByteArray("127.0.0.1 localhost\n") << QList<Row>{{"127.0.0.1", "localhost", "", "shown"}};
    // The first token fills the first cell, those before the next token starting with # the
    // second, the rest the third. Tokens that share a cell are joined by four blanks.
    QTest::newRow("names, a lone # and two words")
        << QByteArray("1.2.3.4 a b # c d\n") << QList<Row>{{"1.2.3.4", "a    b", "#    c    d", "shown"}};
    QTest::newRow("comment line hidden") << QByteArray("# c d\n") << QList<Row>{{"#", "c    d", "", "hidden"}};
    QTest::newRow("blank lines skipped")
        << QByteArray("\n\n1.1.1.1 a\n\n") << QList<Row>{{"1.1.1.1", "a", "", "shown"}};
    QTest::newRow("a fourth column joins the comments")
        << QByteArray("1.1.1.1 h #c #d x\n") << QList<Row>{{"1.1.1.1", "h", "#c    #d    x", "shown"}};
    // The last blank is a token of its own: h, four joining blanks and that blank make an h with
    // five blanks.
    QTest::newRow("two blanks at the end, later token")
        << QByteArray("1.1.1.1 h  \n") << QList<Row>{{"1.1.1.1", "h     ", "", "shown"}};
    QTest::newRow("two blanks at the end, second token")
        << QByteArray("1.1.1.1  \n") << QList<Row>{{"1.1.1.1", " ", "", "shown"}};
    QTest::newRow("a single blank") << QByteArray(" \n") << QList<Row>{{" ", "", "", "shown"}};
}

void tst_HostsData::rows()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<Row>, rows);
    writeBytes(m_path, file);
    auto *editor = new HostsData(nullptr, m_path);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->windowTitle(), QStringLiteral("TESK - Hosts Settings"));
    QCOMPARE(tableRows(editor->table()), rows);
}

void tst_HostsData::saveWritesTheCells()
{
    writeBytes(m_path, "127.0.0.1   localhost\n\n# c d\n1.1.1.1  \n \n::1 ip6-localhost #loop back\n");
    auto *editor = new HostsData(nullptr, m_path);
    editor->table()->item(0, 1)->setText(QStringLiteral("localhost box"));
    // The button is found by its place among the push buttons, so another one ahead of it would
    // shift the index.
    editor->findChildren<QPushButton *>().at(1)->click(); // "Save Hosts Data"
    // Each cell with text is written with one blank after it, and a cell of blanks is left out, so
    // the single-blank row becomes an empty line. The four joining blanks go into the file too,
    // also for the hidden comment row.
    QCOMPARE(readBytes(m_path),
             QByteArray("127.0.0.1 localhost box \n# c    d \n1.1.1.1 \n\n::1 ip6-localhost #loop    back \n"));
    // The refilled table no longer has the empty line's row.
    QCOMPARE(editor->table()->rowCount(), 4);
}

void tst_HostsData::entryAppended_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QByteArray>("appended"); // empty: refused, the dialog stays

    // The entry brings its own line break. The file already ends in one, so an empty line lies
    // between, which the table skips.
    QTest::newRow("IPv4") << false << QStringList{"10", "0", "0", "1"} << "a b" << QByteArray("\n10.0.0.1  a b  #c");
    QTest::newRow("IPv6 after IPv4 parts")
        << true << QStringList{"fe80", "0000", "0000", "0000", "0000", "0000", "0000", "0001"} << "six"
        << QByteArray("\nfe80:0000:0000:0000:0000:0000:0000:0001  six  #c");
    QTest::newRow("a part missing") << false << QStringList{"10", "0", "0", ""} << "a" << QByteArray();
    QTest::newRow("no host name") << false << QStringList{"10", "0", "0", "1"} << " " << QByteArray();
}

void tst_HostsData::entryAppended()
{
    QFETCH(bool, ipv6);
    QFETCH(QStringList, parts);
    QFETCH(QString, names);
    QFETCH(QByteArray, appended);

    const QByteArray before = "127.0.0.1 localhost\n";
    writeBytes(m_path, before);
    auto *editor = new HostsData(nullptr, m_path);
    editor->addHost();
    QDialog *entry = editor->entryDialog();
    QVERIFY(entry && entry->isVisible());
    QCOMPARE(entry->windowTitle(), QStringLiteral("TESK - Add Host"));
    // Filled for every row: the IPv6 address must not pick up these digits, and the row with a
    // part missing relies on clear() below to empty the fourth.
    for (int i = 0; i < 4; ++i)
        QTest::keyClicks(editor->ipv4Part(i), QStringLiteral("1"));
    if (ipv6)
        entry->findChildren<QRadioButton *>().at(1)->click();
    for (int i = 0; i < parts.size(); ++i) {
        QLineEdit *edit = ipv6 ? editor->ipv6Group(i) : editor->ipv4Part(i);
        QVERIFY(edit->isVisible());
        edit->clear();
        QTest::keyClicks(edit, parts.at(i));
    }
    QTest::keyClicks(editor->hostNamesEdit(), names);
    QTest::keyClicks(editor->commentEdit(), QStringLiteral("c"));
    entry->findChild<QPushButton *>()->click();

    // For a refused entry the appended text is empty, so the file must be unchanged.
    QCOMPARE(readBytes(m_path), before + appended);
    QCOMPARE(entry->isVisible(), appended.isEmpty());
    QCOMPARE(editor->table()->rowCount(), appended.isEmpty() ? 1 : 2);
}

void tst_HostsData::partsRefuseWhatCannotMatch_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("254") << false << "254" << "254";
    // 254 is the highest value a part takes. The keys arrive one at a time and the one that would
    // make 255 or 256 is dropped, so 25 remains.
    QTest::newRow("255") << false << "255" << "25";
    QTest::newRow("256") << false << "256" << "25";
    QTest::newRow("five hex digits") << true << "abcde" << "abcd";
    QTest::newRow("not hex") << true << "fg" << "f";
}

void tst_HostsData::partsRefuseWhatCannotMatch()
{
    QFETCH(bool, ipv6);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    writeBytes(m_path, "");
    auto *editor = new HostsData(nullptr, m_path);
    editor->addHost();
    if (ipv6)
        editor->checkipv6();
    QLineEdit *edit = ipv6 ? editor->ipv6Group(0) : editor->ipv4Part(0);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), kept);
}

void tst_HostsData::noRightsWarns()
{
    // The folder does not exist, so the file can be neither read nor created, whatever rights the
    // test runs with.
    auto *editor = new HostsData(nullptr, tempPath(QStringLiteral("no-such-folder/hosts")));
    QCOMPARE(editor->table()->rowCount(), 0);
    editor->addHost();
    QVERIFY(!editor->entryDialog());
    const bool warned = dialogShowing<Dialog>(
        QStringLiteral("Please start the TESK with adminstrator privileges to edit the hosts file."));
    QVERIFY(warned);
}

TESK_TEST_MAIN(tst_HostsData)
#include "tst_hostsdata.moc"
