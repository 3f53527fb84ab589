// Paste of a clipboard block into an input array, cell by cell in step with the 4GL program.
#include "ArrayFixture.h"
#include "Label.h"
#include "NotificationManager.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "TestMain.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QTimer>
#include <functional>

namespace {

// The 4GL program on the other side. The array's events go to the form's queue as the form
// layout wires them; the reply to the first one makes the program busy, as the screen
// handler's reply does. It answers on the next pass of the event loop (optionally moving the
// cursor first) and waits again, which is when the screen handler lets the paste go on.
struct Program
{
    // The fixture must have been built before, since the constructor connects to its view and
    // form. Both are used as a context or sender, so the connections end with them.
    explicit Program(ArrayFixture *array)
        : a(array)
    {
        FglForm *form = a->form.get();
        QObject::connect(a->view, &TableView::addToQueue, form,
                         [form](Fgl::Event event) { form->addToQueue(event); });
        QObject::connect(form, &FglForm::processResponse, form, [this, form] {
            // The signal can arrive with nothing queued. Taking a reply event then would have
            // nothing to return.
            if (form->eventQueue().isEmpty())
                return;
            // A copy of the event is kept, so the tests can count after the queue is empty how
            // often the program was asked.
            received << *form->dialogInput().takeNextReplyEvent();
            form->setWaitingForResponse(false);
            // With answers switched off the program stays busy after taking the event. The paste
            // hangs between two cells until the test calls answer itself.
            if (!answers)
                return;
            // The form is the context of the timer, so an answer still due is dropped when the
            // form is destroyed.
            QTimer::singleShot(0, form, [this] { answer(); });
        });
    }

    void answer()
    {
        // Runs before the paste goes on, so a cursor moved or a value written here is what the
        // paste finds, as if the program had done it in its AFTER FIELD block.
        if (onEvent)
            onEvent();
        if (screen) {
            screen->waitForEvent();
            return;
        }
        // Without a screen handler these two lines take its part. The form has to be waiting again
        // before the paste goes on to the next cell.
        a->form->setWaitingForResponse(true);
        a->view->continuePaste();
    }

    ArrayFixture *a;
    // When set, the program's input waits go through the screen handler.
    ScreenHandler *screen = nullptr;
    bool answers = true;
    // Called once for each answer, so a handler that should act at a certain place or just once
    // has to check that itself.
    std::function<void()> onEvent;
    QList<Fgl::Event> received;
};

} // namespace

class ArrayPasteTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ArrayFixture> array;
    std::unique_ptr<QSignalSpy> toasts;

    // Builds three rows and three input columns. The heading labels are set as well because a
    // heading row in the clipboard is matched against the columns by name.
    void build(int maxArrSize = 10, bool events = true)
    {
        array = std::make_unique<ArrayFixture>(3, QStringList{"artikel", "menge", "preis"});
        int c = 0;
        for (const char *heading : {"Artikel", "Menge", "Preis"}) {
            auto *label = new Label(QString::fromLatin1(heading), array->form.get());
            label->hide();
            array->view->setColumnLabel(c++, label);
        }
        array->form->show();
        // The dialog starts, then the program registers its handlers for it.
        array->startDialog(true, maxArrSize, 3);
        if (events)
            registerHandlers();
        array->form->setCurrentWidget(array->view);
    }

    // An AFTER FIELD handler on each column makes leaving a cell an event for the program, with
    // ids such as 1artikel. This is what makes the paste wait between cells.
    void registerHandlers()
    {
        for (const char *name : {"artikel", "menge", "preis"})
            array->addHandler(Fgl::AFTER_FIELD, QStringLiteral("1%1").arg(name), QString::fromLatin1(name));
    }

    void cursorAt(int row, int column) { array->placeQuietly(row, column); }

    // Reads the text stored in the model, not what an open editor shows, so a value counts as
    // pasted once it was committed.
    QString cell(int row, int column) const { return array->model->storedText(row, column); }

    // Messages shown as (type, text).
    QStringList shown() const
    {
        QStringList texts;
        // The signal carries the text first and the type second. They are swapped here, so an
        // expected message starts with its type, such as "1 Einfügen abgebrochen".
        for (const QList<QVariant> &toast : *toasts)
            texts << QStringLiteral("%1 %2").arg(toast.at(1).toInt()).arg(toast.at(0).toString());
        return texts;
    }

private slots:
    void init()
    {
        // A new spy for each test starts with an empty list, although the notification manager
        // behind it is shared by all of them.
        toasts = std::make_unique<QSignalSpy>(NotificationManager::instance(), &NotificationManager::toastShown);
    }

    void cleanup()
    {
        // The array goes first, then one pass of the event loop runs what it left behind, so that
        // nothing of it reaches the next test.
        array.reset();
        QCoreApplication::processEvents();
    }

    void clipboardCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");

        QTest::newRow("tabs and line feeds") << "a\tb\nc\td\n" << QList<QStringList>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("CR LF counts once") << "a\r\nb\rc" << QList<QStringList>{{"a"}, {"b"}, {"c"}};
        // Inside quotes, tab and line feed belong to the cell and a doubled quote stands for one.
        // The closing quote ends the cell, and w becomes the second one of the same row.
        QTest::newRow("quoted cell keeps tab, line feed and quote")
            << "\"x\ty\n\"\"z\"\"\"\tw" << QList<QStringList>{{"x\ty\n\"z\"", "w"}};
        QTest::newRow("quote inside a cell is a character") << "a\"b\tc" << QList<QStringList>{{"a\"b", "c"}};
        // The second row has a tab and therefore two cells, but both are empty, so it is removed
        // like a blank line.
        QTest::newRow("empty rows at the end go") << "a\n\t\n\n" << QList<QStringList>{{"a"}};
        QTest::newRow("empty cells in the middle stay") << "a\t\tc" << QList<QStringList>{{"a", "", "c"}};
    }

    void clipboardCells()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(TableView::clipboardCells(text), rows);
    }

    void columnKeys()
    {
        QCOMPARE(pasteColumnName("Artikel-Nr."), QStringLiteral("artikelnr"));
        QCOMPARE(pasteColumnName("artikel nr"), QStringLiteral("artikelnr"));
        // Case, blanks, hyphens, dots and parentheses do not count in a heading, but letters such
        // as ö and ß stay, and so does the raised 2. Differently written headings can thus name
        // the same column.
        QCOMPARE(pasteColumnName("Größe (m²)"), QStringLiteral("größem²"));
    }

    void singleValueIsLeftToTheEditor()
    {
        build();
        cursorAt(0, 0);
        // A result of false tells the caller that the text was not taken. True means that
        // startPaste dealt with it, even if it refused it with a message.
        QVERIFY(!array->view->startPaste(QStringLiteral("abc")));
        QVERIFY(!array->view->startPaste(QString()));
        // One value with a line break goes through the chain.
        QVERIFY(array->view->startPaste(QStringLiteral("abc\n")));
        // The tests use pasteStop as the sign of a running paste: it is set while one is under way
        // and empty once it has ended.
        QTRY_VERIFY(!array->view->pasteStop());
        QCOMPARE(cell(0, 0), QStringLiteral("abc"));
        QVERIFY(shown().isEmpty());
    }

    void refusedBeforeAnythingIsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");

        // From column 1 the input columns 1 and 2 are left, which is one too few for three values.
        QTest::newRow("three columns from the second-to-last input column")
            << "1\t2\t3" << 1 << 0 << "1 Einfügen nicht möglich: 3 Spalten in der Zwischenablage, ab hier nur 2 Eingabespalten";
        QTest::newRow("heading row alone") << "Menge\tPreis" << 0 << 0
                                           << "1 Einfügen nicht möglich: nur eine Kopfzeile in der Zwischenablage";
        QTest::newRow("heading names only the read-only column")
            << "Artikel\nx\n" << 0 << 0
            << "1 Einfügen nicht möglich: keine Spalte der Kopfzeile ist eine Eingabespalte";
        // The messages count rows from 1, so row 1 appears as Zeile 2. Three rows from there would
        // need four, and build(3) allows three.
        QTest::newRow("more rows than MAXARRSIZE")
            << "1\n2\n3\n" << 0 << 1 << "1 Einfügen nicht möglich: 3 Zeilen ab Zeile 2, die Liste fasst nur 3 Zeilen";
    }

    void refusedBeforeAnythingIsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QString, message);
        build(3);
        // The row's name decides whether the first column is read-only, so renaming that row
        // changes what it tests.
        array->delegate(0)->readOnly = QByteArray(QTest::currentDataTag()).contains("read-only");
        cursorAt(row, column);
        QVERIFY(array->view->startPaste(text));
        QCOMPARE(shown(), QStringList{message});
        QVERIFY(!array->view->pasteStop());
        // One pass of the event loop lets anything still queued run, so the empty cells below also
        // rule out a late write.
        QCoreApplication::processEvents();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(cell(r, c), QString());
    }

    void headingRowPlacesValuesByName()
    {
        build();
        Program program(array.get());
        // The cursor stands in a column that the heading does not name. It sets the first row,
        // while the heading decides the columns, so cell 0, 0 stays empty.
        cursorAt(0, 0);
        // "Pre" names the only column starting with it; "X" matches nothing and is reported.
        QVERIFY(array->view->startPaste(QStringLiteral("Menge\tPre\tX\n2\t3,50\tq\n4\t1\tr\n5\t6\n")));
        QTRY_VERIFY_WITH_TIMEOUT(!array->view->pasteStop(), 10000);
        QCOMPARE(shown(), QStringList{"2 Nicht eingefügt, keine passende Eingabespalte: X"});
        QCOMPARE(cell(0, 0), QString());
        QCOMPARE(cell(0, 1), QStringLiteral("2"));
        QCOMPARE(cell(0, 2), QStringLiteral("3,50"));
        QCOMPARE(cell(1, 1), QStringLiteral("4"));
        QCOMPARE(cell(1, 2), QStringLiteral("1"));
        // The third data row lies beyond the rows there were: appended as the paste reached it.
        QCOMPARE(cell(2, 1), QStringLiteral("5"));
        QCOMPARE(cell(2, 2), QStringLiteral("6"));
        // Every move between the cells went to the program and was answered.
        QVERIFY(program.received.size() >= 5);
    }

    void inputWaitOfTheScreenHandlerGoesOn()
    {
        build();
        ScreenHandler screen;
        ScreenHandlerTestAccess(screen).setCurrForm(array->form.get());
        // The handler owns its dialog contexts: it takes the form's over.
        ScreenHandlerTestAccess(screen).adoptContext(array->context());
        Program program(array.get());
        // From here on the program's answers call waitForEvent, and continuePaste has to be
        // reached from inside the screen handler.
        program.screen = &screen;
        cursorAt(0, 0);
        QVERIFY(array->view->startPaste(QStringLiteral("a\tb\tc\nd\te\tf\n")));
        QTRY_VERIFY(!array->view->pasteStop());
        QCOMPARE(shown(), QStringList{});
        const QStringList expected{"a", "b", "c", "d", "e", "f"};
        // The six values fill the rows from left to right: index 4, the e, is expected in row 1,
        // column 1.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(cell(i / 3, i % 3), expected.at(i));
        QVERIFY(program.received.size() >= 5);
    }

    void programSkipsCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preis");
        QTest::addColumn<QStringList>("messages");

        // Skipping an empty cell loses nothing, so the 5 still arrives in its own column. In the
        // next row the x would be lost, and the paste stops before it types the 5.
        QTest::newRow("skipped cell empty: goes on") << "a\t\t5" << "5" << QStringList{};
        QTest::newRow("skipped cell holds a value: stops")
            << "a\tx\t5" << ""
            << QStringList{"1 Einfügen abgebrochen: das Programm hat Zeile 1, Spalte Menge übersprungen, \"x\" ist nicht eingefügt"};
    }

    void programSkipsCells()
    {
        QFETCH(QString, text);
        QFETCH(QString, preis);
        QFETCH(QStringList, messages);
        build();
        Program program(array.get());
        // NEXT FIELD preis in AFTER FIELD artikel.
        program.onEvent = [this] {
            // By the time the program answers, the cursor has already moved on to menge. The jump
            // is made from there, and other positions are left alone.
            if (array->view->currentIndex().column() == 1)
                array->view->setCurrentIndex(array->filter->index(0, 2));
        };
        cursorAt(0, 0);
        QVERIFY(array->view->startPaste(text));
        QTRY_VERIFY(!array->view->pasteStop());
        QCOMPARE(cell(0, 0), QStringLiteral("a"));
        QCOMPARE(cell(0, 1), QString());
        QCOMPARE(cell(0, 2), preis);
        QCOMPARE(shown(), messages);
    }

    void programKeepsCursorOnPastedCell()
    {
        build();
        Program program(array.get());
        int backs = 0;
        // The program puts the cursor back on the cell just pasted, every time.
        program.onEvent = [&] {
            if (array->view->currentIndex().column() == 1) {
                ++backs;
                array->view->setCurrentIndex(array->filter->index(0, 0));
            }
        };
        cursorAt(0, 0);
        QVERIFY(array->view->startPaste(QStringLiteral("a\tb")));
        QTRY_VERIFY(!array->view->pasteStop());
        // After the first return to the pasted cell the paste tries the move once more. The second
        // return ends it, so a program that insists on its cell cannot keep the paste going round
        // for ever.
        QCOMPARE(backs, 2);
        QCOMPARE(shown(),
                 QStringList{"1 Einfügen abgebrochen vor Zeile 1, Spalte Menge: das Programm hat den Cursor versetzt"});
        QCOMPARE(cell(0, 1), QString());
    }

    void numberShownInItsFormatCountsAsKept()
    {
        build();
        QDomDocument decimal;
        decimal.setContent(QStringLiteral("<FormField name=\"f_preis\" colName=\"preis\" sqlType=\"DECIMAL(8,2)\" "
                                          "fieldId=\"1\"><Edit width=\"10\"/></FormField>"));
        // The view is passed as parent because setItemDelegateForColumn does not take ownership of
        // the delegate.
        auto *delegate = new LineEditDelegate(decimal.documentElement(), array->view);
        delegate->setObjectName(QStringLiteral("preis"));
        delegate->setForm(array->form.get());
        delegate->column = 2;
        array->view->setItemDelegateForColumn(2, delegate);

        Program program(array.get());
        bool first = true;
        // AFTER FIELD preis: the program writes the value in its format and keeps the cursor there once.
        program.onEvent = [&] {
            if (!first)
                return;
            first = false;
            // The text changes from 12,5 to 12.50 but the number is the same. With the cursor also
            // back on the cell, the paste must still go on to the next row.
            array->view->setText(QStringLiteral("12.50"), 0, 2);
            array->view->setCurrentIndex(array->filter->index(0, 2));
        };
        cursorAt(0, 2);
        QVERIFY(array->view->startPaste(QStringLiteral("12,5\n3\n")));
        QTRY_VERIFY(!array->view->pasteStop());
        QCOMPARE(shown(), QStringList{});
        QCOMPARE(cell(1, 2), QStringLiteral("3"));
    }

    void valueTooLongStops()
    {
        build();
        // No Program is attached: the first value is already refused, so there is no move that it
        // would have to answer.
        cursorAt(0, 1);
        QVERIFY(array->view->startPaste(QStringLiteral("12345678901\t1")));
        QTRY_VERIFY(!array->view->pasteStop());
        QCOMPARE(shown(), QStringList{"1 Einfügen abgebrochen: \"12345678901\" passt nicht in Zeile 1, Spalte Menge"});
    }

    void userInputStopsPaste()
    {
        build();
        Program program(array.get());
        // Holds the paste after its first cell, so the key presses and the click below arrive
        // while it is running.
        program.answers = false;
        array->form->activateWindow();
        // The keys are sent to the window and not to a widget, so the window has to be active for
        // them to arrive.
        QVERIFY(QTest::qWaitForWindowActive(array->form.get()));
        cursorAt(0, 0);
        QVERIFY(array->view->startPaste(QStringLiteral("a\tb\tc")));
        QTRY_COMPARE(program.received.size(), 1);
        QVERIFY(array->view->pasteStop());
        QWindow *window = array->form->windowHandle();

        // A modifier pressed alone is no input and must not stop the paste.
        QTest::keyClick(window, Qt::Key_Shift);
        QVERIFY(array->view->pasteStop());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!array->view->pasteStop());
        QCOMPARE(shown(), QStringList{"1 Einfügen abgebrochen"});

        // The program's answer after the stop types nothing more.
        program.answer();
        QCoreApplication::processEvents();
        QCOMPARE(cell(0, 1), QString());

        // A click stops it too.
        toasts->clear();
        cursorAt(1, 0);
        QVERIFY(array->view->startPaste(QStringLiteral("a\tb\tc")));
        // The events of both pastes are counted in the same list, so the second paste has reached
        // its wait when there are two.
        QTRY_COMPARE(program.received.size(), 2);
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!array->view->pasteStop());
        QCOMPARE(shown(), QStringList{"1 Einfügen abgebrochen"});
    }

    void dialogEndDuringPasteSaysSo()
    {
        build();
        Program program(array.get());
        program.answers = false;
        cursorAt(0, 0);
        QVERIFY(array->view->startPaste(QStringLiteral("a\tb\tc")));
        QTRY_COMPARE(program.received.size(), 1);
        // The program left the INPUT ARRAY in its AFTER FIELD.
        array->form->revertState(Fgl::INPUTARRAY);
        program.answer();
        QVERIFY(!array->view->pasteStop());
        QCOMPARE(shown(), QStringList{"1 Einfügen abgebrochen nach Zeile 1, Spalte Artikel"});

        // The program ends: its window goes while the paste waits.
        array->form->setState(Fgl::INPUTARRAY);
        registerHandlers();
        toasts->clear();
        cursorAt(1, 0);
        QVERIFY(array->view->startPaste(QStringLiteral("a\tb\tc")));
        QTRY_COMPARE(program.received.size(), 2);
        // Destroys form and view in the middle of the paste, which must end without a message. The
        // program keeps a plain pointer to the array, so answer must not be called after this.
        array.reset();
        QCoreApplication::processEvents();
        QVERIFY(shown().isEmpty());
    }
};

TESK_TEST_MAIN(ArrayPasteTest)
#include "tst_arraypaste.moc"
