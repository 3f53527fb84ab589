/*
 * Pins down the Fgl helpers: the lookups from names to numeric codes, the copying of Fgl::Event,
 * the shared table Fgl::env and the reading of the process environment. The lookups are
 * table-driven, with the expected codes written as plain numbers, so renumbering a constant makes
 * a row fail. Fgl::env is global state that outlives a single test, so it is emptied before and
 * after every test function and data row. Tests may therefore rely on an empty table at their
 * start.
 */
#include "TestMain.h"

#include "FglTypes.h"

#include <QStringListModel>
#include <QThread>

#include <atomic>

class TestFglTypes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decodeDataType_data();
    void decodeDataType();
    void eventTypeForName_data();
    void eventTypeForName();
    void stateForName_data();
    void stateForName();

    void eventDefaults();
    void eventCellsFollowTheModel();
    void eventTravelsInVariant();

    void envReadsMissingAsEmpty();
    void envSharedAcrossThreads();

    void getValueFromEnv_data();
    void getValueFromEnv();
};

// Qt Test finds this slot by its name and runs it before each test function, and before each row
// of a table-driven one.
void TestFglTypes::init()
{
    Fgl::env.clear();
}

// Runs after a failed test as well, so entries left by an early return do not reach the next one.
void TestFglTypes::cleanup()
{
    Fgl::env.clear();
}

void TestFglTypes::decodeDataType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");

    // Blanks around the name and the precision in brackets are ignored for DECIMAL, which is not
    // so for all types below.
    QTest::newRow("DECIMAL(16,2) with blanks around") << QStringLiteral("  DECIMAL(16,2) ") << 5;
    QTest::newRow("DECIMAL bare") << QStringLiteral("DECIMAL") << 5;
    // 0 is also the answer for an unknown name, so a 0 alone does not tell CHAR from a name that
    // was not recognised.
    QTest::newRow("CHAR(10)") << QStringLiteral("CHAR(10)") << 0;
    QTest::newRow("VARCHAR(30)") << QStringLiteral("VARCHAR(30)") << 13;
    // DATETIME begins with DATE too; a prefix check that took DATE first would answer 7 instead of
    // 10.
    QTest::newRow("DATETIME YEAR TO SECOND") << QStringLiteral("DATETIME YEAR TO SECOND") << 10;
    QTest::newRow("DATE") << QStringLiteral("DATE") << 7;
    QTest::newRow("DATE with blank after") << QStringLiteral("DATE ") << 7;
    QTest::newRow("INTERVAL DAY TO HOUR") << QStringLiteral("INTERVAL DAY TO HOUR") << 14;
    QTest::newRow("SERIAL") << QStringLiteral("SERIAL") << 6;
    QTest::newRow("SMALLINT") << QStringLiteral("SMALLINT") << 1;
    QTest::newRow("INTEGER") << QStringLiteral("INTEGER") << 2;
    QTest::newRow("FLOAT") << QStringLiteral("FLOAT") << 3;
    QTest::newRow("SMALLFLOAT") << QStringLiteral("SMALLFLOAT") << 4;
    // INTEGER needs an exact match: one blank after it falls back to 0, while "DATE " above still
    // gives 7.
    QTest::newRow("INTEGER with blank after is not trimmed") << QStringLiteral("INTEGER ") << 0;
    QTest::newRow("SERIAL(100) is no exact match") << QStringLiteral("SERIAL(100)") << 0;
    QTest::newRow("integer in lower case") << QStringLiteral("integer") << 0;
    QTest::newRow("MONEY(12,2)") << QStringLiteral("MONEY(12,2)") << 8;
    QTest::newRow("MONEY with blanks around") << QStringLiteral(" MONEY ") << 8;
    QTest::newRow("NCHAR(5)") << QStringLiteral("NCHAR(5)") << 0;
    QTest::newRow("BOOLEAN") << QStringLiteral("BOOLEAN") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestFglTypes::decodeDataType()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(int(Fgl::decodeDataType(name)), type);
}

// Here -1 stands for an unknown name, because 0 is a real code, that of BEFORE_FIELD_EVENT. The
// codes have gaps: no row gives 4, 13 or 14.
void TestFglTypes::eventTypeForName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");

    QTest::newRow("BEFORE_FIELD_EVENT") << QStringLiteral("BEFORE_FIELD_EVENT") << 0;
    QTest::newRow("AFTER_FIELD_EVENT") << QStringLiteral("AFTER_FIELD_EVENT") << 1;
    QTest::newRow("BEFORE_ROW_EVENT") << QStringLiteral("BEFORE_ROW_EVENT") << 2;
    QTest::newRow("AFTER_ROW_EVENT") << QStringLiteral("AFTER_ROW_EVENT") << 3;
    QTest::newRow("ON_ACTION_EVENT") << QStringLiteral("ON_ACTION_EVENT") << 5;
    QTest::newRow("ONKEY_EVENT") << QStringLiteral("ONKEY_EVENT") << 6;
    QTest::newRow("BEFORE_INPUT_EVENT") << QStringLiteral("BEFORE_INPUT_EVENT") << 7;
    // Two names share the code 7, so a code cannot be turned back into one name.
    QTest::newRow("BEFORE_MENU_EVENT shares 7") << QStringLiteral("BEFORE_MENU_EVENT") << 7;
    QTest::newRow("AFTER_INPUT_EVENT") << QStringLiteral("AFTER_INPUT_EVENT") << 8;
    QTest::newRow("BEFORE_CONSTRUCT_EVENT") << QStringLiteral("BEFORE_CONSTRUCT_EVENT") << 9;
    QTest::newRow("AFTER_CONSTRUCT_EVENT") << QStringLiteral("AFTER_CONSTRUCT_EVENT") << 10;
    QTest::newRow("BEFORE_DISPLAY_EVENT") << QStringLiteral("BEFORE_DISPLAY_EVENT") << 11;
    QTest::newRow("AFTER_DISPLAY_EVENT") << QStringLiteral("AFTER_DISPLAY_EVENT") << 12;
    QTest::newRow("BEFORE_INSERT_DELETE_EVENT") << QStringLiteral("BEFORE_INSERT_DELETE_EVENT") << 15;
    QTest::newRow("AFTER_INSERT_DELETE_EVENT") << QStringLiteral("AFTER_INSERT_DELETE_EVENT") << 16;
    QTest::newRow("BEFORE_INSERT_EVENT") << QStringLiteral("BEFORE_INSERT_EVENT") << 17;
    QTest::newRow("AFTER_INSERT_EVENT") << QStringLiteral("AFTER_INSERT_EVENT") << 18;
    QTest::newRow("BEFORE_DELETE_EVENT") << QStringLiteral("BEFORE_DELETE_EVENT") << 19;
    QTest::newRow("AFTER_DELETE_EVENT") << QStringLiteral("AFTER_DELETE_EVENT") << 20;
    QTest::newRow("MENUACTION_EVENT registers nothing") << QStringLiteral("MENUACTION_EVENT") << -1;
    // Matching is case-sensitive, and the _EVENT ending is part of the name.
    QTest::newRow("lower case registers nothing") << QStringLiteral("onkey_event") << -1;
    QTest::newRow("without _EVENT registers nothing") << QStringLiteral("ONKEY") << -1;
    QTest::newRow("unknown name") << QStringLiteral("ON_IDLE_EVENT") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestFglTypes::eventTypeForName()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(Fgl::eventTypeForName(name), type);
}

// The states count from 1, which leaves 0 free to mean that the name is no state.
void TestFglTypes::stateForName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");

    QTest::newRow("MENU") << QStringLiteral("MENU") << 1;
    QTest::newRow("INPUT") << QStringLiteral("INPUT") << 2;
    QTest::newRow("CONSTRUCT") << QStringLiteral("CONSTRUCT") << 3;
    QTest::newRow("DISPLAYARRAY") << QStringLiteral("DISPLAYARRAY") << 4;
    QTest::newRow("INPUTARRAY") << QStringLiteral("INPUTARRAY") << 5;
    QTest::newRow("PROMPT is no state") << QStringLiteral("PROMPT") << 0;
    QTest::newRow("DISPLAY ARRAY with blank") << QStringLiteral("DISPLAY ARRAY") << 0;
}

void TestFglTypes::stateForName()
{
    QFETCH(QString, name);
    QFETCH(int, state);
    QCOMPARE(Fgl::stateForName(name), state);
}

// An event nobody filled in already has the type BEFORE_FIELD, so the type alone does not show
// whether it was set.
void TestFglTypes::eventDefaults()
{
    const Fgl::Event event;
    QCOMPARE(event.type, int(Fgl::BEFORE_FIELD));
    QVERIFY(event.id.isEmpty());
    QVERIFY(event.attribute.isEmpty());
    QVERIFY(event.inField.isEmpty());
    QCOMPARE(event.leaveCount, 0);
    QVERIFY(!event.cell.isValid());
    QVERIFY(!event.nextCell.isValid());
    QVERIFY(!event.cellMove);
}

// The cells of an event must keep pointing at the same data while rows come and go, and every copy
// must do so by itself, however it was made.
void TestFglTypes::eventCellsFollowTheModel()
{
    QStringListModel model(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                       QStringLiteral("d")});
    Fgl::Event event;
    event.type = Fgl::AFTER_ROW;
    event.id = QStringLiteral("7,8");
    event.leaveCount = 1;
    event.cellMove = true;
    // The cells start on row 2, "c", and row 3, "d".
    event.cell = model.index(2);
    event.nextCell = model.index(3);

    const Fgl::Event copy(event);
    Fgl::Event assigned;
    assigned = event;
    // Made only to be moved from. It is left out of the list below, as its content after the move
    // is not relied on.
    Fgl::Event temporary(event);
    const Fgl::Event moved(std::move(temporary));
    QCOMPARE(copy.id, QStringLiteral("7,8"));
    QCOMPARE(assigned.leaveCount, 1);
    QVERIFY(moved.cellMove);
    const QList<const Fgl::Event *> copies{&event, &copy, &assigned, &moved};

    // A row removed above: every copy's cells move up with their rows.
    model.removeRows(0, 1);
    for (const Fgl::Event *e : copies) {
        // Row 0 went away, so the cell moves from 2 to 1 and the next cell from 3 to 2; the text
        // proves it is still the same row.
        QCOMPARE(e->cell.row(), 1);
        QCOMPARE(e->cell.data().toString(), QStringLiteral("c"));
        QCOMPARE(e->nextCell.row(), 2);
    }

    // The row of the cell itself removed: the cell of every copy goes invalid.
    model.removeRows(1, 1);
    // The model held b, c, d, and removing row 1 took c. The next cell on d only moves up and
    // stays valid.
    for (const Fgl::Event *e : copies) {
        QVERIFY(!e->cell.isValid());
        QVERIFY(e->nextCell.isValid());
    }
}

// An event put into a QVariant must come out with its fields intact. The id is text, so "-1" is
// compared as a string.
void TestFglTypes::eventTravelsInVariant()
{
    Fgl::Event event;
    event.type = Fgl::ON_ACTION;
    event.attribute = QStringLiteral("accept");
    event.id = QStringLiteral("-1");
    const QVariant variant = QVariant::fromValue(event);
    QVERIFY(variant.canConvert<Fgl::Event>());
    const Fgl::Event back = variant.value<Fgl::Event>();
    QCOMPARE(back.type, int(Fgl::ON_ACTION));
    QCOMPARE(back.attribute, QStringLiteral("accept"));
    QCOMPARE(back.id, QStringLiteral("-1"));
}

void TestFglTypes::envReadsMissingAsEmpty()
{
    QVERIFY(Fgl::env.value(QStringLiteral("DBDATE")).isEmpty());
    // Reading a missing name must not add it, as operator[] of a non-const QMap or QHash would.
    QVERIFY(!Fgl::env.contains(QStringLiteral("DBDATE")));
    QCOMPARE(Fgl::env.value(QStringLiteral("DBDATE"), QStringLiteral("MDY4/")), QStringLiteral("MDY4/"));
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4/"));
    // The second insert replaces the first, so the list of keys below still holds the name once.
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("MDY4-"));
    QCOMPARE(Fgl::env[QStringLiteral("DBDATE")], QStringLiteral("MDY4-"));
    QCOMPARE(Fgl::env.keys(), QStringList{QStringLiteral("DBDATE")});
    Fgl::env.remove(QStringLiteral("DBDATE"));
    QVERIFY(Fgl::env.value(QStringLiteral("DBDATE")).isEmpty());
}

// Three readers run against one writer. The readers only count bad values, and the checks are made
// afterwards on the test's own thread, since a failing QCOMPARE inside the lambda would leave just
// the lambda.
void TestFglTypes::envSharedAcrossThreads()
{
    // Protocol threads read while the GUI thread writes a program's start-up entries.
    constexpr int entries = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    QList<QThread *> readers;
    for (int r = 0; r < 3; ++r) {
        // The lambda holds references to locals of this function, so the threads must have ended
        // before it returns.
        readers << QThread::create([&] {
            while (!done.load()) {
                const QString value = Fgl::env.value(QStringLiteral("KEY100"));
                // Empty is right until KEY100 is written and "100" from then on; anything else is
                // a bad read.
                if (!value.isEmpty() && value != QStringLiteral("100"))
                    ++badReads;
                // The result is not needed: the call makes a full read of the table overlap with
                // the inserts.
                Fgl::env.snapshot();
            }
        });
        readers.last()->start();
    }
    for (int i = 0; i < entries; ++i)
        Fgl::env.insert(QStringLiteral("KEY%1").arg(i), QString::number(i));
    // Set only after the last insert, so running readers keep reading for as long as entries are
    // written.
    done = true;
    for (QThread *reader : readers) {
        // A QThread must not be deleted while it runs, so the wait comes before the delete.
        QVERIFY(reader->wait(10000));
        delete reader;
    }
    QCOMPARE(badReads.load(), 0);
    // The keys KEY0 to KEY1999 are all different, so one lost insert would show in the size.
    QCOMPARE(Fgl::env.snapshot().size(), entries);
    QCOMPARE(Fgl::env.value(QStringLiteral("KEY1999")), QStringLiteral("1999"));
}

// The first two columns are the variable to set, the last two the name to ask for and the answer.
// An empty variable means that nothing is set for the row.
void TestFglTypes::getValueFromEnv_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain value") << QByteArray("TESK_FGL_PLAIN") << QByteArray("abc")
                                 << QStringLiteral("TESK_FGL_PLAIN") << QStringLiteral("abc");
    // The answer ends at the next equals sign: of a=b only a comes back.
    QTest::newRow("value a=b gives a") << QByteArray("TESK_FGL_PAIR") << QByteArray("a=b")
                                       << QStringLiteral("TESK_FGL_PAIR") << QStringLiteral("a");
    QTest::newRow("empty value") << QByteArray("TESK_FGL_EMPTY") << QByteArray()
                                 << QStringLiteral("TESK_FGL_EMPTY") << QString();
    QTest::newRow("prefix of a name is no match") << QByteArray("TESK_FGL_LONGER") << QByteArray("x")
                                                  << QStringLiteral("TESK_FGL_LONG") << QString();
    QTest::newRow("name differing in case") << QByteArray("TESK_FGL_CASE") << QByteArray("x")
                                            << QStringLiteral("tesk_fgl_case") << QString();
    // The environment entry reads TESK_FGL_EQ=b=c, so a search for the name followed by "=" would
    // match and give c. A name containing "=" has to give nothing.
    QTest::newRow("name with = matches nothing") << QByteArray("TESK_FGL_EQ") << QByteArray("b=c")
                                                 << QStringLiteral("TESK_FGL_EQ=b") << QString();
    QTest::newRow("missing variable") << QByteArray() << QByteArray()
                                      << QStringLiteral("TESK_FGL_NOT_SET") << QString();
    QTest::newRow("empty name") << QByteArray() << QByteArray() << QString() << QString();
}

// Works on the real environment of the process, so each row puts back what it changed.
void TestFglTypes::getValueFromEnv()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    if (!variable.isEmpty())
        qputenv(variable.constData(), value);
    // The result is kept and the variable removed before the comparison, because a failing
    // QCOMPARE returns at once and would leave the variable set for later rows.
    const QString result = Fgl::getValueFromEnv(name);
    if (!variable.isEmpty())
        qunsetenv(variable.constData());
    QCOMPARE(result, expected);
    // Fgl::env is a different table.
    QVERIFY(Fgl::env.snapshot().isEmpty());
}

TESK_TEST_MAIN_CORE(TestFglTypes)
#include "tst_fgltypes.moc"
