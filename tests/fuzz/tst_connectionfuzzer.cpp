#include "TestMain.h"

#include "ConnectionFuzzer.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

namespace {

// Counts the message boxes shown, so a case cannot pass by never making one.
class ShownBoxes : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

int visibleBoxes()
{
    int visible = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (qobject_cast<const QMessageBox *>(window) && window->isVisible())
            ++visible;
    }
    return visible;
}

} // namespace

class TestConnectionFuzzer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listenerBoxesCloseWithTheirInput_data();
    void listenerBoxesCloseWithTheirInput();
};

void TestConnectionFuzzer::initTestCase()
{
    // Nothing the listener reports leaves the machine.
    qputenv("TESK_INCIDENT_URLS", "");
}

void TestConnectionFuzzer::listenerBoxesCloseWithTheirInput_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("handshake reports a timeout") << QByteArray("#tcp\nTIMEOUT\n");
    QTest::newRow("handshake reports failed login") << QByteArray("#tcp\nAUTHFAILED\n");
    // A name longer than the file system takes.
    QTest::newRow("received file cannot be saved")
        << QByteArray("#tcp\n<ENVELOPE ID=\"1\" PID=\"4711\"><COMMANDS><FILE NAME=\"" + QByteArray(300, 'a')
                      + "\">eA==</FILE></COMMANDS></ENVELOPE>\n");
}

// Each input of a long run starts from the state the first one found: a box the listener
// showed on its own and nobody closed stayed open, and every later input added one.
void TestConnectionFuzzer::listenerBoxesCloseWithTheirInput()
{
    QFETCH(QByteArray, input);

    ConnectionFuzzer fuzzer;
    ShownBoxes shown;
    qApp->installEventFilter(&shown);
    for (int round = 0; round < 3; ++round) {
        fuzzer.feed(input);
        QCOMPARE(visibleBoxes(), 0);
    }
    qApp->removeEventFilter(&shown);
    QVERIFY2(shown.count >= 3, "the input showed no message box");
}

TESK_TEST_MAIN(TestConnectionFuzzer)
#include "tst_connectionfuzzer.moc"
