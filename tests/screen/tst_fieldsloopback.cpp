/*
 * Sends protocol envelopes from a fake runtime over a real loopback connection and checks what
 * arrives in the fields and the table of a form. init() starts the session and one program with a
 * window, then puts the layout from formXml() directly into that window. The commands are handled
 * by the event loop after sendEnvelope() has returned, so the tests poll for the first visible
 * effect or wait for a reply before they compare the rest. Incident files lie in a directory that
 * outlasts a test and are therefore removed before and after each one.
 */
#include "TestMain.h"

#include "Context.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "Incidents.h"
#include "LoopbackSession.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "TableModel.h"
#include "TableView.h"
#include "WidgetHelper.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>

namespace {

// The program is started under this id and every envelope repeats it, which is how the commands
// find their handler.
constexpr int programId = 4712;

// Two fields and a screen array of six columns.
QString formXml()
{
    QString xml = QStringLiteral(
        "<Form name=\"f_loop\" width=\"60\" height=\"12\"><VBox><Grid>"
        "<FormField name=\"formonly.f1\" colName=\"f1\" sqlType=\"CHAR(10)\" fieldId=\"0\">"
        "<Edit width=\"10\" posX=\"0\" posY=\"0\" gridWidth=\"10\"/></FormField>"
        "<FormField name=\"formonly.f2\" colName=\"f2\" sqlType=\"CHAR(10)\" fieldId=\"1\">"
        "<Edit width=\"10\" posX=\"0\" posY=\"1\" gridWidth=\"10\"/></FormField></Grid>"
        "<Table tabName=\"s_arr\" pageSize=\"8\">");
    QString links;
    // Field ids 0 and 1 belong to f1 and f2, so the columns continue at 2: c0 gets 2 and c5 gets
    // 7. The links must use the same numbers as the columns, and they are collected separately
    // because they belong into the RecordView behind the table.
    for (int c = 0; c < 6; ++c) {
        xml += QStringLiteral("<TableColumn name=\"s_arr.c%1\" colName=\"c%1\" sqlType=\"CHAR(10)\" fieldId=\"%2\">"
                              "<Edit width=\"6\"/></TableColumn>")
                   .arg(c)
                   .arg(c + 2);
        links += QStringLiteral("<Link colName=\"c%1\" fieldIdRef=\"%2\"/>").arg(c).arg(c + 2);
    }
    return xml + QStringLiteral("</Table></VBox><RecordView tabName=\"formonly\"><Link colName=\"f1\" fieldIdRef=\"0\"/>"
                                "<Link colName=\"f2\" fieldIdRef=\"1\"/></RecordView><RecordView tabName=\"s_arr\">")
           + links + QStringLiteral("</RecordView></Form>");
}

// Builds texts that tell their own position. The subscript counts from 1 and the values from 0, so
// row(2, 6) ends with "r2c5". The number of values can be chosen to produce a row that does not
// fit the table.
QByteArray row(int subscript, int values)
{
    QByteArray text = "<ROW SUBSCRIPT=\"" + QByteArray::number(subscript) + "\"><VS>";
    for (int v = 0; v < values; ++v)
        text += "<V>r" + QByteArray::number(subscript) + "c" + QByteArray::number(v) + "</V>";
    return text + "</VS></ROW>";
}

// Reads the directory anew on each call, so it can be polled until a file turns up.
QStringList incidentFiles(const QString &kind)
{
    return QDir(TESK::pendingIncidentDir()).entryList({kind + QStringLiteral("_*.log")}, QDir::Files);
}

// Deletes only the two kinds these tests provoke and leaves other incident files alone.
void removeIncidents()
{
    const QDir dir(TESK::pendingIncidentDir());
    for (const QString &kind : {QStringLiteral("nextfieldloop"), QStringLiteral("arraydrift")}) {
        for (const QString &name : incidentFiles(kind))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

// A program driven over loopback by a fake runtime: values into fields, cursor moves and
// screen-array rows.
class tst_FieldsLoopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void displayClearAndNextField();
    void nextFieldLoopIsBrokenOverTheWire();
    void driftingRowIsSkipped();
    void tenThousandRows();
    void rowsWithMarkupAreShownBeforeTheNextReply();

private:
    // Returns null if the session could not start the program, which makes init() fail before a
    // test touches m_form.
    FglForm *startProgram();
    QString text(const QString &name) const { return WidgetHelper::fieldText(m_form->findFieldByName(name)); }
    void startInput();

    LoopbackSession m_session;
    FakeRuntime *m_runtime = nullptr;
    ScreenHandler *m_handler = nullptr;
    FglForm *m_form = nullptr;
};

void tst_FieldsLoopback::init()
{
    ScreenHandler::setRecording(false);
    removeIncidents();
    QVERIFY(m_session.start());
    m_runtime = m_session.runtime();
    QVERIFY(startProgram());
}

void tst_FieldsLoopback::cleanup()
{
    m_runtime = nullptr;
    m_session.stop();
    // Done after the session has stopped, so that files written during the shutdown are caught
    // too.
    removeIncidents();
}

FglForm *tst_FieldsLoopback::startProgram()
{
    m_handler = m_session.startProgram(QStringLiteral("fields"), 1, programId,
                                       "<CREATEWINDOW NAME=\"w_loop\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" "
                                       "H=\"20\" W=\"78\" SOURCE=\"loop\"/>");
    if (!m_handler)
        return nullptr;
    m_form = m_handler->currForm();
    // The form layout is another command's work; here the window gets it directly.
    QDomDocument document;
    document.setContent(formXml());
    m_form->setFormLayout(document);
    m_form->resize(640, 420);
    return m_form;
}

// Calls the handler directly because the start of an input is only the preparation here. Both
// fields are enabled before the focus is set, and the cursor then stands in f1.
void tst_FieldsLoopback::startInput()
{
    m_handler->setFormOpts(QStringLiteral("INPUT"), true, 0);
    m_handler->setFieldEnabled(QStringLiteral("f1"), true, false, -1);
    m_handler->setFieldEnabled(QStringLiteral("f2"), true, false, -1);
    m_handler->setFieldFocus();
}

void tst_FieldsLoopback::displayClearAndNextField()
{
    m_runtime->sendEnvelope(2, programId,
                            "<DISPLAYTO ATTRIBUTE=\"-1\"><FIELDLIST><FIELD NAME=\"f1\"/><FIELD NAME=\"f2\"/></FIELDLIST>"
                            "<VS><V>Hello</V><V>World</V></VS></DISPLAYTO>");
    QTRY_COMPARE(text("f1"), QStringLiteral("Hello"));
    // Both values came in one command, so once f1 has its text a plain comparison is enough for
    // f2.
    QCOMPARE(text("f2"), QStringLiteral("World"));
    m_runtime->sendEnvelope(3, programId, "<CLEAR NAME=\"f2\"/>");
    QTRY_COMPARE(text("f2"), QString());
    QCOMPARE(text("f1"), QStringLiteral("Hello"));

    startInput();
    QCOMPARE(m_form->currentWidget(), qobject_cast<QWidget *>(m_form->findFieldByName("f1")));
    m_runtime->sendEnvelope(4, programId, "<NEXTFIELD FIELD=\"f2\"/>");
    QTRY_COMPARE(m_form->currentWidget(), qobject_cast<QWidget *>(m_form->findFieldByName("f2")));
}

void tst_FieldsLoopback::nextFieldLoopIsBrokenOverTheWire()
{
    startInput();
    QByteArray commands;
    // All commands name the field that already has the cursor, so the handler sees nothing but
    // repeats. They travel in one envelope.
    for (int i = 0; i < 30; ++i)
        commands += "<NEXTFIELD FIELD=\"f1\"/>";
    // All 30 within the loop window, however slowly they are read.
    m_handler->setClock([] { return qint64(1000000); });
    m_runtime->sendEnvelope(5, programId, commands);
    QTRY_COMPARE(incidentFiles(QStringLiteral("nextfieldloop")).size(), 1);
    // Breaking the loop leaves the form ready for the user, and the repeat counter starts again
    // from zero.
    QVERIFY(m_form->isWaitingForResponse());
    QCOMPARE(m_handler->nextFieldRepeatCount(), 0);
    QFile file(QDir(TESK::pendingIncidentDir()).filePath(incidentFiles(QStringLiteral("nextfieldloop")).first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString incident = QString::fromUtf8(file.readAll());
    QVERIFY(incident.startsWith(QStringLiteral("TESK5 NEXTFIELD LOOP BROKEN\n")));
    QVERIFY(incident.contains(QStringLiteral("field        : f1\n")));
    // The clock set above stands still, so the time span is exactly 0 ms however long the run
    // takes.
    QVERIFY(incident.contains(QStringLiteral("repeats      : 30 in 0 ms\n")));
}

void tst_FieldsLoopback::driftingRowIsSkipped()
{
    m_runtime->sendEnvelope(6, programId,
                            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"3\" MAXARRSIZE=\"3\"><FIELDLIST>"
                            "<FIELD NAME=\"s_arr.*\"/></FIELDLIST></DISPLAYARRAY>");
    // The rows of the next envelope carry no record name and find their table through this field
    // list, so it has to be in place first.
    QTRY_VERIFY(m_handler->getCurrentContext() && !m_handler->getCurrentContext()->fieldList().isEmpty());
    // A row without a record name goes to the dialog's tables; five values for six columns.
    m_runtime->sendEnvelope(7, programId, "<WAITFOREVENT><ROWS>" + row(1, 5) + row(2, 6) + "</ROWS></WAITFOREVENT>");
    // The fields of the columns are children of the table view, so any column leads to it.
    auto *table = qobject_cast<TableView *>(m_form->findFieldByName("s_arr.c0")->parent());
    QVERIFY(table);
    // Subscript 2 is row 1 in the model. Rows are sent in order, so when this text is there the
    // short row before it has been dealt with.
    QTRY_COMPARE(table->tableModel()->storedText(1, 5), QStringLiteral("r2c5"));
    // The short row is dropped as a whole: even its first column stays empty, although a value for
    // it was sent. Otherwise texts could end up in the wrong column.
    QCOMPARE(table->tableModel()->storedText(0, 0), QString());
    QCOMPARE(incidentFiles(QStringLiteral("arraydrift")).size(), 1);
    QVERIFY(m_runtime->isConnected());
}

void tst_FieldsLoopback::tenThousandRows()
{
    constexpr int rows = 10000;
    QByteArray commands = "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"" + QByteArray::number(rows) + "\" MAXARRSIZE=\""
                          + QByteArray::number(rows) + "\"><FIELDLIST><FIELD NAME=\"s_arr.*\"/></FIELDLIST><ROWS>";
    for (int r = 1; r <= rows; ++r)
        commands += row(r, 6);
    commands += "</ROWS></DISPLAYARRAY><WAITFOREVENT/>";
    QElapsedTimer timer;
    timer.start();
    m_runtime->sendEnvelope(8, programId, commands);
    auto *table = qobject_cast<TableView *>(m_form->findFieldByName("s_arr.c0")->parent());
    QVERIFY(table);
    // The row count alone does not prove that the texts have arrived, so the very last cell is
    // read too: row 9999, column 5 holds "r10000c5".
    QTRY_VERIFY_WITH_TIMEOUT(table->tableModel()->rowCount() == rows
                                 && table->tableModel()->storedText(rows - 1, 5) == QLatin1String("r10000c5"),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->isWaitingForResponse(), 30000);
    // The time is only printed. The one limit on it is the 30 seconds of the waits above.
    qInfo("10000 rows over loopback shown after %lld ms", static_cast<long long>(timer.elapsed()));
    QTRY_VERIFY(m_form->isVisible());
    table->scrollToBottom();
    saveScreenshot(m_form, QStringLiteral("screen-array-10000-rows-bottom"));
    // Reads through the model attached to the view, so this checks what the user gets to see and
    // not just what was stored.
    QCOMPARE(table->model()->index(rows - 1, 0).data().toString(), QStringLiteral("r10000c0"));
}

void tst_FieldsLoopback::rowsWithMarkupAreShownBeforeTheNextReply()
{
    m_runtime->sendEnvelope(9, programId,
                            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"3\" MAXARRSIZE=\"3\"><FIELDLIST>"
                            "<FIELD NAME=\"s_arr.*\"/></FIELDLIST><ROWS><ROW SUBSCRIPT=\"1\" BGCOLOR=\"yellow\"><VS>"
                            "<V>a &amp; b</V><V><![CDATA[<c>]]></V><V/><V>  </V><V> d </V><V>&#x41;&lt;</V></VS></ROW>"
                            "<ROW SUBSCRIPT=\"3\"><VS><V>1</V><V>2</V><V>3</V><V>4</V><V>5</V><V FGCOLOR=\"Red\">6</V>"
                            "</VS></ROW></ROWS></DISPLAYARRAY><WAITFOREVENT/>"
                            "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>");
    // The front call is the last command of the envelope, so its answer marks the point at which
    // the rows before it must have been shown.
    const QByteArray reply = m_runtime->readReply();
    QVERIFY2(reply.startsWith("<TRIGGERED") && reply.contains("<SV>"), reply.constData());
    // The answer waits behind the rows and the armed form: the rows are in the table by then.
    auto *table = qobject_cast<TableView *>(m_form->findFieldByName("s_arr.c0")->parent());
    QVERIFY(table);
    const TableModel *model = table->tableModel();
    QStringList first;
    for (int c = 0; c < 6; ++c)
        first << model->storedText(0, c);
    // Entities and CDATA are resolved, a missing value and one made of blanks both become empty,
    // and " d " loses its outer blanks. The last value joins a character reference and an entity
    // to "A<".
    QCOMPARE(first, (QStringList{"a & b", "<c>", "", "", "d", "A<"}));
    // Subscript 2 was never sent. Its row exists but stays empty, and the row with subscript 3
    // keeps its own place instead of moving up.
    QCOMPARE(model->storedText(1, 0), QString());
    QCOMPARE(model->storedText(2, 5), QStringLiteral("6"));
    // The colour was given for the whole row, so it also applies to this cell, which has no text.
    QVERIFY(model->index(0, 3).data(Qt::BackgroundRole).isValid());
    // The name was sent as "Red" and is kept in lower case.
    QCOMPARE(model->index(2, 5).data(TableModel::ForegroundNameRole).toString(), QStringLiteral("red"));
    QVERIFY(!model->index(2, 4).data(Qt::BackgroundRole).isValid());
    // Both rows have six values for six columns; the empty ones count, so neither is taken for a
    // drifting row.
    QVERIFY(incidentFiles(QStringLiteral("arraydrift")).isEmpty());
}

TESK_TEST_MAIN(tst_FieldsLoopback)
#include "tst_fieldsloopback.moc"
