#include "TestMain.h"

#include "HostingFixture.h"
#include "StatusBar.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

// What a fresh window of one form and one field is made of: parts a window rarely shows come
// with their first use, and only a few widgets carry a style sheet of their own (each is parsed
// and matched again for every window).
class tst_WindowChrome : public QObject
{
    Q_OBJECT

private slots:
    void rareChromeComesWithFirstUse();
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
    // The window's and the form's header (whose pictures live under its sheet), the title row
    // (with its tabs' look), the form and its frame (the form's header is hidden while hosted).
    QCOMPARE(fresh, (QStringList{"BrandingHeader#brandingHeader", "BrandingHeader#brandingHeader", "FglForm#one",
                                 "QWidget#fglFormFrame", "QWidget#titleRow"}));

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

TESK_TEST_MAIN(tst_WindowChrome)
#include "tst_windowchrome.moc"
