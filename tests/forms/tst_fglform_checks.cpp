// The form's check of a line field's text when editing ends, by dialog state and field type.
#include "FormFixture.h"

#include "DateEdit.h"
#include "FglTypes.h"
#include "NotificationManager.h"
#include "TestMain.h"

using H = FormFixture;

// Each run builds a fresh form with makeField, sets a text and raises editingFinished, which leads
// into the form's checkField. The outcome is read from four places: the field's text, the toast
// signal, the status line and the event queue. In a query (CONSTRUCT) a refused INTEGER or
// SMALLINT text stays and blocks Accept, whereas the other refused texts are cleared.
class TestFglFormChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkField_data();
    void checkField();
    void refusedNumberQueryBlocksAccept_data();
    void refusedNumberQueryBlocksAccept();
    void senderMustBeALineField();
};

// Builds a line field whose editingFinished runs the form's check. A query row passes two types:
// first the column's own, then the wide CHAR that replaces it for the query. The check still has
// to go by the first one. Each field made here is named "field", so a test with two of them must
// rename one.
static LineEdit *makeField(FormFixture &f, const QString &kind, const QString &previousType, const QString &type,
                           const QString &format)
{
    // The casts give both branches of the conditional the common type LineEdit *, which it needs.
    LineEdit *field = kind == QLatin1String("date") ? static_cast<LineEdit *>(new DateEdit)
                                                    : static_cast<LineEdit *>(new Edit);
    f.addField(field, QStringLiteral("field"));
    // As the factory does, before the type: a type without a length limits the field to it.
    field->displayWidth = 30;
    if (!previousType.isEmpty())
        field->setSqlType(previousType);
    field->setSqlType(type);
    field->format = format;
    // Connected as a signal because checkField finds its field through the sender.
    QObject::connect(field, &QLineEdit::editingFinished, f.form, &FglForm::checkField);
    return field;
}

void TestFglFormChecks::initTestCase()
{
    // Runs once, before all rows. Day, month, four-digit year and a dot as separator turn
    // "1.2.2024" into "01.02.2024".
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4."));
}

// A row with an empty previousType is a plain input; one that has it is a query. Refused dates are
// reported by the toast, refused numbers by the error on the status line, and no row expects both.
void TestFglFormChecks::checkField_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("previousType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message"); // "", "error" or "toast"

    const int input = Fgl::INPUT;
    const int construct = Fgl::CONSTRUCT;
    QTest::newRow("date put into DBDATE form") << input << "date" << "" << "DATE" << "1.2.2024" << "01.02.2024" << "";
    // Neither day 32 nor month 13 exists. The field ends up empty, not corrected to a nearby date.
    QTest::newRow("refused date cleared with the toast") << input << "date" << "" << "DATE" << "32.13.2024" << ""
                                                         << "toast";
    QTest::newRow("empty date stays") << input << "date" << "" << "DATE" << "" << "" << "";
    // Blanks count as no date: no toast, and the two spaces are not trimmed.
    QTest::newRow("blank date stays") << input << "date" << "" << "DATE" << "  " << "  " << "";
    QTest::newRow("refused number cleared with the error") << input << "edit" << "" << "INTEGER" << "12a" << ""
                                                           << "error";
    QTest::newRow("valid number kept") << input << "edit" << "" << "INTEGER" << "42" << "42" << "";
    // Each break is dropped with nothing put in its place, so "a\nb\nc" becomes "abc" without
    // spaces.
    QTest::newRow("pasted line breaks removed") << input << "edit" << "" << "CHAR(20)" << "a\nb\nc" << "abc" << "";
    QTest::newRow("display array keeps line breaks")
        << int(Fgl::DISPLAYARRAY) << "edit" << "" << "CHAR(20)" << "a\nb" << "a\nb" << "";
    // 99999 is made of digits only, but it lies above 32767, the largest SMALLINT.
    QTest::newRow("input array checks the type") << int(Fgl::INPUTARRAY) << "edit" << "" << "SMALLINT" << "99999"
                                                 << "" << "error";
    // State 0 means the test sets no state at all, so even "12a" in an INTEGER field has to
    // survive.
    QTest::newRow("no dialog: nothing is checked") << 0 << "edit" << "" << "INTEGER" << "12a" << "12a" << "";
    QTest::newRow("query: operators do not count against a decimal")
        << construct << "edit" << "DECIMAL(10,2)" << "CHAR(32767)" << ">=10.5" << ">=10.5" << "";
    // The colon and the bar separate the values 1,5 and 2 and 3, each checked as a decimal of its
    // own. The comma passes as a decimal sign and is not rewritten.
    QTest::newRow("query: range and list of decimals") << construct << "edit" << "DECIMAL(10,2)" << "CHAR(32767)"
                                                       << "1,5:2|3" << "1,5:2|3" << "";
    QTest::newRow("query: refused decimal cleared") << construct << "edit" << "DECIMAL(10,2)" << "CHAR(32767)"
                                                    << ">abc" << "" << "error";
    QTest::newRow("query: line breaks removed") << construct << "edit" << "CHAR(10)" << "CHAR(32767)" << "a*\nb"
                                                << "a*b" << "";
    // DECIMAL and SERIAL queries lose the refused text. INTEGER and SMALLINT keep it, which
    // refusedNumberQueryBlocksAccept covers.
    QTest::newRow("query: refused serial cleared") << construct << "edit" << "SERIAL" << "CHAR(32767)" << "x1" << ""
                                                   << "error";
    QTest::newRow("query: date keeps its operator") << construct << "date" << "DATE" << "CHAR(32767)" << ">=1.2.2024"
                                                    << ">=01.02.2024" << "";
    QTest::newRow("query: date range converted part by part")
        << construct << "date" << "DATE" << "CHAR(32767)" << "1.2.2024:3.2.2024" << "01.02.2024:03.02.2024" << "";
    // The "<" belongs to the second date only and has to stay in front of it after the conversion.
    QTest::newRow("query: date list converted part by part")
        << construct << "date" << "DATE" << "CHAR(32767)" << "1.2.2024|<3.2.2024" << "01.02.2024|<03.02.2024" << "";
    // One bad part costs the whole text: the valid first date is not kept on its own.
    QTest::newRow("query: range with a bad date cleared") << construct << "date" << "DATE" << "CHAR(32767)"
                                                          << "1.2.2024:xx" << "" << "toast";
}

void TestFglFormChecks::checkField()
{
    QFETCH(int, state);
    QFETCH(QString, kind);
    QFETCH(QString, previousType);
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, message);

    FormFixture f;
    // Skipped for state 0, which leaves the form without a dialog.
    if (state)
        f.form->setState(Fgl::State(state));
    LineEdit *field = makeField(f, kind, previousType, type, QString());
    // The spy must exist before the signal is raised, or the toast would go uncounted.
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);

    field->setText(text);
    // Raised by hand, since setText does not emit editingFinished. The field is the sender either
    // way.
    emit field->editingFinished();

    QCOMPARE(field->text(), expected);
    QCOMPARE(toasts.count(), message == QLatin1String("toast") ? 1 : 0);
    if (!toasts.isEmpty()) {
        QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("Invalid date format \u2014 field cleared"));
        QCOMPARE(toasts.first().at(1).toInt(), 1);
        QCOMPARE(toasts.first().at(2).toInt(), 3000);
    }
    // Checks never talk to the 4GL program.
    QVERIFY(f.form->eventQueue().isEmpty());
    // Compares both ways: the message has to appear in the "error" rows and has to be missing in
    // all others, the toast rows included.
    QCOMPARE(f.statusLineShows(QStringLiteral("ERROR in Character conversion")), message == QLatin1String("error"));
}

// The refused texts fail in different ways: ">x" after an operator, 70000 by exceeding 32767, and
// "1:b" only in the second half of a range.
void TestFglFormChecks::refusedNumberQueryBlocksAccept_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("release"); // how the user gets Accept back

    QTest::newRow("INTEGER corrected") << "INTEGER" << ">x" << "correct";
    QTest::newRow("SMALLINT corrected") << "SMALLINT" << "70000" << "correct";
    QTest::newRow("INTEGER emptied") << "INTEGER" << "1:b" << "empty";
    QTest::newRow("INTEGER, the dialog ends") << "INTEGER" << "zz" << "end";
}

// Two fields are refused so that the block is shown to be kept per field. Accept returns only when
// the last refused field is corrected or emptied, or when the dialog ends.
void TestFglFormChecks::refusedNumberQueryBlocksAccept()
{
    QFETCH(QString, type);
    QFETCH(QString, refused);
    QFETCH(QString, release);

    FormFixture f(1);
    f.form->setState(Fgl::CONSTRUCT);
    LineEdit *field = makeField(f, "edit", type, "CHAR(32767)", QString());
    auto *other = makeField(f, "edit", type, "CHAR(32767)", QString());
    // makeField names both fields "field". Without a new name the handler below would fit this one
    // as well.
    other->setObjectName("other");
    // If the cursor went back to the refused field by an ordinary move, this handler would be
    // queued. The empty queue checked further down shows that it was not run.
    f.form->addFormEvent(H::handler(Fgl::BEFORE_FIELD, "bf", "field"));
    f.form->setWaitingForResponse(true);
    f.form->setCurrentWidget(f.fields.at(0));
    // Empties the queue first, so each call reports only the ACCEPT entries of its own attempt.
    auto acceptCount = [&f] {
        f.form->dialogInput().clearQueue();
        f.form->accept();
        return int(f.queuedIds().count(QStringLiteral("ACCEPT")));
    };
    // Proves that Accept works beforehand; a later 0 can then only come from the refused text.
    QCOMPARE(acceptCount(), 1);

    // Removes the ACCEPT of the attempt above, which would otherwise spoil the check for an empty
    // queue.
    f.form->dialogInput().clearQueue();
    field->setText(refused);
    emit field->editingFinished();
    // The text stays for the user to correct, the cursor goes back to it.
    QCOMPARE(field->text(), refused);
    QCOMPARE(f.form->currentWidget(), field);
    QVERIFY(f.form->eventQueue().isEmpty());
    QCOMPARE(acceptCount(), 0);

    // Another refused field keeps Accept blocked when the first one is corrected.
    other->setText(refused);
    emit other->editingFinished();
    // This field is valid again, but the other one still holds the refused text, so the count has
    // to stay 0.
    field->setText(QStringLiteral(">=5"));
    emit field->editingFinished();
    QCOMPARE(acceptCount(), 0);

    if (release == QLatin1String("correct")) {
        other->setText(QStringLiteral("1:5"));
        emit other->editingFinished();
    } else if (release == QLatin1String("empty")) {
        other->clear();
        emit other->editingFinished();
    } else {
        // Leaves the query and starts a new one. The other field still contains its refused text,
        // yet the block must not pass over to the new dialog.
        f.form->revertState(Fgl::CONSTRUCT);
        f.form->setState(Fgl::CONSTRUCT);
    }
    QCOMPARE(acceptCount(), 1);
    // Valid values later on do not double the accept.
    field->setText(QStringLiteral("7"));
    emit field->editingFinished();
    field->setText(QStringLiteral("8"));
    emit field->editingFinished();
    QCOMPARE(acceptCount(), 1);
}

void TestFglFormChecks::senderMustBeALineField()
{
    FormFixture f;
    // With a running INPUT the absence of a dialog cannot be the reason why nothing happens; only
    // the missing sender is left.
    f.form->setState(Fgl::INPUT);
    // Called directly, without a sender: nothing to check, nothing breaks.
    f.form->checkField();
    QVERIFY(f.form->eventQueue().isEmpty());
}

TESK_TEST_MAIN(TestFglFormChecks)
#include "tst_fglform_checks.moc"
