// The column layout of a screen array kept in settings.ini, its header menu, and the header
// click that asks the 4GL program to sort.
#include "ArrayFixture.h"
#include "ContextMenu.h"
#include "Label.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "TestMain.h"
#include "VisibilitySettings.h"
#include "WorkingDirectory.h"

#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTimer>

namespace {

// The form name doubles as the group in settings.ini, and the table name as the prefix of keys
// such as sa_orders/l_b/columnWidth. newLogLines filters for both spellings as literals, so a
// rename here has to be made there too.
const QString formName = QStringLiteral("f_orders");
const QString tableName = QStringLiteral("sa_orders");

// A screen array as the form builder leaves it: named, with one named header label per column.
struct LayoutArray : ArrayFixture
{
    // The parameter hides the inherited member of the same name, hence this->form for the window.
    // Passing another form name moves the settings group, which the legacy group row of
    // restoreSortArrow_data uses.
    explicit LayoutArray(const QStringList &columns, const QString &form = formName)
        : ArrayFixture(5, columns)
    {
        this->form->setFormName(form);
        view->setAccessibleName(tableName);
        view->setObjectName(tableName);
        view->setTableName(tableName);
        for (int c = 0; c < columns.size(); ++c) {
            // The label's object name, l_ plus the column name, is what the settings keys and the
            // log lines call the column. The label text does not appear in them.
            auto *label = new Label(columns.at(c).toUpper(), this->form.get());
            label->setObjectName(QStringLiteral("l_") + columns.at(c));
            label->hide();
            labels << label;
            view->setColumnLabel(c, label);
            // The form's default and the actual section size start out equal: 60, 70, 80 and 90
            // for four columns. The tests on saved and reset widths compare with these numbers.
            view->setColumnDefaults(c, 60 + 10 * c, false);
            view->horizontalHeader()->resizeSection(c, 60 + 10 * c);
            for (int r = 0; r < 5; ++r)
                view->setText(QStringLiteral("%1%2").arg(columns.at(c)).arg(r), r, c);
        }
        // Passing false leaves the array a display dialog. Tests about input arrays call
        // startDialog again with true before they restore anything.
        startDialog(false, 10, 5);
        // The view's field events are handed on to the form here. The form is also the context
        // object, so the connection ends when the form is destroyed.
        QObject::connect(view, &TableView::fieldEvent, this->form.get(),
                         [this](Fgl::Event event) { this->form->fieldEvent(event, nullptr); });
        this->form->show();
    }

    // The handler id 7 is what the tests look for in the form's event queue after a header click.
    void declareSortKey() { addHandler(Fgl::ONKEY, QStringLiteral("7"), QStringLiteral("3028")); }

    // Sends a real mouse click, so the header's own handling runs as it does for a user. The
    // logical index is turned into a viewport position, which keeps the click on the right column
    // even after sections were moved.
    void clickHeader(int logical)
    {
        QHeaderView *header = view->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(logical) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    QList<Label *> labels;
};

// Reads straight from the ini file, so it shows what was written and not what a view holds in
// memory. The tests take an empty result as "nothing stored".
QString stored(const QString &group, const QString &key)
{
    return TESK::readSettingsFromIni(group, key);
}

QString settingsLogPath()
{
    return TESK::getTemplateDir() + QStringLiteral("/settings.log");
}

// Lines of settings.log written since the last call, without their time stamps.
QStringList newLogLines()
{
    // The offset outlives the test functions. That is why several tests call newLogLines and
    // ignore the result: it drops whatever the set-up has logged so far.
    static qint64 offset = 0;
    QFile file(settingsLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file shorter than the remembered offset was started anew, so reading begins at its first
    // byte again.
    if (file.size() < offset)
        offset = 0;
    file.seek(offset);
    const QString text = QString::fromUtf8(file.readAll());
    // Taking the position after reading, not the size asked for earlier, also counts bytes that
    // another program appended in between. They are not returned a second time.
    offset = file.pos();
    // Every test program of the build writes into the same settings.log: keep the lines about
    // this test's form and tables.
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Cuts everything up to and including the first closing bracket and blank, so a line can
        // be compared as a whole with an expected text beginning with TABLE or SORT.
        if (line.contains(QLatin1String("f_orders")) || line.contains(QLatin1String("table=sa_")))
            lines << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    }
    return lines;
}

// The match is a case-sensitive substring search: "SORT restore" does not pick up a "TABLE
// sort-save" line.
QStringList linesWith(const QStringList &lines, const QString &word)
{
    return lines.filter(word);
}

// Replaces the whole file, so keys written earlier are gone. The file is closed when the function
// returns, and the text is on disk before the caller builds the array that reads it. A failing
// QVERIFY here leaves this helper, not the calling test.
void writeIni(const QString &text)
{
    QFile ini(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text.toUtf8());
}

} // namespace

// Arrays built one after the other with the same form and table name stand for successive starts
// of the program: what the first one stores in settings.ini, the next one finds.
class ArrayLayoutTest : public QObject
{
    Q_OBJECT

private:
    // With LayoutArray these become the labels l_a, l_b and l_c with default widths 60, 70 and 80.
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

private slots:
    // Qt Test runs this before each test function and each data row, so no stored layout carries
    // over. The directory has to exist again because writeIni opens a file in it without creating
    // the path.
    void init()
    {
        QDir(TESK::getPathToSettingsIni()).removeRecursively();
        QDir().mkpath(TESK::getPathToSettingsIni());
        newLogLines();
    }

    // ---- sorting on the server ----

    void headerClickWithSortKeyStoresAndAsksProgram()
    {
        LayoutArray array(abc);
        array.declareSortKey();
        QVERIFY(!array.form->isSortAllowed());
        // The restore has to come before the click. headerClickBeforeRestoreCountsNot shows that a
        // click without it is neither stored nor sent.
        array.view->restorePersistentSettings();
        array.form->setWaitingForResponse(true);

        // The two clock readings bracket the click, so the stored time stamp can be checked
        // without knowing its exact value. A missing key would convert to 0 and fail the lower
        // bound.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        array.clickHeader(2);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        // The direction is read back from the header, so the test does not depend on which order a
        // first click gives.
        const QString order =
            array.view->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder ? "ASC" : "DESC";
        QCOMPARE(array.view->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(stored(formName, "sortLogicalIndex"), QStringLiteral("2"));
        QCOMPARE(stored(formName, "sortIndicator"), order);
        const qint64 at = stored(formName, "sortUpdatedAt").toLongLong();
        QVERIFY(at >= before && at <= after);
        // The dialog's ON KEY F29 handler goes to the program.
        QCOMPARE(array.form->eventQueue().size(), 1);
        QCOMPARE(array.form->eventQueue().first().id, QStringLiteral("7"));
        // The rows keep the program's order.
        for (int r = 0; r < 5; ++r)
            QCOMPARE(array.filter->index(r, 0).data().toString(), QStringLiteral("a%1").arg(r));
        QCOMPARE(linesWith(newLogLines(), "TABLE sort-save"),
                 QStringList{QStringLiteral("TABLE sort-save group=f_orders table=sa_orders logical=2 order=%1").arg(order)});

        // The program asks for the choice through its front call.
        ProtocolHandler session;
        ScreenHandler handler;
        // The session answers front calls through its current screen handler, so the reply can be
        // caught from that handler's fglFormResponse signal.
        session.p_currSH = &handler;
        QDomDocument call;
        QVERIFY(call.setContent(QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.get_last_sort\" "
                                               "EXPECT=\"1\"><VS><V>f_orders</V></VS></FRONTCALL>")));
        QSignalSpy replies(&handler, &ScreenHandler::fglFormResponse);
        session.outputTree(call.documentElement());
        QTRY_COMPARE(replies.size(), 1);
        const QString reply = replies.first().value(0).toString();
        // The front call counts columns from 1: logical column 2 is reported as 3, followed by the
        // direction.
        QVERIFY2(reply.contains(QStringLiteral("<SV>3 %1</SV>").arg(order)), qPrintable(reply));

        // A second array of the form overwrites the one sort record.
        TableView second(array.form.get());
        second.setModel(array.filter);
        second.setAccessibleName(QStringLiteral("sa_other"));
        second.restorePersistentSettings();
        second.setEnabled(true);
        second.show();
        second.horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
        // The sort keys stand directly in the form's group, without the table name in front.
        // Therefore sa_other replaces what sa_orders stored, unlike widths and header state, whose
        // keys carry the table name.
        QCOMPARE(stored(formName, "sortLogicalIndex"), QStringLiteral("0"));
        QCOMPARE(stored(formName, "sortIndicator"), QStringLiteral("DESC"));
    }

    // Leaving out declareSortKey is the difference to the test above. The click then writes one
    // trace line to stderr, and neither settings.ini nor the event queue changes.
    void headerClickWithoutSortKeyOnlyTraces()
    {
        LayoutArray array(abc);
        array.view->restorePersistentSettings();
        array.form->setWaitingForResponse(true);
        StderrCapture capture;
        array.clickHeader(1);
        const QStringList lines = capture.lines();
        QVERIFY(lines.contains(">>> saveSortOrder: no ON KEY F29 in this dialog -> ignoring header sort"));
        QVERIFY(stored(formName, "sortIndicator").isEmpty());
        QVERIFY(array.form->eventQueue().isEmpty());
    }

    // Sort key and waiting form are both set up here, so the missing restore alone explains why
    // the click has no effect.
    void headerClickBeforeRestoreCountsNot()
    {
        LayoutArray array(abc);
        array.declareSortKey();
        array.form->setWaitingForResponse(true);
        array.clickHeader(1);
        QVERIFY(stored(formName, "sortIndicator").isEmpty());
        QVERIFY(array.form->eventQueue().isEmpty());
    }

    void inputArrayRestoresNoArrowButStoresClicks()
    {
        // The stored arrow is valid for column 1, so an empty header after the restore comes from
        // the dialog type and not from bad settings.
        writeIni("[f_orders]\nsortIndicator=ASC\nsortLogicalIndex=1\n");
        LayoutArray array(abc);
        // The second start turns the display array into an input array. It comes before
        // declareSortKey because handlers are registered for the dialog that is running.
        array.startDialog(true, 10, 5);
        array.declareSortKey();
        array.view->restorePersistentSettings();
        QCOMPARE(array.view->horizontalHeader()->sortIndicatorSection(), -1);
        array.form->setWaitingForResponse(true);
        // Setting the indicator directly fixes the direction, so the stored value can be compared
        // with a constant. It reaches the same storing code as a click.
        array.view->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        QCOMPARE(stored(formName, "sortLogicalIndex"), QStringLiteral("2"));
        QCOMPARE(stored(formName, "sortIndicator"), QStringLiteral("DESC"));
        QCOMPARE(array.form->eventQueue().size(), 1);
    }

    void restoreSortArrow_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("ini");
        // A section of -1 means that the header shows no arrow. The order column is then not
        // compared.
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("line");

        QTest::newRow("stored ascending") << formName
                                          << "[f_orders]\nsortIndicator=ASC\nsortLogicalIndex=1\n" << 1
                                          << int(Qt::AscendingOrder)
                                          << "SORT restore apply group=f_orders table=sa_orders idx=1 ind=ASC columns=4";
        // The indicator comes from the form's own group, but the index is missing there and is
        // taken from the group without the ctx-- prefix. Index 3 is also the last valid one of
        // four columns.
        QTest::newRow("index from the legacy group")
            << "ctx--f_orders" << "[ctx--f_orders]\nsortIndicator=DESC\n[f_orders]\nsortLogicalIndex=3\n" << 3
            << int(Qt::DescendingOrder)
            << "SORT restore apply group=ctx--f_orders table=sa_orders idx=3 ind=DESC columns=4";
        // Valid indexes for four columns run from 0 to 3, so 7 is dropped and logged as such, and
        // the header keeps no arrow.
        QTest::newRow("index beyond the header is dropped")
            << formName << "[f_orders]\nsortIndicator=DESC\nsortLogicalIndex=7\n" << -1 << int(Qt::AscendingOrder)
            << "SORT restore dropped group=f_orders table=sa_orders idx=7 ind=DESC columns=4";
        // Text that is no number converts to 0, as the logged idx=0 shows, and column 0 is a valid
        // target. The arrow therefore appears there.
        QTest::newRow("non-numeric index restores column 0")
            << formName << "[f_orders]\nsortIndicator=DESC\nsortLogicalIndex=x\n" << 0 << int(Qt::DescendingOrder)
            << "SORT restore apply group=f_orders table=sa_orders idx=0 ind=DESC columns=4";
        // The index passes the range check, so the log says apply, yet a value other than ASC or
        // DESC leaves the header without an arrow.
        QTest::newRow("unknown indicator sets no arrow")
            << formName << "[f_orders]\nsortIndicator=up\nsortLogicalIndex=2\n" << -1 << int(Qt::AscendingOrder)
            << "SORT restore apply group=f_orders table=sa_orders idx=2 ind=up columns=4";
    }

    void restoreSortArrow()
    {
        QFETCH(QString, form);
        QFETCH(QString, ini);
        QFETCH(int, section);
        QFETCH(int, order);
        QFETCH(QString, line);

        writeIni(ini);
        LayoutArray array({"a", "b", "c", "d"}, form);
        // Drops what building and showing the array has logged, so the comparison below sees the
        // one line of restoreSortOrder.
        newLogLines();
        array.view->restoreSortOrder();
        QHeaderView *header = array.view->horizontalHeader();
        QCOMPARE(header->sortIndicatorSection(), section);
        if (section >= 0)
            QCOMPARE(int(header->sortIndicatorOrder()), order);
        // Sorting is switched on in every row of the table, including those where the stored arrow
        // is dropped or unknown.
        QVERIFY(array.view->isSortingEnabled());
        QCOMPARE(newLogLines(), QStringList{line});
        // Setting the arrow is no user click.
        QVERIFY(array.form->eventQueue().isEmpty());
    }

    void restoreWithoutColumnsWaitsOnce()
    {
        // The form's first show restores the layout of its tables, and with it the arrow.
        writeIni("[f_orders]\nsortIndicator=ASC\nsortLogicalIndex=1\n");
        LayoutArray array({});
        QStringList lines;
        // QTRY_VERIFY evaluates its expression repeatedly, and newLogLines returns a line once.
        // The lines are therefore collected with +=, or a line seen in an early round would be
        // lost to the later ones.
        QTRY_VERIFY((lines += linesWith(newLogLines(), "SORT restore")).size() >= 2);
        QCOMPARE(lines, (QStringList{"SORT restore deferred group=f_orders table=sa_orders idx=1 ind=ASC (no columns yet)",
                                     "SORT restore dropped group=f_orders table=sa_orders idx=1 ind=ASC columns=0"}));
        QVERIFY(array.view->layoutRestored());
        // It waited once only.
        array.view->restoreSortOrder();
        QCOMPARE(newLogLines(), QStringList{"SORT restore dropped group=f_orders table=sa_orders idx=1 ind=ASC columns=0"});
        // One pass of the event loop gives a postponed restore the chance to run. An empty log
        // afterwards shows that none was scheduled.
        QCoreApplication::processEvents();
        QVERIFY(newLogLines().isEmpty());

        // Without a stored arrow nothing waits.
        writeIni("");
        LayoutArray empty({});
        QTRY_VERIFY(empty.view->layoutRestored());
        // Without an indicator the first attempt already ends as dropped, with no deferred line
        // before it. The missing index reads as 0.
        QCOMPARE(linesWith(newLogLines(), "SORT restore"),
                 QStringList{"SORT restore dropped group=f_orders table=sa_orders idx=0 ind= columns=0"});
        QCoreApplication::processEvents();
        QVERIFY(newLogLines().isEmpty());
    }

    // ---- widths ----

    void borderDragsWriteOnceAfterQuiet()
    {
        LayoutArray array(abc);
        array.view->restorePersistentSettings();
        newLogLines();
        QHeaderView *header = array.view->horizontalHeader();
        // The real quiet time is checked first and then shortened, so the test need not wait for
        // it.
        QCOMPARE(array.view->columnWidthTimer()->interval(), 400);
        array.view->columnWidthTimer()->setInterval(100);
        // Three changes fall into one quiet period. Nothing is in the file right after them, and
        // later a single write holds the last width, 101.
        header->resizeSection(1, 90);
        header->resizeSection(1, 95);
        header->resizeSection(1, 101);
        QVERIFY(stored(formName, "sa_orders/l_b/columnWidth").isEmpty());
        QTRY_COMPARE(stored(formName, "sa_orders/l_b/columnWidth"), QStringLiteral("101"));
        QCOMPARE(linesWith(newLogLines(), "width-save"),
                 QStringList{"TABLE width-save group=f_orders table=sa_orders column=l_b logical=1 width=101"});

        // A mouse release on the header writes at once.
        array.view->columnWidthTimer()->setInterval(60000);
        header->resizeSection(0, 77);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(stored(formName, "sa_orders/l_a/columnWidth"), QStringLiteral("77"));
    }

    void widthsThatAreNotStored()
    {
        LayoutArray array(abc);
        array.view->setStretchColumn(2);
        array.view->restorePersistentSettings();
        // The settings key of a width is built from the column's label. Without one, column 0 has
        // no key under which its width could be kept.
        array.model->setColumnLabel(0, nullptr);
        newLogLines();
        // Stretch column, a column without label, and changes while the view changes itself.
        array.view->updateSectionWidth(2, 60, 120);
        array.view->updateSectionWidth(0, 60, 120);
        array.view->setApplyingLayout(true);
        array.view->updateSectionWidth(1, 60, 120);
        array.view->setApplyingLayout(false);
        QVERIFY(array.view->pendingColumnWidths().isEmpty());
        // The flush is called as well, because an empty pending list alone would not show that
        // nothing reaches the file or the log.
        array.view->flushPendingColumnWidths();
        QVERIFY(newLogLines().isEmpty());
    }

    void stretchWidestColumn()
    {
        LayoutArray array({"a", "b", "c", "d"});
        // These defaults replace the 60 to 90 of LayoutArray, where column 3 would be the widest.
        // Column 1 has 80 but is marked hidden, and columns 2 and 3 tie at 70, so the stretch goes
        // to column 2.
        array.view->setColumnDefaults(0, 50, false);
        array.view->setColumnDefaults(1, 80, true);
        array.view->setColumnDefaults(2, 70, false);
        array.view->setColumnDefaults(3, 70, false);
        array.view->stretchWidestColumn();
        // The hidden wider column never stretches; on a tie the first stays.
        QCOMPARE(array.view->stretchColumn(), 2);
        QCOMPARE(array.view->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    }

    // ---- saved header state ----

    void savedStateFitsOrIsIgnored_data()
    {
        // The column "later" holds the columns of the second start. The first start has a, b and c
        // in every row.
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<bool>("dropCheckKeys");
        QTest::addColumn<bool>("applied");

        QTest::newRow("same columns: applied") << abc << false << true;
        QTest::newRow("a column more: ignored") << QStringList{"a", "b", "c", "d"} << false << false;
        // The count is still three, so the comparison of the column names has to notice the
        // change. In the row above, the count already differs.
        QTest::newRow("a renamed column: ignored") << QStringList{"a", "x", "c"} << false << false;
        QTest::newRow("older data without checks: applied") << abc << true << true;
    }

    void savedStateFitsOrIsIgnored()
    {
        QFETCH(QStringList, later);
        QFETCH(bool, dropCheckKeys);
        QFETCH(bool, applied);
        {
            LayoutArray first(abc);
            first.view->restorePersistentSettings();
            // Moving c to the front gives the visual order c, a, b. The flush below writes the
            // width of b without waiting for the timer, before this first array goes out of scope.
            first.view->horizontalHeader()->moveSection(2, 0);
            first.view->horizontalHeader()->resizeSection(1, 111);
            first.view->flushPendingColumnWidths();
        }
        QVERIFY(!stored(formName, "sa_orders/state").isEmpty());
        if (dropCheckKeys) {
            // The block ends before the next array is built, because QSettings writes its changes
            // at the latest when it is destroyed.
            QSettings ini(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"), QSettings::IniFormat);
            ini.remove(formName + "/sa_orders/columnCount");
            ini.remove(formName + "/sa_orders/schemaSignature");
        }
        newLogLines();

        LayoutArray array(later);
        array.view->restorePersistentSettings();
        QHeaderView *header = array.view->horizontalHeader();
        // When the state was applied, the first visual position holds logical column 2. Otherwise
        // the form's order stands and it holds column 0.
        QCOMPARE(header->logicalIndex(0), applied ? 2 : 0);
        // Widths are keyed by label and apply either way.
        QCOMPARE(header->sectionSize(1), later.at(1) == "b" ? 111 : 70);
        const QStringList ignored = linesWith(newLogLines(), "state-ignored");
        QCOMPARE(ignored.size(), applied ? 0 : 1);
        if (!applied)
            QVERIFY2(ignored.first().contains(QStringLiteral("savedColumns=3 actualColumns=%1").arg(later.size())),
                     qPrintable(ignored.first()));
        // Saving has to be on after an ignored state too, or the user's later changes to the new
        // columns would not be kept.
        QVERIFY(array.view->layoutSaveEnabled());
    }

    void userChoiceBeatsFormHidingOnRestore()
    {
        {
            LayoutArray first(abc);
            first.view->restorePersistentSettings();
            // The move makes the first array save a header state, in which all three columns are
            // visible. The form's hiding of b must survive the restore of that state.
            first.view->horizontalHeader()->moveSection(0, 1);
        }
        LayoutArray array(abc);
        // The form hides b; the user once chose to see c hidden.
        array.view->setColumnHidden(1, true);
        VisibilitySettings::saveTableColumnOverride(array.form.get(), tableName, "l_c", 1);
        array.view->restorePersistentSettings();
        QVERIFY(array.view->isColumnHidden(1));
        QVERIFY(!array.view->isColumnHidden(0));
    }

    void inputArrayKeepsNoHeaderState()
    {
        LayoutArray array(abc);
        array.startDialog(true, 10, 5);
        array.view->restorePersistentSettings();
        array.view->horizontalHeader()->moveSection(2, 0);
        // An input array stores no order of its columns after a move, but the width below is kept
        // as for a display array.
        QVERIFY(stored(formName, "sa_orders/state").isEmpty());
        array.view->horizontalHeader()->resizeSection(0, 99);
        array.view->flushPendingColumnWidths();
        QCOMPARE(stored(formName, "sa_orders/l_a/columnWidth"), QStringLiteral("99"));
    }

    // ---- header menu ----

    void headerMenuSwitchesColumnsAndStaysOpen()
    {
        LayoutArray array(abc);
        array.view->restorePersistentSettings();
        QHeaderView *header = array.view->horizontalHeader();
        // Gives column a a width other than its default of 60, so that a loss of it through hiding
        // would show further down.
        header->resizeSection(0, 123);
        array.view->flushPendingColumnWidths();
        newLogLines();
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), header->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(header->viewport(), &request);
        ContextMenu *menu = nullptr;
        // The menu opens from the event loop, so the test polls for the active popup before it
        // looks at any entry.
        QTRY_VERIFY((menu = qobject_cast<ContextMenu *>(QApplication::activePopupWidget())));
        QCOMPARE(linesWith(newLogLines(), "menu-restore").size(), 3);
        saveScreenshot(menu, QStringLiteral("arrays-header-menu"));

        // Finds an entry by the label name of its column. The cast gives both returns the same
        // type, which the lambda needs to deduce its result.
        auto entry = [menu](const QString &name) {
            for (QAction *action : menu->actions())
                if (action->objectName() == name)
                    return action;
            return static_cast<QAction *>(nullptr);
        };
        for (const char *name : {"l_a", "l_c"}) {
            QAction *action = entry(name);
            QVERIFY(action && action->isChecked());
            const QPoint at = menu->actionGeometry(action).center();
            // The entry has to be the active one before the click, so the mouse is moved there
            // first and the menu is given time to follow.
            QTest::mouseMove(menu, at);
            QTRY_COMPARE(menu->activeAction(), action);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            QVERIFY(menu->isVisible());
            QVERIFY(!action->isChecked());
        }
        QVERIFY(array.view->isColumnHidden(0));
        QVERIFY(array.view->isColumnHidden(2));
        // The value 1 records hidden. The -1 passed along is the default returned when the user
        // has made no choice for the column.
        QCOMPARE(VisibilitySettings::readTableColumnOverride(array.form.get(), tableName, "l_a", -1), 1);
        QCOMPARE(linesWith(newLogLines(), "visibility-save"),
                 (QStringList{"TABLE visibility-save group=f_orders table=sa_orders column=l_a hidden=1",
                              "TABLE visibility-save group=f_orders table=sa_orders column=l_c hidden=1"}));
        QVERIFY(!stored(formName, "sa_orders/state").isEmpty());
        // Hiding keeps the width the user gave the column.
        array.view->flushPendingColumnWidths();
        QCOMPARE(stored(formName, "sa_orders/l_a/columnWidth"), QStringLiteral("123"));

        // Reset table layout: the form's order and visibility, and the menu closes.
        header->moveSection(1, 0);
        const QPoint at = menu->actionGeometry(array.view->resetLayoutAction()).center();
        QTest::mouseMove(menu, at);
        QTRY_COMPARE(menu->activeAction(), array.view->resetLayoutAction());
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(!array.view->isColumnHidden(0));
        QVERIFY(!array.view->isColumnHidden(2));
        QCOMPARE(header->logicalIndex(0), 0);
        // Getting the default back means that the user's choice was removed, not replaced by one
        // for visible.
        QCOMPARE(VisibilitySettings::readTableColumnOverride(array.form.get(), tableName, "l_a", -1), -1);
        QVERIFY(linesWith(newLogLines(), "layout-reset").size() == 1);
    }

    // Columns a and c are changed and b is left alone, so the reset has two stored widths to
    // clear. That is the stored=2 in the log line.
    void resetColumnWidths()
    {
        LayoutArray array(abc);
        array.view->restorePersistentSettings();
        array.view->horizontalHeader()->resizeSection(0, 150);
        array.view->horizontalHeader()->resizeSection(2, 160);
        array.view->flushPendingColumnWidths();
        newLogLines();
        array.view->resetSettings();
        QCOMPARE(array.view->horizontalHeader()->sectionSize(0), 60);
        QCOMPARE(array.view->horizontalHeader()->sectionSize(2), 80);
        // A stored 0 stands for "no width chosen by the user". The array built at the end reads it
        // and still starts with the form's 60.
        QCOMPARE(stored(formName, "sa_orders/l_a/columnWidth"), QStringLiteral("0"));
        QCOMPARE(stored(formName, "sa_orders/l_c/columnWidth"), QStringLiteral("0"));
        QCOMPARE(linesWith(newLogLines(), "width-reset"),
                 QStringList{"TABLE width-reset group=f_orders table=sa_orders stored=2"});
        // The reset itself is no user change; the next start uses the form's widths.
        QVERIFY(array.view->pendingColumnWidths().isEmpty());
        LayoutArray later(abc);
        later.view->restorePersistentSettings();
        QCOMPARE(later.view->horizontalHeader()->sectionSize(0), 60);
    }
};

TESK_TEST_MAIN(ArrayLayoutTest)
#include "tst_arraylayout.moc"
