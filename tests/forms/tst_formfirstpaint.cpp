// A form opened over the wire is painted once: no widget of it is painted again once the
// window first shows, whether by work the show left for later or by the window's activation
// when nothing of the widget's look depends on it.
#include "TestMain.h"

#include "FglForm.h"
#include "LoopbackSession.h"
#include "MainFrame.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace {

constexpr int programId = 4763;

// Labels, a line, a field of each kind and a screen array.
const QByteArray form =
    "<FORM name=\"f_paint\" width=\"80\" height=\"20\"><VBox><Grid>"
    "<Label text=\"Number\" posX=\"0\" posY=\"0\" gridWidth=\"8\"/>"
    "<FormField name=\"customer.num\" colName=\"num\" sqlTabName=\"customer\" sqlType=\"SERIAL\" fieldId=\"0\" "
    "tabIndex=\"1\"><Edit width=\"8\" posX=\"12\" posY=\"0\" gridWidth=\"8\"/></FormField>"
    "<Label text=\"Name\" posX=\"0\" posY=\"1\" gridWidth=\"4\"/>"
    "<FormField name=\"customer.name\" colName=\"name\" sqlTabName=\"customer\" sqlType=\"CHAR(30)\" fieldId=\"1\" "
    "tabIndex=\"2\"><ButtonEdit width=\"30\" posX=\"12\" posY=\"1\" gridWidth=\"30\" action=\"zoom\"/></FormField>"
    "<FormField name=\"customer.since\" colName=\"since\" sqlTabName=\"customer\" sqlType=\"DATE\" fieldId=\"2\" "
    "tabIndex=\"3\"><DateEdit width=\"10\" posX=\"12\" posY=\"2\" gridWidth=\"10\"/></FormField>"
    "<FormField name=\"customer.active\" colName=\"active\" sqlTabName=\"customer\" sqlType=\"CHAR(1)\" fieldId=\"3\" "
    "tabIndex=\"4\"><CheckBox width=\"10\" text=\"active\" valueChecked=\"Y\" valueUnchecked=\"N\" posX=\"12\" "
    "posY=\"3\" gridWidth=\"10\"/></FormField>"
    "<FormField name=\"customer.state\" colName=\"state\" sqlTabName=\"customer\" sqlType=\"CHAR(2)\" fieldId=\"4\" "
    "tabIndex=\"5\"><ComboBox width=\"12\" posX=\"12\" posY=\"4\" gridWidth=\"12\" items=\"CA|NY|TX\"/></FormField>"
    "<HLine posX=\"0\" posY=\"5\" gridWidth=\"60\"/>"
    "<FormField name=\"customer.notes\" colName=\"notes\" sqlTabName=\"customer\" sqlType=\"VARCHAR(200)\" "
    "fieldId=\"5\" tabIndex=\"6\"><TextEdit width=\"40\" height=\"3\" stretch=\"none\" posX=\"12\" posY=\"6\" "
    "gridWidth=\"40\"/></FormField>"
    "<FormField name=\"formonly.save\" colName=\"save\" sqlTabName=\"formonly\" fieldId=\"6\" tabIndex=\"7\">"
    "<Button text=\"Save\" action=\"save\" width=\"10\" posX=\"12\" posY=\"10\" gridWidth=\"10\"/></FormField>"
    "<FormField name=\"formonly.done\" colName=\"done\" sqlTabName=\"formonly\" fieldId=\"7\">"
    "<ProgressBar valueMax=\"100\" width=\"20\" posX=\"30\" posY=\"10\" gridWidth=\"20\"/></FormField>"
    "</Grid><Table tabName=\"s_orders\" pageSize=\"6\">"
    "<TableColumn name=\"orders.num\" colName=\"order_num\" sqlTabName=\"orders\" sqlType=\"INTEGER\" fieldId=\"8\">"
    "<Edit width=\"10\"/></TableColumn>"
    "<TableColumn name=\"orders.day\" colName=\"order_day\" sqlTabName=\"orders\" sqlType=\"DATE\" fieldId=\"9\">"
    "<Edit width=\"21\"/></TableColumn></Table></VBox>"
    "<RecordView tabName=\"customer\"><Link colName=\"num\" fieldIdRef=\"0\"/><Link colName=\"name\" fieldIdRef=\"1\"/>"
    "<Link colName=\"since\" fieldIdRef=\"2\"/><Link colName=\"active\" fieldIdRef=\"3\"/>"
    "<Link colName=\"state\" fieldIdRef=\"4\"/><Link colName=\"notes\" fieldIdRef=\"5\"/></RecordView>"
    "<RecordView tabName=\"s_orders\"><Link colName=\"order_num\" fieldIdRef=\"8\"/>"
    "<Link colName=\"order_day\" fieldIdRef=\"9\"/></RecordView></FORM>";

const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL><WAITFOREVENT/>";

// Counts the paint events of every widget of the application.
class PaintCounter : public QObject
{
public:
    QHash<const QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints[watched];
        return QObject::eventFilter(watched, event);
    }
};

// "QLabel (HLine) in QWidget in ..." for a failure message.
QString describe(const QWidget *widget)
{
    QStringList path;
    for (const QWidget *w = widget; w && path.size() < 4; w = w->parentWidget()) {
        QString name = QString::fromLatin1(w->metaObject()->className());
        const QString label = w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
        if (!label.isEmpty())
            name += QStringLiteral(" (%1)").arg(label);
        path << name;
    }
    return path.join(QStringLiteral(" in "));
}

} // namespace

class tst_FormFirstPaint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void paintedOnce_data();
    void paintedOnce();

private:
    // Waits until what the last envelope left behind has run: a front call answered after it.
    bool settled();

    LoopbackSession m_session;
    int m_cursorFlashTime = 0;
};

void tst_FormFirstPaint::init()
{
    // A blinking cursor paints its field again and again: a change, but not what is counted.
    m_cursorFlashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    QVERIFY(m_session.start());
}

void tst_FormFirstPaint::cleanup()
{
    m_session.stop();
    QApplication::setCursorFlashTime(m_cursorFlashTime);
}

bool tst_FormFirstPaint::settled()
{
    static int envelope = 100;
    m_session.runtime()->sendEnvelope(++envelope, programId, versionCall);
    if (!m_session.runtime()->readReply().contains("<SV>"))
        return false;
    // A zero timer or a posted update left by the answer's own round.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    return true;
}

void tst_FormFirstPaint::paintedOnce_data()
{
    QTest::addColumn<bool>("activatedAgain");
    QTest::newRow("shown: no widget painted twice") << false;
    // Under a window manager the window is activated after its first paint; a widget whose
    // palette differs between the two states is painted again, though it looks the same, and
    // Qt redraws item views for their selection's colours whatever their palette.
    QTest::newRow("activated after its paint: nothing painted again") << true;
}

void tst_FormFirstPaint::paintedOnce()
{
    QFETCH(bool, activatedAgain);
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    FakeRuntime *runtime = m_session.runtime();
    runtime->sendEnvelope(1, programId,
                          "<PROGRAMSTARTUP PROGRAMNAME=\"./paints\"/>"
                          "<OPENWINDOWWITHFORM WINDOW=\"w_paint\" SOURCE=\"f_paint\" ID=\"1\" X=\"1\" Y=\"1\" H=\"20\" "
                          "W=\"80\">"
                              + form
                              + "</OPENWINDOWWITHFORM><INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"num\" "
                                "ID=\"11\"/><FIELDLIST><FIELD NAME=\"num\"/><FIELD NAME=\"name\"/><FIELD NAME=\"since\"/>"
                                "<FIELD NAME=\"active\"/><FIELD NAME=\"state\"/><FIELD NAME=\"notes\"/></FIELDLIST>"
                                "</INPUT><WAITFOREVENT/>");
    QVERIFY(runtime->readReply().contains("ID=\"11\""));
    ScreenHandler *handler = MainFrame::screenHandlerSnapshot().value(0);
    QVERIFY(handler);
    QPointer<FglForm> window = handler->currForm();
    QVERIFY(window && window->windowName() == QLatin1String("w_paint"));
    QWidget *formWidget = window->formWidget();
    QVERIFY(formWidget);
    const QList<QWidget *> widgets = formWidget->findChildren<QWidget *>();
    QTRY_VERIFY(counter.paints.value(formWidget) > 0);
    QVERIFY(settled());

    QStringList painted;
    for (const QWidget *widget : widgets) {
        if (widget->isVisible() && counter.paints.value(widget) > 0)
            painted << describe(widget);
    }
    // Fields of each kind, labels, the line, the array and its header.
    QVERIFY2(painted.size() >= 15, qPrintable(painted.join(QLatin1Char('\n'))));

    QWidget *other = nullptr;
    if (activatedAgain) {
        counter.paints.clear();
        other = new QWidget;
        other->resize(100, 100);
        other->show();
        other->activateWindow();
        QTRY_VERIFY(other->isActiveWindow());
        window->window()->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QVERIFY(settled());
    }
    QStringList again;
    for (const QWidget *widget : widgets) {
        const int paints = counter.paints.value(widget);
        if (paints > (activatedAgain ? 0 : 1))
            again << QStringLiteral("%1 x %2").arg(paints).arg(describe(widget));
    }
    qApp->removeEventFilter(&counter);
    delete other;
    QVERIFY2(again.isEmpty(), qPrintable(again.join(QLatin1Char('\n'))));
}

TESK_TEST_MAIN(tst_FormFirstPaint)
#include "tst_formfirstpaint.moc"
