// Field and cell moves of a form, the local moves of key replay and the field lookup.
#include "FormFixture.h"

#include "ComboBox.h"
#include "Incidents.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "MyFilter.h"
#include "TableModel.h"
#include "TableView.h"
#include "TestMain.h"
#include "TextEdit.h"

#include <QDir>
#include <QDomDocument>
#include <QLoggingCategory>
#include <QTabWidget>
#include <QTimer>

using H = FormFixture;

// The column delegate the form builder makes for a line field column of a screen array.
static LineEditDelegate *lineColumnDelegate(const QString &colName, QObject *parent)
{
    // Every document stays alive, so no element a delegate holds dangles.
    static QList<QDomDocument> documents;
    // The document joins the static list before it is parsed, and it stays there until the process
    // ends, one more for each call.
    documents.append(QDomDocument());
    // One arg() fills both places of %1: "amount" gives name="f_amount" and colName="amount".
    documents.last().setContent(QStringLiteral("<FormField name=\"f_%1\" colName=\"%1\" sqlType=\"CHAR(10)\" "
                                               "fieldId=\"1\"><Edit width=\"10\"/></FormField>")
                                    .arg(colName));
    // The delegate gets the FormField element itself, which is the root, not the Edit element
    // below it.
    return new LineEditDelegate(documents.last().documentElement(), parent);
}

// Runs the field and cell moves against a real FglForm, without a server. Qt Test calls the
// private slots in the order of their declaration, and each test builds a FormFixture of its own,
// so state, handlers and queue start fresh. The logging rule set by initTestCase() is the
// exception: it holds for the whole process. Because the Q_OBJECT class lives in a source file,
// its .moc file has to be included at the end.
class TestFglFormNavigation : public QObject
{
    Q_OBJECT

private slots:
    // The lines these tests look for are debug lines of "tesk.forms", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.forms.debug=true")); }
    // Qt Test pairs a slot with its data by name: X_data() fills the table, then X() runs once per
    // row. Renaming one without the other leaves QFETCH without data.
    void jumpBatchesTheWay_data();
    void jumpBatchesTheWay();
    void jumpWithoutEvents();
    void disarmedMoveStaysLocal();
    void tabOnTheLastField_data();
    void tabOnTheLastField();
    void nextAndPreviousSkip();
    void fieldWithoutFocusIsPassed();
    void singleFieldIsReentered();
    void localMovesAreFlushedAsOneBatch();
    void fieldOrderOption();
    void currentWidgetRaisesItsPage();

    void inputArrayEnd_data();
    void inputArrayEnd();
    void cellEditorIsWrittenToTheModelRow();
    void acceptInAnInputArray();
    void unknownFieldName();
    void displayArrayRowChangeReportsModelRow();
    void cellReference();

    void lookupByName_data();
    void lookupByName();
    void lookupById();
};

// Rows for a ring of ten fields, 0 to 9. In a batch "aN" is the AFTER FIELD handler of field N and
// "bN" its BEFORE FIELD handler.
void TestFglFormNavigation::jumpBatchesTheWay_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("batch");

    // WRAP takes the shorter way: forward from 1 to 8 is seven steps, back over 0 and 9 only
    // three. Going back, only the field being left gives its AFTER FIELD; the fields passed give
    // BEFORE FIELD alone, so there is no a0 or a9.
    QTest::newRow("WRAP, 1 to 8 goes back round the start") << true << 1 << 8 << "a1,b0,b9,b8";
    // Forward is four steps and back would be six. Going forward, each field passed is entered and
    // left, so 2, 3 and 4 give both handlers.
    QTest::newRow("WRAP, 1 to 5 goes forward") << true << 1 << 5 << "a1,b2,a2,b3,a3,b4,a4,b5";
    // Without WRAP the ends are closed, so even the long way of seven steps is walked in full.
    QTest::newRow("no WRAP, 1 to 8 goes forward") << false << 1 << 8 << "a1,b2,a2,b3,a3,b4,a4,b5,a5,b6,a6,b7,a7,b8";
    // Three steps over 9 and 0 against seven steps back.
    QTest::newRow("WRAP, 8 to 1 goes forward round the end") << true << 8 << 1 << "a8,b9,a9,b0,a0,b1";
    // Field 7 is passed going back: it gives b7 but no a7.
    QTest::newRow("no WRAP, 8 to 6 goes back") << false << 8 << 6 << "a8,b7,b6";
    // No step is made, so no BEFORE FIELD follows, although the field stays current.
    QTest::newRow("to the current field: its AFTER FIELD only") << true << 4 << 4 << "a4";
}

void TestFglFormNavigation::jumpBatchesTheWay()
{
    QFETCH(bool, wrap);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, batch);

    FormFixture f(10);
    f.form->setState(Fgl::INPUT);
    // Handlers are registered for the dialog on top of the stack, so the state has to be set
    // first. Otherwise they would land in the list of the entry below.
    f.registerFieldHandlers();
    f.context->setOption(QStringLiteral("WRAP"), wrap ? 1 : 0);
    // This arms the form. A disarmed one moves the cursor but queues nothing for the way, see
    // disarmedMoveStaysLocal().
    f.form->setWaitingForResponse(true);
    f.form->setCurrentWidget(f.fields.at(from));
    // The spy starts after the starting field is set, so it counts only what the jump emits.
    QSignalSpy response(f.form, &FglForm::processResponse);

    f.form->jumpToField(f.fields.at(to), true);
    // The list has a single element: the whole way is one queue entry with the ids joined by
    // commas, not one entry per handler.
    QCOMPARE(f.queuedIds(), QStringList{batch});
    QCOMPARE(response.count(), 1);
    QCOMPARE(f.form->currentWidget(), f.fields.at(to));
    // The context has to follow the form, so that both name the same field after a jump.
    QCOMPARE(f.context->lastFocusWidget(), f.fields.at(to));
}

void TestFglFormNavigation::jumpWithoutEvents()
{
    FormFixture f(3);
    f.form->setState(Fgl::INPUT);
    f.registerFieldHandlers();
    f.form->setCurrentWidget(f.fields.at(0));
    // Entry without the way: only the target's BEFORE FIELD, also on a disarmed form.
    f.form->jumpToField(f.fields.at(2), false);
    // Field 1 lies on the way and field 0 is left, yet neither b1 nor a0 is queued, because the
    // second argument is false.
    QCOMPARE(f.queuedIds(), QStringList{"b2"});
    QCOMPARE(f.form->currentWidget(), f.fields.at(2));

    // A disabled target is never entered.
    f.fields.at(1)->setEnabled(false);
    // The refusal also holds when the way is asked for: the cursor stays on field 2, where the
    // first jump put it.
    f.form->jumpToField(f.fields.at(1), true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(2));
}

// The fields do have handlers here, so the empty queue comes from the form not being armed, while
// the cursor still goes from 0 to 1.
void TestFglFormNavigation::disarmedMoveStaysLocal()
{
    FormFixture f(3);
    f.form->setState(Fgl::INPUT);
    f.registerFieldHandlers();
    f.form->setCurrentWidget(f.fields.at(0));
    f.form->nextfield(true);
    QVERIFY(f.form->eventQueue().isEmpty());
    QCOMPARE(f.form->currentWidget(), f.fields.at(1));
}

// Rows for Tab on field 2 of three fields. The ids are compared entry by entry, so "a2", "ACCEPT"
// are two entries while "a2,b0" is one batch.
void TestFglFormNavigation::tabOnTheLastField_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("replaying");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("current");

    // Nothing follows the last field without WRAP, so Tab ends the dialog. The field is left
    // first, and the cursor does not move from it.
    QTest::newRow("INPUT without WRAP accepts") << int(Fgl::INPUT) << false << false << QStringList{"a2", "ACCEPT"}
                                                << 2;
    QTest::newRow("CONSTRUCT without WRAP accepts")
        << int(Fgl::CONSTRUCT) << false << false << QStringList{"a2", "ACCEPT"} << 2;
    // An ACCEPT sent in the middle of a replay would end the dialog before the remaining keys are
    // worked off, so neither queue nor cursor changes.
    QTest::newRow("during key replay nothing happens") << int(Fgl::INPUT) << false << true << QStringList{} << 2;
    QTest::newRow("MENU: nothing") << int(Fgl::MENU) << false << false << QStringList{} << 2;
    // Here the move is an ordinary step over the end: leave 2, enter 0, no ACCEPT.
    QTest::newRow("WRAP goes to the first field") << int(Fgl::INPUT) << true << false << QStringList{"a2,b0"} << 0;
}

void TestFglFormNavigation::tabOnTheLastField()
{
    QFETCH(int, state);
    QFETCH(bool, wrap);
    QFETCH(bool, replaying);
    QFETCH(QStringList, ids);
    QFETCH(int, current);

    FormFixture f(3);
    f.form->setState(Fgl::State(state));
    f.registerFieldHandlers();
    f.context->setOption(QStringLiteral("WRAP"), wrap ? 1 : 0);
    f.form->setWaitingForResponse(true);
    // Local move mode stands for key replay in these rows.
    f.form->setLocalMoveMode(replaying);
    f.form->setCurrentWidget(f.fields.at(2));
    f.form->nextfield(true);
    QCOMPARE(f.queuedIds(), ids);
    QCOMPARE(f.form->currentWidget(), f.fields.at(current));
}

// Walks five fields where 1 is marked noEntry and 2 is disabled. The form is not armed, so only
// the cursor positions count.
void TestFglFormNavigation::nextAndPreviousSkip()
{
    FormFixture f(5);
    f.form->setState(Fgl::INPUT);
    f.fields.at(1)->setProperty("noEntry", 1);
    f.fields.at(2)->setEnabled(false);
    f.form->setCurrentWidget(f.fields.at(0));
    f.form->nextfield(true);
    // From 0 both obstacles are passed in one Tab: 1 for its mark, 2 because it is disabled.
    QCOMPARE(f.form->currentWidget(), f.fields.at(3));

    // Going back, the noEntry mark is not looked at.
    f.form->prevfield(true);
    // From 3 the disabled field 2 is still passed, but 1 is entered in spite of its mark.
    QCOMPARE(f.form->currentWidget(), f.fields.at(1));
    f.form->prevfield(true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(0));
    // From the first field back to the last one that may be entered.
    f.fields.at(4)->setProperty("noEntry", 1);
    // Going round from the first field does respect the mark, unlike the plain step back: 4 is
    // marked, so the cursor lands on 3.
    f.form->prevfield(true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(3));

    // A deleted field is passed over.
    f.form->setCurrentWidget(f.fields.at(0));
    // The mark is cleared before the field is deleted, so that only the deletion can be the reason
    // for passing it. Field 2 is still disabled, which leaves 3 as the next one.
    f.fields.at(1)->setProperty("noEntry", 0);
    delete f.fields.at(1);
    f.form->nextfield(true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(3));
}

void TestFglFormNavigation::fieldWithoutFocusIsPassed()
{
    // A field the cursor cannot be put into (an unknown widget kind, a NOENTRY line field) would
    // show the cursor elsewhere while the keys went to it, or hold Tab for good.
    FormFixture f(4);
    f.form->setState(Fgl::INPUT);
    // The field stays enabled and unmarked: the focus policy alone must make both directions pass
    // it.
    f.fields.at(1)->setFocusPolicy(Qt::NoFocus);
    f.form->setCurrentWidget(f.fields.at(0));
    f.form->nextfield(true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(2));
    f.form->prevfield(true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(0));
    // isEnterable() has to agree with the moves: no for the field just passed, yes for the one
    // reached.
    QVERIFY(!f.form->isEnterable(f.fields.at(1)));
    QVERIFY(f.form->isEnterable(f.fields.at(2)));

    // While the program is busy every field's focus is taken away for a while; that counts not.
    f.fields.at(1)->setFocusPolicy(Qt::StrongFocus);
    // The field has its own focus policy back by now, so only the lock can be taking the focus
    // away. If the lock counted, no field could be entered and Tab would be lost while the program
    // is busy.
    f.form->setUserInputEnabled(false);
    f.form->nextfield(true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(1));
    f.form->setUserInputEnabled(true);
}

// With one field and WRAP the next field is the field itself. The batch is then like a jump to the
// current field: a0 without b0, and still one entry for the server.
void TestFglFormNavigation::singleFieldIsReentered()
{
    FormFixture f(1);
    f.form->setState(Fgl::INPUT);
    f.registerFieldHandlers();
    f.context->setOption(QStringLiteral("WRAP"), 1);
    f.form->setWaitingForResponse(true);
    f.form->setCurrentWidget(f.fields.at(0));
    f.form->nextfield(true);
    QCOMPARE(f.queuedIds(), QStringList{"a0"});
    QCOMPARE(f.form->currentWidget(), f.fields.at(0));
}

// In local move mode an armed form collects the fields it visits instead of queueing events.
// flushLocalFieldMove() later turns the path into one batch, as if the user had taken the direct
// way.
void TestFglFormNavigation::localMovesAreFlushedAsOneBatch()
{
    FormFixture f(5);
    f.form->setState(Fgl::INPUT);
    f.registerFieldHandlers();
    f.form->setWaitingForResponse(true);
    f.form->setCurrentWidget(f.fields.at(0));
    f.form->setLocalMoveMode(true);
    f.form->nextfield(true);
    f.form->nextfield(true);
    f.form->nextfield(true);
    QVERIFY(f.form->eventQueue().isEmpty());
    // Three moves give four entries, since the path starts with the field the first move left: 0,
    // 1, 2, 3.
    QCOMPARE(f.form->localMovePath().size(), 4);
    // Back to a field on the path: the way beyond it is dropped.
    f.form->jumpToField(f.fields.at(1), true);
    QCOMPARE(f.form->localMovePath().size(), 2);
    // The path grows again from the cut, to 0, 1, 2.
    f.form->nextfield(true);
    f.form->setLocalMoveMode(false);

    f.form->flushLocalFieldMove();
    // Field 3 was visited but cut off, so it leaves no trace. The flush empties the path, or the
    // next one would send the same way again.
    QCOMPARE(f.queuedIds(), QStringList{"a0,b1,a1,b2"});
    QVERIFY(f.form->localMovePath().isEmpty());

    // A path of one field sends nothing.
    f.form->dialogInput().clearQueue();
    // Only the starting field is known here, so there is no move to report.
    f.form->appendLocalMove(f.fields.at(2));
    f.form->flushLocalFieldMove();
    QVERIFY(f.form->eventQueue().isEmpty());
}

// getConstrainList() gives the fields Tab may visit, in the order they were added. e1 drops out as
// noEntry, and the combo box that came in through addInputWidget() alone is not listed either.
void TestFglFormNavigation::fieldOrderOption()
{
    FormFixture f;
    auto *e0 = f.addField(new Edit, QStringLiteral("e0"));
    auto *text = f.addField(new TextEdit, QStringLiteral("t"));
    auto *combo = f.addField(new ComboBox, QStringLiteral("c"));
    auto *e1 = f.addField(new Edit, QStringLiteral("e1"));
    auto *outside = new ComboBox;
    f.root->layout()->addWidget(outside);
    f.form->addInputWidget(outside);
    e1->setNoEntry(true);
    f.form->setState(Fgl::INPUT);
    QCOMPARE(f.form->getConstrainList(), (QList<QWidget *>{e0, text, combo}));
    // The list follows the present state of the widgets: a field hidden later is gone at the next
    // call.
    combo->hide();
    QCOMPARE(f.form->getConstrainList(), (QList<QWidget *>{e0, text}));

    // With the option the moves walk that list.
    f.form->setFieldOrderOption(true);
    QVERIFY(f.form->getConstrained());
    f.form->setCurrentWidget(e0);
    f.form->nextfield(true);
    QCOMPARE(f.form->currentWidget(), text);
}

// The tab widget opens on its first page, so index 1 can only come from setCurrentWidget() raising
// the page that holds the field. prevtab() and nexttab() then stop at the ends instead of going
// round.
void TestFglFormNavigation::currentWidgetRaisesItsPage()
{
    FormFixture f;
    auto *tabs = new QTabWidget;
    f.root->layout()->addWidget(tabs);
    auto *page0 = new QWidget;
    auto *page1 = new QWidget;
    page1->setLayout(new QVBoxLayout);
    tabs->addTab(page0, "one");
    tabs->addTab(page1, "two");
    auto *field = new Edit;
    field->setObjectName("onpage2");
    page1->layout()->addWidget(field);
    f.form->setCurrentWidget(field);
    QCOMPARE(tabs->currentIndex(), 1);
    f.form->prevtab();
    QCOMPARE(tabs->currentIndex(), 0);
    f.form->prevtab();
    QCOMPARE(tabs->currentIndex(), 0);
    f.form->nexttab();
    f.form->nexttab();
    QCOMPARE(tabs->currentIndex(), 1);
}

// Rows for Tab in the last row of an input array with three columns, 0 to 2.
void TestFglFormNavigation::inputArrayEnd_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("pasting");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<bool>("deadEnd");
    QTest::addColumn<int>("tries");

    // Columns 1 and 2 still lie ahead of column 0, so the array keeps its two rows.
    QTest::newRow("next column of the last row first") << 2 << 5 << false << 0 << 2 << false << 1;
    // Column 2 is the last one and two rows are below the maximum of five, so a third row appears.
    QTest::newRow("after the last column a row is appended") << 2 << 5 << false << 2 << 3 << false << 1;
    // The array is full with two of two rows. Three tries must still write one report only.
    QTest::newRow("at the maximum: end of the list, reported once") << 2 << 2 << false << 2 << 2 << true << 3;
    // There is room for three more rows, but Tab must not add one of its own during a paste. Two
    // tries show that this is not taken for a dead end either.
    QTest::newRow("while pasting: no row, no report") << 2 << 5 << true << 2 << 2 << false << 2;
}

void TestFglFormNavigation::inputArrayEnd()
{
    QFETCH(int, rows);
    QFETCH(int, max);
    QFETCH(bool, pasting);
    QFETCH(int, column);
    QFETCH(int, rowsAfter);
    QFETCH(bool, deadEnd);
    QFETCH(int, tries);

    const QDir incidents(TESK::pendingIncidentDir());
    // The directory may hold reports of earlier runs. They are noted first and taken out of the
    // later listing, so only new files are counted.
    const QStringList before = incidents.entryList({"arraydeadend_*"}, QDir::Files);

    FormFixture f;
    ArrayFixture a(f, rows, 3);
    a.view->setInputArray(true);
    a.view->setMaxArrSize(max);
    a.view->setPasting(pasting);
    f.form->setState(Fgl::INPUTARRAY);
    f.form->setCurrentWidget(a.view);
    a.view->setCurrentIndex(a.proxy->index(rows - 1, column));

    for (int i = 0; i < tries; ++i)
        f.form->nextfield(true);
    QCOMPARE(a.model->rowCount(), rowsAfter);
    QCOMPARE(a.view->deadEndReported(), deadEnd);
    QStringList written = incidents.entryList({"arraydeadend_*"}, QDir::Files);
    for (const QString &name : before)
        written.removeAll(name);
    // Reported once per table, however often the user tries.
    QCOMPARE(written.size(), deadEnd ? 1 : 0);
    if (deadEnd) {
        QFile file(incidents.filePath(written.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Only the head of the report is fixed here: the kind, the form and the table. What
        // follows may change freely.
        QVERIFY2(text.startsWith("TESK5 ARRAY DEAD END\nform      : f_test\ntable     : s_rec\n"), qPrintable(text));
        file.remove();
    }
    // The message in the status line is wider than the report: it also appears while pasting,
    // where no file is written.
    QCOMPARE(f.statusLineShows(QStringLiteral("Ende der Liste")), deadEnd || pasting);
}

// The view shows the array through a sorting proxy. With the values 0, 1, 2 in descending order,
// view row 0 is model row 2, so a write that forgot to map the index would hit the wrong record.
void TestFglFormNavigation::cellEditorIsWrittenToTheModelRow()
{
    FormFixture f;
    ArrayFixture a(f, 3, 1);
    for (int row = 0; row < 3; ++row)
        a.model->setData(a.model->index(row, 0), QString::number(row));
    a.showDescending();
    a.model->setInputEnabled(true);
    // The delegate has to be in place before the persistent editor is opened, since it is the
    // delegate that creates the LineEdit searched for below.
    a.view->setItemDelegate(lineColumnDelegate(QStringLiteral("name"), a.view));
    f.form->setState(Fgl::INPUTARRAY);
    f.form->setCurrentWidget(a.view);

    const QModelIndex top = a.proxy->index(0, 0);
    QCOMPARE(a.proxy->mapToSource(top).row(), 2);
    a.view->setCurrentIndex(top);
    a.view->openPersistentEditor(top);
    auto *editor = a.view->findChild<LineEdit *>();
    QVERIFY(editor);
    a.view->setCurrentEditor(editor, top);
    editor->setText(QStringLiteral("changed"));

    QCOMPARE(f.form->commitCellEditor(), editor);
    // The sorted view's top row is the model's last row.
    QCOMPARE(a.model->data(a.model->index(2, 0), Qt::EditRole).toString(), QStringLiteral("changed"));
    // Model row 0 would hold "changed" if the view's row number had been used unmapped.
    QCOMPARE(a.model->data(a.model->index(0, 0), Qt::EditRole).toString(), QStringLiteral("0"));

    // Not in an array dialog: nothing is written.
    f.form->setState(Fgl::INPUT);
    // The editor is still open; the state alone decides. A null result tells the caller that no
    // cell was written.
    QVERIFY(!f.form->commitCellEditor());
}

// AFTER INPUT has a handler here too, but accept() does not queue "ai" in an input array. The
// order of the rest matters: the program must see the cell's value before its row and the input
// end.
void TestFglFormNavigation::acceptInAnInputArray()
{
    FormFixture f;
    ArrayFixture a(f, 2, 1);
    a.view->setItemDelegate(lineColumnDelegate(QStringLiteral("amount"), a.view));
    f.form->setState(Fgl::INPUTARRAY);
    f.form->addFormEvent(H::handler(Fgl::AFTER_FIELD, "afc", "amount"));
    f.form->addFormEvent(H::handler(Fgl::AFTER_ROW, "ar", QString()));
    f.form->addFormEvent(H::handler(Fgl::AFTER_INPUT, "ai", QString()));
    f.form->setCurrentWidget(a.view);
    const QModelIndex cell = a.proxy->index(1, 0);
    a.view->setCurrentIndex(cell);
    a.view->openPersistentEditor(cell);
    auto *editor = a.view->findChild<LineEdit *>();
    QVERIFY(editor);
    // The AFTER FIELD handler is registered for "amount", so the editor carries that name.
    editor->setObjectName("amount");
    editor->setText("12");
    a.view->setCurrentEditor(editor, cell);

    f.form->accept();
    // The open cell is written back and left before the row and the input.
    QCOMPARE(f.queuedIds(), (QStringList{"afc", "ar", "ACCEPT"}));
    QCOMPARE(a.model->data(a.model->index(1, 0), Qt::EditRole).toString(), QStringLiteral("12"));
    // Leaving the cell also closes its editor.
    QVERIFY(!a.view->isPersistentEditorOpen(cell));
}

void TestFglFormNavigation::unknownFieldName()
{
    FormFixture f(2);
    f.form->setState(Fgl::INPUT);
    f.form->setCurrentWidget(f.fields.at(0));
    // Qt Test fails a test whose announced message does not come. The message is a debug line, so
    // the rule from initTestCase() is needed for this check.
    QTest::ignoreMessage(QtDebugMsg, "NO FIELD FOUND: nosuch");
    f.form->setCurrentField("nosuch", true);
    QCOMPARE(f.form->currentWidget(), f.fields.at(0));
    f.form->setCurrentField("f1", false);
    QCOMPARE(f.form->currentWidget(), f.fields.at(1));

    // In an array dialog the name is looked up among the columns of the table; only "name" is
    // known there.
    ArrayFixture a(f, 2, 2);
    a.view->setColumnName(0, "name");
    f.form->setState(Fgl::INPUTARRAY);
    QTest::ignoreMessage(QtDebugMsg, "NO FIELD FOUND: city");
    f.form->setCurrentField("city", true);
}

// The four values 0 to 3 are shown in descending order, so view row 1 is model row 2. The server
// knows only the model's order, so that is the row to report.
void TestFglFormNavigation::displayArrayRowChangeReportsModelRow()
{
    FormFixture f;
    ArrayFixture a(f, 4, 2);
    for (int row = 0; row < 4; ++row)
        a.model->setData(a.model->index(row, 0), QString::number(row));
    a.showDescending();
    f.form->setState(Fgl::DISPLAYARRAY);
    f.form->setCurrentWidget(a.view);
    a.view->setCurrentIndex(a.proxy->index(1, 1));

    // The timer is started by hand to show that sending stops it; otherwise the same change would
    // be due again when it runs out.
    f.form->rowChangeTimer()->start(500);
    f.form->sendFieldChange();
    // The recorded index has to belong to the source model. A proxy index would also carry row 1
    // instead of 2.
    QCOMPARE(a.view->lastRecordedCell().model(), a.model);
    QCOMPARE(a.view->lastRecordedCell().row(), 2);
    QCOMPARE(a.view->lastRecordedCell().column(), 1);
    QVERIFY(f.form->rowChangeSent());
    QVERIFY(!f.form->rowChangeTimer()->isActive());

    // Sent once until the key handling clears the mark.
    a.view->clearLastRecordedCell();
    f.form->sendFieldChange();
    QVERIFY(!a.view->lastRecordedCell().isValid());
}

// Outside an array dialog the reference is neutral, "" with row "0" and "", even though a table is
// the current widget. In DISPLAY ARRAY its first part is the name of the screen record.
void TestFglFormNavigation::cellReference()
{
    FormFixture f;
    ArrayFixture a(f, 2, 2);
    f.form->setCurrentWidget(a.view);
    f.form->setState(Fgl::INPUT);
    QCOMPARE(f.form->currentCellReference(), (QStringList{"", "0", ""}));
    f.form->setState(Fgl::DISPLAYARRAY);
    QCOMPARE(f.form->currentCellReference().value(0), QStringLiteral("s_rec"));
}

// The ids are the positions in which lookupByName() adds its fields: zero 0, name_w 1, city_w 2,
// delegate 3, amount_w 4.
void TestFglFormNavigation::lookupByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("id");

    QTest::newRow("record and column") << "s_rec.name" << "name_w" << 1;
    QTest::newRow("subscript is dropped") << "s_rec[2].name" << "name_w" << 1;
    QTest::newRow("column of any record") << "city" << "city_w" << 2;
    // s_other lists amount twice, first with id 3, the delegate, then with id 4. The widget wins
    // although it comes later.
    QTest::newRow("a field widget before a cell delegate") << "amount" << "amount_w" << 4;
    QTest::newRow("only a cell delegate") << "price" << "delegate" << 3;
    QTest::newRow("unknown column") << "s_rec.nosuch" << "" << -1;
    // The column name exists in s_rec, but a wrong record is not made good by searching the
    // others.
    QTest::newRow("unknown record") << "nosuch.name" << "" << -1;
}

void TestFglFormNavigation::lookupByName()
{
    QFETCH(QString, name);
    QFETCH(QString, widget);
    QFETCH(int, id);

    FormFixture f;
    // This field only takes id 0, so that the ids in the table start at 1.
    f.addField(new Edit, "zero");
    f.addField(new Edit, "name_w");
    f.addField(new Edit, "city_w");
    auto *delegate = new LineEditDelegate(QDomElement(), f.form);
    delegate->setObjectName("delegate");
    f.form->addFieldWidget(delegate);
    f.addField(new Edit, "amount_w");
    f.form->setScreenRecord("s_rec", {{"name", 1}, {"price", 3}});
    f.form->setScreenRecord("s_other", {{"city", 2}, {"amount", 3}, {"amount", 4}});

    QObject *found = f.form->findFieldByName(name);
    QCOMPARE(found ? found->objectName() : QString(), widget);
    // amount stands for two ids, 3 and 4, so only the object found is compared for it.
    if (name != QLatin1String("amount"))
        QCOMPARE(f.form->findFieldIdByName(name), id);
}

void TestFglFormNavigation::lookupById()
{
    FormFixture f;
    f.addField(new Edit, "zero");
    f.addField(new Edit, "one");
    // The record is in another order than the fields, and "gone" points to id 7 where only 0 and 1
    // exist.
    f.form->setScreenRecord("s_rec", {{"one", 1}, {"zero", 0}, {"gone", 7}});
    QVERIFY(!f.form->findFieldById(-1));
    QCOMPARE(f.form->findFieldById(1)->objectName(), QStringLiteral("one"));
    QTest::ignoreMessage(QtWarningMsg, "Invalid FieldId");
    // Id 2 is the first one past the end of two fields.
    QVERIFY(!f.form->findFieldById(2));

    QStringList names;
    for (QObject *field : f.form->findFieldsByName("s_rec.*"))
        names << field->objectName();
    // The order is that of the record, not of the ids, and the entry without a field is left out.
    QCOMPARE(names, (QStringList{"one", "zero"}));
    QVERIFY(f.form->findFieldsByName("nosuch.*").isEmpty());
    QTest::ignoreMessage(QtWarningMsg, "Invalid fieldIdRef");
    // The name is known to the record, but its id leads to no field: a warning and null, not a
    // crash.
    QVERIFY(!f.form->findFieldByName("s_rec.gone"));
}

TESK_TEST_MAIN(TestFglFormNavigation)
#include "tst_fglform_navigation.moc"
