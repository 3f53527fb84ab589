/*
 * Checks how XML style files become style sheet text, first with small documents and exact
 * results, then with the style file built into the program. Most cases go through convert(), which
 * sets the theme flag, parses the XML and lets a new converter read it. The flag has to be set
 * before reading, because some values depend on the theme. The row height of tables is the
 * exception in the output: it goes to the local settings file instead of the sheet, so those cases
 * also look there.
 */
#include "TestMain.h"

#include "DisplaySettings.h"
#include "Settings.h"
#include "ThemeColors.h"
#include "XML2Style.h"

#include <QDomDocument>
#include <QFile>

// Style files turned into style sheets.
class tst_XML2Style : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void rules_data();
    void rules();
    void rowHeightIsStoredNotWritten_data();
    void rowHeightIsStoredNotWritten();
    void selectorCarriesOverDocuments();
    void builtInStyle_data();
    void builtInStyle();
    void builtInStyleIsValid();

private:
    static QString convert(const QString &xml, bool dark = false);
};

// convert() leaves the flag as its last caller wanted it. Resetting it before each row lets a case
// that uses the converter directly start from light.
void tst_XML2Style::init()
{
    ThemeColors::setDarkMode(false);
}

void tst_XML2Style::cleanupTestCase()
{
    ThemeColors::setDarkMode(false);
}

// The two markers are no possible style sheets, so a failed comparison shows whether the text was
// not XML or the converter turned it down. Each call has a converter of its own, since one that is
// reused keeps its selector and its rules.
QString tst_XML2Style::convert(const QString &xml, bool dark)
{
    ThemeColors::setDarkMode(dark);
    QDomDocument document;
    if (!document.setContent(xml))
        return QStringLiteral("<not XML>");
    XML2Style converter;
    if (!converter.readXML(document))
        return QStringLiteral("<refused>");
    return converter.getStyleSheet();
}

namespace {

// Builds a document with a single rule. All three parts are put in by one arg() call, so a percent
// sign in a part is not replaced again. They are not escaped: a quote, ampersand or less-than sign
// would break the XML.
QString style(const QString &selector, const QString &name, const QString &value)
{
    return QStringLiteral("<StyleList><Style name=\"%1\"><StyleAttribute name=\"%2\" value=\"%3\"/></Style></StyleList>")
        .arg(selector, name, value);
}

} // namespace

void tst_XML2Style::rules_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("sheet");

    // The expected text is compared exactly, including the blank after the closing brace and the
    // line feed, so a change in layout fails these rows.
    QTest::newRow("one rule, blank and line feed")
        << style("RingMenu QPushButton", "margin-top", "2px") << false << "RingMenu QPushButton { margin-top: 2px } \n";
    QTest::newRow("Window becomes the form class") << style("Window QTabWidget", "padding", "1px") << false
                                                   << "FglForm QTabWidget { padding: 1px } \n";
    // The replacement works on plain text and not on whole words, so the end of QMdiSubWindow is
    // changed too.
    QTest::newRow("Window inside a longer word too") << style("QMdiSubWindow", "padding", "1px") << false
                                                     << "QMdiSubFglForm { padding: 1px } \n";
    // What follows the dot becomes the value of the style property. With nothing before the dot,
    // as in the next row, the selector stays as it is.
    QTest::newRow("dot becomes a property selector") << style("Label.title", "color", "red") << false
                                                     << "Label[style=\"title\"] { color: red } \n";
    QTest::newRow("leading dot is left") << style(".title", "color", "red") << false << ".title { color: red } \n";
    QTest::newRow("font size in pixels") << style("Label", "fontSize", "12") << false
                                         << "Label { font-size: 12px } \n";
    QTest::newRow("font family") << style("Label", "fontFamily", "courier") << false
                                 << "Label { font-family: courier } \n";
    // Certain names are written as Qt properties: they get the qproperty- prefix and their value
    // is quoted. The match is case-sensitive, so ringmenuposition in a later row passes through as
    // an ordinary attribute.
    QTest::newRow("ring menu position is a property") << style("Window", "ringMenuPosition", "right") << false
                                                      << "FglForm { qproperty-ringMenuPosition: \"right\" } \n";
    QTest::newRow("hideButtons is a property") << style("RingMenu", "hideButtons", "yes") << false
                                               << "RingMenu { qproperty-hideButtons: \"yes\" } \n";
    QTest::newRow("listed twice, prefixed once") << style("Window", "forceDefaultSettings", "1") << false
                                                 << "FglForm { qproperty-forceDefaultSettings: \"1\" } \n";
    QTest::newRow("property names are exact") << style("Window", "ringmenuposition", "right") << false
                                              << "FglForm { ringmenuposition: right } \n";
    // The same input gives black in dark mode and white in light. The remapping does not touch
    // property values: windowType with the value white stays white in dark mode.
    QTest::newRow("dark: focused edit text becomes black") << style("Window LineEdit:focus", "color", "white") << true
                                                           << "FglForm LineEdit:focus { color: black } \n";
    QTest::newRow("light: focused edit text stays white") << style("Window LineEdit:focus", "color", "white")
                                                          << false << "FglForm LineEdit:focus { color: white } \n";
    QTest::newRow("dark: property values are not remapped") << style("Window", "windowType", "white") << true
                                                            << "FglForm { qproperty-windowType: \"white\" } \n";
    QTest::newRow("attribute before any style: empty selector")
        << "<StyleList><StyleAttribute name=\"color\" value=\"red\"/></StyleList>" << false << " { color: red } \n";
    QTest::newRow("comments give nothing")
        << "<StyleList><!-- a --><Style name=\"A\"><!-- b --><StyleAttribute name=\"x\" value=\"1\"/></Style>"
           "<!-- c --></StyleList>"
        << false << "A { x: 1 } \n";
    // Style A is already closed when the attribute comes, yet its selector applies. The selector
    // is thus the last Style met in document order, not the element around the attribute.
    QTest::newRow("unknown elements are descended into")
        << "<StyleList><Group><Style name=\"A\"/><Any><StyleAttribute name=\"x\" value=\"1\"/></Any></Group></StyleList>"
        << false << "A { x: 1 } \n";
    // Attributes are not gathered into one block: two for A and one for B give three rules, in
    // document order.
    QTest::newRow("every attribute one rule")
        << "<StyleList><Style name=\"A\"><StyleAttribute name=\"x\" value=\"1\"/><StyleAttribute name=\"y\" "
           "value=\"2\"/></Style><Style name=\"B\"><StyleAttribute name=\"z\" value=\"3\"/></Style></StyleList>"
        << false << "A { x: 1 } \nA { y: 2 } \nB { z: 3 } \n";
}

void tst_XML2Style::rules()
{
    QFETCH(QString, xml);
    QFETCH(bool, dark);
    QFETCH(QString, sheet);
    QCOMPARE(convert(xml, dark), sheet);
}

void tst_XML2Style::rowHeightIsStoredNotWritten_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("17") << "17" << "17";
    // A value that is not a number is not rejected; it overwrites the stored height with 0.
    QTest::newRow("no number stores 0") << "high" << "0";
}

void tst_XML2Style::rowHeightIsStoredNotWritten()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    // The inner attribute is a probe. If the converter went on below the row height, the sheet
    // would hold "FglForm TableView { inner: 1 }" and not be empty.
    const QString xml = QStringLiteral("<StyleList><Style name=\"Window TableView\"><StyleAttribute "
                                       "name=\"row-min-height\" value=\"%1\"><StyleAttribute name=\"inner\" "
                                       "value=\"1\"/></StyleAttribute></Style></StyleList>")
                            .arg(value);
    // Nothing below the row height is read either.
    QCOMPARE(convert(xml), QString());
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("TableviewRowHeight")), stored);
    // Reads the file itself as well, which shows that the height has reached the disk and not just
    // a settings object in memory.
    QFile local(TESK::getPathToSettingsIni() + QStringLiteral("settings-local.ini"));
    QVERIFY(local.open(QIODevice::ReadOnly));
    QVERIFY(local.readAll().contains("TableviewRowHeight=" + stored.toLatin1()));
}

// One converter reads two documents. The second has no Style of its own, so its attribute falls
// under A from the first, and both rules end up in one sheet. Independent sheets therefore need a
// converter each.
void tst_XML2Style::selectorCarriesOverDocuments()
{
    QDomDocument first;
    QVERIFY(first.setContent(style("A", "x", "1")));
    QDomDocument second;
    QVERIFY(second.setContent(QStringLiteral("<StyleList><StyleAttribute name=\"y\" value=\"2\"/></StyleList>")));
    XML2Style converter;
    converter.readXML(first);
    converter.readXML(second);
    QCOMPARE(converter.getStyleSheet(), QStringLiteral("A { x: 1 } \nA { y: 2 } \n"));
}

void tst_XML2Style::builtInStyle_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("rule");

    QTest::newRow("ring menu buttons") << false << "RingMenu QPushButton { margin-top: 2px } \n";
    QTest::newRow("light focused edit") << false << "FglForm LineEdit:focus { background-color: #005a9f } \n";
    // Paired with the row above: the same rule must come out in a different colour for each theme.
    QTest::newRow("dark focused edit") << true << "FglForm LineEdit:focus { background-color: #c8a862 } \n";
    QTest::newRow("dark focused edit text") << true << "FglForm LineEdit:focus { color: black } \n";
    QTest::newRow("dark focused combo") << true << "FglForm QComboBox:focus { background-color: #808080 } \n";
    QTest::newRow("dark table") << true << "FglForm TableView { background-color: #2b2b2b } \n";
    QTest::newRow("dark form") << true << "FglForm { background-color: #333333 } \n";
    QTest::newRow("dark drop-down arrow") << true
                                          << "FglForm QComboBox::drop-down { image: url(:pics/svg/dropdown_arrow.svg) } \n";
    QTest::newRow("pulldown") << false << "RingMenuPulldown { background-color: #ffffff } \n";
}

void tst_XML2Style::builtInStyle()
{
    QFETCH(bool, dark);
    QFETCH(QString, rule);
    QFile file(QStringLiteral(":/styles/default_tesk4.4st"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = convert(QString::fromUtf8(file.readAll()), dark);
    // Looks for one rule instead of comparing the whole sheet, so the style file can gain rules
    // without breaking the rows. On failure the full sheet is printed.
    QVERIFY2(sheet.contains(rule), qPrintable(sheet));
    QVERIFY(!sheet.contains(QLatin1String("row-min-height")));
    // The height comes from the conversion just done: reading the style file stored its
    // row-min-height, which is also why the name must be missing from the sheet.
    QCOMPARE(TESK::getTableViewRowHeight(), 17);
}

void tst_XML2Style::builtInStyleIsValid()
{
    // Every picture the built-in style names exists, in both themes.
    for (const bool dark : {false, true}) {
        QFile file(QStringLiteral(":/styles/default_tesk4.4st"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString sheet = convert(QString::fromUtf8(file.readAll()), dark);
        // Captures what stands between the brackets, so url(:pics/svg/dropdown_arrow.svg) gives
        // :pics/svg/dropdown_arrow.svg. An empty url() matches too and fails below, since an empty
        // path does not exist.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        for (auto it = url.globalMatch(sheet); it.hasNext();) {
            QString path = it.next().captured(1);
            // Turns the pics: prefix into a resource path: pics:svg/a.svg becomes
            // :/pics/svg/a.svg. A path that begins with :pics/ does not contain the prefix and
            // stays unchanged.
            path.replace(QStringLiteral("pics:"), QStringLiteral(":/pics/"));
            QVERIFY2(QFile::exists(path), qPrintable(path));
        }
    }
}

TESK_TEST_MAIN(tst_XML2Style)
#include "tst_xml2style.moc"
