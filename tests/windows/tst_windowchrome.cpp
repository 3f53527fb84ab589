#include "TestMain.h"

#include "BrandingHeader.h"
#include "HostingFixture.h"
#include "ResizeGrip.h"
#include "StatusBar.h"
#include "ThemeColors.h"

#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

// What a fresh window of one form and one field is made of: parts a window rarely shows come
// with their first use, and only a few widgets carry a style sheet of their own (each is parsed
// and matched again for every window).
class tst_WindowChrome : public QObject
{
    Q_OBJECT

private slots:
    void rareChromeComesWithFirstUse();
    void formHeaderComesWithStandaloneShow();
    void themeSheetMeetsAPolishedForm();
    void bandLooksTheSameWithoutItsSheet();
    void gripsStayOutOfTheTitleRowSheet();
};

namespace {

QStringList ownSheets(QWidget *top)
{
    QStringList owners;
    for (QWidget *widget : top->findChildren<QWidget *>()) {
        if (!widget->styleSheet().isEmpty())
            owners << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
    }
    owners.sort();
    return owners;
}

} // namespace

void tst_WindowChrome::rareChromeComesWithFirstUse()
{
    HostingFixture fixture;
    ScreenHandler *program = fixture.program(10);
    HostingWindow *window = fixture.window();
    FglForm *form = fixture.form(program, QStringLiteral("one"));
    auto *field = new QLineEdit(form);
    field->show();
    HostingFixture::add(window, form);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QVERIFY(window->findChildren<QProgressBar *>().isEmpty());
    const QStringList fresh = ownSheets(window);
    // The tab bar (the tabs' look) and the form, whose sheet holds its frame's rules; the title
    // buttons draw themselves, the window's header fills itself with its colour, and the form's
    // own header is not built while it is hosted.
    QCOMPARE(fresh, (QStringList{"FglForm#one", "QTabBar#"}));
    QVERIFY(!form->findChild<BrandingHeader *>());

    // The drop highlight is made the first time a tab is dragged over the window.
    QWidget *highlight = window->dropHighlight();
    QVERIFY(highlight->isHidden());
    QCOMPARE(window->dropHighlight(), highlight);
    QCOMPARE(ownSheets(window).size(), fresh.size() + 1);

    auto *bar = form->findChild<StatusBar *>();
    QVERIFY(bar);
    bar->showProgress(QStringLiteral("Loading"));
    QCOMPARE(window->findChildren<QProgressBar *>().size(), 1);
    QVERIFY(bar->isProgressVisible());
}

// The form's header band is built when the form first shows on its own, with the logo it was
// given while hosted.
void tst_WindowChrome::formHeaderComesWithStandaloneShow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage red(90, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QVERIFY(red.save(logo));

    HostingFixture fixture;
    ScreenHandler *program = fixture.program(10);
    HostingWindow *window = fixture.window();
    FglForm *form = fixture.form(program, QStringLiteral("one"));
    FglForm *other = fixture.form(program, QStringLiteral("two"));
    auto *field = new QLineEdit(form);
    field->show();
    HostingFixture::add(window, form);
    HostingFixture::add(window, other);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    form->setHeaderLogo(logo);
    QVERIFY(!form->findChild<BrandingHeader *>());

    window->removeForm(form);
    form->resize(400, 300);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QList<BrandingHeader *> headers = form->findChildren<BrandingHeader *>();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(form->headerWidget(), headers.front());
    QVERIFY(headers.front()->isVisible());
    QCOMPARE(headers.front()->geometry(), QRect(0, 0, 400, BrandingHeader::bandHeight));
    const QImage shown = form->logoLabel()->pixmap().toImage();
    QCOMPARE(shown.height(), 43);
    QCOMPARE(shown.pixelColor(10, 10), QColor(Qt::red));
    delete form;
}

namespace {

// Keeps the widgets that got a style change before they were polished: under a style sheet each
// such change makes the widget's style rules, which its polish then makes again.
class EarlyStyleChanges : public QObject
{
public:
    QList<QPointer<QWidget>> early;

    // The names of those still alive that `within` holds.
    QStringList names(const QWidget *within) const
    {
        QStringList found;
        for (const QPointer<QWidget> &widget : early) {
            if (widget && (widget == within || within->isAncestorOf(widget)))
                found << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
        }
        return found;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange && object->isWidgetType()
            && !static_cast<QWidget *>(object)->testAttribute(Qt::WA_WState_Polished))
            early << static_cast<QWidget *>(object);
        return QObject::eventFilter(object, event);
    }
};

} // namespace

// The window's chrome and the theme's sheet come to widgets polished already: a sheet set on a
// widget not yet polished restyled its tree for nothing, and the polish that followed made the
// rules of every widget under it, and parsed the sheet, a second time. The theme's sheet waits
// for the form's window, and comes to the form polished there.
void tst_WindowChrome::themeSheetMeetsAPolishedForm()
{
    HostingFixture fixture;
    ScreenHandler *program = fixture.program(10);
    EarlyStyleChanges changes;
    qApp->installEventFilter(&changes);
    HostingWindow *window = fixture.window();
    QCOMPARE(changes.names(window), QStringList());
    qApp->removeEventFilter(&changes);

    FglForm *form = fixture.form(program, QStringLiteral("one"));
    const QString theme = form->intendedStyleSheet();
    QVERIFY(!theme.isEmpty());
    QVERIFY(form->styleSheet().isEmpty());
    const QList<QWidget *> chrome = form->findChildren<QWidget *>();
    changes.early.clear();
    qApp->installEventFilter(&changes);
    // The way of a new window's form: parked in its window, laid out there, then its tab.
    window->parkForm(form);
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral(
        "<Form width=\"40\" height=\"2\"><VBox><Grid><FormField name=\"t.f1\" colName=\"f1\" sqlTabName=\"t\" "
        "sqlType=\"CHAR(20)\" fieldId=\"0\" tabIndex=\"1\"><Edit width=\"20\" posX=\"0\" posY=\"0\" "
        "gridWidth=\"20\"/></FormField></Grid></VBox></Form>")));
    form->setFormLayout(document);
    HostingFixture::add(window, form);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    qApp->removeEventFilter(&changes);

    QCOMPARE(form->appliedThemeSheet(), theme);
    QCOMPARE(form->fieldWidgets().size(), 1);
    QStringList formChrome;
    for (const QPointer<QWidget> &widget : changes.early) {
        if (widget && (widget == form || chrome.contains(widget.data())))
            formChrome << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
    }
    QCOMPARE(formChrome, QStringList());
}

// A band alone under a window without a sheet fills itself with its colour; under a sheet (a
// form's theme) or holding a widget of its owner's it keeps its own sheet, which gives the band
// and all it holds the colour whatever the theme says. Both look the same.
void tst_WindowChrome::bandLooksTheSameWithoutItsSheet()
{
    QWidget plainWindow;
    auto *plain = new BrandingHeader(15, 45, &plainWindow);
    QWidget themedWindow;
    themedWindow.setStyleSheet(QStringLiteral("QWidget { background-color: #102030; } QLabel { background-color: red; }"));
    auto *themed = new BrandingHeader(15, 45, &themedWindow);
    QWidget ownedWindow;
    auto *owned = new BrandingHeader(15, 45, &ownedWindow);
    auto *extra = new QLabel;
    owned->addBeforeLogo(extra);

    QVERIFY(plain->styleSheet().isEmpty());
    QVERIFY(!themed->styleSheet().isEmpty());
    QVERIFY(!owned->styleSheet().isEmpty());
    QVERIFY(!owned->autoFillBackground());
    for (QWidget *window : {&plainWindow, &themedWindow, &ownedWindow}) {
        window->resize(500, BrandingHeader::bandHeight);
        window->findChild<BrandingHeader *>()->setGeometry(0, 0, 500, BrandingHeader::bandHeight);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    extra->hide();
    // The filled band is opaque, the other grabs with an alpha channel: the pixels are compared.
    const auto pixels = [](QWidget *band) { return band->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage filled = pixels(plain);
    QCOMPARE(filled.pixelColor(250, 2), ThemeColors::brandingGold());
    QCOMPARE(pixels(themed), filled);
    QCOMPARE(pixels(owned), filled);
}

// The grips are the window's own, above its title row: inside the row each was styled under the
// row's sheet for nothing. The top edge still resizes, and a tab dropped there lands on the row.
void tst_WindowChrome::gripsStayOutOfTheTitleRowSheet()
{
    HostingFixture fixture;
    ScreenHandler *program = fixture.program(10);
    HostingWindow *window = fixture.window();
    HostingFixture::add(window, fixture.form(program, QStringLiteral("one")));
    window->resize(500, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QWidget *row = window->titleRow();
    QVERIFY(window->tabBar()->style()->inherits("QStyleSheetStyle"));
    // The title buttons draw themselves, out of any sheet.
    const QList<QToolButton *> buttons = row->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(buttons.size(), 3);
    for (QToolButton *button : buttons)
        QVERIFY2(!button->style()->inherits("QStyleSheetStyle"), qPrintable(button->objectName()));

    QCOMPARE(window->grips().size(), 8);
    int overTheRow = 0;
    for (QWidget *grip : window->grips()) {
        QCOMPARE(grip->parentWidget(), window);
        QVERIFY2(!grip->style()->inherits("QStyleSheetStyle"), "a grip styled under a sheet");
        const auto *edge = static_cast<ResizeGrip *>(grip);
        if (!(edge->edges() & Qt::TopEdge)) {
            QVERIFY(!grip->acceptDrops());
            continue;
        }
        ++overTheRow;
        QVERIFY(grip->acceptDrops());
        // The grip, not the row beneath it, is what the pointer meets at the window's top edge.
        QVERIFY(row->geometry().contains(grip->geometry()));
        QCOMPARE(window->childAt(grip->geometry().center()), grip);
    }
    QCOMPARE(overTheRow, 3);
}

TESK_TEST_MAIN(tst_WindowChrome)
#include "tst_windowchrome.moc"
