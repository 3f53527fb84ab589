/*
 * Feeds form descriptions in XML to an XmlParser and checks the widgets, layouts, field lists and
 * table views it builds. Each test gets a fresh FglForm, parses a short form text or a fixture,
 * and looks the result up in the parser's layout or among the form's children. The tests also
 * cover input beyond the bounds, where the parser must clamp or refuse and say so on standard
 * error. The order of fields by id is checked apart from any form.
 */
#include "TestMain.h"

#include "FormFixtures.h"

#include "FglForm.h"
#include "FormField.h"
#include "GanttWidget.h"
#include "KpiGraphWidget.h"
#include "Label.h"
#include "LineEditDelegate.h"
#include "OlapWidget.h"
#include "ScreenHandler.h"
#include "TabWidget.h"
#include "TableModel.h"
#include "TableView.h"
#include "StderrCapture.h"
#include "XmlParser.h"
#include "fieldOrder.h"

#include <QDomDocument>
#include <QGridLayout>
#include <QSplitter>
#include <QVBoxLayout>
#include <QHeaderView>

#include <memory>

namespace {

// The container parseForm put into the parser's own layout.
QWidget *formContainer(XmlParser *parser)
{
    // Null when the parser has no layout or an empty one, and also when the first item is not a
    // widget.
    return parser->layout() && parser->layout()->count() ? parser->layout()->itemAt(0)->widget() : nullptr;
}

// Names the widgets in layout order. Items without a widget, such as spacers, are left out, and a
// null layout gives an empty list.
QStringList widgetClasses(QLayout *layout)
{
    QStringList names;
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            names << QString::fromLatin1(widget->metaObject()->className());
    }
    return names;
}

// The smallest form with a table: one column in a vertical box, with the table's name as the only
// thing that varies.
QString tableForm(const QString &tabName)
{
    return QStringLiteral("<Form><VBox><Table tabName=\"%1\" pageSize=\"2\">"
                          "<TableColumn name=\"t.a\" colName=\"a\" fieldId=\"0\"><Edit width=\"5\"/></TableColumn>"
                          "</Table></VBox></Form>")
        .arg(tabName);
}

// A screen handler that counts the events it filters, to see whose filter a delegate has.
class CountingHandler : public ScreenHandler
{
public:
    int filtered = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only this event type is counted, as widgets do not send it in their ordinary work. Other
        // events pass on uncounted.
        if (event->type() == QEvent::User)
            ++filtered;
        return ScreenHandler::eventFilter(watched, event);
    }
};

} // namespace

// The form and everything parsed into it last for one test function. Pointers got from parse()
// must not be used after cleanup().
class tst_XmlParser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formSizeAndRootGrid_data();
    void formSizeAndRootGrid();
    void colonLabelBuildsNothing();
    void plainLabels();
    void gridKeepsEmptyColumnsOneCharacterWide();
    void hiddenBoxesHideTheirWidgets();
    void elementNamesKeepTheirLetterCase();
    void folderWithPages();
    void splitterPanesFollowHintsUntilDragged();
    void tableColumns();
    void hugeGeometryIsClamped_data();
    void hugeGeometryIsClamped();
    void deepNestingIsRefused_data();
    void deepNestingIsRefused();
    void tableHeaderLabelsFromForm();
    void dashboardViewByTableName_data();
    void dashboardViewByTableName();
    void dashboardViewInGridStretches();
    void recordViewLinks();
    void fieldOrder_data();
    void fieldOrder();
    void delegateReportsToItsOwnFormsHandler();
    void everyWidgetKindOfCustomerForm();

private:
    // Parses into the current form, so calling it twice in one test puts two parsers on the same
    // form.
    XmlParser *parse(const QString &xml);

    std::unique_ptr<FglForm> form;
};

void tst_XmlParser::init()
{
    form = std::make_unique<FglForm>(QStringLiteral("w_test"), 0, 0);
}

void tst_XmlParser::cleanup()
{
    form.reset();
}

// The parser is handed the form and is not deleted by the tests. The form must exist, so this
// works only between init() and cleanup().
XmlParser *tst_XmlParser::parse(const QString &xml)
{
    auto *parser = new XmlParser(form.get());
    parser->parseForm(document(xml));
    return parser;
}

// The root element is accepted in both spellings, although other element names are matched letter
// by letter.
void tst_XmlParser::formSizeAndRootGrid_data()
{
    QTest::addColumn<QString>("root");
    QTest::newRow("Form") << "Form";
    QTest::newRow("FORM as some servers write it") << "FORM";
}

void tst_XmlParser::formSizeAndRootGrid()
{
    QFETCH(QString, root);
    XmlParser *parser = parse(QStringLiteral("<%1 width=\"80\" height=\"24\"><Grid><Label text=\"Name\" posX=\"0\" "
                                             "posY=\"0\" gridWidth=\"4\"/></Grid></%1>")
                                  .arg(root));
    // The parser is itself the form's widget, and the container inspected below lies inside it.
    QCOMPARE(parser->getFormWidget(), parser);
    QCOMPARE(parser->property("formWidth").toInt(), 80);
    QCOMPARE(parser->property("formHeight").toInt(), 24);
    QWidget *container = formContainer(parser);
    QVERIFY(container);
    auto *grid = qobject_cast<QGridLayout *>(container->layout());
    QVERIFY(grid);
    QCOMPARE(grid->horizontalSpacing(), 3);
    QCOMPARE(grid->verticalSpacing(), 3);
    QCOMPARE(grid->count(), 1);
}

// A label that is only a colon is dropped together with what is nested in it, so "inner" does not
// appear either.
void tst_XmlParser::colonLabelBuildsNothing()
{
    XmlParser *parser = parse(QStringLiteral("<Form><Grid><Label text=\":\" posX=\"1\" posY=\"0\">"
                                             "<Label text=\"inner\" posX=\"2\" posY=\"0\"/></Label></Grid></Form>"));
    QVERIFY(parser->findChildren<QLabel *>().isEmpty());
}

void tst_XmlParser::plainLabels()
{
    XmlParser *parser = parse(QStringLiteral("<Form><Grid><Label text=\"Total\" posX=\"7\" posY=\"3\" gridWidth=\"5\"/>"
                                             "<BlankLine posX=\"0\" posY=\"4\" gridWidth=\"1\"/>"
                                             "<RipLABEL text=\"rip\" posX=\"1\" posY=\"5\" gridWidth=\"3\"/></Grid></Form>"));
    auto *grid = qobject_cast<QGridLayout *>(formContainer(parser)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->count(), 3);
    // The grid is asked by row and then column, so posY comes first: the label with posX 7 and
    // posY 3 is found at (3, 7).
    auto *total = qobject_cast<QLabel *>(grid->itemAtPosition(3, 7)->widget());
    QVERIFY(total);
    QCOMPARE(total->text(), QStringLiteral("Total"));
    // The label has a fieldId although the form text gives it none, and still it must not count
    // among the fields, as the last check shows.
    QCOMPARE(total->property("fieldId").toInt(), 3);
    QCOMPARE(total->property("posX").toInt(), 7);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(total), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(columnSpan, 5);
    // A blank line is a widget of its own in the grid and not just an unused row number.
    QCOMPARE(grid->itemAtPosition(4, 0)->widget()->objectName(), QStringLiteral("BlankLine"));
    QVERIFY(grid->itemAtPosition(5, 1));
    QVERIFY2(parser->getFieldList().isEmpty(), "plain labels are not fields");
}

// The labels cover columns 0 to 4 and 10 to 14, so the grid has 15 columns and 5 to 9 hold
// nothing. Those five get the width of one character each, or else they would collapse and "b"
// would move up to "a".
void tst_XmlParser::gridKeepsEmptyColumnsOneCharacterWide()
{
    XmlParser *parser = parse(QStringLiteral("<Form><Grid><Label text=\"a\" posX=\"0\" posY=\"0\" gridWidth=\"5\"/>"
                                             "<Label text=\"b\" posX=\"10\" posY=\"0\" gridWidth=\"5\"/>"
                                             "<HLine posX=\"0\" posY=\"2\" gridWidth=\"3\"/></Grid></Form>"));
    QWidget *container = formContainer(parser);
    auto *grid = qobject_cast<QGridLayout *>(container->layout());
    QVERIFY(grid);
    // A font may report an average width of 0, and the kept column is at least one pixel wide.
    const int charWidth = std::max(1, container->fontMetrics().averageCharWidth());
    QCOMPARE(grid->columnCount(), 15);
    for (int c = 0; c < grid->columnCount(); ++c) {
        const bool empty = c >= 5 && c <= 9;
        QCOMPARE(grid->columnMinimumWidth(c), empty ? charWidth : 0);
    }
    // Only columns are kept open. Row 1 holds nothing and still gets no minimum height.
    QCOMPARE(grid->rowMinimumHeight(0), 0);
    QCOMPARE(grid->rowMinimumHeight(1), 0);
    // A horizontal line is a QLabel with a line for its frame. It has no text and is known by its
    // accessible name.
    auto *line = qobject_cast<QLabel *>(grid->itemAtPosition(2, 0)->widget());
    QVERIFY(line);
    QCOMPARE(line->accessibleName(), QStringLiteral("HLine"));
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(grid->itemAt(grid->indexOf(line))->alignment(), Qt::AlignTop);
}

// Hiding is inherited and has to end with the right box. "afterGrid" follows the inner hidden grid
// but is still in the hidden box, so leaving the grid must not show it. "outside" follows the
// hidden box and must be visible again.
void tst_XmlParser::hiddenBoxesHideTheirWidgets()
{
    XmlParser *parser = parse(QStringLiteral(
        "<Form><VBox><VBox hidden=\"1\"><Grid hidden=\"1\"><Label text=\"inGrid\" posX=\"0\" posY=\"0\"/></Grid>"
        "<Label text=\"afterGrid\"/></VBox><Label text=\"outside\"/>"
        "<HLine hidden=\"1\"/></VBox></Form>"));
    // The line has no text, so it is filed under its accessible name.
    QHash<QString, QLabel *> labels;
    for (QLabel *label : parser->findChildren<QLabel *>())
        labels.insert(label->text().isEmpty() ? label->accessibleName() : label->text(), label);
    // isHidden() tells whether a widget was hidden itself. It can be asked although the form is
    // never shown, where isVisible() would be false for all of them.
    QVERIFY(labels.value("inGrid") && labels.value("inGrid")->isHidden());
    QVERIFY(labels.value("afterGrid") && labels.value("afterGrid")->isHidden());
    QVERIFY(labels.value("outside") && !labels.value("outside")->isHidden());
    QVERIFY(labels.value("HLine") && labels.value("HLine")->isHidden());
}

// An unknown element name does not stop the parser. The label inside is still built, but it finds
// no layout to go into and is kept hidden, or it would lie over the form's corner.
void tst_XmlParser::elementNamesKeepTheirLetterCase()
{
    XmlParser *parser = parse(QStringLiteral("<Form><grid><Label text=\"lost\" posX=\"0\" posY=\"0\"/></grid></Form>"));
    QVERIFY2(!formContainer(parser)->layout(), "a lower-case grid builds no layout");
    QLabel *label = parser->findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY2(label->isHidden(), "a widget without a layout is not shown");
}

void tst_XmlParser::folderWithPages()
{
    XmlParser *parser = parse(fixture(QStringLiteral("folder.xml")));
    QCOMPARE(parser->property("formWidth").toInt(), 60);
    // The folder takes the place of the container itself and is not wrapped in another widget.
    auto *folder = qobject_cast<TabWidget *>(formContainer(parser));
    QVERIFY(folder);
    QCOMPARE(folder->accessibleName(), QStringLiteral("Folder"));
    QCOMPARE(folder->count(), 2);
    QCOMPARE(folder->tabText(0), QStringLiteral("General"));
    QCOMPARE(folder->tabText(1), QStringLiteral("Address"));
    QCOMPARE(folder->widget(1)->accessibleName(), QStringLiteral("Address"));
    for (int i = 0; i < 2; ++i) {
        auto *grid = qobject_cast<QGridLayout *>(folder->widget(i)->layout());
        QVERIFY2(grid, "the first layout of a page is installed on the page");
        QVERIFY(grid->itemAtPosition(0, 0));
    }
}

// Checks first how the splitter is built from a parsed form, then how it behaves in a shown one.
// The panes follow their size hints at each layout request until the user drags the handle, and
// from then on the user's sizes stay.
void tst_XmlParser::splitterPanesFollowHintsUntilDragged()
{
    XmlParser *parser = parse(fixture(QStringLiteral("splitter.xml")));
    auto *box = qobject_cast<QHBoxLayout *>(formContainer(parser)->layout());
    QVERIFY(box);
    QCOMPARE(box->count(), 1);
    auto *splitter = qobject_cast<QSplitter *>(box->itemAt(0)->widget());
    QVERIFY(splitter);
    QVERIFY(!splitter->childrenCollapsible());
    QCOMPARE(splitter->count(), 2);
    QVERIFY(qobject_cast<QGridLayout *>(splitter->widget(0)->layout()));
    QCOMPARE(splitter->widget(0)->layout()->contentsMargins(), QMargins());
    // A horizontal alignment would hold the grid at its hint. Without one it fills the width of
    // the pane.
    QVERIFY(!(splitter->widget(0)->layout()->alignment() & Qt::AlignHorizontal_Mask));
    QVERIFY(qobject_cast<TableView *>(splitter->widget(1)));

    form->resize(900, 400);
    form->setFormLayout(document(fixture(QStringLiteral("splitter.xml"))));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto *shown = form->findChild<QSplitter *>();
    QVERIFY(shown);
    QList<int> hints;
    for (int i = 0; i < shown->count(); ++i)
        hints << shown->widget(i)->sizeHint().width();
    // The event is sent and not posted, so the splitter has dealt with it when the sizes are read.
    QEvent request(QEvent::LayoutRequest);
    shown->setSizes({10, 10});
    QCoreApplication::sendEvent(shown, &request);
    QVERIFY2(shown->sizes() != QList<int>({10, 10}), "a layout request returns the panes to their hints");

    // Emits the signal that QSplitter gives when its handle is dragged, which stands in for a real
    // drag with the mouse.
    QVERIFY(QMetaObject::invokeMethod(shown, "splitterMoved", Q_ARG(int, 50), Q_ARG(int, 1)));
    shown->setSizes({120, 300});
    // QSplitter fits the sizes it is given to the room it has, so the sizes to expect are read
    // back and not taken as 120 and 300.
    const QList<int> dragged = shown->sizes();
    QCoreApplication::sendEvent(shown, &request);
    QCOMPARE(shown->sizes(), dragged);
}

// Each row gives a form, the exact line expected on standard error and the rows the table must end
// up with. A row count of -1 stands for a form without a table to check.
void tst_XmlParser::hugeGeometryIsClamped_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("rows");

    QTest::newRow("position far off the grid")
        << "<Form name=\"big\"><Grid><FormField name=\"t.f\" colName=\"f\" fieldId=\"0\">"
           "<Edit width=\"5\" posX=\"2147483647\" posY=\"0\"/></FormField></Grid></Form>"
        << "XmlParser: form 'big' field 't.f': posX=\"2147483647\" clamped to 500" << -1;
    // The number does not fit an int. It must still be taken as too large and clamped, not lost as
    // a failed conversion.
    QTest::newRow("table page beyond the int range")
        << "<Form name=\"big\"><VBox><Table tabName=\"sa\" pageSize=\"99999999999\">"
           "<TableColumn name=\"sa.a\" colName=\"a\" fieldId=\"0\"><Edit width=\"5\"/></TableColumn>"
           "</Table></VBox></Form>"
        << "XmlParser: form 'big' field 'sa': pageSize=\"99999999999\" clamped to 500" << 500;
    // A page size of 295 is below the 500 that the other rows end at. But each entry here is 1155
    // high, and 295 times 1155 is 340,725, so the page size goes down to 5.
    QTest::newRow("tall matrix")
        << "<Form name=\"big\"><Grid><Matrix name=\"sa.m\" colName=\"m\" pageSize=\"295\" fieldId=\"0\">"
           "<ComboBox width=\"5\" height=\"1155\" posX=\"0\" posY=\"0\"/></Matrix></Grid></Form>"
        << "XmlParser: form 'big' field 'sa.m': pageSize=\"295\" clamped to 5" << -1;
}

void tst_XmlParser::hugeGeometryIsClamped()
{
    QFETCH(QString, xml);
    QFETCH(QString, line);
    QFETCH(int, rows);
    // The capture has to begin before the parser runs, or the line would be gone.
    StderrCapture err;
    // The form's text is kept from the document after the layout: it stays as it came.
    const QDomDocument given = document(xml);
    // Copies of a QDomDocument share their nodes, so a parser that wrote a clamped value back
    // would change the caller's document as well. Comparing the text before and after shows that.
    const QString sent = given.toString(1);
    auto *parser = new XmlParser(form.get());
    parser->parseForm(given);
    QVERIFY2(err.lines().contains(line), qPrintable(err.text()));
    QCOMPARE(given.toString(1), sent);
    if (rows >= 0) {
        auto *view = parser->findChild<TableView *>();
        QVERIFY(view);
        QCOMPARE(view->model()->rowCount(), rows);
    }
}

// The bound counts the levels below the form element. With 253 boxes and the three levels inside
// them there are 256, which is allowed, and with 254 there are 257, which is refused.
void tst_XmlParser::deepNestingIsRefused_data()
{
    QTest::addColumn<int>("boxes"); // VBoxes around the field's grid, below the form element
    QTest::addColumn<bool>("laidOut");

    // The grid, the field and its widget stand below the boxes: three more levels.
    QTest::newRow("just within the bound") << 253 << true;
    QTest::newRow("one level beyond") << 254 << false;
    QTest::newRow("5,000 boxes") << 5000 << false;
}

// A form nested beyond any real one is laid out empty with one line, and the text the caller
// keeps is refused before it is parsed.
void tst_XmlParser::deepNestingIsRefused()
{
    QFETCH(int, boxes);
    QFETCH(bool, laidOut);
    const QString xml = QStringLiteral("<Form name=\"deep\">") + QStringLiteral("<VBox>").repeated(boxes)
                        + QStringLiteral("<Grid><FormField name=\"t.f\" colName=\"f\" fieldId=\"0\">"
                                         "<Edit width=\"5\" posX=\"0\" posY=\"0\"/></FormField></Grid>")
                        + QStringLiteral("</VBox>").repeated(boxes) + QStringLiteral("</Form>");
    const QString line = QStringLiteral("XmlParser: form 'deep' nested deeper than 256 levels refused");
    StderrCapture err;
    // This check works on the raw text, so it can turn a form down before a document is built from
    // it. It returns true for a refusal.
    QCOMPARE(XmlParser::nestingRefused(xml, QStringLiteral("deep")), !laidOut);
    XmlParser *parser = parse(xml);
    const QStringList lines = err.lines();
    QCOMPARE(parser->getFieldList().size(), laidOut ? 1 : 0);
    // A refused form is reported twice, once by the check of the text and once by the parser. A
    // form within the bound gives no such line.
    QCOMPARE(lines.count(line), laidOut ? 0 : 2);
}

// Goes through all that one table yields: the view with its rows and columns, a delegate for each
// column that has a field, the field list, and the descriptors of the fields.
void tst_XmlParser::tableColumns()
{
    XmlParser *parser = parse(fixture(QStringLiteral("orders.xml")));
    auto *view = parser->findChild<TableView *>(QStringLiteral("s_orders"));
    QVERIFY(view);
    QCOMPARE(view->tableName(), QStringLiteral("s_orders"));
    QCOMPARE(view->accessibleName(), QStringLiteral("s_orders"));
    QVERIFY(view->isVisibleTo(parser));
    QCOMPARE(view->model()->rowCount(), 6);
    QCOMPARE(view->model()->columnCount(), 5);
    QVERIFY(view->verticalHeader()->defaultSectionSize() >= parser->fontMetrics().height() + 2);

    QStringList names;
    for (int c = 0; c < 5; ++c)
        names << view->getColumnName(c);
    // The third column comes from a comment. It has no name but still takes its place, so the
    // columns after it keep their numbers.
    QCOMPARE(names, QStringList({"order_num", "order_date", "", "total", "secret"}));
    QVERIFY2(!view->itemDelegateForColumn(2), "a comment takes a column without delegate");
    // Column 3 comes after the comment column, so its delegate would report a wrong number if only
    // columns with fields were counted.
    auto *delegate = qobject_cast<LineEditDelegate *>(view->itemDelegateForColumn(3));
    QVERIFY(delegate);
    QCOMPARE(delegate->column, 3);
    QCOMPARE(delegate->objectName(), QStringLiteral("orders.total"));
    QCOMPARE(delegate->form(), form.get());
    // The view owns its delegates, which end with it.
    QCOMPARE(delegate->parent(), view);

    QVERIFY2(view->isColumnHidden(4), "hidden column");
    QVERIFY2(!view->isColumnHidden(3), "noshow hides only a column headed by a named form label");
    QVERIFY(!view->isColumnHidden(0));

    QStringList order;
    for (QObject *field : parser->getFieldList()) {
        if (qobject_cast<LineEditDelegate *>(field))
            order << field->objectName();
    }
    // The field list does not follow the columns: order_num is the first column but comes third
    // here. Code that needs a column has to ask the delegate for it.
    QCOMPARE(order, QStringList({"orders.order_date", "orders.total", "orders.order_num", "orders.secret"}));

    // Entries may be null and are passed over. The table has five columns but four descriptors,
    // since the comment column has none.
    int descriptorsOfView = 0;
    for (FormField *descriptor : parser->getFglFields())
        descriptorsOfView += descriptor && descriptor->parent() == view;
    QCOMPARE(descriptorsOfView, 4);

    QModelIndex cell = view->model()->index(1, 1);
    // NoUpdate moves the current cell without selecting anything, so the view must record the cell
    // from the change of the current index alone.
    view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    QCOMPARE(view->lastRecordedCell(), cell);
}

// Form labels can serve as column headers. Those that do are hidden in the form and kept by the
// view, and a label that heads no column stays where it is.
void tst_XmlParser::tableHeaderLabelsFromForm()
{
    XmlParser *parser = parse(fixture(QStringLiteral("orders.xml")));
    auto *view = parser->findChild<TableView *>(QStringLiteral("s_orders"));
    QVERIFY(view);
    QHash<QString, Label *> labels;
    for (Label *label : parser->findChildren<Label *>())
        labels.insert(label->objectName(), label); // a field label is known by its column; its text is a value
    // All three are looked up first, because the checks below use the pointers without asking
    // again.
    QVERIFY(labels.value("h_num") && labels.value("h_date") && labels.value("h_total"));
    QVERIFY2(labels.value("h_num")->isHidden(), "a form label used as header leaves the form");
    QVERIFY(labels.value("h_date")->isHidden());
    // The view keeps the labels that head its columns.
    QCOMPARE(view->getColumnLabel(0), labels.value("h_num"));
    QCOMPARE(view->getColumnLabel(1), labels.value("h_date"));
    QVERIFY(!view->getColumnLabel(3));
    QVERIFY2(!labels.value("h_total")->isHidden(), "a label that heads no column stays in the form");
}

// The table's name decides which widgets stand for it in the layout. A row lists their classes in
// order, whether the table view itself is hidden, and the kind of chart if there is one.
void tst_XmlParser::dashboardViewByTableName_data()
{
    QTest::addColumn<QString>("tabName");
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<bool>("viewHidden");
    QTest::addColumn<QString>("kind");

    QTest::newRow("olap result") << "s_olap_result" << QStringList{"OlapWidget"} << true << "";
    QTest::newRow("olap meta") << "s_olap_meta" << QStringList{"TableView"} << true << "";
    // The gantt row places both widgets: the hidden table first and the chart after it.
    QTest::newRow("gantt") << "s_sales_gantt" << QStringList{"TableView", "GanttWidget"} << true << "";
    // The kind of chart is the last part of the name: "s_kpi_line" gives "line", and "s_graph" in
    // the next row gives "graph".
    QTest::newRow("line chart") << "s_kpi_line" << QStringList{"KpiGraphWidget"} << true << "line";
    QTest::newRow("graph alone") << "s_graph" << QStringList{"KpiGraphWidget"} << true << "graph";
    // The name is matched with its letter case, so a capital S makes it an ordinary visible table
    // although the rest names a chart.
    QTest::newRow("capital S is a plain table") << "S_kpi_line" << QStringList{"TableView"} << false << "";
    QTest::newRow("plain table") << "s_orders" << QStringList{"TableView"} << false << "";
}

void tst_XmlParser::dashboardViewByTableName()
{
    QFETCH(QString, tabName);
    QFETCH(QStringList, placed);
    QFETCH(bool, viewHidden);
    QFETCH(QString, kind);
    XmlParser *parser = parse(tableForm(tabName));
    auto *box = qobject_cast<QVBoxLayout *>(formContainer(parser)->layout());
    QVERIFY(box);
    QCOMPARE(widgetClasses(box), placed);
    // The view is looked for in the whole form and not in the box, because it exists even where
    // another widget has taken its place.
    auto *view = form->findChild<TableView *>(tabName);
    QVERIFY(view);
    QCOMPARE(view->isHidden(), viewHidden);
    for (int i = 0; i < box->count(); ++i) {
        QWidget *widget = box->itemAt(i)->widget();
        const bool dashboard = qobject_cast<OlapWidget *>(widget) || qobject_cast<GanttWidget *>(widget);
        // Only the olap and gantt widgets take up spare room. A chart of the other kind gets a
        // stretch of 0, just as a table does.
        QCOMPARE(box->stretch(i), dashboard ? 1 : 0);
    }
    if (!kind.isEmpty()) {
        auto *chart = form->findChild<KpiGraphWidget *>();
        QVERIFY(chart);
        QCOMPARE(chart->kind(), kind);
    }
}

void tst_XmlParser::dashboardViewInGridStretches()
{
    // The table has no position of its own, and the label at column 3 makes the grid wider than
    // one column. The widget must start at the top left and span all of them.
    XmlParser *parser = parse(QStringLiteral("<Form><Grid><Table tabName=\"s_olap_result\" pageSize=\"1\">"
                                             "<TableColumn colName=\"a\"><Edit width=\"4\"/></TableColumn>"
                                             "</Table><Label text=\"x\" posX=\"3\" posY=\"1\"/></Grid></Form>"));
    auto *grid = qobject_cast<QGridLayout *>(formContainer(parser)->layout());
    QVERIFY(grid);
    auto *olap = form->findChild<OlapWidget *>();
    QVERIFY(olap);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(olap), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(row, 0);
    QCOMPARE(column, 0);
    QCOMPARE(columnSpan, grid->columnCount());
    // The row and the first column both stretch, so the widget grows in both directions with the
    // form.
    QCOMPARE(grid->rowStretch(0), 1);
    QCOMPARE(grid->columnStretch(0), 1);
}

// Two records of the same name are joined under one key, with the links in document order and
// "name" kept twice. A record without links leaves no entry, so the size is 1.
void tst_XmlParser::recordViewLinks()
{
    parse(QStringLiteral("<Form><RecordView tabName=\"customer\"><Link colName=\"name\" fieldIdRef=\"3\"/>"
                         "<Other colName=\"ignored\" fieldIdRef=\"5\"/><Link colName=\"city\" fieldIdRef=\"7\"/>"
                         "</RecordView><RecordView tabName=\"customer\"><Link colName=\"name\" fieldIdRef=\"9\"/>"
                         "<Link colName=\"zip\"/><Link fieldIdRef=\"x\"/></RecordView>"
                         "<RecordView tabName=\"empty\"/></Form>"));
    QCOMPARE(form->screenRecords().size(), 1);
    const QList<Fgl::Link> links = form->screenRecords().value(QStringLiteral("customer"));
    QStringList seen;
    for (const Fgl::Link &link : links)
        seen << QStringLiteral("%1=%2").arg(link.colName).arg(link.fieldIdRef);
    // A link without fieldIdRef gives 0, as does one that is not a number. A link without colName
    // is kept with an empty name, hence the last entry.
    QCOMPARE(seen, QStringList({"name=3", "city=7", "name=9", "zip=0", "=0"}));
}

// The expected list holds places in the given list, counted from 0. With the ids 2, 0, 1 the id 0
// stands at place 1, id 1 at place 2 and id 2 at place 0, which gives 1, 2, 0.
void tst_XmlParser::fieldOrder_data()
{
    QTest::addColumn<QVariantList>("ids");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("permutation") << QVariantList{2, 0, 1} << QList<int>{1, 2, 0};
    QTest::newRow("negative id is left out") << QVariantList{1, -1, 0} << QList<int>{2, 0};
    // Equal ids must keep the order they came in: the two zeros stand at 1 and 3 and the two ones
    // at 0 and 2, so the sort has to be stable.
    QTest::newRow("duplicates keep document order") << QVariantList{1, 0, 1, 0} << QList<int>{1, 3, 0, 2};
    // The object at place 1 has no id and counts as 0, level with the one at place 2. It comes
    // first because it stands first.
    QTest::newRow("missing id counts as 0") << QVariantList{1, QVariant(), 0} << QList<int>{1, 2, 0};
    QTest::newRow("gaps keep id order") << QVariantList{9, 4, 7} << QList<int>{1, 2, 0};
}

void tst_XmlParser::fieldOrder()
{
    QFETCH(QVariantList, ids);
    QFETCH(QList<int>, expected);
    // This vector owns the objects, and the list passed to the function only borrows them.
    std::vector<std::unique_ptr<QObject>> objects;
    QList<QObject *> list;
    for (int i = 0; i < ids.size(); ++i) {
        objects.push_back(std::make_unique<QObject>());
        // The name records the place in the given list, so that the order can be read back from
        // the sorted objects.
        objects.back()->setObjectName(QString::number(i));
        // An invalid value stands for an object without the property, so nothing is set at all.
        if (ids.at(i).isValid())
            objects.back()->setProperty("fieldId", ids.at(i));
        list << objects.back().get();
    }
    QList<int> order;
    for (QObject *object : orderedByFieldId(list))
        order << object->objectName().toInt();
    QCOMPARE(order, expected);
}

// Two forms live side by side, each with its own handler. A delegate must report to the handler of
// the form it belongs to, and not to the one that was set last.
void tst_XmlParser::delegateReportsToItsOwnFormsHandler()
{
    CountingHandler first;
    CountingHandler second;
    // Declared after the handlers, so it is destroyed before them and never outlives its own.
    FglForm other(QStringLiteral("w_other"), 0, 0);
    form->setScreenHandler(&first);
    other.setScreenHandler(&second);
    parse(tableForm(QStringLiteral("s_first")));
    auto *secondParser = new XmlParser(&other);
    secondParser->parseForm(document(tableForm(QStringLiteral("s_second"))));

    auto *firstDelegate = form->findChild<TableView *>(QStringLiteral("s_first"))->itemDelegateForColumn(0);
    QEvent event(QEvent::User);
    // The event passes the delegate's event filters before the call returns, so the counts can be
    // read straight after it.
    QCoreApplication::sendEvent(firstDelegate, &event);
    QCOMPARE(first.filtered, 1);
    QCOMPARE(second.filtered, 0);
    // The handler is a local and ends with this function, before cleanup() would delete the form.
    // The form goes first, so it is not left with a pointer to a dead handler.
    form.reset();
}

// Checks the lists against each other: ten fields in the order of their ids, a descriptor for
// each, and eight input widgets.
void tst_XmlParser::everyWidgetKindOfCustomerForm()
{
    XmlParser *parser = parse(fixture(QStringLiteral("customer.xml")));
    QList<int> ids;
    for (QObject *field : parser->getFieldList())
        ids << field->property("fieldId").toInt();
    QCOMPARE(ids, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(parser->getFglFields().size(), 10);
    // The field list holds labels as well, while this one leaves them out. That is why it has two
    // entries fewer than the ten fields.
    for (QWidget *input : parser->getFieldListConst())
        QVERIFY2(!qobject_cast<Label *>(input), "labels are not input widgets");
    QCOMPARE(parser->getFieldListConst().size(), 8);
    auto *grid = qobject_cast<QGridLayout *>(formContainer(parser)->layout());
    QVERIFY(grid);
    // Both inputs stand in column 12, in rows 0 and 6, which shows that positions hold from the
    // first row to one further down.
    QCOMPARE(grid->itemAtPosition(0, 12)->widget()->objectName(), QStringLiteral("customer_num"));
    QCOMPARE(grid->itemAtPosition(6, 12)->widget()->objectName(), QStringLiteral("notes"));
    QCOMPARE(form->screenRecords().value(QStringLiteral("customer")).size(), 6);
}

TESK_TEST_MAIN(tst_XmlParser)
#include "tst_xmlparser.moc"
