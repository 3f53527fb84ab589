/*
 * Drives a real form through theme changes and judges it by the pixels it paints. The first case
 * opens the form through a ScreenHandler and compares it after each switch of preference or
 * desktop; the other two go on with that same form, so they cannot run without it. Expected
 * colours come partly from fixed values and partly from the theme classes, and screenshots are
 * saved along the way. The fake portal has to be started before the theme manager is first used,
 * because the manager takes its scheme from it.
 */
#include "TestMain.h"

#include "Action.h"
#include "ActionMenu.h"
#include "ButtonStyle.h"
#include "CheckBox.h"
#include "FakeDesktopPortal.h"
#include "FglForm.h"
#include "RingMenu.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>

// One form through the theme changes, under a window manager with real fonts: light, dark,
// following a dark desktop, and after the desktop turned light, without reopening the form.
class tst_ThemeScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formFollowsTheTheme();
    void ringMenuOptionsShowPictures();
    void actionPanelFollowsTheTheme();

private:
    void openForm();
    void checkLook(bool dark, const QString &shot);
    QWidget *field(const QString &name) const;
    QPushButton *option(const QString &text) const;
    static int pixelsOf(const QImage &image, const QColor &colour);
    static QColor emptyPartOf(QWidget *field);

    FakeDesktopPortal m_portal;
    std::unique_ptr<ScreenHandler> m_handler;
    // Turns null by itself when the form is deleted. This lets cleanupTestCase and the later cases
    // test whether the form exists without owning it.
    QPointer<FglForm> m_form;
};

void tst_ThemeScreenshots::initTestCase()
{
    QString error;
    // Comes before the first ThemeManager::instance(), so the manager starts on a dark desktop.
    // The System step of formFollowsTheTheme counts on that.
    QVERIFY2(m_portal.start(1, &error), qPrintable(error));
    // As the main window does at start-up.
    ThemeManager::instance()->applyTheme();
    ScreenHandler::setRecording(false);
}

void tst_ThemeScreenshots::cleanupTestCase()
{
    // The form is allowed to close before the handler is destroyed. The pointer is null if no form
    // was opened or it has already gone.
    if (m_form)
        m_form->setAllowClose(true);
    m_handler.reset();
}

// Needs an open form. Gives null when the object found is not a widget; openForm() checks the five
// names the look depends on, so later callers use the result directly.
QWidget *tst_ThemeScreenshots::field(const QString &name) const
{
    return qobject_cast<QWidget *>(m_form->findFieldByName(name));
}

// Finds a button of the form's current ring menu by its visible text. Gives null without a menu or
// a match, and the first match if two buttons share a text.
QPushButton *tst_ThemeScreenshots::option(const QString &text) const
{
    RingMenu *menu = m_form->menu();
    if (!menu)
        return nullptr;
    for (QPushButton *button : menu->findChildren<QPushButton *>()) {
        // text() returns a copy, so taking out the mnemonic marks leaves the button alone: "&Ok"
        // is found as "Ok".
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

// Counts exact matches of red, green and blue, ignoring alpha. Blended pixels along the edges of
// an icon do not count, so callers ask for a minimum and not for an exact number.
int tst_ThemeScreenshots::pixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    }
    return count;
}

// Reads one pixel, 6 in from the right at half height: an image of 100 by 20 is sampled at (94,
// 10). A value long enough to reach that point would give the text colour instead, so the fields
// sampled get one letter each in openForm().
QColor tst_ThemeScreenshots::emptyPartOf(QWidget *field)
{
    // Right of the short value, away from the frame.
    const QImage image = field->grab().toImage();
    return image.pixelColor(image.width() - 6, image.height() / 2);
}

void tst_ThemeScreenshots::openForm()
{
    // The variable must hold the root of the source tree. Without it the path starts at /tests and
    // the check on opening the file fails.
    QFile file(qEnvironmentVariable("TESK_TEST_SOURCE_DIR") + QStringLiteral("/tests/style/fixtures/theme.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The order matters: the window has to exist before currForm() can return its form, the XML
    // creates the fields, and only then can the fields be given values.
    m_handler = std::make_unique<ScreenHandler>();
    m_handler->createWindow(QStringLiteral("Farben"), QString(), 0, 0, 0, 0, QStringLiteral("w_theme"),
                            QStringLiteral("1"));
    m_form = m_handler->currForm();
    QVERIFY(m_form);
    m_handler->handleXMLForm(QStringLiteral("theme"), QString::fromUtf8(file.readAll()), true);
    m_handler->setFieldBuffer({QStringLiteral("t.red")}, {QStringLiteral("R")}, 0x100);
    m_handler->setFieldBuffer({QStringLiteral("t.blue")}, {QStringLiteral("B")}, 0x400);
    m_handler->setFieldBuffer({QStringLiteral("t.yellow")}, {QStringLiteral("G")}, 0x300);
    // 0x1100 is the 0x100 of t.red plus the bit 0x1000. The difference shows in checkLook(): t.red
    // keeps the normal input background, while t.reverse gets a red tint as its background.
    m_handler->setFieldBuffer({QStringLiteral("t.reverse")}, {QStringLiteral("I")}, 0x1100);
    m_handler->createMenu(QStringLiteral("Auswahl"), QString(), QStringLiteral("ring"), QString());
    m_handler->createMenuButton(1, QStringLiteral("Ok"), QStringLiteral("confirm"), {});
    m_handler->createMenuButton(2, QStringLiteral("Abbrechen"), QStringLiteral("cancel"), {});
    m_handler->createMenuButton(3, QStringLiteral("Suchen"), QStringLiteral("search"), {});
    m_handler->createMenuButton(4, QStringLiteral("Verkauf"), QStringLiteral("sales"), {});
    QVERIFY(m_form->menu());
    m_form->menu()->setVisible(true);
    m_form->menu()->setEnabled(true);
    m_form->resize(760, 420);
    m_form->show();
    // The pixel checks and screenshots need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    // No field keeps the focus: a focused field shows the focus colour.
    for (const char *name : {"t.red", "t.blue", "t.yellow", "t.reverse", "t.active"})
        QVERIFY2(field(QString::fromLatin1(name)), name);
    m_form->setFocus();
    QTRY_VERIFY(!field(QStringLiteral("t.reverse"))->hasFocus());
}

// Holds for the form as it stands, so it can be repeated after each theme change. The dark
// argument selects the fixed colours; the others are asked from the theme classes, which follow
// the current mode, and this is why the mode itself is checked first.
void tst_ThemeScreenshots::checkLook(bool dark, const QString &shot)
{
    QCOMPARE(ThemeColors::isDarkMode(), dark);
    QCOMPARE(emptyPartOf(field(QStringLiteral("t.reverse"))).name(),
             dark ? QStringLiteral("#5f3f3f") : QStringLiteral("#ffc6c6"));
    // The colour fields draw on the input background of the theme.
    QCOMPARE(emptyPartOf(field(QStringLiteral("t.red"))).name(), ThemeColors::inputFieldBackground().name());
    QPushButton *cancel = option(QStringLiteral("Abbrechen"));
    QPushButton *sales = option(QStringLiteral("Verkauf"));
    QPushButton *ok = option(QStringLiteral("Ok"));
    QVERIFY(cancel && sales && ok);
    // The three icon colours are the same in light and dark. More than 400 matching pixels is more
    // than a solid square of 20 by 20, so a few stray pixels cannot pass.
    QVERIFY2(pixelsOf(cancel->grab().toImage(), QColor("#984423")) > 400, "the Cancel icon is not on its colour");
    QVERIFY2(pixelsOf(sales->grab().toImage(), QColor("#a26935")) > 400, "the sales icon is not on its colour");
    QVERIFY2(pixelsOf(ok->grab().toImage(), QColor("#7aa186")) > 400, "the Ok icon is not on its colour");
    // The option buttons follow the theme's button colours.
    QCOMPARE(cancel->grab().toImage().pixelColor(cancel->width() - 4, cancel->height() / 2).name(),
             ButtonStyle::buttonBackground(ButtonStyle::Cancel));
    auto *box = qobject_cast<CheckBox *>(field(QStringLiteral("t.active")));
    QVERIFY(box);
    // Asks the box's own style and not the application's, since that is the one the form's style
    // sheet could affect.
    QCOMPARE(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box), 17);
    // Palettes of the form's parts survive the change of the form's own style sheet.
    QStatusBar *bar = m_form->statusBar();
    QVERIFY(bar);
    QCOMPARE(bar->grab().toImage().pixelColor(bar->width() / 2, bar->height() - 3).name(),
             ThemeColors::statusBarBackground().name());
    // An empty result means that no picture was saved, which counts as a failure.
    QVERIFY(!saveScreenshot(m_form, shot).isEmpty());
}

void tst_ThemeScreenshots::formFollowsTheTheme()
{
    ThemeManager *themes = ThemeManager::instance();
    themes->setTheme(ThemeManager::Light);
    openForm();
    const FglForm *opened = m_form;
    checkLook(false, QStringLiteral("theme-light"));

    themes->setTheme(ThemeManager::Dark);
    checkLook(true, QStringLiteral("theme-dark"));

    // The theme in effect stays dark here, since the portal answered 1 at the start; the look must
    // survive the change of preference alone.
    themes->setTheme(ThemeManager::System);
    checkLook(true, QStringLiteral("theme-system-dark"));

    // Created after the last setTheme(), so the signal waited for can only come from the desktop's
    // turn to light.
    QSignalSpy changed(themes, &ThemeManager::themeChanged);
    m_portal.announce(2);
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.constLast().at(0).value<ThemeManager::Theme>(), ThemeManager::Light);
    // The same address as at the start shows that the form was recoloured in place and not
    // replaced by a new one.
    QCOMPARE(m_form.data(), opened);
    checkLook(false, QStringLiteral("theme-system-switched"));
}

void tst_ThemeScreenshots::ringMenuOptionsShowPictures()
{
    QVERIFY(m_form);
    m_handler->createMenu(QStringLiteral("Bearbeiten"), QString(), QStringLiteral("ring"), QString());
    // Pairs of option text and expected picture. The picture is not passed to createMenuButton(),
    // which gets the text twice, so the program has to find it from the text; the second column is
    // there to build the expected image.
    const QList<std::pair<QString, QString>> options = {
        {QStringLiteral("Suchen"), QStringLiteral("suchen")},       {QStringLiteral("Neu"), QStringLiteral("neu")},
        {QStringLiteral("Ändern"), QStringLiteral("aendern")},      {QStringLiteral("Löschen"), QStringLiteral("loeschen")},
        {QStringLiteral("Drucken"), QStringLiteral("drucken")},     {QStringLiteral("Ende"), QStringLiteral("abbrechen_rot")},
        {QStringLiteral("Help"), QStringLiteral("help")}};
    int id = 10;
    for (const auto &entry : options)
        m_handler->createMenuButton(id++, entry.first, entry.first, {});
    m_form->menu()->setVisible(true);
    m_form->menu()->setEnabled(true);
    for (const auto &[text, picture] : options) {
        QPushButton *button = option(text);
        QVERIFY2(button, qPrintable(text));
        QVERIFY2(!button->icon().isNull(), qPrintable(text));
        // The option shows the table's picture for it, drawn white on the button colour.
        const ButtonStyle::Type type = ButtonStyle::detectType(text, picture);
        const QSize size = button->iconSize();
        // Rendered at the button's own icon size, so the two images can be compared pixel by
        // pixel.
        const QImage expected = ButtonStyle::createIcon(QStringLiteral(":pics/svg/%1.svg").arg(picture), type,
                                                        ButtonStyle::detectModuleColor(text, picture))
                                    .pixmap(size)
                                    .toImage();
        QCOMPARE(button->icon().pixmap(size).toImage(), expected);
        QFile svg(QStringLiteral(":pics/svg/%1.svg").arg(picture));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        // A text element in the SVG source would mean that the picture draws letters, which an
        // image comparison alone cannot reveal.
        QVERIFY2(!svg.readAll().contains("<text"), qPrintable(text + QStringLiteral(" shows letters")));
    }
    QVERIFY(!saveScreenshot(m_form->menu(), QStringLiteral("ringmenu-pictures")).isEmpty());
}

void tst_ThemeScreenshots::actionPanelFollowsTheTheme()
{
    QVERIFY(m_form);
    ThemeManager *themes = ThemeManager::instance();
    themes->setTheme(ThemeManager::Light);
    auto *panel = new ActionMenu(QString(), QString(), nullptr);
    m_form->setActionMenu(panel);
    m_form->setActionMenuEnabled(true);
    // An empty key means that the action gets no accelerator, as for OK.
    const struct
    {
        const char *name, *text, *key;
        ButtonStyle::Type type;
    } buttons[] = {{"accept", "OK", "", ButtonStyle::Ok},
                   {"abbruch", "Abbrechen", "Escape", ButtonStyle::Cancel},
                   {"suchen", "Suchen", "F5", ButtonStyle::Neutral}};
    QList<QPushButton *> made;
    for (const auto &button : buttons) {
        auto *action = new Action(QString::fromLatin1(button.name), QString::fromLatin1(button.text), m_form);
        if (*button.key)
            action->setAcceleratorName(QString::fromLatin1(button.key));
        // Appended in table order, so made.at(i) belongs to buttons[i]; the colour checks below
        // pair them by index.
        made.append(panel->createButton(action->name(), action->text(), QString(), action, -1));
    }
    // Layout happens in the event loop. A button that has no width yet would give no usable pixel.
    QTRY_VERIFY(std::all_of(made.begin(), made.end(),
                            [](QPushButton *button) { return button->isVisible() && button->width() > 0; }));
    // Laid out in the panel's order, one below the other.
    QTRY_VERIFY(made.at(0)->geometry().bottom() < made.at(1)->y()
                && made.at(1)->geometry().bottom() < made.at(2)->y());
    // The theme is already Light, so the first round checks the buttons as they were created, and
    // the second checks that existing buttons are recoloured.
    for (const auto theme : {ThemeManager::Light, ThemeManager::Dark}) {
        themes->setTheme(theme);
        // Each button on its type's colour, in the theme's shade.
        for (int i = 0; i < made.size(); ++i) {
            // Sampled 4 pixels from the right edge at half height, beside the centred content: a
            // button of 100 by 30 is read at (96, 15).
            QPushButton *button = made.at(i);
            QCOMPARE(button->grab().toImage().pixelColor(button->width() - 4, button->height() / 2).name(),
                     ButtonStyle::buttonBackground(buttons[i].type));
        }
        QVERIFY(!saveScreenshot(panel, theme == ThemeManager::Light ? QStringLiteral("action-panel-light")
                                                                     : QStringLiteral("action-panel-dark"))
                     .isEmpty());
    }
    themes->setTheme(ThemeManager::Light);
    // Under the mouse, on the type's hover colour.
    QPushButton *ok = made.at(0);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    QTest::mouseMove(ok, QPoint(ok->width() / 2, ok->height() / 2));
    // The pointer's arrival and the repaint that follows are both handled in the event loop, so
    // each is waited for; grabbing at once could still show the normal colour.
    QTRY_VERIFY(ok->underMouse());
    QTRY_COMPARE(ok->grab().toImage().pixelColor(ok->width() - 4, ok->height() / 2).name(),
                 ButtonStyle::buttonHover(ButtonStyle::Ok));
    QVERIFY(!saveScreenshot(panel, QStringLiteral("action-panel-ok-hovered")).isEmpty());
}

TESK_TEST_MAIN(tst_ThemeScreenshots)
#include "tst_themescreenshots.moc"
