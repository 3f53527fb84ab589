/*
 * Checks the connection shortcut windows against the three places that hold a shortcut: the record
 * file, the group in shortcuts.ini named after that file, and the password store. initTestCase()
 * starts the Secret Service and proves it with a probe entry before the tests begin. Each test
 * then runs in a temporary working directory of its own, so relative file names never meet those
 * of another test. The store is not emptied in between, and the tests keep apart by using
 * different record names.
 */
#include "TestMain.h"

#include "ClientTcp.h"
#include "ConfWin.h"
#include "ConnectionsTab.h"
#include "SecretService.h"
#include "ShortcutPasswordStore.h"
#include "ShortcutsTab.h"

#include <QDataStream>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

// The connection shortcut windows against a real Secret Service: a private D-Bus session bus
// with gnome-keyring, both started (and ended) by this test.
class tst_Shortcuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void savedPasswordLivesOnlyInTheStore();
    void recordFileFormat();
    void clearPasswordOfAnOlderFileMovesToTheStore();
    void atMost30Shortcuts();
    void deletingAMissingFileKeepsItsGroup();
    void deleteRemovesFileGroupAndPassword();
    void openingRewritesTheGroupEvenWhenCancelled();
    void connectWithoutSelection();
    void connectionsPageFollowsTheListener();

private:
    // Writes a record file as an older client would, with the password in clear, and enters it in
    // shortcuts.ini. The fields are user, password, application, protocol, server and host; a
    // shorter list leaves the rest out of the file.
    void writeRecord(const QString &path, const QStringList &fields);
    static QByteArray utf16(const QString &text);

    SecretService m_secrets;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_savedCwd;
};

void tst_Shortcuts::initTestCase()
{
    QVERIFY2(m_secrets.start(), qPrintable(m_secrets.error()));
    // A round trip with a throwaway entry: if the store does not work, the run stops here with the
    // store's own message.
    QVERIFY2(ShortcutPasswordStore::write(QStringLiteral("probe"), QStringLiteral("x")),
             qPrintable(ShortcutPasswordStore::lastError()));
    QVERIFY(ShortcutPasswordStore::remove(QStringLiteral("probe")));
}

void tst_Shortcuts::cleanupTestCase()
{
    m_secrets.stop();
}

void tst_Shortcuts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Noted before the change of directory, as cleanup() needs it to go back.
    m_savedCwd = QDir::currentPath();
    // shortcuts.ini lies in the working directory.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void tst_Shortcuts::cleanup()
{
    // Leaves the temporary directory before it is deleted; a process should not be left standing
    // in a directory that is gone.
    QDir::setCurrent(m_savedCwd);
    m_dir.reset();
}

QByteArray tst_Shortcuts::utf16(const QString &text)
{
    QByteArray out;
    // High byte first, as QDataStream writes a QString by default: "a" becomes 00 61.
    for (const QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xff);
    }
    return out;
}

void tst_Shortcuts::writeRecord(const QString &path, const QStringList &fields)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // A fixed stream version keeps the bytes the same whichever Qt runs the test.
    out.setVersion(7);
    out << quint32(0x12345678);
    for (const QString &field : fields)
        out << field;
    file.close();
    QSettings index(QStringLiteral("shortcuts.ini"), QSettings::IniFormat);
    // Only the user is entered in the group. The other values are found in the record file alone.
    index.setValue(path + QStringLiteral("/user"), fields.value(0));
    // Writes the index to disk at once, for the windows that are opened next.
    index.sync();
}

void tst_Shortcuts::savedPasswordLivesOnlyInTheStore()
{
    ConfWin window(QStringLiteral("office.rec"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Add/Edit Shortcut"));
    QCOMPARE(window.passwordEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(window.userEdit(), QStringLiteral("anna"));
    QTest::keyClicks(window.passwordEdit(), QStringLiteral("S3cret-pw"));
    QTest::keyClicks(window.serverEdit(), QStringLiteral("erp.example"));
    QTest::keyClicks(window.applicationEdit(), QStringLiteral("fibu"));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isModified());

    QFile record(QStringLiteral("office.rec"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray bytes = record.readAll();
    // Strings lie in the file as UTF-16, so a search for plain bytes would never find the
    // password. Finding the user name first proves that this way of searching works.
    QVERIFY(bytes.contains(utf16(QStringLiteral("anna"))));
    QVERIFY(!bytes.contains(utf16(QStringLiteral("S3cret-pw"))));
    QFile index(QStringLiteral("shortcuts.ini"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QByteArray ini = index.readAll();
    QVERIFY(!ini.contains("S3cret-pw"));
    const QSettings settings(QStringLiteral("shortcuts.ini"), QSettings::IniFormat);
    // An empty value and a missing key give the same result here, and both are acceptable.
    QCOMPARE(settings.value(QStringLiteral("office.rec/passwd")).toString(), QString());
    QCOMPARE(settings.value(QStringLiteral("office.rec/ip-adress")).toString(), QStringLiteral("erp.example"));

    bool ok = false;
    QCOMPARE(ShortcutPasswordStore::read(QStringLiteral("office.rec"), &ok), QStringLiteral("S3cret-pw"));
    QVERIFY(ok);
    // Opened again, the window shows it from the store.
    ConfWin again(QStringLiteral("office.rec"));
    QCOMPARE(again.passwordEdit()->text(), QStringLiteral("S3cret-pw"));
    QCOMPARE(again.applicationEdit()->text(), QStringLiteral("fibu"));
}

void tst_Shortcuts::recordFileFormat()
{
    ConfWin window(QStringLiteral("plain.rec"));
    // The change methods are called directly, without typing, so the test depends only on what
    // writeFile() makes of the values.
    window.changedUsername(QStringLiteral("bo"));
    window.changedPassword(QStringLiteral("pw"));
    window.changedApplication(QStringLiteral("a"));
    window.changedProtocol(QStringLiteral("p"));
    window.changedServer(QStringLiteral("s"));
    window.changedHost(QStringLiteral("h"));
    QVERIFY(window.writeFile(QStringLiteral("plain.rec")));
    QFile record(QStringLiteral("plain.rec"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // After the leading number each string is its length in bytes, then its UTF-16 text: "bo" is
    // 00000004 0062 006f. The password "pw" was set, but its place holds length 0. That is an
    // empty string, whereas a null one would be written as ffffffff.
    const QByteArray expected = QByteArray::fromHex("12345678") + QByteArray::fromHex("00000004") + utf16("bo")
                                + QByteArray::fromHex("00000000") + QByteArray::fromHex("00000002") + utf16("a")
                                + QByteArray::fromHex("00000002") + utf16("p") + QByteArray::fromHex("00000002")
                                + utf16("s") + QByteArray::fromHex("00000002") + utf16("h");
    QCOMPARE(record.readAll().toHex(), expected.toHex());
}

void tst_Shortcuts::clearPasswordOfAnOlderFileMovesToTheStore()
{
    // Clears the store's entry first, so the password shown below can only have come from the
    // file.
    ShortcutPasswordStore::remove(QStringLiteral("old.rec"));
    writeRecord(QStringLiteral("old.rec"), {"carl", "in-clear", "lager", "ssh", "10.0.0.9", "10.0.0.1"});
    ShortcutsTab page(nullptr);
    QCOMPARE(page.list()->count(), 1);
    QCOMPARE(page.recordAt(0).password, QStringLiteral("in-clear"));
    QCOMPARE(page.recordAt(0).serverAddress, QStringLiteral("10.0.0.9"));
    // The host address is not read by the list.
    QCOMPARE(page.recordAt(0).hostIp, QString());

    ConfWin window(QStringLiteral("old.rec"));
    QCOMPARE(window.passwordEdit()->text(), QStringLiteral("in-clear"));
    // Accepting unchanged values is enough to rewrite the file without the password and to put it
    // into the store.
    window.accept();
    QFile record(QStringLiteral("old.rec"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(!record.readAll().contains(utf16(QStringLiteral("in-clear"))));
    QCOMPARE(ShortcutPasswordStore::read(QStringLiteral("old.rec")), QStringLiteral("in-clear"));
}

void tst_Shortcuts::atMost30Shortcuts()
{
    // Makes s00.rec to s30.rec, one more than the list takes. The padded number keeps the order by
    // name equal to the order by number.
    for (int i = 0; i < 31; ++i)
        writeRecord(QStringLiteral("s%1.rec").arg(i, 2, 10, QLatin1Char('0')), {QStringLiteral("u%1").arg(i)});
    // A group whose file is gone is left out.
    QSettings(QStringLiteral("shortcuts.ini"), QSettings::IniFormat).setValue(QStringLiteral("a-gone.rec/user"), "x");
    ShortcutsTab page(nullptr);
    // The group without a file takes up no place, though its name sorts before the others: the
    // list still begins at s00 and holds 30 real entries. The last one is u29, and s30 is cut off.
    QCOMPARE(page.list()->count(), 30);
    QCOMPARE(page.list()->item(0)->text(), QStringLiteral("s00.rec"));
    QCOMPARE(page.recordAt(29).user, QStringLiteral("u29"));
}

void tst_Shortcuts::deletingAMissingFileKeepsItsGroup()
{
    writeRecord(QStringLiteral("gone.rec"), {QStringLiteral("u")});
    ShortcutsTab page(nullptr);
    QCOMPARE(page.list()->count(), 1);
    // The file vanishes after the page has read its list, so the page still offers an entry that
    // it can no longer delete.
    QVERIFY(QFile::remove(QStringLiteral("gone.rec")));
    page.list()->setCurrentRow(0);
    page.findChild<QPushButton *>(QStringLiteral("delete"))->click();
    QCOMPARE(page.errorBox()->text(), QStringLiteral("ERROR: Cannot delete: gone.rec"));
    // Read through a new QSettings object, to see the stored index and not the page's view of it.
    QVERIFY(QSettings(QStringLiteral("shortcuts.ini"), QSettings::IniFormat).childGroups().contains(QStringLiteral("gone.rec")));
}

void tst_Shortcuts::deleteRemovesFileGroupAndPassword()
{
    ConfWin window(QStringLiteral("del.rec"));
    window.changedPassword(QStringLiteral("to-be-removed"));
    // Creates all three parts, the file, the group and the stored password, which the delete
    // button has to remove together.
    window.accept();
    ShortcutsTab page(nullptr);
    QCOMPARE(page.list()->count(), 1);
    page.list()->setCurrentRow(0);
    page.findChild<QPushButton *>(QStringLiteral("delete"))->click();
    QVERIFY(!QFile::exists(QStringLiteral("del.rec")));
    QCOMPARE(page.list()->count(), 0);
    QVERIFY(QSettings(QStringLiteral("shortcuts.ini"), QSettings::IniFormat).childGroups().isEmpty());
    bool ok = false;
    QCOMPARE(ShortcutPasswordStore::read(QStringLiteral("del.rec"), &ok), QString());
    // The read succeeds although the entry is gone, so the empty string means "no password" and
    // not a store that failed to answer.
    QVERIFY(ok);
}

void tst_Shortcuts::openingRewritesTheGroupEvenWhenCancelled()
{
    writeRecord(QStringLiteral("edit.rec"), {"dora", "", "app", "ssh", "srv", "hst"});
    {
        // The inner block ends the life of this object before the window opens; its destructor
        // writes the changed value out.
        QSettings index(QStringLiteral("shortcuts.ini"), QSettings::IniFormat);
        index.setValue(QStringLiteral("edit.rec/ip-adress"), QStringLiteral("stale"));
    }
    ConfWin window(QStringLiteral("edit.rec"));
    window.reject();
    const QSettings index(QStringLiteral("shortcuts.ini"), QSettings::IniFormat);
    // The record file wins over the index: "stale" is replaced by the "srv" from the file, even
    // though the window was rejected.
    QCOMPARE(index.value(QStringLiteral("edit.rec/ip-adress")).toString(), QStringLiteral("srv"));
    QCOMPARE(index.value(QStringLiteral("edit.rec/host-ip")).toString(), QStringLiteral("hst"));
}

void tst_Shortcuts::connectWithoutSelection()
{
    MainFrame *none = nullptr;
    ShortcutsTab page(none);
    // Nothing selected: nothing is connected, and without a main window nothing is shown.
    page.requestApplication();
    page.delConfwin();
    page.editConfwin(nullptr);
    // The text is compared letter for letter, the run of blanks included.
    QCOMPARE(page.errorBox()->text(), QStringLiteral("Error: shortcutsListBox->currentItem()        returned a NULL-Pointer!!!"));
}

void tst_Shortcuts::connectionsPageFollowsTheListener()
{
    ClientTcp listener(nullptr);
    // The system picks a free port, which the client side below reads from serverPort().
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    ConnectionsTab page;
    page.setListener(&listener);
    QCOMPARE(page.table()->columnCount(), 4);
    QCOMPARE(page.table()->horizontalHeaderItem(3)->text(), QStringLiteral("Date"));

    QTcpSocket runtime;
    runtime.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(runtime.waitForConnected(5000));
    // What the listener set-up does for each new connection.
    QTRY_COMPARE(listener.acceptedCount(), 1);
    // Called only after the listener has accepted the connection; before that there would be none
    // to enter.
    page.addConnection();
    QCOMPARE(page.table()->rowCount(), 1);
    // The first column shows the port at the far end, which for the connecting socket is its own
    // local port.
    QCOMPARE(page.table()->item(0, 0)->text(), QString::number(runtime.localPort()));
    runtime.disconnectFromHost();
    // The test does not tell the page about the disconnect. The row has to go by itself once the
    // event loop has delivered it.
    QTRY_COMPARE(page.table()->rowCount(), 0);
}

TESK_TEST_MAIN(tst_Shortcuts)
#include "tst_shortcuts.moc"
