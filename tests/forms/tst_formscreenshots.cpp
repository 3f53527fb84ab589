/*
 * Lays out each fixture form in a real window and checks that it draws something and that its
 * screenshot can be saved. The data function gives one row per fixture, so a failure names the
 * form.
 */
#include "TestMain.h"

#include "FormFixtures.h"

#include "FglForm.h"
#include "Screenshot.h"

#include <QDomDocument>
#include <QImage>
#include <QWindow>

class tst_FormScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void fixtureFormIsShown_data();
    void fixtureFormIsShown();
};

void tst_FormScreenshots::fixtureFormIsShown_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = {QStringLiteral("customer"), QStringLiteral("orders"), QStringLiteral("folder"),
                               QStringLiteral("splitter")};
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << file;
}

void tst_FormScreenshots::fixtureFormIsShown()
{
    QFETCH(QString, file);
    const QString xml = fixture(file + QStringLiteral(".xml"));
    QVERIFY(!xml.isEmpty());

    FglForm form(QStringLiteral("w_") + file, 0, 0);
    form.setWindowTitle(file);
    form.setFormLayout(document(xml));
    const QFontMetrics metrics(form.font());
    const int width = form.formWidget()->property("formWidth").toInt() * metrics.averageCharWidth();
    const int height = form.formWidget()->property("formHeight").toInt() * metrics.height();
    // The form's size in characters becomes pixels through the font. The lower limits apply before
    // the extra 80 are added: a computed height of 64 becomes 120, then 200.
    form.resize(std::max(width, 300), std::max(height, 120) + 80);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.windowHandle() && form.windowHandle()->isExposed());
    QTest::qWait(50);

    const QImage picture = form.grab().toImage();
    QVERIFY(!picture.isNull());
    // Looks at every fourth pixel in both directions and stops at the third distinct colour, so a
    // picture with enough colours is rarely scanned to its end.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height() && colours.size() < 3; y += 4) {
        for (int x = 0; x < picture.width() && colours.size() < 3; x += 4)
            colours.insert(picture.pixel(x, y));
    }
    QVERIFY2(colours.size() >= 3, "the window shows more than a plain background");
    QVERIFY(!saveScreenshot(&form, QStringLiteral("form-") + file).isEmpty());
    form.setAllowClose(true);
}

TESK_TEST_MAIN(tst_FormScreenshots)
#include "tst_formscreenshots.moc"
