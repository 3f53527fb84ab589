/*
 * Checks the tables of LoginSlots against the static meta-objects of the classes they point at,
 * without creating one of those objects. The data functions turn each table entry into a row of
 * its own, so a new entry is tested without a change here. A row passes when its signatures are in
 * normalized form and found in the meta-object, and for a link when signal and slot also fit
 * together.
 */
#include "TestMain.h"

#include "DownloadManager.h"
#include "LoginForm.h"
#include "LoginSlots.h"
#include "MainFrame.h"
#include "SSHTunnel.h"
#include "TSSH.h"
#include "WebSocketTransport.h"

#include <QMetaMethod>

// Every slot and signal the login code reaches by name must exist with the arguments it is
// reached with; a mismatch would only show as a run-time warning and a session that never
// starts its next tunnel.
class tst_LoginSlots : public QObject
{
    Q_OBJECT

private slots:
    void entryExists_data();
    void entryExists();
    void linkExists_data();
    void linkExists();
};

void tst_LoginSlots::entryExists_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("signature");
    for (const LoginSlots::Entry &entry : LoginSlots::all)
        QTest::addRow("%s::%s", entry.target, entry.signature) << QByteArray(entry.target) << QByteArray(entry.signature);
}

void tst_LoginSlots::entryExists()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, signature);
    static const QHash<QByteArray, const QMetaObject *> classes = {
        {"TSSH", &TSSH::staticMetaObject},
        {"SSHTunnel", &SSHTunnel::staticMetaObject},
        {"MainFrame", &MainFrame::staticMetaObject},
        {"DownloadManager", &DownloadManager::staticMetaObject},
    };
    // A target missing from the hash gives a null pointer and fails the row, so an entry for a
    // further class needs that class added above.
    const QMetaObject *meta = classes.value(target);
    QVERIFY2(meta, target.constData());
    // The lookup below compares plain strings, so a stray blank or a "const QString &" would miss
    // an existing method.
    QCOMPARE(QMetaObject::normalizedSignature(signature.constData()), signature);
    QVERIFY2(meta->indexOfMethod(signature.constData()) >= 0, signature.constData());
}

void tst_LoginSlots::linkExists_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<bool>("session"); // else the gateway transport
    for (const LoginSlots::Link &link : LoginSlots::sessionReports)
        QTest::addRow("TSSH::%s", link.signal) << QByteArray(link.signal) << QByteArray(link.slot) << true;
    for (const LoginSlots::Link &link : LoginSlots::gatewayReports)
        QTest::addRow("WebSocketTransport::%s", link.signal) << QByteArray(link.signal) << QByteArray(link.slot) << false;
}

void tst_LoginSlots::linkExists()
{
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);
    QFETCH(bool, session);
    const QMetaObject &sender = session ? TSSH::staticMetaObject : WebSocketTransport::staticMetaObject;
    QCOMPARE(QMetaObject::normalizedSignature(signal.constData()), signal);
    QCOMPARE(QMetaObject::normalizedSignature(slot.constData()), slot);
    QVERIFY2(sender.indexOfSignal(signal.constData()) >= 0, signal.constData());
    QVERIFY2(LoginForm::staticMetaObject.indexOfSlot(slot.constData()) >= 0, slot.constData());
    // The slot may take fewer arguments than the signal but not other ones: f(int,QString) fits
    // g(int), not g(QString).
    QVERIFY(QMetaObject::checkConnectArgs(signal.constData(), slot.constData()));
}

TESK_TEST_MAIN_CORE(tst_LoginSlots)
#include "tst_loginslots.moc"
