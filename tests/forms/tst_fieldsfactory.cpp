/*
 * Parses small FormField XML snippets, hands them to WidgetHelper and checks the widget or
 * descriptor that comes back: its class, names, flags, size, values and items. The helpers at the
 * top build and parse the snippet; build() passes the result to createFormWidget() with the shared
 * parent. init() makes that parent before a test function or data row runs and cleanup() deletes
 * it afterwards, so raw pointers to built widgets hold until the end of the row. Expected widths
 * are computed from the parent's font, which must therefore be set before a widget is built.
 */
#include "TestMain.h"

#include "Button.h"
#include "ButtonEdit.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "DisplaySettings.h"
#include "DateEdit.h"
#include "Edit.h"
#include "FormField.h"
#include "Label.h"
#include "ProgressBar.h"
#include "TableColumn.h"
#include "TextEdit.h"
#include "WidgetHelper.h"
#include "Screenshot.h"

#include <QBoxLayout>
#include <QRegularExpression>

#include <QDomDocument>
#include <QFontDatabase>
#include <QScopedPointer>

namespace {

// The FormField element of a small form XML fixture; owned by the document.
QDomElement fieldElement(QDomDocument &doc, const QString &xml)
{
    // A malformed fixture aborts the run through qFatal. QVERIFY cannot be used here, as it leaves
    // the function with a plain return and this one has to return an element.
    QString error;
    if (!doc.setContent(xml, &error))
        qFatal("bad fixture %s: %s", qPrintable(xml), qPrintable(error));
    return doc.documentElement();
}

// Wraps the widget XML in a FormField element: colName="c" and <Label/> give <FormField
// colName="c"><Label/></FormField>. Both places are filled by one arg() call, so a percent sign
// inside the first text is not taken for a place marker.
QString field(const QString &fieldAttributes, const QString &widget)
{
    return QStringLiteral("<FormField %1>%2</FormField>").arg(fieldAttributes, widget);
}

} // namespace

// QTest calls the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. init() and cleanup() run around each row. A
// helper such as build() has to stay out of the slots section, or QTest would try to treat it as a
// test.
class tst_FieldsFactory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshDescriptor();
    void descriptorAsXml();
    void descriptorFromElement_data();
    void descriptorFromElement();
    void widgetKinds_data();
    void widgetKinds();
    void hiddenFlag_data();
    void hiddenFlag();
    void sizesFromCharactersAndLines_data();
    void sizesFromCharactersAndLines();
    void widthsFollowTheFieldSizeFactor();
    void buttonSendsItsActionOnlyWithoutParent();
    void checkBoxValuesAndStates_data();
    void checkBoxValuesAndStates();
    void checkBoxNeverReturnsToNoValue();
    void comboBoxItems_data();
    void comboBoxItems();
    void progressBarRange_data();
    void progressBarRange();
    void screenshotOfTheSimpleWidgets();

private:
    QWidget *build(const QString &xml);

    // Owner of the widgets made by build() and source of the font they inherit. It is replaced for
    // each row, so no widget or font change carries over to the next.
    QScopedPointer<QWidget> m_parent;
    // Holds the tree of the fixture parsed last. Parsing another fixture replaces the content, so
    // elements are used at once and not kept between calls.
    QDomDocument m_doc;
};

void tst_FieldsFactory::init()
{
    m_parent.reset(new QWidget);
    // A font of known metrics: the widgets must measure with the font they inherit.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size is fixed so that the measurements do not depend on the desktop's default point
    // size. Widths still vary with the font family, which is why the tests compute them from the
    // average character width.
    font.setPointSize(14);
    m_parent->setFont(font);
}

void tst_FieldsFactory::cleanup()
{
    // Deletes the child widgets and the descriptors parented to it as well. This also runs after a
    // failed check has left the test function early.
    m_parent.reset();
}

// The returned widget belongs to m_parent and must not be deleted by the caller. Tests that need a
// widget without a parent call createFormWidget() themselves.
QWidget *tst_FieldsFactory::build(const QString &xml)
{
    return WidgetHelper::createFormWidget(fieldElement(m_doc, xml), m_parent.data());
}

// A descriptor that was never filled has -1 for both ids. This differs from one read from an
// element without ids, which has 0; see descriptorFromElement_data().
void tst_FieldsFactory::freshDescriptor()
{
    FormField descriptor;
    QCOMPARE(descriptor.fieldId(), -1);
    QCOMPARE(descriptor.tabIndex(), -1);
    QVERIFY(!descriptor.noEntry() && !descriptor.notNull() && !descriptor.required() && !descriptor.hidden());
    QVERIFY(!descriptor.touched());
    QVERIFY(descriptor.name().isEmpty() && descriptor.colName().isEmpty() && descriptor.sqlTabName().isEmpty()
            && descriptor.sqlType().isEmpty() && descriptor.defaultValue().isEmpty());
    QCOMPARE(descriptor.widget(), nullptr);
}

void tst_FieldsFactory::descriptorAsXml()
{
    FormField descriptor;
    descriptor.setName(QStringLiteral("kunde.name"));
    descriptor.setColName(QStringLiteral("name"));
    descriptor.setFieldId(7);
    descriptor.setTabIndex(3);
    descriptor.setSqlType(QStringLiteral("CHAR(20)"));
    const QDomElement element = descriptor.toXML().documentElement();
    QCOMPARE(element.tagName(), QStringLiteral("FormField"));
    QCOMPARE(element.attribute(QStringLiteral("fieldId")), QStringLiteral("7"));
    QCOMPARE(element.attribute(QStringLiteral("tabIndex")), QStringLiteral("3"));
    QCOMPARE(element.attribute(QStringLiteral("name")), QStringLiteral("kunde.name"));
    QCOMPARE(element.attribute(QStringLiteral("sqlType")), QStringLiteral("CHAR(20)"));
    // The descriptor is the root element and nothing follows it.
    QCOMPARE(element.nextSibling().isNull(), true);

    // A column descriptor starts with the same unset id but writes its own tag name, so a reader
    // can tell the two apart.
    TableColumn column;
    QCOMPARE(column.fieldId(), -1);
    QCOMPARE(column.toXML().documentElement().tagName(), QStringLiteral("TableColumn"));
}

void tst_FieldsFactory::descriptorFromElement_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("flags"); // noEntry, notNull and required
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<int>("tabIndex");

    // The flags are read as numbers, and 2 and -1 count as set just like 1.
    QTest::newRow("all attributes")
        << "hidden=\"1\" noEntry=\"2\" notNull=\"1\" required=\"-1\" fieldId=\"12\" tabIndex=\"4\"" << true << true
        << 12 << 4;
    QTest::newRow("no ids give 0, not -1") << "" << false << false << 0 << 0;
    // Words are not numbers, so they read as 0 and leave the flag off, even where they say yes.
    QTest::newRow("true and yes are off") << "hidden=\"true\" noEntry=\"yes\" notNull=\"on\" required=\"true\""
                                          << false << false << 0 << 0;
    // A number must convert as a whole: "12a" gives 0, not 12.
    QTest::newRow("malformed numbers read 0") << "fieldId=\"12a\" tabIndex=\" \"" << false << false << 0 << 0;
    // 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits; -2147483649 lies one
    // below the smallest int and would wrap to a large positive number. Expecting 0 for both rules
    // out such wrapping.
    QTest::newRow("beyond 32 bits reads 0") << "fieldId=\"4294967297\" tabIndex=\"-2147483649\"" << false << false
                                            << 0 << 0;
}

void tst_FieldsFactory::descriptorFromElement()
{
    QFETCH(QString, attributes);
    QFETCH(bool, hidden);
    QFETCH(bool, flags);
    QFETCH(int, fieldId);
    QFETCH(int, tabIndex);
    // noshow="1" is part of each row, yet hidden is expected false in most of them: the hidden
    // flag comes from its own attribute and noshow does not set it.
    const QString xml = field(QStringLiteral("name=\"f.name\" colName=\"name\" sqlTabName=\"kunde\" "
                                             "sqlType=\"CHAR(10)\" defaultValue=\"x\" noshow=\"1\" ")
                                  + attributes,
                              QStringLiteral("<Edit width=\"10\"/>"));
    FormField *descriptor = WidgetHelper::createFormField(fieldElement(m_doc, xml), m_parent.data());
    QCOMPARE(descriptor->parent(), m_parent.data());
    QCOMPARE(descriptor->name(), QStringLiteral("f.name"));
    QCOMPARE(descriptor->colName(), QStringLiteral("name"));
    QCOMPARE(descriptor->sqlTabName(), QStringLiteral("kunde"));
    QCOMPARE(descriptor->sqlType(), QStringLiteral("CHAR(10)"));
    QCOMPARE(descriptor->defaultValue(), QStringLiteral("x"));
    QCOMPARE(descriptor->hidden(), hidden);
    QCOMPARE(descriptor->noEntry(), flags);
    QCOMPARE(descriptor->notNull(), flags);
    QCOMPARE(descriptor->required(), flags);
    QCOMPARE(descriptor->fieldId(), fieldId);
    QCOMPARE(descriptor->tabIndex(), tabIndex);
    QVERIFY(!descriptor->touched());

    // Without a parent nobody else deletes the descriptor, so the scoped pointer takes it over.
    QScopedPointer<FormField> orphan(WidgetHelper::createFormField(fieldElement(m_doc, xml), nullptr));
    QCOMPARE(orphan->parent(), nullptr);
}

void tst_FieldsFactory::widgetKinds_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("touchedProperty"); // starts with "touched" false

    QTest::newRow("Label") << "<Label width=\"8\"/>" << "Label" << false;
    QTest::newRow("RipLabel") << "<RipLabel/>" << "Label" << false;
    QTest::newRow("BlankLine") << "<BlankLine/>" << "Label" << false;
    QTest::newRow("no widget element") << "" << "Label" << false;
    // The first child node decides, whatever its type. A comment or text in front of the Button
    // hides it, and the field falls back to a Label as if it had no widget element.
    QTest::newRow("comment first") << "<!-- x --><Button/>" << "Label" << false;
    QTest::newRow("text first") << "text<Button/>" << "Label" << false;
    QTest::newRow("Image") << "<Image pixelWidth=\"20\" pixelHeight=\"10\"/>" << "Label" << false;
    QTest::newRow("Edit") << "<Edit/>" << "Edit" << true;
    QTest::newRow("ButtonEdit") << "<ButtonEdit/>" << "ButtonEdit" << true;
    QTest::newRow("DateEdit") << "<DateEdit/>" << "DateEdit" << true;
    QTest::newRow("TextEdit") << "<TextEdit/>" << "TextEdit" << true;
    QTest::newRow("Button") << "<Button/>" << "Button" << true;
    QTest::newRow("ComboBox") << "<ComboBox/>" << "ComboBox" << true;
    QTest::newRow("CheckBox") << "<CheckBox/>" << "CheckBox" << true;
    QTest::newRow("ProgressBar") << "<ProgressBar/>" << "ProgressBar" << true;
    // Tag names are matched with their letter case, so "label" is an unknown kind and yields a
    // bare QWidget instead of a Label.
    QTest::newRow("letter case differs") << "<label/>" << "QWidget" << false;
    QTest::newRow("layout name RipLABEL") << "<RipLABEL/>" << "QWidget" << false;
    QTest::newRow("unknown element") << "<Slider/>" << "QWidget" << false;
}

void tst_FieldsFactory::widgetKinds()
{
    QFETCH(QString, widget);
    QFETCH(QString, className);
    QFETCH(bool, touchedProperty);
    const bool unknown = className == QLatin1String("QWidget");
    // An unknown kind is named once in the log, with the field it belongs to.
    const QRegularExpression warning(QStringLiteral("Unknown widget type <%1> of field 'kunde.name'")
                                         .arg(widget.mid(1, widget.indexOf(QLatin1Char('/')) - 1)));
    // Must be set before the widget is built. It also demands the message: QTest fails the row if
    // the warning does not arrive. The pattern takes the tag name from between the first character
    // and the slash, so <Slider/> gives Slider.
    if (unknown)
        QTest::ignoreMessage(QtWarningMsg, warning);
    QWidget *made = build(field(QStringLiteral("name=\"kunde.name\" colName=\"name\""), widget));
    QVERIFY(made);
    QCOMPARE(QString::fromLatin1(made->metaObject()->className()), className);
    QCOMPARE(made->parentWidget(), m_parent.data());
    if (unknown) {
        QVERIFY(made->objectName().isEmpty());
        // The cursor passes it by.
        QCOMPARE(made->focusPolicy(), Qt::NoFocus);
        // From here on the same warning fails the test, so the second build proves that a repeated
        // unknown kind stays silent.
        QTest::failOnWarning(warning);
        QVERIFY(build(field(QStringLiteral("name=\"kunde.name\" colName=\"name\""), widget)));
        return;
    }
    QCOMPARE(made->objectName(), QStringLiteral("name"));
    QCOMPARE(made->accessibleName(), QStringLiteral("kunde.name"));
    QCOMPARE(made->property("touched").isValid(), touchedProperty);
    // The combo box is left out because its touched value depends on its items; comboBoxItems()
    // checks it. QVariant(false) also requires the property to be a bool, not merely something
    // that converts to false.
    if (touchedProperty && className != QLatin1String("ComboBox"))
        QCOMPARE(made->property("touched"), QVariant(false));
    if (auto *label = qobject_cast<Label *>(made)) {
        // An image field shares the Label class and is told apart by this flag alone.
        QCOMPARE(label->isImage, widget.startsWith(QLatin1String("<Image")));
        QVERIFY(label->text().isEmpty());
        // Labels start enabled, unlike the buttons and combo boxes checked further down.
        QVERIFY(label->isEnabled());
    }
}

void tst_FieldsFactory::hiddenFlag_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<bool>("invisible");

    const QStringList kinds{QStringLiteral("<Label/>"), QStringLiteral("<Button/>"),
                            QStringLiteral("<ComboBox/>"), QStringLiteral("<ProgressBar/>"),
                            QStringLiteral("<Edit/>")};
    for (const QString &kind : kinds) {
        QTest::addRow("%s hidden 1", qPrintable(kind)) << kind << "1" << true;
        QTest::addRow("%s hidden true", qPrintable(kind)) << kind << "true" << false;
    }
    // The check box stays visible although its field is hidden, while the descriptor still reports
    // hidden. Code that needs the flag for a check box must ask the descriptor.
    QTest::newRow("CheckBox ignores hidden") << "<CheckBox/>" << "1" << false;
}

void tst_FieldsFactory::hiddenFlag()
{
    QFETCH(QString, widget);
    QFETCH(QString, hidden);
    QFETCH(bool, invisible);
    const QString xml = field(QStringLiteral("colName=\"c\" hidden=\"%1\"").arg(hidden), widget);
    QWidget *made = build(xml);
    // isHidden() and not isVisible(): the parent is never shown here, so isVisible() would be
    // false for each widget, hidden or not.
    QCOMPARE(made->isHidden(), invisible);
    QScopedPointer<FormField> descriptor(WidgetHelper::createFormField(fieldElement(m_doc, xml), nullptr));
    QCOMPARE(descriptor->hidden(), hidden == QLatin1String("1"));
}

void tst_FieldsFactory::sizesFromCharactersAndLines_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("expectedWidth"); // n: n x average character width x 1.1, "" no width set
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("expectedHeight"); // -1 no height set

    // Heights are 21 pixels per line: 21 for one, 42 for two and 63 for three. A height that is
    // missing, 0 or not a number counts as one line, as the combo box rows show.
    QTest::newRow("check box 10 chars") << "<CheckBox width=\"10\"/>" << "10" << 10 << 21;
    QTest::newRow("check box 3 lines") << "<CheckBox width=\"0\" height=\"3\"/>" << "0" << 10 << 63;
    QTest::newRow("combo box no height") << "<ComboBox width=\"5\"/>" << "5" << 10 << 21;
    QTest::newRow("combo box height 0") << "<ComboBox height=\"0\"/>" << "0" << 10 << 21;
    QTest::newRow("combo box height text") << "<ComboBox height=\"two\"/>" << "0" << 10 << 21;
    QTest::newRow("combo box height 3") << "<ComboBox height=\"3\"/>" << "0" << 10 << 63;
    QTest::newRow("progress bar") << "<ProgressBar width=\"20\" height=\"2\"/>" << "20" << 10 << 42;
    QTest::newRow("button 10 chars") << "<Button width=\"10\"/>" << "10" << 0 << -1;
    // A button of one character gets 10 extra pixels; one of 10 characters or without a width gets
    // none.
    QTest::newRow("button 1 char") << "<Button width=\"1\"/>" << "1" << 10 << -1;
    QTest::newRow("button without width") << "<Button/>" << "0" << 0 << -1;
    QTest::newRow("label keeps natural size") << "<Label width=\"10\" height=\"3\"/>" << "" << 0 << -1;
}

void tst_FieldsFactory::sizesFromCharactersAndLines()
{
    QFETCH(QString, widget);
    QFETCH(QString, expectedWidth);
    QFETCH(int, plus);
    QFETCH(int, expectedHeight);
    QWidget *made = build(field(QStringLiteral("colName=\"c\""), widget));
    const int a = QFontMetrics(m_parent->font()).averageCharWidth();
    // With a width of 0 the comparisons below would no longer tell 10 characters from none.
    QVERIFY(a > 0);
    if (expectedWidth.isEmpty()) {
        QCOMPARE(made->maximumWidth(), QWIDGETSIZE_MAX);
    } else {
        const int chars = expectedWidth.toInt();
        // The product is cut to whole pixels before the extra is added. With an average width of
        // 9, 5 characters give 45 x 1.1 = 49.5, cut to 49, and 59 with the extra 10. The
        // expression repeats this order of steps, as rounding elsewhere could differ by a pixel.
        QCOMPARE(made->maximumWidth(), int(1.1 * (a * chars)) + plus);
        // Equal limits mean a fixed width, which a layout can neither stretch nor shrink.
        QCOMPARE(made->minimumWidth(), made->maximumWidth());
    }
    // QWIDGETSIZE_MAX is Qt's default limit, so finding it means that no maximum height was set.
    QCOMPARE(made->maximumHeight(), expectedHeight < 0 ? QWIDGETSIZE_MAX : expectedHeight);
    // The label remembers its width in characters although its size is not fixed by it.
    if (auto *label = qobject_cast<Label *>(made))
        QCOMPARE(label->fieldWidth, 10);
}

// The factor is global and is read while a widget is built: both widgets keep the doubled width
// after the factor has been put back. With an average width of 8 the box is 2 x 80 + 10 = 170
// pixels wide and the button 160.
void tst_FieldsFactory::widthsFollowTheFieldSizeFactor()
{
    QVERIFY(TESK::setFieldSizeFactor(2.0));
    QWidget *box = build(field(QStringLiteral("colName=\"c\""), QStringLiteral("<CheckBox width=\"10\"/>")));
    QWidget *button = build(field(QStringLiteral("colName=\"b\""), QStringLiteral("<Button width=\"10\"/>")));
    // Put back before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the factor at 2.0 for the tests that follow, which expect 1.1.
    QVERIFY(TESK::setFieldSizeFactor(1.1));
    const int a = QFontMetrics(m_parent->font()).averageCharWidth();
    QCOMPARE(box->maximumWidth(), 2 * a * 10 + 10);
    QCOMPARE(button->maximumWidth(), 2 * a * 10);
}

void tst_FieldsFactory::buttonSendsItsActionOnlyWithoutParent()
{
    const QString xml = field(QStringLiteral("name=\"b\" colName=\"b\" defaultValue=\"OK\""),
                              QStringLiteral("<Button action=\"f5\" width=\"2000\" comments=\"Save it\"/>"));
    auto *onForm = qobject_cast<Button *>(build(xml));
    QVERIFY(onForm);
    QVERIFY(!onForm->isEnabled());
    QCOMPARE(onForm->action, QStringLiteral("f5"));
    QCOMPARE(onForm->defaultValue, QStringLiteral("OK"));
    QCOMPARE(onForm->toolTip(), QStringLiteral("Save it"));
    // Widths are capped. With an average width of 8, 2000 characters would come to 17600 pixels,
    // but the button stops at 10000.
    QCOMPARE(onForm->maximumWidth(), 10000);
    // Buttons are created disabled, and a disabled one ignores click(). Enabling it first makes
    // sure that the missing signal below is due to the parent.
    onForm->setEnabled(true);
    QSignalSpy formSpy(onForm, &Button::fieldEvent);
    onForm->click();
    QCOMPARE(formSpy.count(), 0);

    // The same XML without a parent gives a button that reports its own clicks. It has no owner,
    // so the scoped pointer deletes it.
    QScopedPointer<QWidget> prototype(WidgetHelper::createFormWidget(fieldElement(m_doc, xml), nullptr));
    auto *cellButton = qobject_cast<Button *>(prototype.data());
    QVERIFY(cellButton);
    QSignalSpy spy(cellButton, &Button::fieldEvent);
    cellButton->click(); // disabled: nothing
    QCOMPARE(spy.count(), 0);
    cellButton->setEnabled(true);
    cellButton->click();
    QCOMPARE(spy.count(), 1);
    const auto event = spy.at(0).at(0).value<Fgl::Event>();
    QCOMPARE(event.type, int(Fgl::ON_ACTION));
    QCOMPARE(event.attribute, QStringLiteral("f5")); // no key-name conversion for buttons
    QVERIFY(event.id.isEmpty() && event.inField.isEmpty());
    QCOMPARE(event.leaveCount, 0);
    // The event carries just its type and action: no field, cell or count of left fields is filled
    // in for a button.
    QVERIFY(!event.cell.isValid() && !event.cellMove);
}

void tst_FieldsFactory::checkBoxValuesAndStates_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("notNull");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("unchecked");

    QTest::newRow("defaults") << "" << false << "1" << "0";
    QTest::newRow("J and N") << "valueChecked=\"J\" valueUnchecked=\"N\"" << false << "J" << "N";
    // An empty attribute is treated like a missing one, so the two values cannot both become empty
    // and indistinguishable.
    QTest::newRow("empty values keep defaults") << "valueChecked=\"\" valueUnchecked=\"\"" << false << "1" << "0";
    QTest::newRow("not null") << "valueChecked=\"Y\"" << true << "Y" << "0";
}

// A field that may be null gets a third state, partially checked, which stands for no value and is
// where the box starts. A notNull field has two states and starts unchecked. The default value is
// stored but not applied: in the row "J and N" it equals the checked value, and the box is still
// not checked.
void tst_FieldsFactory::checkBoxValuesAndStates()
{
    QFETCH(QString, attributes);
    QFETCH(bool, notNull);
    QFETCH(QString, checked);
    QFETCH(QString, unchecked);
    const QString xml = field(QStringLiteral("colName=\"cb\" defaultValue=\"J\" notNull=\"%1\"").arg(notNull ? 1 : 0),
                              QStringLiteral("<CheckBox text=\"Aktiv\" %1/>").arg(attributes));
    auto *box = qobject_cast<CheckBox *>(build(xml));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Aktiv"));
    QCOMPARE(box->valueChecked, checked);
    QCOMPARE(box->valueUnchecked, unchecked);
    QCOMPARE(box->defaultValue, QStringLiteral("J"));
    QCOMPARE(box->isTristate(), !notNull);
    QCOMPARE(box->checkState(), notNull ? Qt::Unchecked : Qt::PartiallyChecked);
}

void tst_FieldsFactory::checkBoxNeverReturnsToNoValue()
{
    CheckBox box(QStringLiteral("x"));
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
    QList<Qt::CheckState> seen;
    for (int i = 0; i < 4; ++i) {
        box.click();
        seen << box.checkState();
    }
    // A plain tristate QCheckBox steps from unchecked to partially checked, so its third click
    // would bring back the state without a value. Here clicks alternate between checked and
    // unchecked once the first one has set a value.
    QCOMPARE(seen, (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
    box.setCheckState(Qt::PartiallyChecked); // the program may still set it
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
}

void tst_FieldsFactory::comboBoxItems_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("values");

    // The attribute names are easy to confuse: "name" is the text the user sees, and "text" is the
    // value stored as item data. Name Yes with text Y shows Yes and stands for Y.
    QTest::newRow("two items") << "<Item name=\"Yes\" text=\"Y\"/><Item name=\"No\" text=\"N\"/>"
                               << QStringList{"Yes", "No"} << QStringList{"Y", "N"};
    QTest::newRow("item without attributes") << "<Item/>" << QStringList{""} << QStringList{""};
    // Comments and tags that differ in letter case add no entry, whereas an Item without
    // attributes adds an empty one.
    QTest::newRow("comment and lower-case item") << "<!-- none --><item name=\"a\" text=\"b\"/>" << QStringList{}
                                                 << QStringList{};
}

void tst_FieldsFactory::comboBoxItems()
{
    QFETCH(QString, items);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, values);
    const QString xml = field(QStringLiteral("name=\"k\" colName=\"kz\" sqlTabName=\"kunde\" defaultValue=\"No\""),
                              QStringLiteral("<ComboBox width=\"4\">%1</ComboBox>").arg(items));
    auto *combo = qobject_cast<ComboBox *>(build(xml));
    QVERIFY(combo);
    QCOMPARE(combo->colName, QStringLiteral("kz"));
    QCOMPARE(combo->sqlTabName, QStringLiteral("kunde"));
    QCOMPARE(combo->defaultValue, QStringLiteral("No"));
    QVERIFY(!combo->isEnabled());
    QVERIFY(!combo->isEditable());
    QStringList shownTexts, shownValues;
    // Collecting both lists in full checks the number and order of the entries along with their
    // content.
    for (int i = 0; i < combo->count(); ++i) {
        shownTexts << combo->itemText(i);
        shownValues << combo->itemData(i).toString();
    }
    QCOMPARE(shownTexts, texts);
    QCOMPARE(shownValues, values);
    // The first item becomes current, which counts as a change.
    QCOMPARE(combo->property("touched").toBool(), !texts.isEmpty());
}

void tst_FieldsFactory::progressBarRange_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    QTest::newRow("range") << "valueMin=\"0\" valueMax=\"100\"" << 0 << 100;
    // With 10 and 5 the bar ends at 5 to 5, not 10 to 10. QProgressBar moves the other limit when
    // one is set past it, so this result fits a minimum set first and a maximum set last; swapping
    // the two would change it.
    QTest::newRow("maximum below minimum") << "valueMin=\"10\" valueMax=\"5\"" << 5 << 5;
    // QProgressBar shows a moving busy indicator when both limits are 0.
    QTest::newRow("busy indicator") << "" << 0 << 0;
}

void tst_FieldsFactory::progressBarRange()
{
    QFETCH(QString, attributes);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    auto *bar = qobject_cast<ProgressBar *>(
        build(field(QStringLiteral("colName=\"p\""), QStringLiteral("<ProgressBar %1/>").arg(attributes))));
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), minimum);
    QCOMPARE(bar->maximum(), maximum);
    QVERIFY(!bar->isTextVisible());
    QCOMPARE(bar->property("touched"), QVariant(false));
}

void tst_FieldsFactory::screenshotOfTheSimpleWidgets()
{
    auto *layout = new QVBoxLayout(m_parent.data());
    const QStringList widgets{
        QStringLiteral("<Label/>"), QStringLiteral("<Button width=\"12\"/>"),
        QStringLiteral("<CheckBox text=\"Aktiv\" width=\"12\"/>"),
        QStringLiteral("<ComboBox width=\"12\"><Item name=\"Ja\" text=\"J\"/><Item name=\"Nein\" text=\"N\"/></ComboBox>"),
        QStringLiteral("<ProgressBar width=\"12\" valueMin=\"0\" valueMax=\"100\"/>")};
    for (const QString &widget : widgets)
        layout->addWidget(build(field(QStringLiteral("colName=\"c\""), widget)));
    // The indexes 0, 1 and 4 follow the order of the list above. Adding or moving an entry there
    // means changing them too, since a cast to the wrong class gives null and the call on it would
    // crash.
    qobject_cast<QLabel *>(layout->itemAt(0)->widget())->setText(QStringLiteral("Kunde"));
    qobject_cast<QPushButton *>(layout->itemAt(1)->widget())->setText(QStringLiteral("Speichern"));
    qobject_cast<QProgressBar *>(layout->itemAt(4)->widget())->setValue(40);
    m_parent->show();
    QVERIFY(!saveScreenshot(m_parent.data(), QStringLiteral("fields-simple-widgets")).isEmpty());
}

TESK_TEST_MAIN(tst_FieldsFactory)
#include "tst_fieldsfactory.moc"
