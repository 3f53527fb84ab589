/*
 * Checks that NetBirdInstaller::setup needs both an address and a key, by comparing the outcome
 * word it returns with the one in each row.
 */
#include "TestMain.h"

#include "NetBirdInstaller.h"

class tst_NetBirdInstaller : public QObject
{
    Q_OBJECT

private slots:
    void setupNeedsBothValues_data();
    void setupNeedsBothValues();
};

void tst_NetBirdInstaller::setupNeedsBothValues_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("result");

    QTest::newRow("both given") << "https://vpn.example" << "KEY" << "skipped";
    QTest::newRow("no url") << "" << "KEY" << "error";
    // A blank and a tab make a key that is not empty, yet it has to count as missing.
    QTest::newRow("blank key") << "https://vpn.example" << " \t " << "error";
}

void tst_NetBirdInstaller::setupNeedsBothValues()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QFETCH(QString, result);
    QCOMPARE(NetBirdInstaller::setup(url, key), result);
}

TESK_TEST_MAIN_CORE(tst_NetBirdInstaller)
#include "tst_netbirdinstaller.moc"
