/*
 * Drives a ScreenHandler through the calls that write, clear and focus form fields, then reads the
 * outcome back from the widgets, the status bar, stderr and the incident reports. init() builds a
 * new fixture before each test or data row and hands the handler a clock that reads a member of
 * the test object, so a test moves time forward by adding to that member. cleanup() then drops the
 * fixture and removes the incidents. Functions ending in _data supply the rows for the test of the
 * same name. The last test works on a handler of its own that is given no form.
 */
#include "TestMain.h"

#include "FieldsFixture.h"
#include "StderrCapture.h"

#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QLineEdit>

#include <memory>

namespace {

// Joins the temporary message and the text of every label in the status bar, so a check with
// contains() holds wherever the bar shows the message.
QString statusText(FglForm *form)
{
    QStringList texts{form->statusBar()->currentMessage()};
    for (const QLabel *label : form->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Finds a label by its text among those that carry a "fieldId" property, which keeps other labels
// with the same text out. Returns null when there is no match, so callers must check the result.
QLabel *gridLabel(FglForm *form, const QString &text)
{
    for (QLabel *label : form->findChildren<QLabel *>()) {
        if (label->text() == text && label->property("fieldId").isValid())
            return label;
    }
    return nullptr;
}

// Counts the events of one type that reach an object.
class EventCounter : public QObject
{
public:
    // Takes the type as an int, so numbers with no QEvent enumerator, such as 1337 below, can be
    // counted too.
    explicit EventCounter(int type) : m_type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        // Returning false lets the event go on to its receiver; true would swallow it and change
        // the behaviour under test.
        return false;
    }

private:
    int m_type;
};

} // namespace

// DISPLAY TO, positional DISPLAY, CLEAR, DISPLAY AT, NEXT FIELD, SETCURSOR and the tab order on
// a form laid out from form XML.
class tst_FieldValues : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void canonicalKey_data();
    void canonicalKey();
    void displayToConsumesOneRunningPosition_data();
    void displayToConsumesOneRunningPosition();
    void displayToArrayCell_data();
    void displayToArrayCell();
    void displayToAttributesOnlyOnNamedFields();
    void displayToUnknownFieldIsReported();
    void positionalDisplay();
    void clearFields();
    void displayAt();
    void nextFieldKeywords_data();
    void nextFieldKeywords();
    void nextFieldToAHiddenFieldWarns();
    void nextFieldLoopIsBroken();
    void nextFieldRunRestartsAfterTwoSeconds();
    void cursorPositionIsClamped();
    void fieldOrderChainsTheTabOrder();
    void refocusAsksForTheFieldFocusBack();
    void nothingWithoutAForm();

private:
    std::unique_ptr<FieldsFixture> f;
    // Milliseconds, as the loop tests show: 50 is added per request and the report gives the run
    // in ms.
    qint64 clock = 1000000;
};

void tst_FieldValues::init()
{
    f = std::make_unique<FieldsFixture>();
    // Qt Test runs all test functions on one object, so time added by an earlier test would
    // otherwise carry over.
    clock = 1000000;
    // The lambda captures this and reads the member at each call, so a later "clock += 50" is seen
    // without setting the clock again.
    f->handler->setClock([this]() { return clock; });
    // Incidents left from an earlier run would break the checks for an empty list and for exactly
    // one report.
    removeIncidents(QStringLiteral("nextfieldloop"));
}

void tst_FieldValues::cleanup()
{
    f.reset();
    removeIncidents(QStringLiteral("nextfieldloop"));
}

void tst_FieldValues::canonicalKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // Blanks go from both ends and after the point, the prefix is dropped whatever its case, and
    // the rest becomes lower case.
    QTest::newRow("blanks and an upper-case prefix") << " FORMONLY. Kunde " << "kunde";
    QTest::newRow("mixed-case prefix") << "Formonly.Name" << "name";
    QTest::newRow("prefix needs its point") << "formonlyx" << "formonlyx";
    QTest::newRow("other records stay") << "cust.name" << "cust.name";
    QTest::newRow("empty") << "" << "";
}

void tst_FieldValues::canonicalKey()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(canonicalFieldKey(name), key);
}

// Names take values from one running position, and "s_rec.*" takes three of them, for b, c and d.
// With the record first, b, c and d get A, B and C, and a gets D.
void tst_FieldValues::displayToConsumesOneRunningPosition_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected"); // a, b, c, d
    const QStringList values{"A", "B", "C", "D"};
    QTest::newRow("field before record") << QStringList{"a", "s_rec.*"} << QStringList{"A", "B", "C", "D"};
    QTest::newRow("record before field") << QStringList{"s_rec.*", "a"} << QStringList{"D", "A", "B", "C"};
    // The four values are used up when s_rec.b comes round again, so b must keep the A it got
    // through the record instead of being emptied.
    QTest::newRow("values run out") << QStringList{"s_rec.*", "a", "s_rec.b"} << QStringList{"D", "A", "B", "C"};
}

void tst_FieldValues::displayToConsumesOneRunningPosition()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    f->handler->setFieldBuffer(names, QStringList{"A", "B", "C", "D"}, -1);
    QCOMPARE((QStringList{f->text("a"), f->text("b"), f->text("c"), f->text("d")}), expected);
}

// Subscripts count from 1 while model rows count from 0. A row of -1 means that no cell may
// receive the value.
void tst_FieldValues::displayToArrayCell_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::newRow("subscript 3 is row index 2") << "s_arr[3].qty" << 2;
    QTest::newRow("no subscript is row 0") << "s_arr.qty" << 0;
    QTest::newRow("subscript 0 names no row") << "s_arr[0].qty" << -1;
    QTest::newRow("subscript that is no number") << "s_arr[x].qty" << -1;
}

void tst_FieldValues::displayToArrayCell()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    f->handler->setFieldBuffer(QStringList{name}, QStringList{"7"}, -1);
    // Visits every row, so a value written to the wrong one is found as well. With row -1 the
    // comparison never matches and the whole column must be empty.
    for (int r = 0; r < f->model()->rowCount(); ++r)
        QCOMPARE(f->cell(r, 0), r == row ? QStringLiteral("7") : QString());
    // The neighbouring column must stay untouched; qMax turns -1 into row 0 so that a real cell is
    // read.
    QCOMPARE(f->cell(qMax(row, 0), 1), QString());
}

void tst_FieldValues::displayToAttributesOnlyOnNamedFields()
{
    // 0x100: red.
    f->handler->setFieldBuffer(QStringList{"a", "s_rec.*"}, QStringList{"A", "B", "C", "D"}, 0x100);
    // The colour may arrive through a style sheet or through the palette, so either counts. Field
    // b, reached only through the record, gets its value but no style sheet.
    QVERIFY(!f->widget("a")->styleSheet().isEmpty() || f->widget("a")->palette() != f->widget("b")->palette());
    QVERIFY(f->widget("b")->styleSheet().isEmpty());
    QCOMPARE(f->text("b"), QStringLiteral("B"));
}

void tst_FieldValues::displayToUnknownFieldIsReported()
{
    f->form->show();
    f->handler->setFieldBuffer(QStringList{"nosuch", "a"}, QStringList{"X", "Y"}, -1);
    QVERIFY2(statusText(f->form).contains(QStringLiteral("ERROR in DISPLAYTO: Field not found: nosuch")),
             qPrintable(statusText(f->form)));
    // The missing field still took its value.
    QCOMPARE(f->text("a"), QStringLiteral("Y"));
}

void tst_FieldValues::positionalDisplay()
{
    // Positions follow this list and count from 0, so position 1 is b and position 2 lies just
    // past the end.
    f->startInput({"a", "s_rec.b"});
    f->handler->setFieldBuffer(1, QStringLiteral("second"), -1);
    QCOMPARE(f->text("b"), QStringLiteral("second"));
    f->handler->setFieldBuffer(-1, QStringLiteral("none"), -1);
    // Must come before the call that warns. Qt Test also fails the function if the announced
    // message never appears.
    QTest::ignoreMessage(QtWarningMsg, "ERROR: Too many Fields for setFieldBuffer");
    f->handler->setFieldBuffer(2, QStringLiteral("beyond"), -1);
    // Field a is position 0, so this shows that neither -1 nor 2 was redirected to the first
    // field.
    QCOMPARE(f->text("a"), QString());
}

void tst_FieldValues::clearFields()
{
    f->startDisplayArray(5);
    // Four names use six values: A for a, B to D for the record, then q and p for the two cells.
    // Subscript 2 is model row 1, which is why the checks read cell(1, ...).
    f->handler->setFieldBuffer(QStringList{"a", "s_rec.*", "s_arr[2].qty", "s_arr[2].price"},
                               QStringList{"A", "B", "C", "D", "q", "p"}, -1);
    QCOMPARE(f->cell(1, 0), QStringLiteral("q"));
    f->handler->clearFieldBuffer(QStringLiteral("a"));
    QCOMPARE(f->text("a"), QString());
    f->handler->clearFieldBuffer(QStringLiteral("s_rec.*"));
    QCOMPARE((QStringList{f->text("b"), f->text("c"), f->text("d")}), (QStringList{"", "", ""}));
    f->handler->clearFieldBuffer(QStringLiteral("s_arr[2].qty"));
    QCOMPARE(f->cell(1, 0), QString());
    // Clearing one cell leaves its neighbour in the same row alone.
    QCOMPARE(f->cell(1, 1), QStringLiteral("p"));
    // A record name leaves screen-array cells alone; unknown names change nothing.
    f->handler->clearFieldBuffer(QStringLiteral("s_arr.*"));
    f->handler->clearFieldBuffer(QStringLiteral("nosuch"));
    QCOMPARE(f->cell(1, 1), QStringLiteral("p"));
}

// Text is written over the label from the given column on, and what lies beyond it stays: "Nom"
// over "Name:" gives "Nome:".
void tst_FieldValues::displayAt()
{
    QLabel *label = gridLabel(f->form, QStringLiteral("Name:"));
    QVERIFY(label);
    f->handler->displayAt(-1, 0, false, QStringLiteral("Nom"));
    QCOMPARE(label->text(), QStringLiteral("Name:"));
    f->handler->displayAt(0, 0, false, QStringLiteral("Nom"));
    QCOMPARE(label->text(), QStringLiteral("Nome:"));
    // Longer than the label: the label's length is overwritten, the rest appended.
    f->handler->displayAt(0, 0, false, QStringLiteral("Customer"));
    QCOMPARE(label->text(), QStringLiteral("Customer"));
    // With the third argument true, the rest of the label is dropped after the written text. An
    // empty text at column 4 therefore cuts "Customer" to "Cust".
    f->handler->displayAt(0, 4, true, QString());
    QCOMPARE(label->text(), QStringLiteral("Cust"));
    // A label that reads "OVR" is not overwritten, even though the same position accepted text
    // just before.
    label->setText(QStringLiteral("OVR"));
    f->handler->displayAt(0, 0, false, QStringLiteral("abc"));
    QCOMPARE(label->text(), QStringLiteral("OVR"));
}

void tst_FieldValues::nextFieldKeywords_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower") << "next";
    QTest::newRow("mixed") << "Next";
    QTest::newRow("upper with blanks") << " NEXT ";
}

// The steps build on each other, as "next" and "previous" are relative to the current field: a,
// next to b, previous to a, by name to c, and "Current" stays on c.
void tst_FieldValues::nextFieldKeywords()
{
    QFETCH(QString, name);
    f->startInput({"a", "s_rec.b", "s_rec.c"});
    f->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->form));
    // Without a name the focus goes to the first input field, which gives the relative keywords a
    // known start.
    f->handler->setFieldFocus();
    QCOMPARE(f->form->currentWidget(), f->widget("a"));
    f->handler->setFieldFocus(name);
    QCOMPARE(f->form->currentWidget(), f->widget("b"));
    f->handler->setFieldFocus(QStringLiteral("previous"));
    QCOMPARE(f->form->currentWidget(), f->widget("a"));
    f->handler->setFieldFocus(QStringLiteral("c"));
    QCOMPARE(f->form->currentWidget(), f->widget("c"));
    f->handler->setFieldFocus(QStringLiteral("Current"));
    QCOMPARE(f->form->currentWidget(), f->widget("c"));
}

void tst_FieldValues::nextFieldToAHiddenFieldWarns()
{
    f->startInput({"a", "s_rec.b"});
    f->form->show();
    f->widget("b")->hide();
    f->handler->setFieldFocus(QStringLiteral("b"));
    QVERIFY(statusText(f->form).contains(QStringLiteral("Next Field b is required field!")));
}

// Thirty requests in a row for the same field count as a loop. The first 29 are carried out and
// counted, and the 30th is dropped and reported.
void tst_FieldValues::nextFieldLoopIsBroken()
{
    f->startInput({"a", "s_rec.b"});
    f->handler->setFieldFocus();
    // Cleared here so that finding it true after the 30th request proves that the handler set it.
    f->form->setWaitingForResponse(false);
    StderrCapture capture;
    for (int i = 1; i <= 29; ++i) {
        clock += 50;
        f->handler->setFieldFocus(QStringLiteral("b"));
        QCOMPARE(f->handler->nextFieldRepeatCount(), i);
    }
    QVERIFY(incidentTexts(QStringLiteral("nextfieldloop")).isEmpty());
    QCOMPARE(f->form->currentWidget(), f->widget("b"));
    // Moves the cursor off b; otherwise a dropped 30th request would look the same as one that was
    // carried out.
    f->form->setCurrentWidget(f->widget("a"));

    clock += 50;
    f->handler->setFieldFocus(QStringLiteral("b"));
    // Dropped: the cursor stays, the form waits for the user again.
    QCOMPARE(f->form->currentWidget(), f->widget("a"));
    QVERIFY(f->form->isWaitingForResponse());
    QCOMPARE(f->handler->nextFieldRepeatCount(), 0);
    QVERIFY(f->handler->lastNextFieldName().isEmpty());
    const QStringList incidents = incidentTexts(QStringLiteral("nextfieldloop"));
    QCOMPARE(incidents.size(), 1);
    const QStringList lines = incidents.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("TESK5 NEXTFIELD LOOP BROKEN"));
    QCOMPARE(lines.value(4), QStringLiteral("form         : w_fields"));
    QCOMPARE(lines.value(5), QStringLiteral("field        : b"));
    QCOMPARE(lines.value(6), QStringLiteral("state        : 2"));
    // Time runs from the first request of the run, not from the start of the clock: the 1st comes
    // at 1000050 and the 30th at 1001500, which makes 1450 ms.
    QCOMPARE(lines.value(7), QStringLiteral("repeats      : 30 in 1450 ms"));
    QCOMPARE(lines.value(9), QStringLiteral("----- recent protocol exchanges (newest last) -----"));
    QVERIFY(capture.text().contains(QStringLiteral("[NEXTFIELD-LOOP] broke self-redirect on 'b' (30 repeats in 1450 ms)")));

    // The 31st request starts a new run.
    f->handler->setFieldFocus(QStringLiteral("b"));
    QCOMPARE(f->handler->nextFieldRepeatCount(), 1);
    QCOMPARE(f->form->currentWidget(), f->widget("b"));
}

// A pause of 2001 ms ends the run, so the next request for the same field counts as 1 and not as
// the 30th.
void tst_FieldValues::nextFieldRunRestartsAfterTwoSeconds()
{
    f->startInput({"a", "s_rec.b"});
    // The clock stands still during these 29 requests, so the pause that follows is 2001 ms from
    // the first as well as from the last of them.
    for (int i = 0; i < 29; ++i)
        f->handler->setFieldFocus(QStringLiteral("b"));
    QCOMPARE(f->handler->nextFieldRepeatCount(), 29);
    clock += 2001;
    f->handler->setFieldFocus(QStringLiteral("b"));
    QCOMPARE(f->handler->nextFieldRepeatCount(), 1);
    f->handler->setFieldFocus(QStringLiteral("a"));
    QCOMPARE(f->handler->lastNextFieldName(), QStringLiteral("a"));
    QVERIFY(incidentTexts(QStringLiteral("nextfieldloop")).isEmpty());
}

// Positions past the end go to the end and negative ones to 0: 99 becomes 6 in "abcdef" and 3 in
// "xyz", and -5 becomes 0. The call acts on the form's current widget, so each part selects its
// widget first.
void tst_FieldValues::cursorPositionIsClamped()
{
    f->startInput({"a", "notes"});
    auto *line = qobject_cast<QLineEdit *>(f->widget("a"));
    auto *text = qobject_cast<QTextEdit *>(f->widget("notes"));
    QVERIFY(line && text);
    line->setText(QStringLiteral("abcdef"));
    text->setPlainText(QStringLiteral("xyz"));
    f->form->setCurrentWidget(line);
    f->handler->setCursorPosition(2);
    QCOMPARE(line->cursorPosition(), 2);
    QVERIFY(!line->hasSelectedText());
    f->handler->setCursorPosition(99);
    QCOMPARE(line->cursorPosition(), 6);
    f->form->setCurrentWidget(text);
    f->handler->setCursorPosition(99);
    QCOMPARE(text->textCursor().position(), 3);
    f->handler->setCursorPosition(-5);
    QCOMPARE(text->textCursor().position(), 0);
}

// Names the form does not know are skipped without breaking the chain, so c is followed directly
// by a although "nosuch" stands between them.
void tst_FieldValues::fieldOrderChainsTheTabOrder()
{
    f->handler->setFieldOrder({"formonly.d", "c", "nosuch", "a"});
    QWidget *c = f->widget("c");
    QWidget *a = f->widget("a");
    // The entry "formonly.d" is no field name of this form: the chain starts at c.
    QCOMPARE(c->nextInFocusChain(), a);
    // A second order replaces the links of the first: c now leads to b instead of a.
    f->handler->setFieldOrder({"d", "c", "b"});
    QCOMPARE(f->widget("d")->nextInFocusChain(), c);
    QCOMPARE(c->nextInFocusChain(), f->widget("b"));
}

// Counts events of type 1337 arriving at the handler. The form must be inactive when activeFocus()
// is called, hence the second window and the checks before the call.
void tst_FieldValues::refocusAsksForTheFieldFocusBack()
{
    EventCounter counter(1337);
    f->handler->installEventFilter(&counter);
    f->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->form));
    // Another window of the desktop has the focus.
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QVERIFY(!f->form->isActiveWindow());
    f->handler->activeFocus();
    // Keeps the event loop running until the event has arrived, so it need not be delivered within
    // the call itself.
    QTRY_COMPARE(counter.count, 1);
    f->handler->removeEventFilter(&counter);
}

// Each call must return quietly when the handler has no form. The named focus request is not
// counted either, so the repeat count stays 0.
void tst_FieldValues::nothingWithoutAForm()
{
    ScreenHandler bare;
    bare.setFieldBuffer(QStringList{"a"}, QStringList{"A"}, -1);
    bare.setFieldBuffer(0, QStringLiteral("A"), -1);
    bare.clearFieldBuffer(QStringLiteral("a"));
    bare.displayAt(0, 0, true, QStringLiteral("x"));
    bare.setFieldFocus(QStringLiteral("a"));
    bare.setFieldFocus();
    bare.setCursorPosition(3);
    bare.setFieldOrder({"a", "b"});
    bare.activeFocus();
    QCOMPARE(bare.nextFieldRepeatCount(), 0);
}

TESK_TEST_MAIN(tst_FieldValues)
#include "tst_fieldvalues.moc"
