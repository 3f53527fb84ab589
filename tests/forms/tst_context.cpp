/*
 * Exercises a dialog context on forms built by DialogFixture: what counts as a member, what
 * joining does to a field or table, how options pass between the context and its tables, and which
 * values and focus it reports. Tests of joining prepare the widgets first and then call addField
 * or addScreenRecord, the step that acts on them. Cursor moves go the other way, from the table
 * back into the context's options. SCRLINE and ARRLINE count from 1, while view and model rows
 * count from 0.
 */
#include "TestMain.h"

#include "DialogFixture.h"
#include "WidgetHelper.h"

#include <QHeaderView>
#include <QPushButton>

#include <new>

class tst_Context : public QObject
{
    Q_OBJECT

private slots:
    void membersListedOnce();
    void memberAtAFreedAddressJoins();
    void enabling_data();
    void enabling();
    void defaultValueFilledIn_data();
    void defaultValueFilledIn();
    void withoutDefaultsKeepsText();
    void constructAcceptsAnyCriteria();
    void constructKeepsATextWiderThanTheField();
    void displayArrayTable();
    void inputArrayTable();
    void inputArrayStartsOnAnEnterableColumn_data();
    void inputArrayStartsOnAnEnterableColumn();
    void arrCountOption_data();
    void arrCountOption();
    void optionsReachTables();
    void cursorOptionsFollowTheTable_data();
    void cursorOptionsFollowTheTable();
    void spareRowRaisesArrCount();
    void refreshUsesRecordedCellOnce();
    void screenRecordValues();
    void focusFromMenuButton();
};

// Repeated calls add nothing, and the order of first joining is kept. The delegate and its table
// are separate members, so `fieldList` names the view twice, once in the delegate's place and once
// for the table itself, while `tables` lists it once.
void tst_Context::membersListedOnce()
{
    DialogFixture fixture(Fgl::INPUT, 2, 2);
    LineEdit *a = fixture.addLineEdit(QStringLiteral("a"));
    LineEdit *b = fixture.addLineEdit(QStringLiteral("b"));
    QObject *delegate = fixture.view->itemDelegateForColumn(1);
    fixture.context->addField(a);
    fixture.context->addField(delegate);
    fixture.context->addField(b);
    fixture.context->addField(a);
    fixture.context->addField(delegate);
    fixture.context->addScreenRecord(fixture.view, false);
    fixture.context->addScreenRecord(fixture.view, false);

    QCOMPARE(fixture.context->fieldObjects(), (QList<QObject *>{a, delegate, b, fixture.view}));
    // A column is listed as its table for those that work on widgets.
    QCOMPARE(fixture.context->fieldList(), (QList<QWidget *>{a, fixture.view, b, fixture.view}));
    // A destroyed field leaves a null entry in its place, so the members after it keep their
    // positions and users of the list have to expect null.
    delete b;
    QCOMPARE(fixture.context->fieldList(), (QList<QWidget *>{a, fixture.view, nullptr, fixture.view}));
    QCOMPARE(fixture.context->tables(), QList<QTableView *>{fixture.view});
}

void tst_Context::memberAtAFreedAddressJoins()
{
    // A new field where a destroyed one lived is another member, not a repeat of the old one.
    DialogFixture fixture(Fgl::INPUT);
    LineEdit *a = fixture.addLineEdit(QStringLiteral("a"));
    fixture.context->addField(a);
    // Placement new puts both objects at the same address, which heap allocation could not
    // guarantee. A context that compared bare addresses would take `reborn` for the member it
    // already had.
    alignas(QObject) unsigned char storage[sizeof(QObject)];
    auto *gone = new (storage) QObject;
    fixture.context->addField(gone);
    gone->~QObject();
    auto *reborn = new (storage) QObject;
    fixture.context->addField(reborn);
    fixture.context->addField(reborn);
    QCOMPARE(fixture.context->fieldObjects(), (QList<QObject *>{a, nullptr, reborn}));
    reborn->~QObject();
}

void tst_Context::enabling_data()
{
    QTest::addColumn<int>("noEntry");
    QTest::addColumn<bool>("enabledAfter");

    QTest::newRow("entry allowed") << 0 << true;
    QTest::newRow("noEntry keeps the field disabled") << 1 << false;
}

// The field and the table start disabled, so an enabled state afterwards comes from joining. With
// noEntry at 1 the field stays disabled, yet the same value on the column's delegate does not hold
// the table back.
void tst_Context::enabling()
{
    QFETCH(int, noEntry);
    QFETCH(bool, enabledAfter);

    DialogFixture fixture(Fgl::INPUT, 1, 1);
    LineEdit *edit = fixture.addLineEdit(QStringLiteral("a"));
    edit->setEnabled(false);
    edit->setProperty("noEntry", noEntry);
    fixture.context->addField(edit);
    QCOMPARE(edit->isEnabled(), enabledAfter);

    // A screen-array column enables its table, whatever its noEntry says.
    QObject *delegate = fixture.view->itemDelegateForColumn(0);
    delegate->setProperty("noEntry", noEntry);
    fixture.view->setEnabled(false);
    fixture.context->addField(delegate);
    QVERIFY(fixture.view->isEnabled());
}

void tst_Context::defaultValueFilledIn_data()
{
    QTest::addColumn<QString>("programText");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<bool>("touched");

    QTest::newRow("default replaces the program's text") << "from the program" << "dflt" << true;
    QTest::newRow("empty default clears the text") << "from the program" << "" << true;
    QTest::newRow("empty default into an empty field touches nothing") << "" << "" << false;
}

// `addLineEdit` leaves touched at false, so a true value afterwards comes from filling in the
// default. An empty default is applied as well: "from the program" becomes "" and counts as
// touched, but "" over "" stays untouched.
void tst_Context::defaultValueFilledIn()
{
    QFETCH(QString, programText);
    QFETCH(QString, defaultValue);
    QFETCH(bool, touched);

    DialogFixture fixture(Fgl::INPUT);
    LineEdit *edit = fixture.addLineEdit(QStringLiteral("a"), programText);
    edit->defaultValue = defaultValue;
    fixture.context->addField(edit);
    QCOMPARE(edit->text(), defaultValue);
    QCOMPARE(edit->property("touched").toBool(), touched);
}

void tst_Context::withoutDefaultsKeepsText()
{
    DialogFixture fixture(Fgl::INPUT);
    LineEdit *edit = fixture.addLineEdit(QStringLiteral("a"), QStringLiteral("from the program"));
    // The option has to be set before the field joins, because the default is filled in during
    // `addField`; set later, it would come after the text was already replaced.
    fixture.context->setOption(QStringLiteral("WITHOUT_DEFAULTS"), 1);
    fixture.context->addField(edit);
    QCOMPARE(edit->text(), QStringLiteral("from the program"));

    // Asking for the option stores it as 0, as the option table always did.
    DialogFixture other(Fgl::INPUT);
    other.context->addField(other.addLineEdit(QStringLiteral("b")));
    QVERIFY(other.context->hasOption(QStringLiteral("WITHOUT_DEFAULTS")));
    QCOMPARE(other.context->option(QStringLiteral("WITHOUT_DEFAULTS")), 0);
}

// Runs the same field setup through a CONSTRUCT and an INPUT dialog. The query field loses its
// type, mask and length limit so that it can take operators, while the INPUT field keeps its type
// and mask.
void tst_Context::constructAcceptsAnyCriteria()
{
    DialogFixture construct(Fgl::CONSTRUCT);
    DialogFixture input(Fgl::INPUT);
    for (DialogFixture *fixture : {&construct, &input}) {
        LineEdit *edit = fixture->addLineEdit(QStringLiteral("amount"));
        edit->setSqlType(QStringLiteral("DECIMAL(8,2)"));
        edit->setInputMask(QStringLiteral("99999"));
        edit->setMaxLength(8);
        fixture->context->addField(edit);
    }
    auto *query = construct.form->findChild<LineEdit *>(QStringLiteral("amount"));
    QCOMPARE(query->sqlType, QStringLiteral("CHAR"));
    QCOMPARE(query->dataType, Fgl::CHAR);
    QVERIFY(query->inputMask().isEmpty());
    QCOMPARE(query->maxLength(), 32767);
    // The mask 99999 accepts digits only, so the ">" would not get through if it were still set.
    QTest::keyClicks(query, QStringLiteral(">100"));
    QCOMPARE(query->text(), QStringLiteral(">100"));

    auto *field = input.form->findChild<LineEdit *>(QStringLiteral("amount"));
    QCOMPARE(field->sqlType, QStringLiteral("DECIMAL(8,2)"));
    QCOMPARE(field->inputMask(), QStringLiteral("99999"));
}

void tst_Context::constructKeepsATextWiderThanTheField()
{
    DialogFixture fixture(Fgl::CONSTRUCT);
    // With this option set no default replaces the text, so the 12 characters against a display
    // width of 5 test that joining neither cuts the text nor marks it touched.
    fixture.context->setOption(QStringLiteral("WITHOUT_DEFAULTS"), 1);
    LineEdit *edit = fixture.addLineEdit(QStringLiteral("name"));
    edit->displayWidth = 5;
    edit->scroll = true;
    edit->setSqlType(QStringLiteral("CHAR(40)"));
    edit->setText(QStringLiteral("Meier-Schulz"));
    edit->setProperty("touched", false);
    fixture.context->addField(edit);
    QCOMPARE(edit->text(), QStringLiteral("Meier-Schulz"));
    QVERIFY(!edit->property("touched").toBool());
}

void tst_Context::displayArrayTable()
{
    DialogFixture fixture(Fgl::DISPLAYARRAY, 3, 2);
    // Both properties start opposite to what is expected, so the checks show that joining made the
    // columns movable and enabled the table. Joining also selects row 0 and creates the two line
    // options without any cursor move by the test.
    fixture.view->horizontalHeader()->setSectionsMovable(false);
    fixture.view->setEnabled(false);
    fixture.context->addScreenRecord(fixture.view, false);

    QVERIFY(fixture.view->horizontalHeader()->sectionsMovable());
    QVERIFY(fixture.view->isEnabled());
    QVERIFY(!fixture.view->inputArray());
    QCOMPARE(fixture.view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(fixture.view->selectionModel()->selectedRows().first().row(), 0);
    QVERIFY(fixture.context->hasOption(QStringLiteral("ARRLINE")));
    QVERIFY(fixture.context->hasOption(QStringLiteral("SCRLINE")));
}

void tst_Context::inputArrayTable()
{
    DialogFixture fixture(Fgl::INPUTARRAY, 3, 2);
    fixture.view->horizontalHeader()->setSectionsMovable(false);
    fixture.context->addScreenRecord(fixture.view, true);
    QVERIFY(!fixture.view->horizontalHeader()->sectionsMovable());
    QVERIFY(fixture.view->inputArray());
    QVERIFY(fixture.view->selectionModel()->selectedRows().isEmpty());
}

void tst_Context::inputArrayStartsOnAnEnterableColumn_data()
{
    QTest::addColumn<QList<int>>("readOnly");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("column"); // 0-based column of the cursor on row 0

    QTest::newRow("first column") << QList<int>{} << QList<int>{} << 0;
    QTest::newRow("two read-only columns: the third") << QList<int>{0, 1} << QList<int>{} << 2;
    QTest::newRow("a hidden column is passed") << QList<int>{} << QList<int>{0} << 1;
    // Columns 0 to 2 are read-only and column 3 is hidden, so no column can be entered and the
    // cursor falls back to column 0 although that one is read-only.
    QTest::newRow("every column read-only or hidden: the first") << QList<int>{0, 1, 2} << QList<int>{3} << 0;
}

void tst_Context::inputArrayStartsOnAnEnterableColumn()
{
    QFETCH(QList<int>, readOnly);
    QFETCH(QList<int>, hidden);
    QFETCH(int, column);

    DialogFixture fixture(Fgl::INPUTARRAY, 3, 4);
    // Read-only and hidden columns are set up before the table joins, because joining places the
    // cursor.
    for (int c : readOnly)
        qobject_cast<LineEditDelegate *>(fixture.view->itemDelegateForColumn(c))->readOnly = true;
    for (int c : hidden)
        fixture.view->setColumnHidden(c, true);
    fixture.context->addScreenRecord(fixture.view, true);
    QCOMPARE(fixture.view->currentIndex().row(), 0);
    QCOMPARE(fixture.view->currentIndex().column(), column);
}

void tst_Context::arrCountOption_data()
{
    QTest::addColumn<bool>("withTable");
    QTest::newRow("no table attached") << false;
    QTest::newRow("table attached") << true;
}

// Without an attached table the option is still stored, but arrCountChanged stays false and the
// view, though part of the form, keeps its count of 0. The 7 is larger than the model's 3 rows, so
// the count is taken over without being cut to the model.
void tst_Context::arrCountOption()
{
    QFETCH(bool, withTable);
    DialogFixture fixture(Fgl::INPUTARRAY, 3, 1);
    if (withTable)
        fixture.context->addScreenRecord(fixture.view, true);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), 7);
    QCOMPARE(fixture.context->option(QStringLiteral("ARRCOUNT")), 7);
    QCOMPARE(fixture.context->arrCountChanged, withTable);
    QCOMPARE(fixture.view->arrCount(), withTable ? 7 : 0);
}

void tst_Context::optionsReachTables()
{
    // Options set before the table joins reach it with the next check.
    DialogFixture fixture(Fgl::INPUTARRAY, 3, 1);
    fixture.context->setOption(QStringLiteral("MAXARRSIZE"), 50);
    fixture.context->setOption(QStringLiteral("NONEWLINES"), 1);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), 3);
    fixture.context->setOption(QStringLiteral("SOMETHING_ELSE"), 9);
    // The view still has its own starting value of 1, which shows that the options wait in the
    // context until the table has joined.
    QCOMPARE(fixture.view->maxArrSize(), 1);
    fixture.context->addScreenRecord(fixture.view, true);
    fixture.context->checkOptions();
    QCOMPARE(fixture.view->maxArrSize(), 50);
    QVERIFY(fixture.view->noNewLines());
    QCOMPARE(fixture.view->arrCount(), 3);

    // Once the table has joined, `setOption` alone passes the value on, with no further call to
    // `checkOptions`.
    fixture.context->setOption(QStringLiteral("NONEWLINES"), 0);
    QVERIFY(!fixture.view->noNewLines());
    fixture.context->setOption(QStringLiteral("MAXARRSIZE"), 20);
    QCOMPARE(fixture.view->maxArrSize(), 20);
}

void tst_Context::cursorOptionsFollowTheTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("reorder");
    QTest::addColumn<QString>("expected"); // SCRLINE/ARRLINE after moving to view row 2

    // View row 2 gives SCRLINE 2 + 1 = 3. In descending order it holds source row 9 - 2 = 7, so
    // ARRLINE is 7 + 1 = 8; where the form's filter keeps program order the source row is also 2
    // and both are 3.
    QTest::newRow("display array") << int(Fgl::DISPLAYARRAY) << true << "3/8";
    QTest::newRow("input array") << int(Fgl::INPUTARRAY) << true << "3/8";
    QTest::newRow("input: no array") << int(Fgl::INPUT) << true << "0/0";
    QTest::newRow("the form's filter keeps program order") << int(Fgl::DISPLAYARRAY) << false << "3/3";
}

void tst_Context::cursorOptionsFollowTheTable()
{
    QFETCH(int, state);
    QFETCH(bool, reorder);
    QFETCH(QString, expected);

    DialogFixture fixture(state, 10, 1);
    fixture.attachDescendingTable(state, reorder);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), 10);
    // `attachDescendingTable` replaces `proxy` when it reorders, so this index belongs to the
    // model the view actually shows, as setCurrentIndex requires.
    fixture.view->setCurrentIndex(fixture.proxy->index(2, 0));
    QCOMPARE(QStringLiteral("%1/%2")
                 .arg(fixture.context->option(QStringLiteral("SCRLINE")))
                 .arg(fixture.context->option(QStringLiteral("ARRLINE"))),
             expected);
}

void tst_Context::spareRowRaisesArrCount()
{
    // The model has four rows against a count of 3. Moving to row index 1 leaves the count alone;
    // entering index 3 raises it to 4 in both the context and the table.
    DialogFixture fixture(Fgl::INPUTARRAY, 4, 1);
    fixture.context->addScreenRecord(fixture.view, true);
    fixture.context->setOption(QStringLiteral("ARRCOUNT"), 3);
    fixture.view->setCurrentIndex(fixture.proxy->index(1, 0));
    QCOMPARE(fixture.context->option(QStringLiteral("ARRCOUNT")), 3);
    // Row index 3 is the spare row after the three program rows.
    fixture.view->setCurrentIndex(fixture.proxy->index(3, 0));
    QCOMPARE(fixture.context->option(QStringLiteral("ARRCOUNT")), 4);
    QCOMPARE(fixture.view->arrCount(), 4);
    QCOMPARE(fixture.context->option(QStringLiteral("ARRLINE")), 4);
}

void tst_Context::refreshUsesRecordedCellOnce()
{
    DialogFixture fixture(Fgl::DISPLAYARRAY, 5, 1);
    fixture.context->addScreenRecord(fixture.view, false);
    {
        // The recorded cell is taken without moving the cursor signals' way.
        const QSignalBlocker blocker(fixture.view->selectionModel());
        // With the selection model's signals blocked, this move does not reach the context through
        // them, so the SCRLINE of 3 + 1 = 4 found later comes from the refresh reading the cell
        // recorded by `fieldChanged`.
        fixture.view->setCurrentIndex(fixture.proxy->index(3, 0));
    }
    fixture.view->fieldChanged(fixture.proxy->index(3, 0), QModelIndex());
    fixture.context->refreshInputArrayAttributes();
    QCOMPARE(fixture.context->option(QStringLiteral("SCRLINE")), 4);
    QVERIFY(!fixture.view->lastRecordedCell().isValid());

    // Nothing recorded since: the options stay.
    fixture.context->setOption(QStringLiteral("SCRLINE"), 2);
    fixture.context->refreshInputArrayAttributes();
    QCOMPARE(fixture.context->option(QStringLiteral("SCRLINE")), 2);
}

void tst_Context::screenRecordValues()
{
    // One table of three delegate columns and one plain field: four values, the cells
    // converted and cleaned, then the field's value.
    DialogFixture fixture(Fgl::INPUTARRAY, 2, 4);
    // A column without a delegate adds no value to the record, so its text is left out: three
    // delegate columns and the line field make the four values.
    fixture.view->setItemDelegateForColumn(3, nullptr);
    fixture.setCell(1, 0, QStringLiteral("Meier"));
    // The control character U+0007 is dropped from the value, while the line break in the next
    // cell is kept.
    fixture.setCell(1, 1, QStringLiteral("a\u0007b"));
    fixture.setCell(1, 2, QStringLiteral("line one\nline two"));
    fixture.setCell(1, 3, QStringLiteral("no delegate"));
    LineEdit *edit = fixture.addLineEdit(QStringLiteral("total"), QStringLiteral("12"));
    fixture.context->addScreenRecord(fixture.view, true);
    fixture.context->addField(edit);

    QCOMPARE(fixture.context->getScreenRecordValues(1),
             QStringList({QStringLiteral("Meier"), QStringLiteral("ab"), QStringLiteral("line one\nline two"),
                          WidgetHelper::fieldText(edit)}));
    QCOMPARE(fixture.context->screenRecordSecrets(), QList<bool>({false, false, false, false}));
    // The secrets list runs parallel to the values, so only the fourth entry, the line field,
    // turns true.
    edit->setEchoMode(QLineEdit::Password);
    QCOMPARE(fixture.context->screenRecordSecrets(), QList<bool>({false, false, false, true}));
    // A row beyond the model gives empty cells, not a crash.
    QCOMPARE(fixture.context->getScreenRecordValues(5).mid(0, 3), QStringList({QString(), QString(), QString()}));
}

void tst_Context::focusFromMenuButton()
{
    DialogFixture fixture(Fgl::MENU);
    auto *button = new QPushButton(QStringLiteral("Query"), fixture.form->centralWidget());
    auto *other = new QWidget(fixture.form->centralWidget());
    // The signal `pressed` carries no arguments, so the slot has to find the button through the
    // signal's sender.
    connect(button, &QPushButton::pressed, fixture.context.get(), &Context::focusChanged);
    fixture.context->setLastFocusWidget(other);
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(fixture.context->lastFocusWidget(), button);
    QTest::mouseRelease(button, Qt::LeftButton);

    // A signal from anything but a push button changes nothing.
    QLineEdit edit;
    connect(&edit, &QLineEdit::returnPressed, fixture.context.get(), &Context::focusChanged);
    emit edit.returnPressed();
    QCOMPARE(fixture.context->lastFocusWidget(), button);
    // The context does not keep the remembered widget alive; once the button is destroyed it
    // reports null instead of a dangling pointer.
    delete button;
    QVERIFY(!fixture.context->lastFocusWidget());
}

TESK_TEST_MAIN(tst_Context)
#include "tst_context.moc"
