/*
 * Checks ButtonStyle and blendColors against fixed results: the type and module area read from a
 * button's text and icon name, then the colours, style sheet, sizes, icon and mnemonic that follow
 * from them. Where a _data method exists, QTest runs the method of the same name once for each of
 * its rows. Dark mode and the saved button scale are state shared by the tests, so init() sets
 * both back before each run and a test may change them without tidying up. Icon identity is judged
 * by cacheKey(), drawn icons by single pixels, and leftovers by the heap in use.
 */
#include "TestMain.h"

#include "ButtonStyle.h"
#include "DisplaySettings.h"
#include "ProcessMemory.h"
#include "ThemeColors.h"

#include <QImage>
#include <QPixmapCache>
#include <QPushButton>
#include <QTemporaryDir>

// Option buttons: their kind, their area, their colours, size, icon and mnemonic.
class tst_ButtonStyle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void detectType_data();
    void detectType();
    void detectModuleColor_data();
    void detectModuleColor();
    void areaColours_data();
    void areaColours();
    void plainColours();
    void styleSheetAtFactorOne();
    void scaledSizes_data();
    void scaledSizes();
    void createIcon_data();
    void createIcon();
    void missingIconIsBlank();
    void iconsShared_data();
    void iconsShared();
    void pictureIcons();
    void buttonsLeaveNothing();
    void applyStyle();
    void mnemonic_data();
    void mnemonic();
    void blendTruncates();

private:
    static void setScale(const QVariant &factor);
};

// QTest calls this before each test function and each data row, so expected values in the tests
// hold for the light theme and factor 1.0 unless the test itself changes them.
void tst_ButtonStyle::init()
{
    ThemeColors::setDarkMode(false);
    setScale(1.0);
}

// Runs once after the last test. init() only helps a test that follows, so dark mode left on by
// the last one has to be switched off here.
void tst_ButtonStyle::cleanupTestCase()
{
    ThemeColors::setDarkMode(false);
}

// The factor is a QVariant so that a row can also save something that is no number. A failing
// QVERIFY returns only from this helper: the failure is recorded, but the calling test goes on
// with the old factor.
void tst_ButtonStyle::setScale(const QVariant &factor)
{
    QVERIFY(TESK::saveDisplaySetting(QStringLiteral("Display/buttonScale"), factor));
}

// Each row fixes a precedence or a matching rule. QTest turns the plain literals into QString as
// UTF-8, so the file must stay UTF-8 for the umlauts.
void tst_ButtonStyle::detectType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("type");

    QTest::newRow("Abbrechen") << "Abbrechen" << "abbrechen" << int(ButtonStyle::Cancel);
    // The text decides before the icon: "speichern" alone would not make this Cancel.
    QTest::newRow("Nein with any icon") << "Nein" << "speichern" << int(ButtonStyle::Cancel);
    QTest::newRow("OK with ok_f12") << "OK" << "ok_f12" << int(ButtonStyle::Ok);
    // The icon name holds both "ok" and "cancel", and Cancel has to win. IconFactory::detectType
    // settles such a clash the other way round, with "ok_nein" giving Ok.
    QTest::newRow("ok_cancel is Cancel first") << "Weiter" << "ok_cancel" << int(ButtonStyle::Cancel);
    QTest::newRow("Speichern is neutral") << "Speichern" << "speichern" << int(ButtonStyle::Neutral);
    QTest::newRow("dialog_gruen is Ok") << "Weiter" << "dialog_gruen" << int(ButtonStyle::Ok);
    QTest::newRow("play is Ok") << "Los" << "play" << int(ButtonStyle::Ok);
    // A plain substring is enough for "play", so "display" becomes Ok as well. The "ende" rows
    // below are stricter and need the underscore: "ende_rot" and "prog_ende" match, "wenden" does
    // not.
    QTest::newRow("display contains play") << "Anzeige" << "display" << int(ButtonStyle::Ok);
    QTest::newRow("Si is Ok") << "Si" << "weiteres" << int(ButtonStyle::Ok);
    QTest::newRow("ende_ prefix") << "Schluss" << "ende_rot" << int(ButtonStyle::Cancel);
    QTest::newRow("_ende suffix") << "Schluss" << "prog_ende" << int(ButtonStyle::Cancel);
    QTest::newRow("ende inside a word is not") << "Wenden" << "wenden" << int(ButtonStyle::Neutral);
    QTest::newRow("escape icon") << "Zurück" << "escape" << int(ButtonStyle::Cancel);
    QTest::newRow("text Beenden") << "Beenden" << "" << int(ButtonStyle::Cancel);
    // The blanks keep " Nein " from matching, so it stays Neutral. detectModuleColor does accept
    // surrounding blanks, as its "  Job " row shows.
    QTest::newRow("text is not trimmed") << " Nein " << "" << int(ButtonStyle::Neutral);
    QTest::newRow("ja_ prefix") << "Bestätigen" << "ja_gruen" << int(ButtonStyle::Ok);
    QTest::newRow("yes icon") << "Go" << "YES" << int(ButtonStyle::Ok);
}

void tst_ButtonStyle::detectType()
{
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(int, type);
    QCOMPARE(int(ButtonStyle::detectType(text, icon)), type);
}

// The expected names are those of the light theme. Where a text could belong to several areas the
// order of the checks shows: "Fibu Auftrag" must give #6a3332 and not the sales colour #a26935.
void tst_ButtonStyle::detectModuleColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("colour"); // empty: no area

    QTest::newRow("Job between blanks is sales") << "  Job " << "" << "#a26935";
    QTest::newRow("Verkauf") << "Verkauf" << "modulsprung" << "#a26935";
    QTest::newRow("Auftragsfreistellung is no sales") << "Auftragsfreistellung" << "auftragsfreistellung" << "";
    QTest::newRow("Lagerverwaltung is purchasing") << "Lagerverwaltung" << "" << "#557563";
    QTest::newRow("Jahresabschluss is personnel") << "Jahresabschluss" << "" << "#8d4b42";
    QTest::newRow("Personalstammdaten is personnel") << "Personalstammdaten" << "" << "#8d4b42";
    QTest::newRow("Fibu first") << "Fibu Auftrag" << "" << "#6a3332";
    QTest::newRow("export is interfaces") << "Export" << "text" << "#407778";
    QTest::newRow("Einstellungen is system") << "Einstellungen" << "" << "#a9687c";
    QTest::newRow("agency") << "Agentur" << "" << "#544c47";
    QTest::newRow("icon name counts") << "Los" << "stammdaten" << "#7f6276";
    QTest::newRow("nothing") << "Suchen" << "suchen" << "";
}

void tst_ButtonStyle::detectModuleColor()
{
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(QString, colour);
    const QColor area = ButtonStyle::detectModuleColor(text, icon);
    // An invalid QColor is the answer for "no area", and isModuleJump() must agree with it in
    // every row. The colour is compared only when one is expected, as name() of an invalid colour
    // says nothing useful.
    QCOMPARE(area.isValid(), !colour.isEmpty());
    QCOMPARE(ButtonStyle::isModuleJump(text, icon), !colour.isEmpty());
    if (!colour.isEmpty())
        QCOMPARE(area.name(), colour);
}

// The values are truncated blends of a grey with the sales colour #a26935 at 0.1, 0.25 and 0.5. In
// red, light theme: 249 * 0.75 + 162 * 0.25 = 227.25, so the hover has 227, #e3. The dark row fits
// the same shares with #333333 as the grey.
void tst_ButtonStyle::areaColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("focus");

    QTest::newRow("sales, light") << false << "#f0eae5" << "#e3d5c8" << "#cdb197";
    QTest::newRow("sales, dark") << true << "#3e3833" << "#4e4033" << "#6a4e34";
}

void tst_ButtonStyle::areaColours()
{
    QFETCH(bool, dark);
    QFETCH(QString, background);
    QFETCH(QString, hover);
    QFETCH(QString, focus);
    ThemeColors::setDarkMode(dark);
    const QColor sales = ThemeColors::moduleVerkauf();
    // Each call passes another type with the same area, and the results still come from the area
    // alone: a valid area colour overrides the type. The icon background is the area colour
    // unblended, equal in both themes.
    QCOMPARE(ButtonStyle::buttonBackground(ButtonStyle::Neutral, sales), background);
    QCOMPARE(ButtonStyle::buttonHover(ButtonStyle::Ok, sales), hover);
    QCOMPARE(ButtonStyle::buttonFocus(ButtonStyle::Cancel, sales), focus);
    QCOMPARE(ButtonStyle::iconBackground(ButtonStyle::Cancel, sales), QStringLiteral("#a26935"));
    const QString sheet = ButtonStyle::styleSheet(ButtonStyle::Neutral, sales, 120);
    QVERIFY2(sheet.startsWith(QStringLiteral("QPushButton { background-color: %1;").arg(background)), qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral("border: 2px solid #a26935;")));
}

// These literals can't be worked out again with blendColors(). Blending #f9f9f9 with #984423 at
// 0.25 gives red 224.75, truncated to #e0, while the Cancel hover expected here starts with #e1.
void tst_ButtonStyle::plainColours()
{
    // An invalid area colour answers as the plain type.
    QCOMPARE(ButtonStyle::iconBackground(ButtonStyle::Ok, QColor()), QStringLiteral("#7aa186"));
    QCOMPARE(ButtonStyle::iconBackground(ButtonStyle::Cancel), QStringLiteral("#984423"));
    QCOMPARE(ButtonStyle::iconBackground(ButtonStyle::Neutral), QStringLiteral("#647684"));
    QCOMPARE(ButtonStyle::buttonBackground(ButtonStyle::Ok, QColor()), QStringLiteral("#ecf0ee"));
    QCOMPARE(ButtonStyle::buttonHover(ButtonStyle::Cancel), QStringLiteral("#e1ccc4"));
    QCOMPARE(ButtonStyle::buttonFocus(ButtonStyle::Neutral), QStringLiteral("#afb8bf"));
    ThemeColors::setDarkMode(true);
    QCOMPARE(ButtonStyle::buttonBackground(ButtonStyle::Neutral), QStringLiteral("#384041"));
    QCOMPARE(ButtonStyle::buttonFocus(ButtonStyle::Cancel), QStringLiteral("#663c2b"));
}

// Compares the whole sheet, so a changed blank or a moved rule fails too. The last rule matters
// for a focused button under the mouse: it keeps the focus colour #bacdc0 instead of taking the
// hover colour #d9e3dc.
void tst_ButtonStyle::styleSheetAtFactorOne()
{
    const QString sheet = ButtonStyle::styleSheet(ButtonStyle::Ok, 120);
    QCOMPARE(sheet,
             QStringLiteral("QPushButton { background-color: #ecf0ee; color: #2d2d2d; border: 2px solid #7aa186; "
                            "border-image: none; border-radius: 5px; padding: 0px 8px 0px 0px; text-align: left; "
                            "min-width: 120px; min-height: 36px; }"
                            "QPushButton:hover { background-color: #d9e3dc; color: #2d2d2d; border-image: none; }"
                            "QPushButton:focus { background-color: #bacdc0; color: #2d2d2d; border-image: none; "
                            "outline: none; }"
                            "QPushButton:focus:hover { background-color: #bacdc0; color: #2d2d2d; "
                            "border-image: none; }"));
}

// At factor 1.0 the base sizes are 36, 40 and 5, and results are rounded to the nearest whole
// number: 36 * 0.6 = 21.6 gives 22, and 5 * 1.5 = 7.5 gives 8. A setting that can't be read as a
// number counts as 0, so every size becomes 0 and no default steps in.
void tst_ButtonStyle::scaledSizes_data()
{
    QTest::addColumn<QVariant>("factor");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("width");

    QTest::newRow("1.0") << QVariant(1.0) << 36 << 40 << 5 << 120;
    QTest::newRow("1.5: the radius 7.5 rounds up") << QVariant(1.5) << 54 << 60 << 8 << 180;
    QTest::newRow("0.6") << QVariant(0.6) << 22 << 24 << 3 << 72;
    QTest::newRow("no number is 0") << QVariant(QStringLiteral("big")) << 0 << 0 << 0 << 0;
}

void tst_ButtonStyle::scaledSizes()
{
    QFETCH(QVariant, factor);
    QFETCH(int, height);
    QFETCH(int, icon);
    QFETCH(int, radius);
    QFETCH(int, width);
    setScale(factor);
    QCOMPARE(ButtonStyle::scaledHeight(), height);
    QCOMPARE(ButtonStyle::scaledIconSize(), icon);
    QCOMPARE(ButtonStyle::scaledBorderRadius(), radius);
    QCOMPARE(ButtonStyle::scaledMinWidth(120), width);
    // The sheet gets the unscaled 120 and applies the factor itself; at 1.5 it has to say 180px
    // and 54px.
    QVERIFY(ButtonStyle::styleSheet(ButtonStyle::Neutral, 120)
                .contains(QStringLiteral("min-width: %1px; min-height: %2px;").arg(width).arg(height)));
}

void tst_ButtonStyle::createIcon_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("area");
    QTest::addColumn<QColor>("background");

    QTest::newRow("Ok") << int(ButtonStyle::Ok) << QColor() << QColor("#7aa186");
    QTest::newRow("Cancel") << int(ButtonStyle::Cancel) << QColor() << QColor("#984423");
    QTest::newRow("neutral") << int(ButtonStyle::Neutral) << QColor() << QColor("#647684");
    QTest::newRow("sales area") << int(ButtonStyle::Neutral) << QColor("#a26935") << QColor("#a26935");
}

void tst_ButtonStyle::createIcon()
{
    QFETCH(int, type);
    QFETCH(QColor, area);
    QFETCH(QColor, background);
    const QIcon icon = ButtonStyle::createIcon(QStringLiteral(":pics/svg/suchen.svg"), ButtonStyle::Type(type), area);
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(QSize(40, 40)).toImage();
    // The icon is drawn at its scaled size, 40 at factor 1.0. QImage::size() counts device pixels,
    // so this also relies on a screen ratio of 1.
    QCOMPARE(image.size(), QSize(40, 40));
    // The square is the icon background; the symbol on it is white.
    QCOMPARE(image.pixelColor(0, 0).name(), background.name());
    // Edges of the symbol are blends of white and the background, so a single pixel of pure white
    // is looked for; the search stops at the first one.
    bool white = false;
    for (int y = 0; y < image.height() && !white; ++y) {
        for (int x = 0; x < image.width() && !white; ++x)
            white = image.pixelColor(x, y) == QColor(Qt::white);
    }
    QVERIFY(white);
}

void tst_ButtonStyle::missingIconIsBlank()
{
    // Checked first, so that a missing blank.png shows up here and not as a wrong fallback below.
    QVERIFY(QFile::exists(QStringLiteral(":pics/blank.png")));
    const QIcon icon = ButtonStyle::createIcon(QStringLiteral(":pics/svg/no-such-picture.svg"), ButtonStyle::Ok);
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    // A transparent centre shows that the fallback is the bare blank picture, without the green
    // square that the Ok type would otherwise put behind it.
    QCOMPARE(image.pixelColor(8, 8).alpha(), 0);
}

void tst_ButtonStyle::iconsShared_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal call") << QString() << true;
    QTest::newRow("other type") << QStringLiteral("type") << false;
    QTest::newRow("other area") << QStringLiteral("area") << false;
    QTest::newRow("larger buttons") << QStringLiteral("scale") << false;
}

// Equal icons are one object, so Qt names their scaled pixmaps once; what changes the picture
// gives another, drawn as a first call draws it.
void tst_ButtonStyle::iconsShared()
{
    QFETCH(QString, change);
    QFETCH(bool, same);
    const QString svg = QStringLiteral(":pics/svg/suchen.svg");
    // Made at factor 1.0. In the "scale" row the factor changes only after this, so the second
    // call has the same arguments and must still give another icon: the size is part of what tells
    // icons apart.
    const QIcon first = ButtonStyle::createIcon(svg, ButtonStyle::Ok);
    ButtonStyle::Type type = ButtonStyle::Ok;
    QColor area;
    if (change == QLatin1String("type"))
        type = ButtonStyle::Cancel;
    else if (change == QLatin1String("area"))
        area = QColor("#a26935");
    else if (change == QLatin1String("scale"))
        setScale(1.5);
    const QIcon second = ButtonStyle::createIcon(svg, type, area);
    QCOMPARE(second.cacheKey() == first.cacheKey(), same);
    // Read after a possible change of scale: 60 in the "scale" row, 40 in the others. The corner
    // pixel then proves that the second icon has its own background and not that of the first.
    const int size = ButtonStyle::scaledIconSize();
    QCOMPARE(second.pixmap(QSize(size, size)).toImage().pixelColor(0, 0).name(),
             ButtonStyle::iconBackground(type, area));
}

// Built-in pictures are one icon each; a file of the user's may change and is read again.
void tst_ButtonStyle::pictureIcons()
{
    const QString blank = QStringLiteral(":pics/blank.png");
    QCOMPARE(ButtonStyle::pictureIcon(blank).cacheKey(), ButtonStyle::pictureIcon(blank).cacheKey());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("own.png"));
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(own));
    const QIcon before = ButtonStyle::pictureIcon(own);
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(own));
    // The first pixmap is asked for only now, after the file was overwritten with blue. It must
    // still be red, so an icon keeps the picture read when it was made, and only a new
    // pictureIcon() call sees the new file.
    QCOMPARE(before.pixmap(QSize(8, 8)).toImage().pixelColor(4, 4), QColor(Qt::red));
    QCOMPARE(ButtonStyle::pictureIcon(own).pixmap(QSize(8, 8)).toImage().pixelColor(4, 4), QColor(Qt::blue));
}

// Qt 6.4's pixmap cache keeps the name of every pixmap it scaled for an icon, also through the
// clear() after a connection's close: a new icon object for each menu button left its names.
void tst_ButtonStyle::buttonsLeaveNothing()
{
    // A negative count means that the heap can't be measured here, and a difference of two such
    // values would pass without testing anything.
    if (heapInUseBytes() < 0)
        QSKIP("the C library does not count its heap");
    // grab() paints a button without showing it, which makes Qt scale the icon and put the pixmap
    // into its cache. Both buttons die at the end of each pass, so only what the caches keep can
    // add up.
    auto showButtons = [](int count) {
        for (int i = 0; i < count; ++i) {
            QPushButton ok(QStringLiteral("OK"));
            ButtonStyle::applyStyle(&ok, ButtonStyle::Ok, QStringLiteral(":pics/svg/ja.svg"), 120);
            QPushButton other(QStringLiteral("Other"));
            other.setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/blank.png")));
            ok.grab();
            other.grab();
        }
        QPixmapCache::clear();
    };
    // The first pairs load what all later ones share, such as fonts and style data. Counted in the
    // measurement, that would look like a leak.
    showButtons(20);
    const qint64 before = heapInUseBytes();
    showButtons(1000);
    const qint64 grown = heapInUseBytes() - before;
    // 128 KiB over 1000 pairs allows about 131 bytes a pair, so even one small entry left behind
    // by each pair goes over the limit.
    QVERIFY2(grown < 128 * 1024,
             qPrintable(QStringLiteral("%1 KiB more in use after 1000 button pairs").arg(grown / 1024)));
}

void tst_ButtonStyle::applyStyle()
{
    // At 1.5 the icon edge is 40 * 1.5 = 60 and the minimum width 140 * 1.5 = 210. applyStyle()
    // takes the unscaled width, just as styleSheet() does.
    setScale(1.5);
    QPushButton button;
    ButtonStyle::applyStyle(&button, ButtonStyle::Cancel, QStringLiteral(":pics/svg/nein.svg"), 140);
    QCOMPARE(button.iconSize(), QSize(60, 60));
    QCOMPARE(button.styleSheet(), ButtonStyle::styleSheet(ButtonStyle::Cancel, 140));
    QVERIFY(button.styleSheet().contains(QStringLiteral("min-width: 210px;")));
    QCOMPARE(button.icon().pixmap(QSize(60, 60)).toImage().pixelColor(1, 1).name(), QStringLiteral("#984423"));
}

// An ampersand is put in front only if the text has none. In "Drucken&" it counts as present but
// no letter follows it, so the label stays as it is and there is no shortcut; the empty text ends
// the same way with a lone "&".
void tst_ButtonStyle::mnemonic_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QKeySequence>("shortcut");

    QTest::newRow("trimmed, first letter") << " Drucken " << "&Drucken" << QKeySequence(Qt::Key_D);
    QTest::newRow("own ampersand kept") << "Dr&ucken" << "Dr&ucken" << QKeySequence(Qt::Key_U);
    QTest::newRow("ampersand at the end") << "Drucken&" << "Drucken&" << QKeySequence();
    QTest::newRow("umlaut") << "Ändern" << "&Ändern" << QKeySequence(QStringLiteral("Ä"));
    QTest::newRow("empty") << "" << "&" << QKeySequence();
}

void tst_ButtonStyle::mnemonic()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QKeySequence, shortcut);
    QPushButton button;
    ButtonStyle::setMnemonicText(&button, text);
    QCOMPARE(button.text(), label);
    // The shortcut is the bare letter. QAbstractButton::setText() sets a shortcut of its own from
    // the ampersand, normally Alt and the letter, so the bare key must be set after the text, and
    // a later setText() on the button would replace it again.
    QCOMPARE(button.shortcut(), shortcut);
    QCOMPARE(ButtonStyle::mnemonicKey(label), shortcut);
}

void tst_ButtonStyle::blendTruncates()
{
    // The third argument is the share of the second colour. Green shows the truncation: 249 * 0.9
    // + 105 * 0.1 = 234.6 must give 234, #ea, where rounding would give #eb. Likewise 127.5
    // becomes 127, #7f, in the next line.
    QCOMPARE(blendColors(QColor("#f9f9f9"), QColor("#a26935"), 0.1).name(), QStringLiteral("#f0eae5"));
    QCOMPARE(blendColors(QColor("#000000"), QColor("#ffffff"), 0.5).name(), QStringLiteral("#7f7f7f"));
    QCOMPARE(blendColors(QColor("#102030"), QColor("#ffffff"), 0.0).name(), QStringLiteral("#102030"));
}

TESK_TEST_MAIN(tst_ButtonStyle)
#include "tst_buttonstyle.moc"
