#include "TestMain.h"

#include "LoginSlots.h"
#include "MainFrame.h"
#include "SSHTunnel.h"
#include "TSSH.h"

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
    };
    const QMetaObject *meta = classes.value(target);
    QVERIFY2(meta, target.constData());
    QCOMPARE(QMetaObject::normalizedSignature(signature.constData()), signature);
    QVERIFY2(meta->indexOfMethod(signature.constData()) >= 0, signature.constData());
}

TESK_TEST_MAIN_CORE(tst_LoginSlots)
#include "tst_loginslots.moc"
