/*
 * Checks a hosting window's title buttons and header logo by comparing rendered pixels, cache keys
 * and widget sizes with fixed expectations. The glyph cases call titleButtonIcon() directly, while
 * the window cases take programs, forms and windows from a fresh HostingFixture and read the
 * result back from the title row and the logo label. The logo files written before each case are
 * filled with one plain colour, so a single pixel tells which file was loaded. The theme's dark
 * mode is state shared by all cases, so the case that switches it has to switch it back.
 */
#include "TestMain.h"

#include "BrandingHeader.h"
#include "HostingFixture.h"
#include "Screenshot.h"
#include "ThemeColors.h"
#include "TitleButtons.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QToolButton>

#include <cmath>

// The title buttons a program window draws in the desktop's manner and the gold header with
// the customer's logo. CTest runs this program also at device pixel ratios 1.25 and 2 and on a
// KDE desktop (XDG_CURRENT_DESKTOP), which the process reads once.
namespace {

// A failing QVERIFY in here returns only from this helper, but it marks the test as failed, and
// QtTest then skips the case when that happens during init().
void writePicture(const QString &path, const QColor &colour)
{
    // 240 by 100 has the same 2.4 ratio as the built-in logos, and the format has no alpha, so the
    // fill colour is read back exactly.
    QImage image(240, 100, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

// The image is in device pixels: a 10 x 10 icon can give 20 x 20 pixels at ratio 2. Callers
// therefore take their coordinates from the image's own width and height.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(QSize(10, 10), qApp->devicePixelRatio()).toImage();
}

} // namespace

class tst_HostingBranding : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each data row as well, so the seven rows of
    // logoOfTheHostedForms() do not see each other's windows or forms.
    void init();
    void cleanup();

    void glyphPixmapFollowsThePixelRatio();
    void glyphsAreDrawnOnceForEachInk();
    void titleButtonsInTheDesktopsManner();
    void maximizeButtonShowsTheWindowState();
    void headerPicturesAreBuiltIn();
    void logoOfTheHostedForms_data();
    void logoOfTheHostedForms();
    void sameLogoTwiceChangesNothing();
    void formSettingItsLogoUpdatesTheHeader();

private:
    std::unique_ptr<HostingFixture> m_fixture;
};

void tst_HostingBranding::init()
{
    m_fixture = std::make_unique<HostingFixture>();
    writePicture(TESK::getTemplateDir() + QStringLiteral("/kunde.png"), Qt::red);
    writePicture(TESK::getTemplateDir() + QStringLiteral("/andere.png"), Qt::blue);
    // A picture beside the client's directory, which no logo name may reach.
    writePicture(QDir(TESK::getTemplateDir()).absoluteFilePath(QStringLiteral("../outside.png")), Qt::green);
}

void tst_HostingBranding::cleanup()
{
    m_fixture.reset();
    // This picture lies outside the template directory, so it is removed by name. The result is
    // ignored, as the file may be absent if init() failed early.
    QFile::remove(QDir(TESK::getTemplateDir()).absoluteFilePath(QStringLiteral("../outside.png")));
}

void tst_HostingBranding::glyphPixmapFollowsThePixelRatio()
{
    // A logical 10 x 10 square: 10 at ratio 1, 13 at 1.25 (12.5 rounded away from zero), 20 at 2.
    const qreal ratio = qApp->devicePixelRatio();
    // Keyed by whole percent, so the lookup does not depend on comparing floating-point ratios. A
    // ratio without an entry stops at the check below instead of being compared with a default
    // side of 0.
    const QHash<int, int> sides{{100, 10}, {125, 13}, {200, 20}};
    const int percent = int(std::lround(ratio * 100));
    QVERIFY2(sides.contains(percent), qPrintable(QString::number(ratio)));
    for (const TitleGlyph glyph : {Minimize, Maximize, Restore, Close}) {
        const QList<QSize> sizes = titleButtonIcon(glyph).availableSizes();
        // A single size means the icon carries one pixmap made for the current ratio, with no
        // second size to scale from.
        QCOMPARE(sizes.size(), 1);
        QCOMPARE(sizes.first(), QSize(sides.value(percent), sides.value(percent)));
        // Drawn in the theme's text colour.
        const QImage image = imageOf(titleButtonIcon(glyph));
        // One matching pixel is enough, because antialiased edges are blends. Alpha above 100
        // leaves out faint edge pixels, and the tolerance of 12 per channel accepts 88 to 112 for
        // a text value of 100.
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const QColor text = ThemeColors::textColor();
                inked = pixel.alpha() > 100 && std::abs(pixel.red() - text.red()) <= 12
                        && std::abs(pixel.green() - text.green()) <= 12 && std::abs(pixel.blue() - text.blue()) <= 12;
            }
        }
        QVERIFY2(inked, qPrintable(QString::number(int(glyph))));
    }
    // The four glyphs differ from each other.
    QVERIFY(imageOf(titleButtonIcon(Minimize)) != imageOf(titleButtonIcon(Maximize)));
    QVERIFY(imageOf(titleButtonIcon(Maximize)) != imageOf(titleButtonIcon(Restore)));
    QVERIFY(imageOf(titleButtonIcon(Restore)) != imageOf(titleButtonIcon(Close)));
}

void tst_HostingBranding::glyphsAreDrawnOnceForEachInk()
{
    // Every window asks for the same glyphs: drawn once, until the theme's text colour changes.
    const QIcon first = titleButtonIcon(Close);
    // Copies of one QIcon share their cache key, so equal keys show that the stored icon was
    // handed out again, not a new one that merely looks the same.
    QCOMPARE(titleButtonIcon(Close).cacheKey(), first.cacheKey());
    QVERIFY(titleButtonIcon(Minimize).cacheKey() != first.cacheKey());
    // Only the theme's colours switch: the application's style and palette stay for the tests
    // after this one.
    const QColor before = ThemeColors::textColor();
    const bool dark = ThemeColors::isDarkMode();
    ThemeColors::setDarkMode(!dark);
    const QColor after = ThemeColors::textColor();
    const QIcon switched = titleButtonIcon(Close);
    // Switched back before the checks: a failing QVERIFY returns at once and would leave the wrong
    // theme to the cases after this one. The icon in "switched" keeps its pixels and can still be
    // examined.
    ThemeColors::setDarkMode(dark);
    QVERIFY(after != before);
    QVERIFY(switched.cacheKey() != first.cacheKey());
    QVERIFY(imageOf(switched) != imageOf(first));
    // The close glyph's cross runs through the middle of the square.
    const QImage ink = imageOf(switched);
    const QColor centre = ink.pixelColor(ink.width() / 2, ink.height() / 2);
    QVERIFY(centre.alpha() > 100);
    QVERIFY2(std::abs(centre.red() - after.red()) <= 12 && std::abs(centre.green() - after.green()) <= 12
                 && std::abs(centre.blue() - after.blue()) <= 12,
             qPrintable(centre.name()));
    // Back in the first ink the first key returns, so the icon drawn for an earlier ink has to be
    // kept while another ink is in use.
    QCOMPARE(titleButtonIcon(Close).cacheKey(), first.cacheKey());
}

void tst_HostingBranding::titleButtonsInTheDesktopsManner()
{
    // Searched as a substring without regard to case, because the variable can be a
    // colon-separated list such as "ubuntu:KDE".
    const bool kde = qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("kde"), Qt::CaseInsensitive);
    QCOMPARE(breezeTitleButtons(), kde);
    HostingWindow *window = m_fixture->window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QStringList names;
    for (QToolButton *button : window->titleRow()->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        names << button->objectName();
        QCOMPARE(button->size(), kde ? QSize(24, 24) : QSize(46, 32));
        QCOMPARE(button->iconSize(), QSize(10, 10));
        // Without a focus policy, a click on a title button does not take the keyboard focus from
        // the field being edited.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(names, (QStringList{"minimizeButton", "maximizeButton", "closeButton"}));
    // The 24 px buttons leave 8 px of the 32 px row free, 4 on each side when centred, which
    // equals the right margin. The plain buttons fill the row's height and reach its right end.
    QCOMPARE(window->titleRow()->layout()->contentsMargins().right(), kde ? 4 : 0);
    QCOMPARE(window->titleRow()->height(), 32);
    const QString ratio = QString::number(int(std::lround(qApp->devicePixelRatio() * 100)));
    const QString shot = QStringLiteral("title-row-%1-%2").arg(kde ? QStringLiteral("kde") : QStringLiteral("plain"), ratio);
    saveScreenshot(window->titleRow(), shot);
    // Under the mouse each button lies on a shade, the close button's red; Breeze-style ones are
    // round, with a margin. Drawn as under the mouse: the offscreen platform does not always send
    // a button the pointer's enter.
    const QPoint onShade = kde ? QPoint(12, 5) : QPoint(2, 2);
    for (const char *name : {"minimizeButton", "closeButton"}) {
        auto *button = window->titleRow()->findChild<QToolButton *>(QString::fromLatin1(name));
        // grab() returns device pixels, so the logical point is scaled: (12, 5) becomes (15, 6) at
        // ratio 1.25, as QPoint rounds. The resting colour has to be read before the attribute is
        // set.
        const QColor resting = button->grab().toImage().pixelColor(onShade * qApp->devicePixelRatio());
        button->setAttribute(Qt::WA_UnderMouse);
        const QColor hovered = button->grab().toImage().pixelColor(onShade * qApp->devicePixelRatio());
        if (qstrcmp(name, "closeButton") == 0)
            QCOMPARE(hovered.name(), kde ? QStringLiteral("#da4453") : QStringLiteral("#c42b1c"));
        else
            QVERIFY2(hovered != resting, qPrintable(hovered.name()));
        saveScreenshot(window->titleRow(), shot + QLatin1Char('-') + QLatin1String(name) + QStringLiteral("-hovered"));
        // Cleared so that the next button's screenshot shows one hovered button, not two.
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
}

void tst_HostingBranding::maximizeButtonShowsTheWindowState()
{
    ScreenHandler *program = m_fixture->program(10);
    HostingWindow *window = m_fixture->window();
    HostingFixture::add(window, m_fixture->form(program, QStringLiteral("f_kunde")));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *maximize = window->titleRow()->findChild<QToolButton *>(QStringLiteral("maximizeButton"));
    QCOMPARE(imageOf(maximize->icon()), imageOf(titleButtonIcon(Maximize)));
    maximize->click();
    // The window system may confirm the new state later, hence the polling. The icon is then
    // compared without a wait of its own, so it has to follow the state change directly.
    QTRY_VERIFY(window->isMaximized());
    QCOMPARE(imageOf(maximize->icon()), imageOf(titleButtonIcon(Restore)));
    maximize->click();
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(imageOf(maximize->icon()), imageOf(titleButtonIcon(Maximize)));
}

void tst_HostingBranding::headerPicturesAreBuiltIn()
{
    // The header picture about seven times as wide as high, the logos about 2.4 times.
    for (const char *path : {":pics/svg/brisel_erp_header.svg", ":pics/svg/brisel_logo_dark.svg",
                             ":pics/svg/brisel_logo_light.svg"}) {
        const QPixmap picture = renderSvg(QString::fromLatin1(path), 50);
        // Checked before the division, because a null pixmap has height 0.
        QVERIFY2(!picture.isNull(), path);
        const double ratio = double(picture.width()) / picture.height();
        // At height 50 this accepts header widths between 300 and 400 and logo widths between 110
        // and 130.
        QVERIFY2(QByteArray(path).contains("header") ? ratio > 6 && ratio < 8 : ratio > 2.2 && ratio < 2.6, path);
    }
    QVERIFY(renderSvg(QStringLiteral(":pics/svg/no_such_picture.svg"), 25).isNull());
    QCOMPARE(renderSvg(QStringLiteral(":pics/svg/brisel_logo_light.svg"), 45).size(), QSize(108, 45));
}

void tst_HostingBranding::logoOfTheHostedForms_data()
{
    QTest::addColumn<QString>("firstCompany");
    QTest::addColumn<QString>("secondCompany");
    QTest::addColumn<QString>("firstLogo");
    QTest::addColumn<QString>("secondLogo");
    QTest::addColumn<QString>("shown"); // empty: the product's own logo
    // A form without a logo does not count against the other's. The expected value is the full
    // path as the form gave it, although the picture comes from the file of that name in the
    // template directory.
    QTest::newRow("one company, one logo, one form without") << "C" << "C" << "/srv/logos/kunde.png" << ""
                                                             << "/srv/logos/kunde.png";
    QTest::newRow("two companies, the same logo: the default") << "C" << "D" << "/srv/logos/kunde.png"
                                                                << "/srv/logos/kunde.png" << "";
    QTest::newRow("two logos of one company: the default") << "C" << "C" << "/srv/kunde.png" << "/srv/andere.png"
                                                            << "";
    QTest::newRow("a logo missing in the client's directory") << "C" << "C" << "/srv/fehlt.png" << "" << "";
    QTest::newRow("a name that is \"..\"") << "C" << "C" << "/srv/logos/.." << "" << "";
    // init() puts a green outside.png one level above the template directory. Only the name is
    // looked up inside the directory, where no such file exists, so the default appears.
    QTest::newRow("a path out of the directory reads only its name")
        << "C" << "C" << "../../outside.png" << "" << "";
    QTest::newRow("no logo at all") << "C" << "C" << "" << "" << "";
}

void tst_HostingBranding::logoOfTheHostedForms()
{
    QFETCH(QString, firstCompany);
    QFETCH(QString, secondCompany);
    QFETCH(QString, firstLogo);
    QFETCH(QString, secondLogo);
    QFETCH(QString, shown);
    ScreenHandler *first = m_fixture->program(10, nullptr, true, firstCompany);
    ScreenHandler *second = m_fixture->program(20, nullptr, true, secondCompany);
    HostingWindow *window = m_fixture->window();
    FglForm *a = m_fixture->form(first, QStringLiteral("f_a"));
    FglForm *b = m_fixture->form(second, QStringLiteral("f_b"));
    // Both logos are set before the forms join the window, so adding a form has to evaluate them.
    // formSettingItsLogoUpdatesTheHeader() covers the opposite order.
    a->setLogo(firstLogo);
    b->setLogo(secondLogo);
    HostingFixture::add(window, a);
    HostingFixture::add(window, b);
    QCOMPARE(window->logoPath(), shown);
    const QImage logo = window->logoLabel()->pixmap().toImage();
    QCOMPARE(logo.height(), 45);
    const QColor middle = logo.pixelColor(logo.width() / 2, logo.height() / 2);
    // The default is compared as a whole image, a customer's logo by its middle pixel. Red fits
    // because kunde.png is the only file the rows expect to see; a row showing another picture
    // needs its own colour here.
    if (shown.isEmpty())
        QCOMPARE(logo, renderSvg(BrandingHeader::defaultLogoPath(), 45).toImage());
    else
        QCOMPARE(middle, QColor(Qt::red));
    window->resize(700, 300);
    window->show();
    saveScreenshot(window, QStringLiteral("hosting-window-logo-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
}

void tst_HostingBranding::sameLogoTwiceChangesNothing()
{
    HostingWindow *window = m_fixture->window();
    window->showLogo(QStringLiteral("kunde.png"));
    // A pixmap's cache key changes when the label gets a newly loaded one, so an equal key after
    // the second call shows that the picture was not loaded again.
    const qint64 key = window->logoLabel()->pixmap().cacheKey();
    window->showLogo(QStringLiteral("kunde.png"));
    QCOMPARE(window->logoLabel()->pixmap().cacheKey(), key);
    // A new path whose file is missing: back to the default.
    window->showLogo(QStringLiteral("fehlt.png"));
    // The path is emptied too, so logoPath() names a logo only while its picture is the one shown.
    QCOMPARE(window->logoPath(), QString());
    QCOMPARE(window->logoLabel()->pixmap().toImage(), renderSvg(BrandingHeader::defaultLogoPath(), 45).toImage());
}

void tst_HostingBranding::formSettingItsLogoUpdatesTheHeader()
{
    ScreenHandler *program = m_fixture->program(10, nullptr, true, QStringLiteral("C"));
    HostingWindow *window = m_fixture->window();
    FglForm *form = m_fixture->form(program, QStringLiteral("f_a"));
    HostingFixture::add(window, form);
    QCOMPARE(window->logoPath(), QString());
    // Nothing is called on the window here: the form's own change has to reach the header of the
    // window that hosts it.
    form->setLogo(QStringLiteral("/srv/logos/andere.png"));
    QCOMPARE(window->logoPath(), QStringLiteral("/srv/logos/andere.png"));
    const QImage logo = window->logoLabel()->pixmap().toImage();
    QCOMPARE(logo.pixelColor(logo.width() / 2, 20), QColor(Qt::blue));
}

TESK_TEST_MAIN(tst_HostingBranding)
#include "tst_hostingbranding.moc"
