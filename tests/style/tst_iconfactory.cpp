/*
 * Checks how IconFactory turns a name into a picture path and a type, and how it paints the
 * picture found: white on the type's colour, or in a given colour on a transparent ground. Colours
 * are read back from the rendered pixels, the ground from the corner and the symbol through
 * symbolColour(). Most drawing tests use the "fixture" picture from the test's own resources.
 * There is no init() here, so a test that changes the theme has to set it back itself.
 */
#include "TestMain.h"

#include "IconFactory.h"
#include "ThemeColors.h"

#include <QImage>

// Named icons in the theme's colours, found among the built-in pictures.
class tst_IconFactory : public QObject
{
    Q_OBJECT

private slots:
    void normalizeName_data();
    void normalizeName();
    void detectType_data();
    void detectType();
    void paths();
    void typeColours_data();
    void typeColours();
    void colouredOnTransparent_data();
    void colouredOnTransparent();
    void unscaledWithNegativeSize();
    void pngFallbackAndNothing();
    void followsTheThemeAtEachCall();

private:
    static QColor symbolColour(const QImage &image, const QColor &background);
};

// The folder part and one ending go, and the ending is matched in any case, but the case of the
// name itself stays: "icons/Bold.SVG" gives "Bold". Of two endings only the last is removed.
void tst_IconFactory::normalizeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bare");
    QTest::newRow("folder and upper-case ending") << "icons/Bold.SVG" << "Bold";
    QTest::newRow("png ending") << "save.png" << "save";
    QTest::newRow("last folder part") << "a/b/c" << "c";
    QTest::newRow("plain") << "plain" << "plain";
    QTest::newRow("only one ending removed") << "x.png.svg" << "x.png";
}

void tst_IconFactory::normalizeName()
{
    QFETCH(QString, name);
    QFETCH(QString, bare);
    QCOMPARE(IconFactory::normalizeName(name), bare);
}

// Parts of words count: "Notiz" is Cancel because of "no", and "jahr" is Ok because of "ja". Ok is
// tested before Cancel, so "ok_nein" is Ok.
void tst_IconFactory::detectType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("Notiz contains no") << "Notiz" << int(IconFactory::Cancel);
    QTest::newRow("Startseite") << "Startseite" << int(IconFactory::Ok);
    QTest::newRow("Datumsauswahl") << "Datumsauswahl" << int(IconFactory::Lookup);
    QTest::newRow("Drucken") << "Drucken" << int(IconFactory::Neutral);
    QTest::newRow("jahr contains ja") << "jahr" << int(IconFactory::Ok);
    QTest::newRow("Ok before Cancel") << "ok_nein" << int(IconFactory::Ok);
    QTest::newRow("loeschen") << "loeschen" << int(IconFactory::Cancel);
}

void tst_IconFactory::detectType()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(int(IconFactory::detectType(name)), type);
}

void tst_IconFactory::paths()
{
    QCOMPARE(IconFactory::svgPath(QStringLiteral("suchen")), QStringLiteral(":pics/svg/suchen.svg"));
    // Folder and ending are stripped, but "Suchen" keeps its capital and resource names are
    // case-sensitive, so suchen.svg is not found. An empty path is the answer for "no such
    // picture".
    QCOMPARE(IconFactory::svgPath(QStringLiteral("icons/Suchen.svg")), QString());
    QVERIFY(IconFactory::hasSvg(QStringLiteral("ja.svg")));
    // Found by the second pattern only (a picture of this test's resources).
    QCOMPARE(IconFactory::svgPath(QStringLiteral("fixture")), QStringLiteral(":pics/svg/editor-fixture.svg"));
    QVERIFY(!IconFactory::hasSvg(QStringLiteral("no-such-picture")));
    QCOMPARE(IconFactory::pngPath(QStringLiteral("blank")), QStringLiteral(":pics/blank.png"));
    QCOMPARE(IconFactory::pngPath(QStringLiteral("no-such-picture")), QString());
}

QColor tst_IconFactory::symbolColour(const QImage &image, const QColor &background)
{
    // The most common opaque colour other than the background (the fixture picture is a
    // filled square, so its inside is not antialiased).
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Over a transparent ground the alpha test drops soft edges. Over an opaque ground the
            // edge pixels are opaque mixtures and do get counted, which is why the most common
            // colour is taken and not the first one found.
            if (c.alpha() == 255 && c != background)
                ++counts[c.rgb()];
        }
    }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    // With nothing counted the result is an invalid colour, which equals none of the expected
    // ones, so an icon without a symbol fails the comparison.
    return most ? QColor(best) : QColor();
}

void tst_IconFactory::typeColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("background");
    QTest::newRow("Ok") << int(IconFactory::Ok) << "#7aa186";
    QTest::newRow("Cancel") << int(IconFactory::Cancel) << "#984423";
    QTest::newRow("neutral") << int(IconFactory::Neutral) << "#647684";
    QTest::newRow("Lookup is gold") << int(IconFactory::Lookup) << "#c9a227";
}

void tst_IconFactory::typeColours()
{
    QFETCH(int, type);
    QFETCH(QString, background);
    const auto kind = IconFactory::Type(type);
    // Both functions give the same colour for a type. The foreground is therefore not what an icon
    // with a type draws its symbol in; that is white, as the last check shows.
    QCOMPARE(IconFactory::foregroundColor(kind).name(), background);
    QCOMPARE(IconFactory::backgroundColor(kind).name(), background);
    const QIcon icon = IconFactory::icon(QStringLiteral("fixture"), kind);
    // Without a size argument the icon holds exactly one pixmap, 24 by 24.
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(24, 24)});
    const QImage image = icon.pixmap(QSize(24, 24)).toImage();
    QCOMPARE(image.pixelColor(0, 0).name(), background);
    QCOMPARE(symbolColour(image, QColor(background)), QColor(Qt::white));
}

void tst_IconFactory::colouredOnTransparent_data()
{
    QTest::addColumn<bool>("twoColours");
    QTest::newRow("one colour") << false;
    QTest::newRow("two colours, invalid background") << true;
}

void tst_IconFactory::colouredOnTransparent()
{
    QFETCH(bool, twoColours);
    // An invalid background in the two-colour form has to act like the one-colour form: nothing is
    // painted behind the symbol, and the corner stays transparent.
    const QIcon icon = twoColours ? IconFactory::icon(QStringLiteral("fixture"), QColor(Qt::red), QColor())
                                  : IconFactory::icon(QStringLiteral("fixture"), QColor(Qt::red));
    const QImage image = icon.pixmap(QSize(24, 24)).toImage();
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(symbolColour(image, QColor(0, 0, 0, 0)), QColor(Qt::red));
}

void tst_IconFactory::unscaledWithNegativeSize()
{
    // A negative size means "do not scale": the picture keeps its own 40 by 40 instead of the
    // default 24 by 24.
    const QIcon icon = IconFactory::icon(QStringLiteral("suchen"), IconFactory::Ok, QSize(-1, -1));
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(40, 40)});
}

void tst_IconFactory::pngFallbackAndNothing()
{
    // An unknown name gives a null icon in both forms, so a caller can test for it.
    // ButtonStyle::createIcon() differs and answers with a blank picture that is not null.
    QVERIFY(IconFactory::icon(QStringLiteral("no-such-picture"), IconFactory::Ok).isNull());
    QVERIFY(IconFactory::icon(QStringLiteral("no-such-picture"), QColor(Qt::red)).isNull());
    // A picture that is only a PNG comes as it is, uncoloured.
    const QIcon png = IconFactory::icon(QStringLiteral("zoom_auswahl"), IconFactory::Ok);
    QVERIFY(!png.isNull());
    // The Ok colour would fill the corner if the PNG were treated like an SVG; a transparent
    // corner shows that the type is ignored here.
    QCOMPARE(png.pixmap(QSize(12, 12)).toImage().pixelColor(0, 0).alpha(), 0);
    // The SVG wins when both exist: blank has both, and the SVG version is drawn on the colour.
    QCOMPARE(IconFactory::icon(QStringLiteral("blank"), IconFactory::Ok).pixmap(QSize(24, 24)).toImage().pixelColor(0, 0).name(),
             QStringLiteral("#7aa186"));
}

void tst_IconFactory::followsTheThemeAtEachCall()
{
    // Nothing is cached: the same call answers in the colours valid now. The Ok colour is the
    // same in both themes, so the check uses the text colour through the two-colour form.
    ThemeColors::setDarkMode(false);
    const QColor light = symbolColour(IconFactory::icon(QStringLiteral("fixture"), ThemeColors::textColor())
                                          .pixmap(QSize(24, 24))
                                          .toImage(),
                                      QColor(0, 0, 0, 0));
    ThemeColors::setDarkMode(true);
    const QColor dark = symbolColour(IconFactory::icon(QStringLiteral("fixture"), ThemeColors::textColor())
                                         .pixmap(QSize(24, 24))
                                         .toImage(),
                                     QColor(0, 0, 0, 0));
    // Set back before the comparisons: a failing QCOMPARE leaves the function at once, and the
    // tests after it would then run in dark mode.
    ThemeColors::setDarkMode(false);
    QCOMPARE(light.name(), QStringLiteral("#2d2d2d"));
    QCOMPARE(dark.name(), QStringLiteral("#f1f1f1"));
}

// The class with Q_OBJECT lives in this .cpp, so the moc output has to be included below, after
// the class is defined.
TESK_TEST_MAIN(tst_IconFactory)
#include "tst_iconfactory.moc"
