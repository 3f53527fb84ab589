// The cells of a screen array: what the model stores and shows, its change notifications,
// colours, status icons and pictures, and the filter that never reorders rows.
#include "ArrayIconRegistry.h"
#include "CellPixmapCache.h"
#include "Label.h"
#include "MyFilter.h"
#include "StderrCapture.h"
#include "TableModel.h"
#include "TestMain.h"
#include "ThemeColors.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QIcon>

// Tests TableModel without a view or form, on ten rows and three columns. Slots store texts
// through write(), read them back by role and count dataChanged signals where the notification
// matters. A QAbstractItemModelTester is attached to the model all the time, so each insertion,
// removal and change is also checked against Qt's rules for models. Icon, picture and date helpers
// are called directly, and one slot puts MyFilter on top of the model.
class TableModelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TableModel> model;
    // Observes the model and is therefore destroyed before it in cleanup().
    std::unique_ptr<QAbstractItemModelTester> tester;

    // A failing QVERIFY leaves only this helper, not the slot that called it. The slot goes on,
    // but the failure is recorded and the test still counts as failed.
    void write(int row, int column, const QString &text)
    {
        QVERIFY(model->setData(model->index(row, column), text, Qt::EditRole));
    }

private slots:
    void init()
    {
        model = std::make_unique<TableModel>(10, 3);
        // Column 1 carries the name of column 0 plus the ending _TIP, in different case, which
        // makes it the tip column of column 0. Column 2 has no such partner.
        model->columnNames = {QStringLiteral("item"), QStringLiteral("Item_TIP"), QStringLiteral("note")};
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        tester.reset();
        model.reset();
    }

    void startsWithPageSizeEmptyRows()
    {
        QCOMPARE(model->rowCount(), 10);
        QCOMPARE(model->columnCount(), 3);
        // The page size is the number of rows the model was built with.
        QCOMPARE(model->pageSize(), 10);
        QVERIFY(model->isInputEnabled());
        QCOMPARE(model->data(model->index(9, 2)).toString(), QString());
        // A table has no tree below its cells, so a valid parent index must report no rows. The
        // model tester insists on this too.
        QCOMPARE(model->rowCount(model->index(0, 0)), 0);
    }

    void storesTrimmedText()
    {
        write(2, 0, QStringLiteral("  4711  "));
        QCOMPARE(model->data(model->index(2, 0)).toString(), QStringLiteral("4711"));
        QCOMPARE(model->data(model->index(2, 0), TableModel::ValueRole).toString(), QStringLiteral("4711"));
        // Only edits of a valid cell are accepted. Another role or an invalid index returns false
        // and stores nothing.
        QVERIFY(!model->setData(model->index(2, 0), QStringLiteral("x"), Qt::ToolTipRole));
        QVERIFY(!model->setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
    }

    void neighboursKeepTheirTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("longer middle") << 1 << "Schraube M8 verzinkt";
        QTest::newRow("shorter first") << 0 << "1";
        QTest::newRow("emptied last") << 2 << "";
        QTest::newRow("umlauts") << 1 << "Gr\u00f6\u00dfe \u00e4\u00f6\u00fc";
        // This character takes two QChars, so the number of visible characters and the length of
        // the string differ.
        QTest::newRow("outside the basic plane") << 0 << "\U0001F600 ok";
    }

    // Fills row 5, then replaces one of its texts by a longer, shorter or empty one. The other two
    // cells must read exactly as before, whichever side of the changed cell they are on.
    void neighboursKeepTheirTexts()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QStringList expected = {QStringLiteral("4711"), QStringLiteral("Bolt"), QStringLiteral("\u20ac 3,50")};
        for (int c = 0; c < 3; ++c)
            write(5, c, expected.at(c));
        write(5, column, text);
        expected[column] = text;
        for (int c = 0; c < 3; ++c)
            QCOMPARE(model->data(model->index(5, c), TableModel::ValueRole).toString(), expected.at(c));
        // The rows around it stay empty.
        QCOMPARE(model->storedText(4, column), QString());
        QCOMPARE(model->storedText(6, column), QString());
        // Writing every cell empty again leaves the row as it began.
        for (int c = 0; c < 3; ++c)
            write(5, c, QString());
        for (int c = 0; c < 3; ++c)
            QCOMPARE(model->storedText(5, c), QString());
    }

    void multiLineValueShowsOnOneLine()
    {
        const QString text = QStringLiteral("one\r\ntwo\nthree");
        write(0, 2, text);
        // A carriage return with line feed counts as one break and gives one blank, not two. Only
        // the display text is flattened; editing and the tool tip keep the original breaks.
        QCOMPARE(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("one two three"));
        QCOMPARE(model->data(model->index(0, 2), Qt::EditRole).toString(), text);
        QCOMPARE(model->data(model->index(0, 2), Qt::ToolTipRole).toString(), text);
        write(1, 2, QStringLiteral("single"));
        // The tool tip exists to show the lines that the cell cannot, so a value of one line has
        // none.
        QVERIFY(!model->data(model->index(1, 2), Qt::ToolTipRole).isValid());
    }

    void tipColumnGivesToolTip()
    {
        write(3, 0, QStringLiteral("Bolt"));
        write(3, 1, QStringLiteral(" steel | M8 "));
        // The bar becomes a line break, and only the ends of the whole text are trimmed. The
        // blanks on both sides of the bar stay, hence the blank before and after the break.
        QCOMPARE(model->cellTip(3, 0), QStringLiteral("steel \n M8"));
        QCOMPARE(model->data(model->index(3, 0), Qt::ToolTipRole).toString(), QStringLiteral("steel \n M8"));
        // The tip column has no tip of its own, and a column without a tip column has none.
        QCOMPARE(model->cellTip(3, 1), QString());
        QCOMPARE(model->cellTip(3, 2), QString());
        // A column or row outside the table gives an empty tip, so callers need not check the
        // range.
        QCOMPARE(model->cellTip(3, 7), QString());
        QCOMPARE(model->cellTip(99, 0), QString());
    }

    void statusKeywords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mark shows no text") << "x" << true << "";
        QTest::newRow("ok shows icon and word") << "ok" << true << "ok";
        QTest::newRow("overdue") << "overdue" << true << "overdue";
        // Keywords match only as a whole and in lower case; "OK" and "ok." remain ordinary text
        // without an icon.
        QTest::newRow("keyword in capitals is text") << "OK" << false << "OK";
        QTest::newRow("keyword with a dot is text") << "ok." << false << "ok.";
        QTest::newRow("unknown word") << "unknown" << false << "unknown";
    }

    void statusKeywords()
    {
        QFETCH(QString, text);
        QFETCH(bool, icon);
        QFETCH(QString, shown);
        write(0, 0, text);
        const QVariant decoration = model->data(model->index(0, 0), Qt::DecorationRole);
        // No decoration at all and a decoration with a null icon are treated alike, since the cell
        // shows no picture in both cases.
        QCOMPARE(decoration.isValid() && !decoration.value<QIcon>().isNull(), icon);
        QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), shown);
        // Even where the mark hides its text on screen, ValueRole still returns what was stored,
        // so the program's value is not lost.
        QCOMPARE(model->data(model->index(0, 0), TableModel::ValueRole).toString(), text);
    }

    void iconsAreRenderedFromTheResources()
    {
        const QIcon ok = ArrayIconRegistry::getIcon(QStringLiteral("ok"));
        QVERIFY(!ok.isNull());
        const QImage picture = ok.pixmap(16, 16).toImage();
        // The green circle is drawn in the middle of the icon.
        const QColor middle = picture.pixelColor(8, 3);
        // The alpha check rules out a transparent pixel, which would mean that the resource was
        // found but nothing was drawn.
        QVERIFY2(middle.green() > middle.red() && middle.alpha() > 200, qPrintable(middle.name(QColor::HexArgb)));
        QVERIFY(ArrayIconRegistry::getIcon(QStringLiteral("unknown")).isNull());
        QVERIFY(ArrayIconRegistry::getIcon(QString()).isNull());
        QVERIFY(!ArrayIconRegistry::isIconName(QString()));
    }

    void imageNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("image");
        QTest::newRow("png") << "logo.png" << true;
        QTest::newRow("jpeg") << "photos/a.jpeg" << true;
        QTest::newRow("extension need not end the name") << "chart.png.bak" << true;
        // The first dot is followed by "2", which is no extension, so the search has to go on to
        // the next dot and finds "gif" there.
        QTest::newRow("later dot qualifies") << "v1.2.gif" << true;
        QTest::newRow("capitals are no extension") << "logo.PNG" << false;
        QTest::newRow("no dot") << "png" << false;
        QTest::newRow("empty") << "" << false;
    }

    void imageNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, image);
        QCOMPARE(containsImageExtension(text), image);
    }

    void missingPictureShowsItsName()
    {
        write(0, 0, QStringLiteral("no-such-logo.png"));
        // When the picture cannot be loaded, the name stays visible as text, so the cell does not
        // look empty.
        QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("no-such-logo.png"));
        QVERIFY(!model->data(model->index(0, 0), Qt::DecorationRole).isValid());
    }

    void pictureCacheStaysBounded()
    {
        // A program sending ever new picture names must not grow the cache without limit.
        const int names = cellPixmapCacheLimitKiB() + 500;
        // Every name is new and none of the pictures exists, so failed lookups have to count
        // towards the limit as well. The number of names is 500 above the limit in KiB, which
        // forces the cache to drop entries if each costs at least 1 KiB.
        for (int i = 0; i < names; ++i)
            cellPixmap(QStringLiteral("missing/%1.png").arg(i));
        QVERIFY(cellPixmapCacheCostKiB() <= cellPixmapCacheLimitKiB());
        // A name of 304 characters simply gives a null pixmap.
        QVERIFY(cellPixmap(QString(300, QLatin1Char('a')) + QStringLiteral(".png")).isNull());
    }

    // Bulk fills can be nested, and only the end of the outermost one sends the signal. Whatever
    // was written at any depth is gathered into a single range.
    void nestedBulkFillNotifiesOnce()
    {
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        model->beginBulkFill();
        model->beginBulkFill();
        write(4, 1, QStringLiteral("a"));
        write(2, 2, QStringLiteral("b"));
        model->endBulkFill();
        QCOMPARE(changed.count(), 0);
        write(7, 0, QStringLiteral("c"));
        model->endBulkFill();
        QCOMPARE(changed.count(), 1);
        // The writes went to (4,1), (2,2) and (7,0). The signal covers the rectangle around them,
        // rows 2 to 7 and columns 0 to 2, including cells that did not change.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model->index(2, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model->index(7, 2));

        changed.clear();
        model->beginBulkFill();
        model->endBulkFill();
        model->endBulkFill(); // without a bracket: nothing
        QCOMPARE(changed.count(), 0);
    }

    void bulkFillClampsToRowsLeft()
    {
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        model->beginBulkFill();
        write(8, 1, QStringLiteral("a"));
        // Takes away rows 5 to 9 and with them the written row 8. Nothing of the noted range is
        // left at the end of the bulk fill, so no signal may name rows that no longer exist.
        QVERIFY(model->removeRows(5, 5));
        model->endBulkFill();
        QCOMPARE(changed.count(), 0);
    }

    void removalIsClamped()
    {
        // Of the 100 rows asked for, only 7, 8 and 9 exist, so three are removed and the call
        // still succeeds.
        QVERIFY(model->removeRows(7, 100));
        QCOMPARE(model->rowCount(), 7);
        // With seven rows left, row 7 lies behind the end. Nothing can be removed there, but
        // inserting at 7 is allowed further down because it appends. Inserting at 9 would leave a
        // gap and is refused.
        QVERIFY(!model->removeRows(7, 1));
        QVERIFY(!model->removeRows(-1, 1));
        QVERIFY(!model->removeRows(0, 0));
        QVERIFY(!model->insertRows(9, 1));
        QVERIFY(model->insertRows(7, 2));
        QCOMPARE(model->rowCount(), 9);
    }

    void displayArrayFlags()
    {
        // Input mode decides between the flags: a display array has selectable cells, an input
        // array editable ones.
        model->setInputEnabled(false);
        const Qt::ItemFlags flags = model->flags(model->index(0, 0));
        QVERIFY(flags & Qt::ItemIsSelectable);
        QVERIFY(!(flags & Qt::ItemIsEditable));
        model->setInputEnabled(true);
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsSelectable));
    }

    void headers()
    {
        // An unlabelled first column shows the mark symbol.
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model->headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());

        Label label(QStringLiteral("Article"));
        // This label has no text, so the header falls back to its accessible name.
        Label unnamed;
        unnamed.setAccessibleName(QStringLiteral("art_no"));
        model->setColumnLabel(0, &label);
        model->setColumnLabel(1, &unnamed);
        // Once a label is set, its text takes the place of the mark symbol, which must disappear.
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Article"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("art_no"));
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
        label.setHeaderColor(QColor(Qt::red));
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        // Vertical headers return the section number counted from 0, not the row number counted
        // from 1.
        QCOMPARE(model->headerData(4, Qt::Vertical).toInt(), 4);
    }

    void rowAndCellColours()
    {
        // Colour names are trimmed and compared without regard to case, so "  Red " and "red" give
        // the same colour.
        model->setRowColor(3, QStringLiteral("  Red "), QString());
        model->setCellColor(3, 1, QStringLiteral("blue"), QStringLiteral("YELLOW"));
        QCOMPARE(model->data(model->index(3, 0), Qt::BackgroundRole).value<QColor>(),
                 ThemeColors::serverBackgroundColor(QStringLiteral("red")));
        // A cell colour wins over the colour of its row; column 0 of the same row still shows red.
        QCOMPARE(model->data(model->index(3, 1), Qt::BackgroundRole).value<QColor>(),
                 ThemeColors::serverBackgroundColor(QStringLiteral("blue")));
        QCOMPARE(model->data(model->index(3, 1), TableModel::ForegroundNameRole).toString(), QStringLiteral("yellow"));
        QVERIFY(!model->data(model->index(3, 0), TableModel::ForegroundNameRole).isValid());
        QVERIFY(!model->data(model->index(2, 0), Qt::BackgroundRole).isValid());

        // An empty name removes only its own colour.
        model->setCellColor(3, 1, QString(), QStringLiteral("yellow"));
        // The cell lost its own background but kept its text colour, so the red of the row shows
        // through again.
        QCOMPARE(model->data(model->index(3, 1), Qt::BackgroundRole).value<QColor>(),
                 ThemeColors::serverBackgroundColor(QStringLiteral("red")));
    }

    void colourNotifications()
    {
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        model->setRowColor(3, QStringLiteral("red"), QString());
        QCOMPARE(changed.count(), 1);
        // A row colour touches every column, so one signal spans the row from column 0 to column
        // 2.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model->index(3, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model->index(3, 2));

        // A colour for a row that does not exist yet waits and is shown once the row exists.
        changed.clear();
        // The model has ten rows, so rows 12 and 14 have no index that a signal could name.
        model->setCellColor(12, 0, QStringLiteral("green"), QString());
        model->setRowColor(14, QStringLiteral("green"), QString());
        QCOMPARE(changed.count(), 0);
        // Appending creates rows 10 to 12. Colours waiting for rows behind the old end must keep
        // their numbers here: moved by three, the colour of row 12 would land on 15. Row 14 still
        // does not exist and goes on waiting.
        QVERIFY(model->insertRows(10, 3));
        QVERIFY(model->data(model->index(12, 0), Qt::BackgroundRole).isValid());

        changed.clear();
        model->clearColors();
        QCOMPARE(changed.count(), 1);
        // Only the two colour roles are named, so listeners can tell that the texts are unchanged.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), (QList<int>{Qt::BackgroundRole, Qt::ForegroundRole}));
        QVERIFY(!model->data(model->index(3, 0), Qt::BackgroundRole).isValid());

        // A model without rows has no first and last cell to report, so clearing its colours stays
        // silent.
        TableModel empty;
        QSignalSpy none(&empty, &QAbstractItemModel::dataChanged);
        empty.clearColors();
        QCOMPARE(none.count(), 0);
    }

    void coloursMoveWithTheirRows()
    {
        model->setRowColor(4, QStringLiteral("red"), QString());
        model->setRowColor(5, QStringLiteral("red"), QString());
        model->setRowColor(7, QStringLiteral("blue"), QString());
        model->setCellColor(7, 2, QStringLiteral("green"), QString());
        // Two rows enter at 5. Row 4 lies above and keeps its colour, 5 moves to 7 and 7 to 9, its
        // cell colour included. The new rows 5 and 6 start without colour.
        QVERIFY(model->insertRows(5, 2));
        // An uncoloured cell would give an invalid QColor here, so the checks for "no colour" ask
        // the variant itself instead.
        auto background = [this](int row, int column) {
            return model->data(model->index(row, column), Qt::BackgroundRole).value<QColor>();
        };
        const QColor red = ThemeColors::serverBackgroundColor(QStringLiteral("red"));
        const QColor blue = ThemeColors::serverBackgroundColor(QStringLiteral("blue"));
        const QColor green = ThemeColors::serverBackgroundColor(QStringLiteral("green"));
        QCOMPARE(background(4, 0), red);
        QVERIFY(!model->data(model->index(5, 0), Qt::BackgroundRole).isValid());
        QCOMPARE(background(7, 0), red);
        QCOMPARE(background(9, 0), blue);
        QCOMPARE(background(9, 2), green);

        // Removing rows 5 and 6 drops their colours and moves the later ones up.
        QVERIFY(model->removeRows(7, 2));
        // The call took out rows 7 and 8. The red that had moved to 7 went with them, and the blue
        // and green of row 9 are now in row 7.
        QCOMPARE(background(7, 0), blue);
        QCOMPARE(background(7, 2), green);
        QCOMPARE(background(4, 0), red);
        QVERIFY(!model->data(model->index(8, 0), Qt::BackgroundRole).isValid());
    }

    void filterRefusesColumnSort()
    {
        MyFilter filter;
        // The filter does not own its source; it is a local object and is gone before cleanup()
        // deletes the model.
        filter.setSourceModel(model.get());
        QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The rows hold 9 down to 0, so an ascending sort that got through would turn the whole
        // column round.
        for (int r = 0; r < 10; ++r)
            write(r, 0, QString::number(9 - r));
        StderrCapture capture;
        filter.sort(0, Qt::AscendingOrder);
        const QString written = capture.text();
        QVERIFY2(written.contains(QStringLiteral(">>> MyFilter::sort col=0 \u2014 BLOCKED")), qPrintable(written));
        QCOMPARE(filter.index(0, 0).data().toString(), QStringLiteral("9"));
        // Column -1 is Qt's way of asking for the source order, which must leave the last row at
        // "0".
        filter.sort(-1, Qt::AscendingOrder);
        QCOMPARE(filter.index(9, 0).data().toString(), QStringLiteral("0"));
        QCOMPARE(filter.headerData(4, Qt::Vertical).toInt(), 4);
    }

    void datesOfTheSortComparison()
    {
        QCOMPARE(dateFromString(QStringLiteral("24.12.2026")), QDate(2026, 12, 24));
        // Day and month without a year are not completed by a guess; the date is invalid.
        QVERIFY(!dateFromString(QStringLiteral("24.12")).isValid());
    }
};

TESK_TEST_MAIN(TableModelTest)
#include "tst_tablemodel.moc"
