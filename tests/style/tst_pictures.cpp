#include "TestMain.h"

#include "ButtonStyle.h"
#include "SVGRenderer.h"

#include <QDomDocument>
#include <QImage>
#include <QSvgRenderer>

// The bundled option, action and dialog pictures: every one is a drawing that the renderer can
// recolour, and the options of a ring menu get pictures, not lettering.
class tst_Pictures : public QObject
{
    Q_OBJECT

private slots:
    void everyPictureRecolours_data();
    void everyPictureRecolours();
    void optionsShowPicturesNotLetters_data();
    void optionsShowPicturesNotLetters();
    void blankHasNoDrawing();

private:
    static int whitePixels(const QImage &image);
};

int tst_Pictures::whitePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 0xe0 && c.green() > 0xe0 && c.blue() > 0xe0)
                ++count;
        }
    }
    return count;
}

void tst_Pictures::everyPictureRecolours_data()
{
    QTest::addColumn<QString>("path");
    // Every picture of the table; the table has about 150, a handful would mean it was not read.
    QFile table(qEnvironmentVariable("TESK_TEST_SOURCE_DIR") + QStringLiteral("/resources/pictures/pictures.table"));
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
    int rows = 0;
    while (!table.atEnd()) {
        const QStringList words = QString::fromUtf8(table.readLine()).simplified().split(QLatin1Char(' '));
        if (words.size() < 2 || words.first().startsWith(QLatin1Char('#')) || words.at(1) == QLatin1String("empty"))
            continue;
        QTest::newRow(qPrintable(words.first())) << QStringLiteral(":/pics/svg/%1.svg").arg(words.first());
        ++rows;
    }
    QVERIFY(rows > 100);
}

void tst_Pictures::everyPictureRecolours()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QDomDocument document;
    QVERIFY2(document.setContent(text), "not well-formed XML");
    QVERIFY(QSvgRenderer(text).isValid());
    // The renderer recolours attributes only: nothing may keep its colour in a style.
    QVERIFY(!text.contains("style="));
    QVERIFY(!text.contains("<style"));
    // White on the neutral button colour, as an option button shows it.
    const QImage image = ButtonStyle::createIcon(path, ButtonStyle::Neutral).pixmap(QSize(40, 40)).toImage();
    QCOMPARE(image.pixelColor(0, 0).name(), QStringLiteral("#647684"));
    QVERIFY2(whitePixels(image) >= 20, "the symbol is not drawn white");
}

void tst_Pictures::optionsShowPicturesNotLetters_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"suchen", "neu", "aendern", "korrigieren", "loeschen", "drucken", "abbrechen_rot",
                             "ende", "help", "ja", "nein", "ok_F12", "escape", "kalender", "modulsprung", "info",
                             "speichern", "datum", "zurueck", "vor"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_Pictures::optionsShowPicturesNotLetters()
{
    QFETCH(QString, name);
    QFile file(QStringLiteral(":/pics/svg/%1.svg").arg(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), "no picture");
    QDomDocument document;
    QVERIFY(document.setContent(file.readAll()));
    QCOMPARE(document.elementsByTagName(QStringLiteral("text")).size(), 0);
    QVERIFY(document.elementsByTagName(QStringLiteral("path")).size()
                + document.elementsByTagName(QStringLiteral("rect")).size()
            > 0);
}

void tst_Pictures::blankHasNoDrawing()
{
    SVGRenderer renderer(QStringLiteral(":/pics/svg/blank.svg"), QSize(40, 40));
    renderer.setBackground(QStringLiteral("#647684"));
    renderer.setColor(QStringLiteral("white"));
    QCOMPARE(whitePixels(renderer.getImage().toImage()), 0);
}

TESK_TEST_MAIN(tst_Pictures)
#include "tst_pictures.moc"
