// The built-in fonts stay unregistered where fontconfig offers the very same files (Debian's
// fonts-open-sans, which the client's fonts are built from): only an identical file may stand in
// for them, and it must draw exactly what the built-in copy draws.
#include "ResourceFont.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QTest>

#include <QtEndian>

#include <utility>

namespace {

const QString regular = QStringLiteral(":/font/OpenSans-Regular.ttf");
const QString semibold = QStringLiteral(":/font/OpenSans-Semibold.ttf");

// An unreadable resource comes back as an empty array, not as an error. For the regular font the
// size check in systemFileLike_data turns that into a failure before rows are built from it.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Size, format, background and text are the same in both runs, so two results differ only if the
// font behind the family name draws differently. The sample mixes umlauts, guillemets, digits, a
// kerning word and ligature candidates to reach more than plain glyphs.
QImage drawn(const QString &family)
{
    QImage image(420, 60, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without the fill two pictures of the same text
    // could compare unequal.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(family);
    font.setPointSizeF(11);
    font.setFixedPitch(true);
    painter.setFont(font);
    painter.drawText(QRect(4, 4, 412, 52), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Grüezi 0123456789 Ärger «Öl» WAVE fi ffl"));
    return image;
}

} // namespace

// The drawing case comes last because it registers application fonts, and it removes them again at
// its end.
class tst_ResourceFont : public QObject
{
    Q_OBJECT

private slots:
    void systemFileLike_data();
    void systemFileLike();
    void systemFileDrawsAsTheBuiltIn();
};

void tst_ResourceFont::systemFileLike_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("found");

    const QByteArray font = resourceBytes(regular);
    QVERIFY(font.size() > 1000);
    // The third table record's checksum, one bit off: the same size, another font.
    QByteArray otherTable = font;
    // An sfnt file has a 12-byte header and then 16-byte table records, each a 4-byte tag followed
    // by the checksum. So 12 + 2 * 16 + 4 = 48 is the first checksum byte of the third record.
    otherTable[12 + 2 * 16 + 4] = char(otherTable[12 + 2 * 16 + 4] ^ 1);
    QByteArray wrongCount = font;
    // The table count is the big-endian 16-bit number at offset 4. With 65535 tables the directory
    // alone would need 12 + 65535 * 16 = 1048572 bytes, so a reader must check the count against
    // the size.
    qToBigEndian<quint16>(0xffff, wrongCount.data() + 4);

    QTest::newRow("the very font") << "OpenSans-Regular.ttf" << font << true;
    QTest::newRow("the semibold one") << "OpenSans-Semibold.ttf" << resourceBytes(semibold) << true;
    QTest::newRow("a table's checksum differs") << "OpenSans-Regular.ttf" << otherTable << false;
    // Header and table records stay intact here, so the length has to give the file away.
    QTest::newRow("one byte short") << "OpenSans-Regular.ttf" << font.chopped(1) << false;
    QTest::newRow("another name") << "OpenSans-Copy.ttf" << font << false;
    QTest::newRow("the other font's name") << "OpenSans-Semibold.ttf" << font << false;
    QTest::newRow("more tables than bytes") << "OpenSans-Regular.ttf" << wrongCount << false;
    QTest::newRow("no font") << "OpenSans-Regular.ttf" << QByteArray("abc") << false;
}

void tst_ResourceFont::systemFileLike()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, data);
    QFETCH(bool, found);

    const QString file = TESK::systemFontFileLike(fileName, data);
    if (!found) {
        QCOMPARE(file, QString());
        return;
    }
    QVERIFY2(file.endsWith(QLatin1Char('/') + fileName), qPrintable(file));
    QFile system(file);
    QVERIFY(system.open(QIODevice::ReadOnly));
    QCOMPARE(system.readAll(), data);
}

void tst_ResourceFont::systemFileDrawsAsTheBuiltIn()
{
    // A compressed entry would expose packed bytes through QResource, which no font engine could
    // use where they lie.
    for (const QString &path : {regular, semibold}) {
        const QResource resource(path);
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    }
    // Nothing registered: the system's files serve.
    QVERIFY(TESK::provideResourceFont(regular));
    QVERIFY(TESK::provideResourceFont(semibold));
    // Qt numbers application fonts from 0, so an empty family list for id 0 means that none has
    // been registered so far.
    QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());
    // The client's family names find them, not a fallback.
    for (const auto &[family, style] : {std::pair{"Open Sans Semibold", "Semibold"}, std::pair{"Open Sans", "Regular"}}) {
        // QFontInfo reports the font that was matched, while QFont would just echo the requested
        // family.
        const QFontInfo info{QFont(QString::fromLatin1(family))};
        QCOMPARE(info.family(), QString::fromLatin1(family));
        QCOMPARE(info.styleName(), QString::fromLatin1(style));
    }
    // Both pictures must be taken before addResourceFont: afterwards the same family names may
    // resolve to the built-in copies, and the comparison would prove nothing.
    const QImage system = drawn(QStringLiteral("Open Sans Semibold"));
    const QImage systemRegular = drawn(QStringLiteral("Open Sans"));

    const int first = TESK::addResourceFont(regular);
    const int second = TESK::addResourceFont(semibold);
    QVERIFY(first >= 0 && second >= 0);
    QCOMPARE(drawn(QStringLiteral("Open Sans Semibold")), system);
    QCOMPARE(drawn(QStringLiteral("Open Sans")), systemRegular);
    QVERIFY(QFontDatabase::removeApplicationFont(first));
    QVERIFY(QFontDatabase::removeApplicationFont(second));
}

TESK_TEST_MAIN(tst_ResourceFont)
#include "tst_resourcefont.moc"
