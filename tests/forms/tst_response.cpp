/*
 * Checks the reply text that Response builds from a queued event and the state of a form: the
 * attributes of each TRIGGERED element, the field or array values below it and the form flags a
 * reply consumes. Most tests set up a DialogFixture, queue an event and either read attributes
 * from a Response directly or pass the full text of replyText() through parseReply(), which reads
 * it as the receiving side would. Warnings raised on the way are gathered in a global list by a
 * message handler that init() installs and cleanup() removes.
 */
#include "TestMain.h"

#include "DialogFixture.h"
#include "Dialog.h"
#include "Response.h"
#include "RingMenu.h"
#include "WidgetHelper.h"

#include <QDomDocument>
#include <QElapsedTimer>

namespace {

// Global because a Qt message handler is a plain function without user data. init() empties it, so
// a test sees only warnings of its own run.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;
// Warnings are kept and not passed on, so they don't show in the test log; other message types
// still reach the handler that was installed before.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// One TRIGGERED element of a reply, read back the way the 4GL side reads it: after the
// protocol engine's last step, which turns every "&amp;#x0A;" into "&#x0A;".
struct Element
{
    // A map has no order, so tests that compare it don't depend on the order of attributes in the
    // text; singleReplyText() checks that order.
    QMap<QString, QString> attributes;
    QList<QMap<QString, QString>> svAttributes; // SVS/SV attributes
    QStringList values;                         // SVS/SV texts
    QList<int> subscripts;                      // SYNCROWS/ROW
    // Runs parallel to subscripts: entry i holds the values of the row numbered subscripts[i].
    QList<QStringList> rowValues;
    // Tells a missing SVS element from one without any SV, as both leave values empty.
    bool hasSvs = false;
    bool hasSyncRows = false;
};

QMap<QString, QString> attributesOf(const QDomElement &element)
{
    QMap<QString, QString> result;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        result.insert(map.item(i).nodeName(), map.item(i).nodeValue());
    return result;
}

// Returns one Element for each TRIGGERED element, or an empty list as soon as one part can't be
// parsed or has another root. Callers therefore compare the size before they use first() or at().
QList<Element> parseReply(QString reply)
{
    // Must happen before parsing: the XML parser then reads "&#x0A;" as a line feed, whereas
    // "&amp;#x0A;" would come out as literal text.
    reply.replace(QStringLiteral("&amp;#x0A;"), QStringLiteral("&#x0A;"));
    QList<Element> elements;
    // A batch is one element a line; a single element is one indented document.
    const QStringList parts = reply.contains(QStringLiteral("CNT=\"")) ? reply.split(QLatin1Char('\n'))
                                                                        : QStringList{reply};
    for (const QString &part : parts) {
        QDomDocument document;
        // auto and the plain negation below work whether setContent() returns a bool or a result
        // object.
        const auto parsed = document.setContent(part);
        if (!parsed) {
            qWarning("reply part is no XML: %s", qPrintable(part));
            return {};
        }
        const QDomElement root = document.documentElement();
        Element element;
        if (root.tagName() != QLatin1String("TRIGGERED"))
            return {};
        element.attributes = attributesOf(root);
        // Only direct children are looked at, so the SVS inside a ROW doesn't count as field
        // values of the element.
        const QDomElement svs = root.firstChildElement(QStringLiteral("SVS"));
        element.hasSvs = !svs.isNull();
        // With no SVS element, svs is null, its first child is null too, and the loop doesn't run.
        for (QDomElement sv = svs.firstChildElement(QStringLiteral("SV")); !sv.isNull();
             sv = sv.nextSiblingElement(QStringLiteral("SV"))) {
            element.svAttributes << attributesOf(sv);
            element.values << sv.text();
        }
        const QDomElement rows = root.firstChildElement(QStringLiteral("SYNCROWS"));
        element.hasSyncRows = !rows.isNull();
        for (QDomElement row = rows.firstChildElement(QStringLiteral("ROW")); !row.isNull();
             row = row.nextSiblingElement(QStringLiteral("ROW"))) {
            // A missing or non-numeric SUBSCRIPT reads as 0, which no expected row list contains,
            // as rows count from 1.
            element.subscripts << row.attribute(QStringLiteral("SUBSCRIPT")).toInt();
            QStringList values;
            const QDomElement rowSvs = row.firstChildElement(QStringLiteral("SVS"));
            for (QDomElement sv = rowSvs.firstChildElement(QStringLiteral("SV")); !sv.isNull();
                 sv = sv.nextSiblingElement(QStringLiteral("SV"))) {
                values << sv.text();
                // Values in a row are expected to carry no attributes. The extra marker makes the
                // comparison with the plain cell texts fail if one does.
                if (sv.hasAttributes())
                    values << QStringLiteral("<attributes>");
            }
            element.rowValues << values;
        }
        elements << element;
    }
    return elements;
}

// Gives an event without a cell or a leave count; tests that need these set them on the returned
// copy.
Fgl::Event queued(const QString &id, const QString &inField = QString())
{
    Fgl::Event e;
    e.id = id;
    e.inField = inField;
    return e;
}

// An empty list gives an empty string, which is how the data rows write "no rows sent".
QString joined(const QList<int> &rows)
{
    QStringList texts;
    for (int row : rows)
        texts << QString::number(row);
    return texts.join(QLatin1Char(','));
}

} // namespace

class tst_Response : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checkId_data();
    void checkId();
    void resolve_data();
    void resolve();
    void singleReplyText();
    void bufferTouchedAfterField();
    void inField_data();
    void inField();
    void inFieldFromCurrentWidget();
    void arrayPosition_data();
    void arrayPosition();
    void inputValues();
    void passwordMaskedInTraceOnly();
    void syncRows_data();
    void syncRows();
    void arrayValuesKeepWhatWasTyped_data();
    void arrayValuesKeepWhatWasTyped();
    void batchedReply();
    void noValuesWithoutSyncFlag();
};

void tst_Response::init()
{
    g_warnings.clear();
    // The earlier handler is kept so that cleanup() can put it back; without that, each run would
    // chain collectWarnings() to itself.
    g_previousHandler = qInstallMessageHandler(collectWarnings);
}

void tst_Response::cleanup()
{
    qInstallMessageHandler(g_previousHandler);
}

// An id may hold letters and digits, also those outside ASCII. The single exception is the exact
// text "-999"; "-998" fails at its minus sign.
void tst_Response::checkId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("problem"); // position and character, or the empty-id text

    const QString invalid = QStringLiteral("Invalid TRIGGERED ID");
    QTest::newRow("digits") << "12" << QString() << QString();
    QTest::newRow("letters and digits") << "Accept2" << QString() << QString();
    QTest::newRow("umlaut letter") << QStringLiteral("f\u00e4ll1") << QString() << QString();
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << QString() << QString();
    QTest::newRow("quit reply of the client") << "-999" << QString() << QString();
    // The expected text spans the form line and the blank line after it, so the layout of the
    // message is checked as well.
    QTest::newRow("empty") << "" << "TRIGGERED ID is empty" << "Form: f_test\n\nThe protocol sent";
    // Positions count from 0: in "12 3" the blank is at position 2.
    QTest::newRow("blank") << "12 3" << invalid << "position 2: ' '";
    QTest::newRow("underscore") << "a_b" << invalid << "position 1: '_'";
    QTest::newRow("minus") << "-12" << invalid << "position 0: '-'";
    QTest::newRow("other negative") << "-998" << invalid << "position 0: '-'";
    QTest::newRow("non-letter symbol above ascii") << QStringLiteral("a\u00a7") << invalid
                                                   << QStringLiteral("position 1: '\u00a7'");
}

void tst_Response::checkId()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, problem);
    QString gotTitle;
    QString gotText;
    const bool ok = Response::checkId(id, QStringLiteral("f_test"), &gotTitle, &gotText);
    // An empty title in the data means a valid id, so one column gives both the expected result
    // and the expected title.
    QCOMPARE(ok, title.isEmpty());
    QCOMPARE(gotTitle, title);
    if (!title.isEmpty()) {
        QVERIFY2(gotText.contains(problem), qPrintable(gotText));
        QVERIFY(gotText.startsWith(QStringLiteral("Form: f_test\n")));
    }
    // Only the message for an invalid character quotes the id; the one for an empty id has none to
    // show.
    if (title == QLatin1String("Invalid TRIGGERED ID"))
        QVERIFY(gotText.contains(QStringLiteral("TRIGGERED id: '%1'").arg(id)));
}

// ACCEPT, INTERRUPT and -999 pass without a handler. Another id must belong to a registered
// handler or the reply's ID is empty, and the warning comes only if the dialog has handlers at
// all.
void tst_Response::resolve_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withHandlers");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<bool>("warned");

    QTest::newRow("ACCEPT without handlers") << "ACCEPT" << false << "ACCEPT" << false;
    QTest::newRow("INTERRUPT with handlers") << "INTERRUPT" << true << "INTERRUPT" << false;
    QTest::newRow("quit reply") << "-999" << true << "-999" << false;
    QTest::newRow("registered handler") << "13" << true << "13" << false;
    QTest::newRow("unknown id with handlers") << "99" << true << "" << true;
    QTest::newRow("unknown id without handlers") << "99" << false << "" << false;
    // The comparison is case-sensitive, so "accept" is treated as an ordinary unknown id.
    QTest::newRow("case matters for ACCEPT") << "accept" << true << "" << true;
}

void tst_Response::resolve()
{
    QFETCH(QString, id);
    QFETCH(bool, withHandlers);
    QFETCH(QString, expectedId);
    QFETCH(bool, warned);

    DialogFixture fixture(Fgl::INPUT);
    if (withHandlers) {
        fixture.addHandler(Fgl::BEFORE_FIELD, QStringLiteral("12"), QStringLiteral("a"));
        fixture.addHandler(Fgl::ONKEY, QStringLiteral("13"), QStringLiteral("3000"));
    }
    Response response(queued(id), fixture.form.get(), false);
    QCOMPARE(response.attribute(QStringLiteral("ID")), expectedId);
    // QStringList::contains() compares whole entries, so the warning text must match exactly.
    QCOMPARE(g_warnings.contains(QStringLiteral("Event not found")), warned);
}

void tst_Response::singleReplyText()
{
    // The exact text: attributes in the builder's order, one space per level, a line feed
    // after every element, and the envelope id of the program's handler.
    DialogFixture fixture(Fgl::INPUT);
    fixture.form->setLastCursor(0, 3); // cursor after the third character
    fixture.context->addField(fixture.addLineEdit(QStringLiteral("a")));
    // LASTCURSOR counts from 1: the cursor position 3 set above is written as 4. A field without
    // text gives an SV element that closes itself.
    QCOMPARE(Response::replyText(queued(QStringLiteral("ACCEPT")), fixture.form.get(), 7),
             QStringLiteral("<TRIGGERED ID=\"ACCEPT\" BUFFERTOUCHED=\"0\" LASTCURSOR=\"4\" ENVELOPEID=\"7\">\n"
                            " <SVS>\n"
                            "  <SV FN=\"a\" T=\"0\"/>\n"
                            " </SVS>\n"
                            "</TRIGGERED>\n"));

    // With no fields in the dialog there is no SVS, and the TRIGGERED element closes itself. The
    // cursor was not set here, which gives LASTCURSOR 1.
    DialogFixture menu(Fgl::MENU);
    QCOMPARE(Response::replyText(queued(QStringLiteral("ACCEPT")), menu.form.get(), 0),
             QStringLiteral("<TRIGGERED ID=\"ACCEPT\" BUFFERTOUCHED=\"0\" LASTCURSOR=\"1\" ENVELOPEID=\"0\"/>\n"));
}

void tst_Response::bufferTouchedAfterField()
{
    DialogFixture fixture(Fgl::INPUT);
    fixture.addHandler(Fgl::AFTER_FIELD, QStringLiteral("21"), QStringLiteral("a"));
    fixture.addHandler(Fgl::ONKEY, QStringLiteral("22"), QStringLiteral("3000"));
    // The order of the replies below matters, since they share this one flag: 22 reads it, 21
    // reads and clears it, and the second 22 finds it cleared.
    fixture.form->setBufferTouched();

    // A key handler leaves the flag alone; AFTER FIELD sends it and clears it.
    QCOMPARE(Response(queued(QStringLiteral("22")), fixture.form.get(), false).attribute("BUFFERTOUCHED"), "1");
    QCOMPARE(Response(queued(QStringLiteral("21")), fixture.form.get(), false).attribute("BUFFERTOUCHED"), "1");
    QVERIFY(!fixture.form->bufferTouched());
    QCOMPARE(Response(queued(QStringLiteral("22")), fixture.form.get(), false).attribute("BUFFERTOUCHED"), "0");
}

void tst_Response::inField_data()
{
    QTest::addColumn<QString>("eventField");
    QTest::addColumn<QString>("menu"); // none, enabled, disabled, dialog
    QTest::addColumn<bool>("present");

    // INFIELD is left out when an enabled ring menu or a dialog menu is on top; a disabled or
    // destroyed ring menu doesn't hold it back.
    QTest::newRow("event names the field") << "cust.name" << "none" << true;
    QTest::newRow("disabled ring menu on top") << "cust.name" << "disabled" << true;
    QTest::newRow("null ring menu on top") << "cust.name" << "null" << true;
    QTest::newRow("enabled ring menu on top") << "cust.name" << "enabled" << false;
    QTest::newRow("dialog menu attached") << "cust.name" << "dialog" << false;
    QTest::newRow("no field and no current widget") << "" << "none" << false;
}

void tst_Response::inField()
{
    QFETCH(QString, eventField);
    QFETCH(QString, menu);
    QFETCH(bool, present);

    DialogFixture fixture(Fgl::INPUT);
    std::unique_ptr<RingMenu> ringMenu;
    std::unique_ptr<Dialog> dialog;
    if (menu == QLatin1String("enabled") || menu == QLatin1String("disabled")) {
        ringMenu = std::make_unique<RingMenu>(QStringLiteral("Menu"), fixture.form.get(), QString());
        ringMenu->setEnabled(menu == QLatin1String("enabled"));
        fixture.form->setMenu(ringMenu.get());
    } else if (menu == QLatin1String("null")) {
        // A ring menu the server closed meanwhile.
        ringMenu = std::make_unique<RingMenu>(QStringLiteral("Menu"), fixture.form.get(), QString());
        fixture.form->setMenu(ringMenu.get());
        // The menu is destroyed while it is still the form's menu, so the reply has to notice that
        // it is gone and behave as if none were set.
        ringMenu.reset();
    } else if (menu == QLatin1String("dialog")) {
        dialog = std::make_unique<Dialog>(QStringLiteral("Menu"), QString(), QString(), QString(),
                                          fixture.form.get(), Qt::WindowFlags(), false);
        fixture.form->setDialog(dialog.get());
    }
    Response response(queued(QStringLiteral("ACCEPT"), eventField), fixture.form.get(), false);
    QCOMPARE(response.attribute(QStringLiteral("INFIELD")), present ? eventField : QString());
    // attribute() gives an empty string for a missing attribute as well, so the text is searched
    // to prove that INFIELD is absent and not merely empty.
    QCOMPARE(response.text().contains(QStringLiteral("INFIELD=")), present);
    // Locals are destroyed in reverse order, so the dialog goes before the fixture's form.
    // Detaching it first leaves the form no pointer to a deleted dialog.
    fixture.form->setDialog(nullptr);
}

void tst_Response::inFieldFromCurrentWidget()
{
    DialogFixture fixture(Fgl::INPUT);
    LineEdit *edit = fixture.addLineEdit(QStringLiteral("cust_name"));
    // Used only as a fallback: the first reply has no field in its event and takes this widget's
    // object name.
    fixture.form->setCurrentWidget(edit);
    // The event's own field wins over the current widget.
    QCOMPARE(Response(queued(QStringLiteral("ACCEPT")), fixture.form.get(), false).attribute("INFIELD"),
             QStringLiteral("cust_name"));
    QCOMPARE(Response(queued(QStringLiteral("ACCEPT"), QStringLiteral("other")), fixture.form.get(), false)
                 .attribute("INFIELD"),
             QStringLiteral("other"));
}

void tst_Response::arrayPosition_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("reorder");
    QTest::addColumn<bool>("sortAllowed");
    QTest::addColumn<bool>("withCell");
    QTest::addColumn<int>("arrCount");
    QTest::addColumn<QString>("expected"); // ARRCOUNT/SCRLINE/ARRLINE

    // Ten rows "0".."9" shown in descending order: view row 2 holds source row 7.
    QTest::newRow("sorted display array") << int(Fgl::DISPLAYARRAY) << true << true << true << 10 << "10/3/8";
    // When the form doesn't allow sorting, the row isn't mapped back to the source, so ARRLINE
    // equals SCRLINE.
    QTest::newRow("program sorts (ON KEY F29)") << int(Fgl::DISPLAYARRAY) << true << false << true << 10
                                                << "10/3/3";
    QTest::newRow("input array, sorted") << int(Fgl::INPUTARRAY) << true << true << true << 10 << "10/3/8";
    // Without a cell, both lines come from the options set in the test, 4 and 6.
    QTest::newRow("no cell: the options") << int(Fgl::DISPLAYARRAY) << true << true << false << 10 << "10/4/6";
    QTest::newRow("ARRCOUNT 0 written as 1") << int(Fgl::DISPLAYARRAY) << true << true << false << 0 << "1/4/6";
    // All three attributes are missing, so joining three empty strings leaves just the two
    // slashes.
    QTest::newRow("INPUT has none") << int(Fgl::INPUT) << true << true << true << 10 << "//";
    // The form's own filter refuses the sort: view row 2 is program row 3.
    QTest::newRow("the form's filter keeps program order") << int(Fgl::DISPLAYARRAY) << false << true << true
                                                           << 10 << "10/3/3";
}

void tst_Response::arrayPosition()
{
    QFETCH(int, state);
    QFETCH(bool, reorder);
    QFETCH(bool, sortAllowed);
    QFETCH(bool, withCell);
    QFETCH(int, arrCount);
    QFETCH(QString, expected);

    DialogFixture fixture(state, 10, 1);
    fixture.attachDescendingTable(state, reorder);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), arrCount);
    fixture.context->setOption(QStringLiteral("SCRLINE"), 4);
    fixture.context->setOption(QStringLiteral("ARRLINE"), 6);
    fixture.form->setSortAllowed(sortAllowed);
    // Keeps the field values out of the reply, as only the position attributes matter here.
    fixture.form->setSendFieldValues(false);

    Fgl::Event e = queued(QStringLiteral("ACCEPT"));
    if (withCell)
        e.cell = QPersistentModelIndex(fixture.proxy->index(2, 0));
    // Checks the fixture before the reply: if the proxy didn't reorder the rows as the data
    // assumes, the expected ARRLINE would mean nothing.
    QCOMPARE(fixture.proxy->mapToSource(fixture.proxy->index(2, 0)).row(), reorder ? 7 : 2);
    Response response(e, fixture.form.get(), false);
    QCOMPARE(QStringList({response.attribute("ARRCOUNT"), response.attribute("SCRLINE"),
                          response.attribute("ARRLINE")})
                 .join(QLatin1Char('/')),
             expected);
}

void tst_Response::inputValues()
{
    // One SV per dialog field in list order: FN the object name, T the touched property, the
    // value through the field access; a column delegate gives its name only, a destroyed
    // field keeps its place empty.
    DialogFixture fixture(Fgl::CONSTRUCT, 2, 1);
    fixture.context->setOption(QStringLiteral("WITHOUT_DEFAULTS"), 1);
    LineEdit *name = fixture.addLineEdit(QStringLiteral("name"), QStringLiteral("Meier"));
    LineEdit *city = fixture.addLineEdit(QStringLiteral("city"), QStringLiteral("Bern"));
    LineEdit *gone = fixture.addLineEdit(QStringLiteral("gone"), QStringLiteral("x"));
    auto *delegate = qobject_cast<LineEditDelegate *>(fixture.view->itemDelegateForColumn(0));
    delegate->setObjectName(QStringLiteral("col0"));
    city->setProperty("touched", true);
    fixture.context->addField(name);
    fixture.context->addField(city);
    fixture.context->addField(gone);
    fixture.context->addField(delegate);
    // Deleted only after it was added, so the dialog's list still has its place. The third SV must
    // come out with an empty name and value, not vanish and shift the ones after it.
    delete gone;

    const QList<Element> reply = parseReply(Response::replyText(queued(QStringLiteral("ACCEPT")), fixture.form.get(), 3));
    QCOMPARE(reply.size(), 1);
    QVERIFY(reply.first().hasSvs);
    QVERIFY(!reply.first().hasSyncRows);
    const QList<QMap<QString, QString>> &sv = reply.first().svAttributes;
    QCOMPARE(sv.size(), 4);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    QCOMPARE(sv.at(0), (QMap<QString, QString>{{"FN", "name"}, {"T", "0"}}));
    QCOMPARE(sv.at(1), (QMap<QString, QString>{{"FN", "city"}, {"T", "1"}}));
    QCOMPARE(sv.at(2), (QMap<QString, QString>{{"FN", ""}, {"T", "0"}}));
    QCOMPARE(sv.at(3), (QMap<QString, QString>{{"FN", "col0"}, {"T", "0"}}));
    // Expected texts are read through WidgetHelper, so the test asks for the same text as the
    // field access gives, whatever form that takes. The delegate and the deleted field have none.
    QCOMPARE(reply.first().values,
             QStringList({WidgetHelper::fieldText(name), WidgetHelper::fieldText(city), QString(), QString()}));
    QCOMPARE(reply.first().attributes.value("ENVELOPEID"), "3");
}

void tst_Response::passwordMaskedInTraceOnly()
{
    DialogFixture fixture(Fgl::INPUT);
    fixture.context->setOption(QStringLiteral("WITHOUT_DEFAULTS"), 1);
    LineEdit *user = fixture.addLineEdit(QStringLiteral("user"), QStringLiteral("anna"));
    // The password holds markup characters, so its text in the reply is escaped and differs from
    // what was typed; masking has to cover the escaped form in full.
    LineEdit *password = fixture.addLineEdit(QStringLiteral("pw"), QStringLiteral("s3cret&<x>"));
    // The echo mode is all that sets this field apart from the user field, and it decides that the
    // trace shows "***".
    password->setEchoMode(QLineEdit::Password);
    fixture.context->addField(user);
    fixture.context->addField(password);

    const QString wire = Response::replyText(queued(QStringLiteral("ACCEPT")), fixture.form.get(), 1);
    // traceText() is given only the reply text, not the form or its fields. The wire text must
    // keep the real value.
    const QString trace = Response::traceText(wire);
    QCOMPARE(parseReply(wire).first().values, QStringList({"anna", "s3cret&<x>"}));
    QCOMPARE(parseReply(trace).first().values, QStringList({"anna", "***"}));
    // The screen handler may trim what it sends; the trace still finds it.
    QCOMPARE(Response::traceText(wire.trimmed()), trace.trimmed());
    // A reply without a password field is recorded as it is.
    const QString other = QStringLiteral("<TRIGGERED ID=\"1\"/>");
    QCOMPARE(Response::traceText(other), other);
}

void tst_Response::syncRows_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("cellRow");        // view row of the event's cell, -1 none
    QTest::addColumn<int>("arrCount");
    QTest::addColumn<int>("scrLine");
    QTest::addColumn<int>("firstChanged");
    QTest::addColumn<bool>("countChanged");  // ARRCOUNT set since the last reply
    QTest::addColumn<QString>("rows");

    // ACCEPT and INTERRUPT send rows 1 to ARRCOUNT, whatever the cursor line or the event's cell.
    QTest::newRow("ACCEPT sends every row") << "ACCEPT" << -1 << 3 << 2 << 0 << false << "1,2,3";
    QTest::newRow("INTERRUPT as well") << "INTERRUPT" << 1 << 3 << 2 << 0 << false << "1,2,3";
    // The cell's view row 1 is row 2. A first changed row of 2 extends the list to the end of the
    // array, hence 2 to 5; with 0 in the next case only the cell's own row goes.
    QTest::newRow("event row after an insert") << "12" << 1 << 5 << 2 << 2 << false << "2,3,4,5";
    QTest::newRow("event row only") << "12" << 3 << 5 << 2 << 0 << false << "4";
    QTest::newRow("no cell: the cursor line") << "12" << -1 << 5 << 3 << 0 << false << "3";
    // Rows count from 1, so a cursor line of 0 is raised to the first row.
    QTest::newRow("no cell, cursor line 0") << "12" << -1 << 5 << 0 << 0 << false << "1";
    QTest::newRow("count changed to 1") << "12" << -1 << 1 << 1 << 0 << true << "2";
    QTest::newRow("count changed to 4") << "12" << -1 << 4 << 1 << 0 << true << "3,4";
    // The first changed row 4 is past the count of 3, so nothing is added to the cell's row 1.
    QTest::newRow("changed row beyond count ignored") << "12" << 0 << 3 << 1 << 4 << false << "1";
    // The SYNCROWS element is still expected, just without any ROW in it.
    QTest::newRow("ACCEPT with empty array") << "ACCEPT" << -1 << 0 << 1 << 0 << false << "";
}

void tst_Response::syncRows()
{
    QFETCH(QString, id);
    QFETCH(int, cellRow);
    QFETCH(int, arrCount);
    QFETCH(int, scrLine);
    QFETCH(int, firstChanged);
    QFETCH(bool, countChanged);
    QFETCH(QString, rows);

    // The model has six rows in every case; ARRCOUNT alone varies and says how many of them the
    // program counts.
    DialogFixture fixture(Fgl::INPUTARRAY, 6, 2);
    for (int r = 0; r < 6; ++r) {
        fixture.setCell(r, 0, QStringLiteral("k%1").arg(r + 1));
        fixture.setCell(r, 1, QStringLiteral("v%1").arg(r + 1));
    }
    fixture.addHandler(Fgl::AFTER_ROW, QStringLiteral("12"));
    fixture.context->addScreenRecord(fixture.view, true);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), arrCount);
    fixture.context->setOption(QStringLiteral("SCRLINE"), scrLine);
    // Both markers are written after the options, so the reply sees exactly the values of the data
    // row.
    fixture.context->arrCountChanged = countChanged;
    fixture.context->firstChangedRow = firstChanged;

    Fgl::Event e = queued(id);
    if (cellRow >= 0)
        e.cell = QPersistentModelIndex(fixture.proxy->index(cellRow, 0));
    const QList<Element> reply = parseReply(Response::replyText(e, fixture.form.get(), 1));
    QCOMPARE(reply.size(), 1);
    QVERIFY(reply.first().hasSyncRows);
    QVERIFY(!reply.first().hasSvs);
    QCOMPARE(joined(reply.first().subscripts), rows);
    for (int i = 0; i < reply.first().subscripts.size(); ++i) {
        const int row = reply.first().subscripts.at(i);
        const QStringList expected = row <= 6 ? QStringList({QStringLiteral("k%1").arg(row), QStringLiteral("v%1").arg(row)})
                                              : QStringList({QString(), QString()});
        QCOMPARE(reply.first().rowValues.at(i), expected);
    }
    // The reply consumed both markers.
    QCOMPARE(fixture.context->firstChangedRow, 0);
    // The count marker is checked only for replies that have no cell and aren't ACCEPT, the cases
    // in which the row choice can depend on it.
    if (cellRow < 0 && id != QLatin1String("ACCEPT"))
        QVERIFY(!fixture.context->arrCountChanged);
}

void tst_Response::arrayValuesKeepWhatWasTyped_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("received"); // the value the 4GL program reads

    QTest::newRow("plain") << "Meier" << "Meier";
    // CR LF counts as one line break and must arrive as a single line feed, not two; a lone CR
    // becomes a line feed too.
    QTest::newRow("CR LF between words") << "one\r\ntwo" << "one\ntwo";
    QTest::newRow("lone CR") << "one\rtwo" << "one\ntwo";
    QTest::newRow("LF") << "one\ntwo" << "one\ntwo";
    // Text that merely looks like a line-feed reference must not turn into a line feed on its way
    // through the protocol engine.
    QTest::newRow("typed line-feed reference stays literal") << "a&#x0A;b" << "a&#x0A;b";
    QTest::newRow("typed escaped reference stays literal") << "a&amp;#x0A;b" << "a&amp;#x0A;b";
    QTest::newRow("markup characters") << "<b> & \"q\"" << "<b> & \"q\"";
    // XML 1.0 has no way to write U+0001, not even as a reference, so the character is left out
    // and the rest of the value is kept.
    QTest::newRow("control character dropped") << QStringLiteral("a\u0001b") << "ab";
}

void tst_Response::arrayValuesKeepWhatWasTyped()
{
    QFETCH(QString, cell);
    QFETCH(QString, received);

    DialogFixture fixture(Fgl::INPUTARRAY, 1, 1);
    fixture.setCell(0, 0, cell);
    fixture.context->addScreenRecord(fixture.view, true);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), 1);
    const QString reply = Response::replyText(queued(QStringLiteral("ACCEPT")), fixture.form.get(), 1);
    // The engine replaces this sequence wherever it stands. A typed "a&#x0A;b" with only its
    // ampersand escaped would contain it and reach the program as a line break.
    QVERIFY2(!reply.contains(QStringLiteral("&amp;#x0A;")), qPrintable(reply));
    const QList<Element> elements = parseReply(reply);
    QCOMPARE(elements.size(), 1);
    QCOMPARE(elements.first().rowValues, QList<QStringList>({QStringList{received}}));
}

void tst_Response::batchedReply()
{
    // A cell move in INPUT ARRAY: AFTER FIELD, AFTER ROW and BEFORE ROW in one batch, the first
    // leaving the cell. Only the first element carries the cell's position and the values,
    // only the last the field entered.
    DialogFixture fixture(Fgl::INPUTARRAY, 4, 1);
    fixture.fillColumn(0, 4);
    fixture.addHandler(Fgl::AFTER_FIELD, QStringLiteral("12"));
    fixture.addHandler(Fgl::AFTER_ROW, QStringLiteral("13"));
    fixture.addHandler(Fgl::BEFORE_ROW, QStringLiteral("14"));
    fixture.context->addScreenRecord(fixture.view, true);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), 4);
    fixture.context->setOption(QStringLiteral("SCRLINE"), 3);
    fixture.context->setOption(QStringLiteral("ARRLINE"), 3);
    fixture.form->setBufferTouched();

    // Several ids separated by commas make a batch, with one element for each id in this order.
    Fgl::Event e = queued(QStringLiteral("12,13,14"), QStringLiteral("s_arr.col1"));
    // Counts the elements at the start of the batch that belong to the cell being left: here only
    // id 12.
    e.leaveCount = 1;
    e.cell = QPersistentModelIndex(fixture.proxy->index(1, 0));
    const QString reply = Response::replyText(e, fixture.form.get(), 42);
    // Line feeds only separate the elements: three elements have two of them and none at the end,
    // unlike a single reply, which ends with one.
    QCOMPARE(reply.count(QLatin1Char('\n')), 2);
    QVERIFY(!reply.endsWith(QLatin1Char('\n')));
    const QList<Element> elements = parseReply(reply);
    QCOMPARE(elements.size(), 3);

    const QStringList ids{"12", "13", "14"};
    for (int k = 0; k < 3; ++k) {
        const QMap<QString, QString> &a = elements.at(k).attributes;
        QCOMPARE(a.value("ID"), ids.at(k));
        QCOMPARE(a.value("CNT"), QString::number(k + 1));
        QCOMPARE(a.value("MAXCNT"), "3");
        QCOMPARE(a.value("ENVELOPEID"), "42");
        QCOMPARE(a.value("ARRCOUNT"), "4");
        // The leaving element takes its position from the cell, which gives 2; the later ones take
        // the options, which give 3.
        QCOMPARE(a.value("SCRLINE"), k == 0 ? "2" : "3");
        QCOMPARE(a.value("ARRLINE"), k == 0 ? "2" : "3");
        QCOMPARE(a.contains("INFIELD"), k == 2);
        QCOMPARE(elements.at(k).hasSyncRows, k == 0);
        // AFTER FIELD is the first: it sends the touched buffer and clears it.
        QCOMPARE(a.value("BUFFERTOUCHED"), k == 0 ? "1" : "0");
    }
    QCOMPARE(elements.at(2).attributes.value("INFIELD"), "s_arr.col1");
    QCOMPARE(joined(elements.at(0).subscripts), "2");
    // fillColumn() numbers the cells from 0, so row 2 holds "1".
    QCOMPARE(elements.at(0).rowValues.first(), QStringList{"1"});
    // The second and third elements went out without values, yet the form's flag must be on again
    // once the batch is built.
    QVERIFY(fixture.form->sendFieldValues());
}

void tst_Response::noValuesWithoutSyncFlag()
{
    DialogFixture fixture(Fgl::INPUT);
    fixture.context->addField(fixture.addLineEdit(QStringLiteral("a"), QStringLiteral("x")));
    fixture.form->setSendFieldValues(false);
    // A Response built directly obeys the form's flag, so with the flag off even ACCEPT carries no
    // values.
    QVERIFY(!Response(queued(QStringLiteral("ACCEPT")), fixture.form.get(), false).text().contains("SVS"));
    // The single reply sets the flag itself.
    QVERIFY(Response::replyText(queued(QStringLiteral("ACCEPT")), fixture.form.get(), 1).contains("<SVS>"));
}

TESK_TEST_MAIN(tst_Response)
#include "tst_response.moc"
