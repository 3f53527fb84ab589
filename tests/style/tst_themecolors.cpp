/*
 * Checks the colours that ThemeColors hands out in light and dark mode: fixed getters, colours
 * resolved from 4GL names, and style-sheet values rewritten for the dark theme. The mode is a
 * process-wide flag set by setDarkMode(), and the name lookups keep their answers in memo tables
 * that the same call empties. Each test therefore starts from init(), which restores light mode,
 * and switches to dark itself where needed. Most tests take their cases from the _data function of
 * the same name, while the memo tests follow the table sizes through a fixed sequence of calls.
 */
#include "TestMain.h"

#include "ThemeColors.h"

#include <functional>

using Getter = std::function<QColor()>;
// Makes the alias known to the Qt metatype system, so a getter can be stored in a test data column
// and read back with QFETCH.
Q_DECLARE_METATYPE(Getter)

// The colour table, the 4GL colour names and the dark remapping of style-sheet values.
class tst_ThemeColors : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row as well, so a row that ended in dark mode, or failed halfway, does
    // not affect the next. It also empties the memo tables, since setDarkMode() does so even when
    // the flag is unchanged.
    void init() { ThemeColors::setDarkMode(false); }
    void cleanupTestCase() { ThemeColors::setDarkMode(false); }

    void table_data();
    void table();
    void lightBeforeAnyTheme();
    void helpers();

    void serverForeground_data();
    void serverForeground();
    void serverBackground_data();
    void serverBackground();
    void markForeground_data();
    void markForeground();
    void memoIsPerNameAsPassed();
    void themeSwitchResolvesAgain();
    void memoStaysBounded();

    void darkRemapping_data();
    void darkRemapping();
};

void tst_ThemeColors::table_data()
{
    QTest::addColumn<Getter>("getter");
    // The dark value comes before the light one in each row, although table() checks light first.
    QTest::addColumn<QString>("dark");
    QTest::addColumn<QString>("light");

    QTest::newRow("background") << Getter(ThemeColors::backgroundColor) << "#333333" << "#f9f9f9";
    // QColor::name() returns lower-case hex, so expected values are written in lower case however
    // the colour was spelled at its source.
    QTest::newRow("alternate background in upper case") << Getter(ThemeColors::backgroundColorAlt) << "#2e2f2f"
                                                        << "#f4f4f4";
    QTest::newRow("branding gold in both") << Getter(ThemeColors::brandingGold) << "#c8a862" << "#c8a862";
    QTest::newRow("text on accent") << Getter(ThemeColors::textColorOnAccent) << "#000000" << "#ffffff";
    QTest::newRow("inverted text") << Getter(ThemeColors::textColorInverted) << "#000000" << "#ffffff";
    // Derived colours are expected through the same QColor call with the same factor, so the
    // rounding inside QColor cannot cause a mismatch.
    QTest::newRow("ok hover lightens by 125") << Getter(ThemeColors::buttonOkHover)
                                              << QColor("#7aa186").lighter(125).name()
                                              << QColor("#7aa186").lighter(125).name();
    QTest::newRow("cancel pressed darkens by 150") << Getter(ThemeColors::buttonCancelPressed)
                                                   << QColor("#984423").darker(150).name()
                                                   << QColor("#984423").darker(150).name();
    QTest::newRow("function-key hover lightens by 125") << Getter(ThemeColors::buttonFKeyHover)
                                                        << QColor("#647684").lighter(125).name()
                                                        << QColor("#647684").lighter(125).name();
    // The base colour depends on the mode and the factor is applied to it afterwards. In light
    // mode 224 * 1.15 is 257.6, beyond the channel maximum, so the expected result is plain white.
    QTest::newRow("button hover lightens by 115") << Getter(ThemeColors::buttonBackgroundHover)
                                                  << QColor("#555555").lighter(115).name()
                                                  << QColor("#e0e0e0").lighter(115).name();
    // In dark mode the title is derived from the branding gold, and the inactive title uses a
    // stronger factor (145 against 130). In light mode both are fixed values, so changing the gold
    // affects only the dark column.
    QTest::newRow("sub-window title from gold in the dark") << Getter(ThemeColors::mdiTitleBackground)
                                                            << QColor("#c8a862").darker(130).name() << "#a67c45";
    QTest::newRow("inactive sub-window title") << Getter(ThemeColors::mdiTitleBackgroundInactive)
                                               << QColor("#c8a862").darker(145).name() << "#9c8b76";
    QTest::newRow("status error is pure red") << Getter(ThemeColors::statusBarErrorText) << "#ff0000" << "#ff0000";
    QTest::newRow("error is pure red") << Getter(ThemeColors::errorColor) << "#ff0000" << "#ff0000";
    QTest::newRow("sales area") << Getter(ThemeColors::moduleVerkauf) << "#a26935" << "#a26935";
    QTest::newRow("tab border") << Getter(ThemeColors::tabBorder) << "#005a9f" << "#c8c8c8";
    QTest::newRow("table background") << Getter(ThemeColors::tableBackground) << "#2b2b2b" << "#ffffff";
    QTest::newRow("tree view background") << Getter(ThemeColors::treeViewBackground) << "#333333" << "#f9f9f9";
    QTest::newRow("tree view selected text") << Getter(ThemeColors::treeViewSelectedText) << "#000000"
                                             << "#000000";
    QTest::newRow("disabled text") << Getter(ThemeColors::textColorDisabled) << "#808080" << "#808080";
    QTest::newRow("red of 4GL by keyword") << Getter(ThemeColors::serverColorRed) << "#ff6b6b" << "#ff0000";
    QTest::newRow("cyan of 4GL by keyword") << Getter(ThemeColors::serverColorCyan) << "#00ffff" << "#00b3b3";
    QTest::newRow("info") << Getter(ThemeColors::infoColor) << "#005a9f" << "#4a7c9b";
}

void tst_ThemeColors::table()
{
    QFETCH(Getter, getter);
    QFETCH(QString, dark);
    QFETCH(QString, light);
    // The getter is called again after each switch and must return to the light value at the end.
    // A getter that kept its first answer would fail here.
    QCOMPARE(getter().name(), light);
    // name() omits the alpha, so opacity needs its own check.
    QCOMPARE(getter().alpha(), 255);
    ThemeColors::setDarkMode(true);
    QCOMPARE(getter().name(), dark);
    ThemeColors::setDarkMode(false);
    QCOMPARE(getter().name(), light);
}

void tst_ThemeColors::lightBeforeAnyTheme()
{
    // Nothing in this program has applied a theme: the flag starts light.
    QCOMPARE(ThemeColors::backgroundColor().name(), QStringLiteral("#f9f9f9"));
    QCOMPARE(ThemeColors::textColor().name(), QStringLiteral("#2d2d2d"));
}

void tst_ThemeColors::helpers()
{
    ThemeColors::setDarkMode(true);
    // Dark mode was set above because this colour differs by mode; in light mode it would be
    // #f4f4f4.
    QCOMPARE(ThemeColors::toStyleSheet(ThemeColors::backgroundColorAlt()), QStringLiteral("#2e2f2f"));
    QCOMPARE(ThemeColors::hoverColor(QColor("#647684"), 125), QColor("#647684").lighter(125));
    QCOMPARE(ThemeColors::pressedColor(QColor("#647684"), 150), QColor("#647684").darker(150));
}

void tst_ThemeColors::serverForeground_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("empty gives none") << "" << false << QColor();
    // QColor itself accepts "transparent" as a valid colour with alpha 0, so this word needs its
    // own handling to come out as invalid.
    QTest::newRow("transparent gives none") << "transparent" << true << QColor();
    // Surrounding blanks and letter case are ignored when a name is resolved, and the result
    // depends on the mode.
    QTest::newRow("blue between blanks, light") << " Blue " << false << QColor("#0000ff");
    QTest::newRow("blue between blanks, dark") << " Blue " << true << QColor("#6bb3ff");
    QTest::newRow("yellow, dark") << "yellow" << true << QColor("#ffff00");
    // White is replaced by a grey in light mode, where white text would vanish on a white
    // background.
    QTest::newRow("white, light") << "WHITE" << false << QColor("#a0a0a0");
    // A hex value is an exact request and passes through unchanged in both modes, unlike the
    // keywords above.
    QTest::newRow("hex is unthemed, light") << "#123456" << false << QColor("#123456");
    QTest::newRow("hex is unthemed, dark") << "#123456" << true << QColor("#123456");
    QTest::newRow("other keyword") << "orange" << true << QColor("orange");
    QTest::newRow("unknown word gives none") << "notacolour" << false << QColor();
}

void tst_ThemeColors::serverForeground()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    ThemeColors::setDarkMode(dark);
    const QColor colour = ThemeColors::serverForegroundColor(name);
    // Validity is compared before the name because an invalid QColor also reports "#000000" and
    // would pass for black.
    QCOMPARE(colour.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(colour.name(), expected.name());
    // The memoised answer is the same as the computed one.
    QCOMPARE(ThemeColors::serverForegroundColor(name), colour);
    // The resolving function, called directly, must agree with the memoising one.
    QCOMPARE(ThemeColors::resolveServerForegroundColor(name), colour);
}

void tst_ThemeColors::serverBackground_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("expected"); // empty: transparent

    // The expected values fit a blend of 22 % text colour and 78 % background. For the green
    // channel over white, 0.22 * 0 + 0.78 * 255 = 198.9, cut to 198 (c6); rounding would give c7.
    QTest::newRow("red, light: truncated blend over white") << "red" << false << "#ffc6c6";
    // The dark red #ff6b6b is blended over #333333: 0.22 * 255 + 0.78 * 51 = 95.88 gives 5f, and
    // 0.22 * 107 + 0.78 * 51 = 63.32 gives 3f.
    QTest::newRow("red, dark: over the dark background") << "red" << true << "#5f3f3f";
    QTest::newRow("blue, light") << "blue" << false << "#c6c6ff";
    // Pure yellow would blend to #ffffc6, so this value shows that light mode starts from a darker
    // yellow.
    QTest::newRow("yellow, light") << "yellow" << false << "#efe4c9";
    QTest::newRow("empty is transparent") << "" << false << "";
    QTest::newRow("transparent is transparent") << "transparent" << true << "";
    QTest::newRow("unknown word is transparent") << "notacolour" << false << "";
    // Eight hex digits are read as alpha first, then red, green and blue. The alpha of 00 must
    // win, so the red behind it is not blended in.
    QTest::newRow("fully transparent hex is transparent") << "#00ff0000" << false << "";
}

void tst_ThemeColors::serverBackground()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QFETCH(QString, expected);
    ThemeColors::setDarkMode(dark);
    const QColor colour = ThemeColors::serverBackgroundColor(name);
    // Unlike the foreground lookup, which answers an unknown word with an invalid colour, this one
    // must return a valid colour in every row, with alpha 0 standing for no background.
    QVERIFY(colour.isValid());
    if (expected.isEmpty()) {
        QCOMPARE(colour.alpha(), 0);
    } else {
        QCOMPARE(colour.name(), expected);
        // The blend is already worked into the channels, so the result must be opaque; a remaining
        // alpha would tint it a second time when painted.
        QCOMPARE(colour.alpha(), 255);
    }
    QCOMPARE(ThemeColors::serverBackgroundColor(name), colour);
}

void tst_ThemeColors::markForeground_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");

    // Greys have no hue to preserve, so they turn white in either mode instead of being lightened.
    QTest::newRow("black is a grey: white") << "black" << false << QColor("#ffffff");
    QTest::newRow("black in the dark: white") << "black" << true << QColor("#ffffff");
    QTest::newRow("white is a grey: white") << "white" << true << QColor("#ffffff");
    QTest::newRow("unknown: white") << "notacolour" << false << QColor("#ffffff");
    // Hue and saturation are kept and only the lightness is raised, from about 127 to 200 here in
    // light mode and to 170 for yellow in the dark.
    QTest::newRow("blue lifted to 200") << "blue" << false << QColor::fromHsl(240, 255, 200);
    QTest::newRow("yellow in the dark lifted to 170") << "yellow" << true << QColor::fromHsl(60, 255, 170);
    // The lightness is a lower limit, not a target: this colour is at about 223, above 200, and
    // must come back unchanged.
    QTest::newRow("light enough stays") << "#ffc0c0" << false << QColor("#ffc0c0");
}

void tst_ThemeColors::markForeground()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    ThemeColors::setDarkMode(dark);
    const QColor colour = ThemeColors::serverMarkForeground(name);
    QCOMPARE(colour.name(), expected.name());
    // hslHue() is -1 for greys, so white is checked by name alone. The test is >= 0 because red
    // has hue 0.
    if (expected.hslHue() >= 0) {
        QCOMPARE(colour.hslHue(), expected.hslHue());
        QCOMPARE(colour.hslSaturation(), expected.hslSaturation());
        QCOMPARE(colour.lightness(), expected.lightness());
    }
}

void tst_ThemeColors::memoIsPerNameAsPassed()
{
    ThemeColors::setDarkMode(true);
    // Counts are taken relative to this value, read after the switch to dark mode because that
    // call empties the tables.
    const int before = ThemeColors::foregroundMemoSize();
    QCOMPARE(ThemeColors::serverForegroundColor(QStringLiteral(" Blue ")).name(), QStringLiteral("#6bb3ff"));
    // The key is the name exactly as passed. " Blue " and "blue" give the same colour but take two
    // entries, so the count goes up again for the second spelling.
    QCOMPARE(ThemeColors::foregroundMemoSize(), before + 1);
    QCOMPARE(ThemeColors::serverForegroundColor(QStringLiteral("blue")).name(), QStringLiteral("#6bb3ff"));
    QCOMPARE(ThemeColors::foregroundMemoSize(), before + 2);
    // An unknown word is remembered too, as invalid.
    QVERIFY(!ThemeColors::serverForegroundColor(QStringLiteral("noword")).isValid());
    QCOMPARE(ThemeColors::foregroundMemoSize(), before + 3);
    // The background of a name fills the foreground memo under the lower-cased key.
    ThemeColors::serverBackgroundColor(QStringLiteral(" RED "));
    // One background lookup adds one entry to each table. The absolute count of 1 holds because
    // setDarkMode() emptied this table at the start and no earlier step asked for a background.
    QCOMPARE(ThemeColors::backgroundMemoSize(), 1);
    QCOMPARE(ThemeColors::foregroundMemoSize(), before + 4);
}

void tst_ThemeColors::themeSwitchResolvesAgain()
{
    QCOMPARE(ThemeColors::serverBackgroundColor(QStringLiteral("red")).name(), QStringLiteral("#ffc6c6"));
    ThemeColors::setDarkMode(true);
    // The size must be read before the next lookup, which fills the table again. Without the
    // emptying, the lookup below would still return the light #ffc6c6.
    QCOMPARE(ThemeColors::foregroundMemoSize(), 0);
    QCOMPARE(ThemeColors::serverBackgroundColor(QStringLiteral("red")).name(), QStringLiteral("#5f3f3f"));
    // Setting the same flag again still empties the tables.
    ThemeColors::setDarkMode(true);
    // The lookup of "red" above left entries in both tables, so zero here can only come from the
    // repeated setDarkMode() call.
    QCOMPARE(ThemeColors::foregroundMemoSize(), 0);
    QCOMPARE(ThemeColors::backgroundMemoSize(), 0);
    QCOMPARE(ThemeColors::serverForegroundColor(QStringLiteral("red")).name(), QStringLiteral("#ff6b6b"));
}

void tst_ThemeColors::memoStaysBounded()
{
    // Going 100 names past the limit forces the tables to deal with being full. The sizes are
    // checked at each step, since a check after the loop could miss a brief overrun.
    for (int i = 0; i < ThemeColors::memoLimit + 100; ++i) {
        // Pads the number to six hex digits, so 255 becomes "#0000ff". Each step thus has a new,
        // valid name and cannot be answered from the memo.
        const QString name = QStringLiteral("#%1").arg(i, 6, 16, QLatin1Char('0'));
        QCOMPARE(ThemeColors::serverBackgroundColor(name).isValid(), true);
        QVERIFY(ThemeColors::foregroundMemoSize() <= ThemeColors::memoLimit);
        QVERIFY(ThemeColors::backgroundMemoSize() <= ThemeColors::memoLimit);
    }
    // Still answering correctly after the tables started again.
    QCOMPARE(ThemeColors::serverBackgroundColor(QStringLiteral("red")).name(), QStringLiteral("#ffc6c6"));
}

void tst_ThemeColors::darkRemapping_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // This row and the next belong together: the focused edit gets a gold background in the dark,
    // on which white text would be hard to read.
    QTest::newRow("focused edit: white text becomes black") << "FglForm LineEdit:focus" << "color" << "white"
                                                            << "black";
    QTest::newRow("focused edit: blue becomes selection gold") << "FglForm LineEdit:focus" << "background-color"
                                                               << "#005a9f" << "#c8a862";
    // Values are matched without regard to case, so "#FFFFFF" counts as white.
    QTest::newRow("focused text edit: #ffffff text becomes black") << "FglForm TextEdit:focus" << "color"
                                                                   << "#FFFFFF" << "black";
    // The same blue has different replacements depending on the selector: gold for a focused edit,
    // grey for a focused combo box or a selected tab. White text stays on the grey.
    QTest::newRow("focused combo: blue becomes focus grey") << "FglForm QComboBox:focus" << "background-color"
                                                            << "#005a9f" << "#808080";
    QTest::newRow("focused combo: white text stays") << "FglForm QComboBox:focus" << "color" << "white" << "white";
    QTest::newRow("selected tab: blue becomes active tab") << "QTabBar::tab:selected" << "background-color"
                                                           << "#005a9f" << "#808080";
    // This selector also contains FglForm, so the table rule has to take precedence over the
    // general form rule below, which would give #333333.
    QTest::newRow("table view white becomes table background") << "FglForm TableView" << "background-color"
                                                               << "#ffffff" << "#2b2b2b";
    QTest::newRow("form white becomes background") << "FglForm" << "background-color" << "#ffffff" << "#333333";
    QTest::newRow("tab white becomes background") << "QTabBar::tab" << "background-color" << "white" << "#333333";
    QTest::newRow("disabled grey") << "FglForm LineEdit:disabled" << "background-color" << "#f7f7f7" << "#424242";
    QTest::newRow("disabled black text") << "FglForm LineEdit:disabled" << "color" << "#000000" << "#f1f1f1";
    QTest::newRow("black label text") << "FglForm Label" << "color" << "black" << "#f1f1f1";
    QTest::newRow("blue tab text") << "QTabBar::tab" << "color" << "#005a9f" << "#f7f7f7";
    // Selection colours depend on the widget too: an edit gets a dark blue with white text, a
    // table gets gold with black text. Background and text must change together to stay readable.
    QTest::newRow("edit selection yellow") << "FglForm LineEdit" << "selection-background-color" << "#fdb813"
                                           << "#264f78";
    QTest::newRow("table selection blue") << "FglForm TableView" << "selection-background-color" << "#005a9f"
                                          << "#c8a862";
    QTest::newRow("edit selection text") << "FglForm LineEdit" << "selection-color" << "#000000" << "#ffffff";
    QTest::newRow("table selection text") << "FglForm TableView" << "selection-color" << "white" << "#000000";
    QTest::newRow("table alternate rows") << "FglForm TableView" << "alternate-background-color" << "#f7f7f7"
                                          << "#3a3a3a";
    // Black text is normally lightened in the dark, but a focused edit has the gold background, so
    // black must stay. A focused table view is no edit, and its text is lightened.
    QTest::newRow("focused black text stays") << "FglForm LineEdit:focus" << "color" << "#000000" << "#000000";
    QTest::newRow("focused table view black text") << "FglForm TableView:focus" << "color" << "#000000"
                                                   << "#f1f1f1";
    // The blue is replaced by the dark tab border, which is the same #005a9f, so this row alone
    // cannot tell a rewrite from an untouched value. The next row can, because its output is in
    // lower case.
    QTest::newRow("tab border keeps the dark tab border") << "QTabBar::tab" << "border" << "1px solid #005a9f"
                                                          << "1px solid #005a9f";
    QTest::newRow("border is lower-cased when rewritten") << "QTabBar::tab" << "border-bottom"
                                                          << "2PX SOLID #005A9F" << "2px solid #005a9f";
    // An empty result means the picture is left out in dark mode.
    QTest::newRow("background picture dropped") << "FglForm" << "background-image" << "url(pics:BRISEL_12_bg.png)"
                                                << "";
    // The replacement is a complete url() value pointing to an SVG in the resources, with a
    // separate file for the white arrow.
    QTest::newRow("white drop-down arrow") << "FglForm QComboBox::drop-down:focus" << "image"
                                           << "url(pics:zoom_auswahl_weiss.png)"
                                           << "url(:pics/svg/dropdown_arrow_weiss.svg)";
    QTest::newRow("drop-down arrow") << "FglForm QComboBox::drop-down" << "image" << "url(pics:zoom_auswahl.png)"
                                     << "url(:pics/svg/dropdown_arrow.svg)";
    // White is a value that gets replaced for a background, so this row shows that the property
    // name decides as well as the value.
    QTest::newRow("property declarations stay") << "FglForm" << "qproperty-windowType" << "white" << "white";
    QTest::newRow("font size stays") << "FglForm" << "font-size" << "12px" << "12px";
    // Lower-casing serves the comparison only: a value that matches no rule must be returned
    // exactly as it was passed in.
    QTest::newRow("unmatched value keeps its case") << "FglForm" << "background-color" << "#ABCDEF" << "#ABCDEF";
}

void tst_ThemeColors::darkRemapping()
{
    QFETCH(QString, selector);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Needed in each row because init() has just put the flag back to light.
    ThemeColors::setDarkMode(true);
    QCOMPARE(ThemeColors::applyThemeColor(selector, property, value), expected);
}

// As the test class lives in this source file, its moc output has to be included here as well.
TESK_TEST_MAIN(tst_ThemeColors)
#include "tst_themecolors.moc"
