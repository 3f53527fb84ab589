// The Ctrl+K palette on a real X server with a window manager: what it lists for a query,
// how the keys move through it, what it runs, and how it closes while other windows have the
// focus.
#include "TestMain.h"

#include "Screenshot.h"
#include "TypeText.h"
#include "UniversalSearch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>

#include <memory>
#include <thread>

namespace {

// One recent record as the tests vary it. storeRecords() fills in the rest, so a record of table
// "kunden" gets the program "p_kunden", which rowsCarryTheirResult() and runningAResult() expect
// back.
struct Record
{
    QString firma;
    QString table;
    int seriell;
    QString id;
    QString text;
};

// Written the way another session's settings object leaves them.
void storeRecords(const QList<Record> &records)
{
    // Every entry gets the same user and timestamp, so only the array order can rank them;
    // listing() expects the first one stored to be listed first.
    QJsonArray items;
    for (const Record &r : records) {
        items.append(QJsonObject{{"firma", r.firma},     {"userId", "anna"}, {"program", "p_" + r.table},
                                 {"tableName", r.table}, {"seriell", r.seriell}, {"id", r.id},
                                 {"text", r.text},       {"timestamp", "2025-02-03T10:00:00"}});
    }
    QSettings store(UniversalSearch::settingsOrganization(), UniversalSearch::settingsApplication());
    // The whole list is replaced, not extended. An empty list stores an empty array, which is how
    // init() drops the records of the test before.
    store.setValue(UniversalSearch::recentItemsKey(), QJsonDocument(items).toJson(QJsonDocument::Compact));
    // Writes the value out now; otherwise Qt would be free to flush it later.
    store.sync();
}

// customers(3) gives K1 "Kunde 1" to K3 "Kunde 3", in this order; 0 gives an empty list. Numbering
// starts at 1 because a record with seriell 0 is expected to be skipped, see
// rowsCarryTheirResult().
QList<Record> customers(int count)
{
    QList<Record> records;
    for (int i = 1; i <= count; ++i)
        records.append({"01", "kunden", i, QStringLiteral("K%1").arg(i), QStringLiteral("Kunde %1").arg(i)});
    return records;
}

// Counts the key presses that reach the object it filters.
class KeyCounter : public QObject
{
public:
    int presses = 0;

protected:
    // Only counts: the base class returns false, so the watched object still gets the event. Qt
    // runs filters on the application before those on an object, so a press swallowed there never
    // raises the count.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Drives one palette per test function or data row: init() empties the stored records and builds
// it, cleanup() destroys it. Most tests then store records, add programs and call showSearch(), in
// that order, before they send keys or clicks and compare the model's rows or the signals. Records
// written behind the palette's back are expected in the list only after showSearch().
class tst_SearchPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listing_data();
    void listing();
    void rowsCarryTheirResult();
    void keysWrapThroughHeaders();
    void runningAResult_data();
    void runningAResult();
    void escapeIsTakenFromAnyWindow();
    void clickOutsideHidesAndStillArrives();
    void companyNarrowsTheRecords();
    void storingReloadsOnTheGuiThread();

private:
    QStringList rows() const;
    void addPrograms(int count);

    // Owned per test. cleanup() resets it and checks that instance() is null again, so no test
    // finds the palette of another.
    std::unique_ptr<UniversalSearch> m_search;
};

void tst_SearchPalette::initTestCase()
{
    // A failure here makes Qt Test skip all test functions instead of letting each one fail for
    // want of a display.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_SearchPalette::init()
{
    // Emptied before the palette is built, so that it cannot pick up records from an earlier test.
    storeRecords({});
    m_search = std::make_unique<UniversalSearch>();
}

void tst_SearchPalette::cleanup()
{
    m_search.reset();
    QVERIFY(!UniversalSearch::instance());
}

// Texts of all rows in order, headers included, so a comparison also covers which groups appear
// and where they start.
QStringList tst_SearchPalette::rows() const
{
    QStringList texts;
    const QStandardItemModel *model = m_search->resultModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->item(row)->text();
    return texts;
}

// Programs 1 and 2 belong to "Stammdaten", the others to "Auswertungen". The expected lists in
// listing_data() repeat this split: of five programs the query "stAMM" must find exactly two.
void tst_SearchPalette::addPrograms(int count)
{
    for (int i = 1; i <= count; ++i)
        m_search->addNavigationItem(QStringLiteral("p_prog%1").arg(i), QStringLiteral("Programm %1").arg(i),
                                    i <= 2 ? QStringLiteral("Stammdaten") : QStringLiteral("Auswertungen"), QString());
}

void tst_SearchPalette::listing_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("programs");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    // The limit of ten counts results, not headers: ten of the 25 records use it up, so neither
    // the programs nor the command get a row or a header, and 11 rows are left.
    QStringList tenCustomers{"RECENT"};
    for (int i = 1; i <= 10; ++i)
        tenCustomers << QStringLiteral("\U0001F4C4 Kunde %1  \u2014  kunden \u2014 K%1").arg(i);
    QTest::newRow("25 records, empty query: the newest 10 and nothing else") << 25 << 20 << "" << tenCustomers;

    // Three records leave seven places, which go to the first seven of the 20 programs. With two
    // headers that makes 12 rows, and the command finds no place.
    QStringList mixed{"RECENT"};
    for (int i = 1; i <= 3; ++i)
        mixed << QStringLiteral("\U0001F4C4 Kunde %1  \u2014  kunden \u2014 K%1").arg(i);
    mixed << "NAVIGATION";
    for (int i = 1; i <= 7; ++i)
        mixed << QStringLiteral("\U0001F4C1 Programm %1  [%2]").arg(i).arg(i <= 2 ? "Stammdaten" : "Auswertungen");
    QTest::newRow("3 records and 20 programs: 3 and 7") << 3 << 20 << "" << mixed;

    // The blanks and capitals in the query must not matter. "kunden" is not part of the title
    // "Kunde 1", so the hit can only come from the part behind the dash.
    QTest::newRow("a table name finds its records by the subtitle")
        << 2 << 5 << "  KUNDEN "
        << QStringList{"RECENT", "\U0001F4C4 Kunde 1  \u2014  kunden \u2014 K1",
                       "\U0001F4C4 Kunde 2  \u2014  kunden \u2014 K2"};
    QTest::newRow("part of a menu title in any case finds its programs")
        << 2 << 5 << "stAMM"
        << QStringList{"NAVIGATION", "\U0001F4C1 Programm 1  [Stammdaten]", "\U0001F4C1 Programm 2  [Stammdaten]"};
    QTest::newRow("a command by its title") << 0 << 0 << "theme"
                                            << QStringList{"COMMANDS", "\u26A1 Toggle Theme (Light/Dark)"};
    QTest::newRow("nothing matches: no headers") << 3 << 3 << "zzz" << QStringList{};
}

void tst_SearchPalette::listing()
{
    QFETCH(int, records);
    QFETCH(int, programs);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);

    // Stored after the palette was built, so the rows prove that showSearch() brings in the
    // current records.
    storeRecords(customers(records));
    addPrograms(programs);
    m_search->showSearch();
    typeText(m_search->searchEdit(), query);
    QCOMPARE(rows(), expected);
    // The first result under its header is current.
    if (!expected.isEmpty())
        QCOMPARE(m_search->resultView()->currentIndex().row(), 1);
    // 36 pixels per row, headers included, plus 50, capped at 400: two rows give 122, no rows give
    // 50, and 11 rows would give 446 but stay at 400.
    QCOMPARE(m_search->resultView()->minimumHeight(), qMin(int(expected.size()) * 36 + 50, 400));
}

void tst_SearchPalette::rowsCarryTheirResult()
{
    // Only K7 may survive loading: the second record has the table name "unknown" and the third
    // has seriell 0.
    storeRecords({{"01", "kunden", 7, "K7", "M\u00fcller"}, {"01", "unknown", 8, "x", "skip"},
                  {"01", "kunden", 0, "y", "skip"}});
    m_search->addNavigationItem("p_art", "Artikel", "Stammdaten", QString());
    // The same program again, even under another text, is no new entry.
    m_search->addNavigationItem("p_art", "Artikel neu", "Andere", QString());
    QCOMPARE(m_search->navigationItems().size(), 1);
    m_search->showSearch();
    QCOMPARE(m_search->recentItems().size(), 1);

    const QStandardItemModel *model = m_search->resultModel();
    // Three groups with one result each: headers at rows 0, 2 and 4, the record at 1, the program
    // at 3 and the command at 5.
    QCOMPARE(model->rowCount(), 6);
    const QStandardItem *header = model->item(0);
    // Neither enabled nor selectable, yet a header can still become the current row by key, as
    // keysWrapThroughHeaders() shows.
    QVERIFY(!(header->flags() & Qt::ItemIsEnabled) && !(header->flags() & Qt::ItemIsSelectable));
    QVERIFY(header->font().bold());
    const QStandardItem *record = model->item(1);
    QCOMPARE(record->data(UniversalSearch::TypeRole).toInt(), 0);
    QCOMPARE(record->data(UniversalSearch::IdRole).toString(), QStringLiteral("K7"));
    QCOMPARE(record->data(UniversalSearch::ProgramRole).toString(), QStringLiteral("p_kunden"));
    QCOMPARE(record->data(UniversalSearch::TableNameRole).toString(), QStringLiteral("kunden"));
    QCOMPARE(record->data(UniversalSearch::SeriellRole).toInt(), 7);
    QCOMPARE(model->item(3)->data(UniversalSearch::ProgramRole).toString(), QStringLiteral("p_art"));
    QCOMPARE(model->item(5)->data(UniversalSearch::CommandIdRole).toString(), QStringLiteral("toggle_theme"));

    // Centred across, a third down the primary screen, 500 wide.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(m_search->width(), 500);
    // Taken from the full screen geometry with integer division: a 1920 x 1080 screen at the
    // origin gives x = (1920 - 500) / 2 = 710 and y = 1080 / 3 = 360.
    QCOMPARE(m_search->pos(), QPoint(screen.left() + (screen.width() - 500) / 2, screen.top() + screen.height() / 3));
    // The focus comes through the window manager some time after showing, so it is waited for.
    QTRY_VERIFY(m_search->searchEdit()->hasFocus());
    saveScreenshot(m_search.get(), QStringLiteral("universal-search"));
}

void tst_SearchPalette::keysWrapThroughHeaders()
{
    storeRecords(customers(2));
    addPrograms(1);
    m_search->showSearch();
    // RECENT, K1, K2, NAVIGATION, Programm 1, COMMANDS, Toggle Theme
    QLineEdit *edit = m_search->searchEdit();
    const auto current = [this]() { return m_search->resultView()->currentIndex().row(); };
    QCOMPARE(current(), 1);
    // From the first result at row 1, Up goes to the header at row 0 and not past it; the next Up
    // wraps to the last of the seven rows, row 6, and Down wraps back to 0.
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(current(), 0);
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(current(), 6);
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(current(), 0);

    // Enter on a header runs nothing and the palette stays.
    QSignalSpy records(m_search.get(), &UniversalSearch::recentRecordSelected);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(m_search->isVisible());
    QCOMPARE(records.size(), 0);
    // A click on a header neither.
    const QRect headerRect = m_search->resultView()->visualRect(m_search->resultModel()->index(3, 0));
    QTest::mouseClick(m_search->resultView()->viewport(), Qt::LeftButton, {}, headerRect.center());
    QVERIFY(m_search->isVisible());
    QCOMPARE(records.size(), 0);
}

void tst_SearchPalette::runningAResult_data()
{
    // One record and one program give RECENT, K1, NAVIGATION, Programm 1, COMMANDS, Toggle Theme.
    // The selection starts at row 1 and headers count as steps, so two downs reach the program at
    // row 3 and four the command at row 5.
    QTest::addColumn<int>("downs");
    QTest::addColumn<bool>("click");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");

    QTest::newRow("Enter on a record") << 0 << false << "recentRecordSelected"
                                       << QVariantList{"p_kunden", "kunden", 1, "K1"};
    QTest::newRow("a click on a program") << 2 << true << "navigationRequested" << QVariantList{"p_prog1"};
    QTest::newRow("Enter on the command") << 4 << false << "commandRequested" << QVariantList{"toggle_theme"};
}

void tst_SearchPalette::runningAResult()
{
    QFETCH(int, downs);
    QFETCH(bool, click);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);

    storeRecords(customers(1));
    addPrograms(1);
    m_search->showSearch();
    // All three signals are watched in every row, so that the sum below shows that the expected
    // one fired once and the other two stayed silent.
    QSignalSpy records(m_search.get(), &UniversalSearch::recentRecordSelected);
    QSignalSpy programs(m_search.get(), &UniversalSearch::navigationRequested);
    QSignalSpy commands(m_search.get(), &UniversalSearch::commandRequested);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(m_search->searchEdit(), Qt::Key_Down);
    if (click) {
        QListView *view = m_search->resultView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
    } else {
        QTest::keyClick(m_search->searchEdit(), Qt::Key_Return);
    }
    // Signals cannot be stored in the data table as such, so the row names one; any other name
    // falls through to commands.
    QSignalSpy &fired = signal == QLatin1String("recentRecordSelected") ? records
                        : signal == QLatin1String("navigationRequested") ? programs
                                                                          : commands;
    QCOMPARE(records.size() + programs.size() + commands.size(), 1);
    QCOMPARE(fired.size(), 1);
    QCOMPARE(fired.first(), arguments);
    QVERIFY(!m_search->isVisible());
}

void tst_SearchPalette::escapeIsTakenFromAnyWindow()
{
    QWidget other;
    auto *field = new QLineEdit(&other);
    other.setGeometry(50, 50, 300, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    m_search->showSearch();
    QVERIFY(QTest::qWaitForWindowExposed(m_search.get()));

    // The other window has the focus; its Escape closes the palette and goes no further.
    other.activateWindow();
    field->setFocus();
    // The palette took the focus when it was shown. Waiting until the field has it back makes sure
    // that the Escape below is pressed with another window active.
    QTRY_VERIFY(field->hasFocus());
    KeyCounter counter;
    field->installEventFilter(&counter);
    // Sent to the field, not to the palette, so the palette can only close by seeing keys meant
    // for other windows.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!m_search->isVisible());
    QCOMPARE(counter.presses, 0);

    // Hidden, it lets Escape through.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(counter.presses, 1);
}

void tst_SearchPalette::clickOutsideHidesAndStillArrives()
{
    QWidget other;
    auto *button = new QPushButton(QStringLiteral("Weiter"), &other);
    button->setGeometry(10, 10, 120, 40);
    other.setGeometry(50, 50, 300, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    m_search->showSearch();
    QVERIFY(QTest::qWaitForWindowExposed(m_search.get()));
    QSignalSpy clicked(button, &QPushButton::clicked);
    // One click has to do both: hide the palette and press the button underneath. Swallowing it
    // would leave the count at 0.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!m_search->isVisible());
    QCOMPARE(clicked.size(), 1);
}

void tst_SearchPalette::companyNarrowsTheRecords()
{
    storeRecords({{"01", "kunden", 1, "K1", "Eins"}, {"02", "kunden", 2, "K2", "Zwei"}});
    m_search->showSearch();
    QCOMPARE(m_search->recentItems().size(), 2);
    // Takes effect at once: the list shrinks from two to one before showSearch() is called again.
    // The rows are compared only after that call.
    m_search->setCompanyId(QStringLiteral("02"));
    QCOMPARE(m_search->recentItems().size(), 1);
    QCOMPARE(m_search->recentItems().first().id, QStringLiteral("K2"));
    m_search->showSearch();
    QCOMPARE(rows().filter(QStringLiteral("Eins")).size(), 0);
    QCOMPARE(rows().filter(QStringLiteral("Zwei")).size(), 1);
}

void tst_SearchPalette::storingReloadsOnTheGuiThread()
{
    m_search->showSearch();
    QVERIFY(m_search->recentItems().isEmpty());
    // join() blocks the GUI thread until the call returns, so addToRecent() must not wait for that
    // thread. The reload can only follow once events run again, which QTRY_COMPARE sees to while
    // it waits.
    std::thread([]() { UniversalSearch::addToRecent("01", "anna", "p_kunden", "kunden", 5, "K5", "Neu"); }).join();
    QTRY_COMPARE(m_search->recentItems().size(), 1);
    QCOMPARE(m_search->recentItems().first().title, QStringLiteral("Neu"));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
TESK_TEST_MAIN(tst_SearchPalette)
#include "tst_searchpalette.moc"
