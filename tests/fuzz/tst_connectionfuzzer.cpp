#include "TestMain.h"

#include "ConnectionFuzzer.h"
#include "ToastWidget.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

namespace {

bool isNotice(const QObject *object)
{
    return qobject_cast<const QMessageBox *>(object) || qobject_cast<const ToastWidget *>(object);
}

// Counts the boxes and toasts shown, so a case cannot pass by never making one.
class ShownNotices : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && isNotice(watched))
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Hidden ones count too: a toast that never finished fading out is still there.
int noticesLeft()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int left = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (isNotice(window))
            ++left;
    }
    return left;
}

} // namespace

class TestConnectionFuzzer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noticesCloseWithTheirInput_data();
    void noticesCloseWithTheirInput();
};

void TestConnectionFuzzer::initTestCase()
{
    // Nothing the listener reports leaves the machine.
    qputenv("TESK_INCIDENT_URLS", "");
}

void TestConnectionFuzzer::noticesCloseWithTheirInput_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("handshake reports a timeout") << QByteArray("#tcp\nTIMEOUT\n");
    QTest::newRow("handshake reports failed login") << QByteArray("#tcp\nAUTHFAILED\n");
    // A name longer than the file system takes.
    QTest::newRow("toast") << QByteArray("#tcp\n<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><FRONTCALL MODULE=\"INTERNAL\" "
                                         "NAME=\"ui.tesk.toast\" EXPECT=\"1\"><VS><V>cb1</V><V>3</V><V>Eintrag</V><V>x</V></VS>"
                                         "</FRONTCALL></COMMANDS></ENVELOPE>\n");
    QTest::newRow("received file cannot be saved")
        << QByteArray("#tcp\n<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><FILE NAME=\"" + QByteArray(300, 'a')
                      + "\">eA==</FILE></COMMANDS></ENVELOPE>\n");
}

// Each input of a long run starts from the state the first one found: a box the listener
// showed on its own, or a toast, stayed, and every later input added one.
void TestConnectionFuzzer::noticesCloseWithTheirInput()
{
    QFETCH(QByteArray, input);

    ConnectionFuzzer fuzzer;
    ShownNotices shown;
    qApp->installEventFilter(&shown);
    for (int round = 0; round < 3; ++round) {
        fuzzer.feed(input);
        QCOMPARE(noticesLeft(), 0);
    }
    qApp->removeEventFilter(&shown);
    QVERIFY2(shown.count >= 3, "the input showed nothing");
}

TESK_TEST_MAIN(TestConnectionFuzzer)
#include "tst_connectionfuzzer.moc"
