/*
 * Tests an SSH tunnel without a server: a subclass overrides the channel write and keeps the
 * bytes, so a test can compare what would have gone out. Replies enter through sendData and come
 * back as recorded lines, while deliver() feeds input the other way, towards the protocol handler.
 * Both tests that start a tunnel close its channel before they wait for it to end. The last test
 * needs no tunnel and checks how a setup call answers missing values.
 */
#include "TestMain.h"

#include "NetBirdInstaller.h"
#include "ProtocolHandler.h"
#include "SSHTunnel.h"

#include <QMutex>
#include <QSignalSpy>

namespace {

// A tunnel whose channel is a list of written byte strings.
class RecordingTunnel : public SSHTunnel
{
public:
    QList<QByteArray> written() const
    {
        // Hands out a copy made under the lock, so a test can poll while the running tunnel may
        // still append.
        QMutexLocker lock(&m_mutex);
        return m_written;
    }

protected:
    bool writeChannel(const QByteArray &bytes) override
    {
        QMutexLocker lock(&m_mutex);
        m_written.append(bytes);
        return true;
    }

private:
    mutable QMutex m_mutex;
    QList<QByteArray> m_written;
};

} // namespace

class tst_SSHTunnel : public QObject
{
    Q_OBJECT

private slots:
    void writesRepliesAsChannelLines_data();
    void writesRepliesAsChannelLines();
    void feedsItsSessionAndUnbindsOnClose();
    void netBirdSetupNeedsBothValues_data();
    void netBirdSetupNeedsBothValues();
};

void tst_SSHTunnel::writesRepliesAsChannelLines_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("double-escaped line feed is repaired")
        << "de_DE.UTF8" << "<SV>a&amp;#x0A;b</SV>" << QByteArray("<SV>a&#x0A;b</SV>\n");
    // The literal is split before the e because a hex escape takes in all hex digits that follow:
    // \x9fe would be one oversized value.
    QTest::newRow("UTF8 locale writes UTF-8") << "de_DE.UTF8" << "Grüße" << QByteArray("Gr\xc3\xbc\xc3\x9f" "e\n");
    QTest::newRow("other locale writes Latin-1") << "de_DE.8859-1" << "Grüße" << QByteArray("Gr\xfc\xdf" "e\n");
    QTest::newRow("lower-case utf8 is not UTF8") << "de_DE.utf8" << "ü" << QByteArray("\xfc\n");
}

void tst_SSHTunnel::writesRepliesAsChannelLines()
{
    QFETCH(QString, encoding);
    QFETCH(QString, reply);
    QFETCH(QByteArray, line);

    RecordingTunnel tunnel;
    tunnel.protocolHandler()->setEncodingName(encoding);
    tunnel.start();
    QVERIFY(QMetaObject::invokeMethod(&tunnel, "sendData", Qt::DirectConnection,
                                      Q_ARG(QString, reply)));
    // Comparing the whole list also proves that one reply makes exactly one write, line feed
    // included.
    QTRY_COMPARE(tunnel.written(), QList<QByteArray>{line});
    tunnel.closeChannel();
    QVERIFY(tunnel.wait(5000));
}

void tst_SSHTunnel::feedsItsSessionAndUnbindsOnClose()
{
    RecordingTunnel tunnel;
    // Both spies exist before start(), so an early signal is not missed.
    QSignalSpy unbound(&tunnel, &SSHTunnel::unBound);
    QSignalSpy finished(tunnel.protocolHandler(), &QThread::finished);
    tunnel.start();
    tunnel.deliver("USER?\n");
    QVERIFY(finished.wait(5000));
    QCOMPARE(tunnel.protocolHandler()->tunnel, static_cast<QObject *>(&tunnel));

    tunnel.closeChannel();
    QTRY_COMPARE(unbound.count(), 1);
    QVERIFY(tunnel.wait(5000));
}

void tst_SSHTunnel::netBirdSetupNeedsBothValues_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("result");

    QTest::newRow("both given") << "https://vpn.example" << "KEY" << "skipped";
    QTest::newRow("no url") << "" << "KEY" << "error";
    // Spaces and a tab count as no key, so a plain isEmpty() check would fail this row.
    QTest::newRow("blank key") << "https://vpn.example" << " \t " << "error";
}

void tst_SSHTunnel::netBirdSetupNeedsBothValues()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QFETCH(QString, result);
    QCOMPARE(NetBirdInstaller::setup(url, key), result);
}

TESK_TEST_MAIN_CORE(tst_SSHTunnel)
#include "tst_sshtunnel.moc"
