// Copies of a screen array's cells, rows, columns and whole table as clipboard text.
#include "ArrayFixture.h"
#include "Label.h"
#include "TestMain.h"

#include <QClipboard>
#include <QHeaderView>

// Each test starts with three empty rows in the columns a, b and c of a display dialog, headed
// Artikel, Menge and Preis.
class ArrayCopyTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ArrayFixture> array;
    QList<Label *> labels;

    // Writes from the top left cell; rows that are not given keep their texts, so a list of one
    // row leaves rows 1 and 2 empty.
    void fill(const QList<QStringList> &rows)
    {
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                array->view->setText(rows.at(r).at(c), r, c);
    }

    static QString clipboard() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

private slots:
    void init()
    {
        array = std::make_unique<ArrayFixture>(3, QStringList{"a", "b", "c"});
        labels.clear();
        for (const char *heading : {"Artikel", "Menge", "Preis"}) {
            auto *label = new Label(QString::fromLatin1(heading), array->form.get());
            label->hide();
            // The list size is read before the label is appended, so it gives the column: 0, 1, 2.
            array->view->setColumnLabel(int(labels.size()), label);
            labels << label;
        }
        array->startDialog(false, 10, 3);
        // No test expects this text, so a copy that sets nothing cannot pass on what an earlier
        // test left.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void cleanup() { array.reset(); }

    void copyRow_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("text");

        QTest::newRow("empty middle cell kept") << QStringList{"a", "", "c"} << "a\t\tc";
        QTest::newRow("empty last cell loses its tabs") << QStringList{"a", "b", ""} << "a\tb";
        // The whole line is trimmed, so an empty first cell loses its tab too.
        QTest::newRow("empty first cell loses its tab") << QStringList{"", "b", "c"} << "b\tc";
    }

    void copyRow()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, text);
        fill({cells});
        // The index names column 1, yet the expected text is the whole of row 0.
        array->view->copyRow(array->filter->index(0, 1));
        QCOMPARE(clipboard(), text);
    }

    void cellKeepsItsText()
    {
        fill({{"", "b", "c"}});
        array->view->copyCell(array->filter->index(0, 0));
        QCOMPARE(clipboard(), QString());
        fill({{"a  b", "b", "c"}});
        array->view->copyCell(array->filter->index(0, 0));
        QCOMPARE(clipboard(), QStringLiteral("a  b"));
        // Outside the model: an empty text.
        array->view->copyCell(QModelIndex());
        QCOMPARE(clipboard(), QString());
    }

    void hiddenColumnLeftOutButCopiedAlone()
    {
        fill({{"a0", "b0", "c0"}, {"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
        array->view->setColumnHidden(1, true);
        array->view->copyRow(array->filter->index(1, 0));
        QCOMPARE(clipboard(), QStringLiteral("a1\tc1"));
        array->view->copyTable();
        QCOMPARE(clipboard(), QStringLiteral("Artikel\tPreis\na0\tc0\na1\tc1\na2\tc2\n"));
        // A column is named by its number, so the hidden one is still copied, without its heading.
        array->view->copyColumn(1);
        QCOMPARE(clipboard(), QStringLiteral("b0\nb1\nb2\n"));
    }

    void tableFollowsVisualOrderAndStripsQuotes()
    {
        fill({{"x", "say \"hi\"\nthere", "1"}});
        // Column 2 moves to the front, giving the order 2, 0, 1. Column 1 then loses its label:
        // its heading is empty but keeps its tab. In its cell the quotes and the line break go, so
        // the text becomes "say hithere", and the two empty rows are written as tabs.
        array->view->horizontalHeader()->moveSection(2, 0);
        array->model->setColumnLabel(1, nullptr);
        array->view->copyTable();
        QCOMPARE(clipboard(), QStringLiteral("Preis\tArtikel\t\n1\tx\tsay hithere\n\t\t\n\t\t\n"));
        // Row and cell copies keep the text as sent.
        array->view->copyCell(array->filter->index(0, 1));
        QCOMPARE(clipboard(), QStringLiteral("say \"hi\"\nthere"));
    }

    void emptyTableGivesHeadingOnly()
    {
        // With no rows left, the heading line is still written.
        array->model->removeRows(0, array->model->rowCount());
        array->view->copyTable();
        QCOMPARE(clipboard(), QStringLiteral("Artikel\tMenge\tPreis\n"));
    }
};

TESK_TEST_MAIN(ArrayCopyTest)
#include "tst_arraycopy.moc"
