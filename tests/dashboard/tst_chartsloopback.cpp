// KPI and OLAP forms driven by a fake 4GL runtime over loopback through the real listener,
// protocol session and screen handler: the array the program sends is what the page draws,
// and a click in the page is the program's ON ACTION reply.
#include "TestMain.h"

#include "ArrayForm.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "KpiGraphWidget.h"
#include "LoopbackSession.h"
#include "OlapWidget.h"
#include "ReplyText.h"
#include "ScreenHandler.h"
#include "TableView.h"
#include "WidgetHelper.h"

#include <QDomDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Sent with the program's start and with every later envelope, so that they all belong to the same
// program.
constexpr int programId = 4731;



// Does not wait for the script. The tests use it for clicks, whose effect they read as the reply
// arriving at the runtime.
void runJs(QWebEngineView *view, const QString &script)
{
    view->page()->runJavaScript(script);
}

// Turns the page's asynchronous answer into a return value by running the event loop for up to 20
// seconds, so other traffic goes on meanwhile. -1 means no answer came and cannot be confused with
// a count of 0.
int jsInt(QWebEngineView *view, const QString &script)
{
    int result = -1;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value.toInt();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qWarning("no answer from the page");
    return result;
}

} // namespace

// Each test starts a program on a fresh session, sends it arrays as protocol text and follows them
// to the widget's call and then into the page. For the way back it clicks in the page and reads
// the reply at the runtime end. A click counts only while the form waits for a response, so each
// one is preceded by a WAITFOREVENT and a check that the form has taken it up.
class tst_ChartsLoopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void kpiArrayFromTheProgram();
    void olapDrillReachesTheProgram();

private:
    FglForm *startProgram(const QString &formXml);

    FakeRuntime *runtime() const { return m_session.runtime(); }

    // Started in init() and stopped in cleanup(), so runtime() is used only between the two.
    LoopbackSession m_session;
    // The number of the next envelope. Each send uses it and then raises it, and a new session
    // starts again at 1.
    int m_envelope = 1;
};

void tst_ChartsLoopback::init()
{
    ScreenHandler::setRecording(false);
    m_envelope = 1;
    QVERIFY(m_session.start());
}

// Qt Test calls this after a failed test too, so no session is carried over into the next one.
void tst_ChartsLoopback::cleanup()
{
    m_session.stop();
}

FglForm *tst_ChartsLoopback::startProgram(const QString &formXml)
{
    // Its own window: a layout set on the placeholder before it never sees the program's fields.
    ScreenHandler *handler = m_session.startProgram(QStringLiteral("kpi"), m_envelope++, programId,
                                                    "<CREATEWINDOW NAME=\"w_kpi\" ID=\"1\" STYLE=\"main\" X=\"1\" "
                                                    "Y=\"1\" H=\"20\" W=\"78\" SOURCE=\"kpi\"/>");
    // Null is passed on to the caller, whose QVERIFY ends the test there; in here it could not do
    // so.
    if (!handler)
        return nullptr;
    // The form layout is another command's work; here the window gets it directly.
    QDomDocument document;
    document.setContent(formXml);
    handler->currForm()->setFormLayout(document);
    handler->currForm()->resize(800, 560);
    // Shown here because the tests wait for the page to load and then work in it.
    handler->currForm()->show();
    return handler->currForm();
}

void tst_ChartsLoopback::kpiArrayFromTheProgram()
{
    FglForm *form = startProgram(ArrayForm::formXml({{"s_kpi_graph", {"jahr", "monat", "umsatz", "marge"}}}));
    QVERIFY(form);
    auto *chart = form->findChild<KpiGraphWidget *>();
    QVERIFY(chart);
    // The three amounts come in different notations: "1.234,56", "2000" and "1500.5" have to
    // arrive as 1234.56, 2000 and 1500.5.
    runtime()->sendEnvelope(m_envelope++, programId,
                            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"3\" MAXARRSIZE=\"3\"><FIELDLIST>"
                            "<FIELD NAME=\"s_kpi_graph.*\"/></FIELDLIST>"
                            + arrayRows({{"2024", "1", "1.234,56", "100"}, {"2024", "2", "2000", "150"},
                                    {"2024", "3", "1500.5", "120"}})
                            + "</DISPLAYARRAY><WAITFOREVENT/>");
    // Checks the native side first: if this fails, the fault lies before the page. The series
    // count below then covers the drawing.
    QTRY_COMPARE_WITH_TIMEOUT(chart->pendingScript(),
                              QStringLiteral("setSeries({\"axis\":\"cat\",\"cats\":[\"01/24\",\"02/24\",\"03/24\"],"
                                             "\"presets\":[],\"series\":["
                                             "{\"data\":[1234.56,2000,1500.5],\"name\":\"Umsatz\",\"role\":\"bar\"},"
                                             "{\"data\":[100,150,120],\"name\":\"Rohertrag\",\"role\":\"line\"}]})"),
                              15000);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isPageLoaded(), 30000);
    // The script answers 0 as long as no chart exists, so it can be polled until the bar and the
    // line make 2.
    QTRY_COMPARE_WITH_TIMEOUT(jsInt(chart->view(), "(function(){var i=echarts.getInstanceByDom(document.getElementById('c'));"
                                                   "return i?i.getOption().series.length:0;})()"),
                              2, 20000);
}

void tst_ChartsLoopback::olapDrillReachesTheProgram()
{
    FglForm *form = startProgram(ArrayForm::formXml(
        {{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}, {"s_olap_meta", {"m_art", "m_name", "m_ebenen"}}},
        {"os_akt_zeilen", "os_akt_spalten", "os_total1", "od_dim", "od_ebene", "od_member"}));
    QVERIFY(form);
    auto *olap = form->findChild<OlapWidget *>();
    QVERIFY(olap);
    // The levels are set straight into the table; only the slice and the result travel over the
    // connection. The row count is set before the texts of the two rows.
    auto *meta = form->findChild<TableView *>(QStringLiteral("s_olap_meta"));
    meta->setArrCount(2);
    const QStringList zeit{"D", "Zeit", "Jahr>Monat>Tag"};
    const QStringList region{"D", "Region", "Land>Stadt"};
    for (int c = 0; c < 3; ++c) {
        meta->setText(zeit.at(c), 0, c);
        meta->setText(region.at(c), 1, c);
    }
    // One envelope carries the two slice fields ahead of the array. The three actions have
    // different IDs, so the reply alone tells which one the page triggered.
    runtime()->sendEnvelope(m_envelope++, programId,
                            "<DISPLAYTO ATTRIBUTE=\"-1\"><FIELDLIST><FIELD NAME=\"os_akt_zeilen\"/>"
                            "<FIELD NAME=\"os_akt_spalten\"/></FIELDLIST><VS><V>Zeit.Monat</V><V>Region.Land</V>"
                            "</VS></DISPLAYTO>"
                            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"2\" MAXARRSIZE=\"2\"><FIELDLIST>"
                            "<FIELD NAME=\"s_olap_result.*\"/></FIELDLIST>"
                            "<ON_ACTION_EVENT ACTION=\"olap_drill\" ID=\"31\"/>"
                            "<ON_ACTION_EVENT ACTION=\"olap_drillup\" ID=\"32\"/>"
                            "<ON_ACTION_EVENT ACTION=\"olap_reset\" ID=\"33\"/>"
                            + arrayRows({{"A&B/C", "CH", "10"}, {"Nord", "DE", "2,5"}}) + "</DISPLAYARRAY><WAITFOREVENT/>");
    // Monat lies below Jahr, so the rows can go up. This holds only once the slice field has
    // arrived and the levels are known.
    QTRY_VERIFY_WITH_TIMEOUT(olap->pendingScript().contains(QStringLiteral("\"upRow\":true")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(olap->isPageLoaded(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(jsInt(olap->view(), "document.querySelectorAll('th.row.drill').length"), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(form->isWaitingForResponse(), 10000);

    runJs(olap->view(), "document.querySelectorAll('th.row.drill')[0].click()");
    // 31 is the ID given to olap_drill. By the time the reply is out, the three fields read below
    // must already be filled, since the program needs them to answer the drill.
    QCOMPARE(replyId(runtime()->readReply(15000)), QStringLiteral("31"));
    QCOMPARE(WidgetHelper::fieldText(form->findFieldByName("od_dim")), QStringLiteral("Zeit"));
    QCOMPARE(WidgetHelper::fieldText(form->findFieldByName("od_ebene")), QStringLiteral("Monat"));
    QCOMPARE(WidgetHelper::fieldText(form->findFieldByName("od_member")), QStringLiteral("A&B/C"));

    // The reply has ended the wait, so the program has to ask for events again before the next
    // click can be answered.
    runtime()->sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    QTRY_VERIFY_WITH_TIMEOUT(form->isWaitingForResponse(), 10000);
    runJs(olap->view(), "document.getElementById('up-row').click()");
    QCOMPARE(replyId(runtime()->readReply(15000)), QStringLiteral("32"));

    runtime()->sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    QTRY_VERIFY_WITH_TIMEOUT(form->isWaitingForResponse(), 10000);
    // The reset has its own action as well and must come back as 33, not as another drill up.
    runJs(olap->view(), "document.getElementById('reset').click()");
    QCOMPARE(replyId(runtime()->readReply(15000)), QStringLiteral("33"));
}

TESK_WEBENGINE_TEST_MAIN(tst_ChartsLoopback)
#include "tst_chartsloopback.moc"
