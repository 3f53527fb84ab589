/*
 * Checks how SVGRenderer recolours an SVG file and draws it into a pixmap of a requested size. A
 * typical test writes a small document through write() into a temporary directory, builds a
 * renderer on that path, sets a colour or background, and then reads one of two results:
 * svgText(), parsed again as XML to inspect attributes, or getImage(), whose pixels are compared.
 * The only state held by the test object is that directory, which init() must create before
 * write() can be used. Rows in the _data functions feed the test of the same name.
 */
#include "TestMain.h"

#include "SVGRenderer.h"

#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// One SVG file recoloured and rendered into a fixed-size pixmap.
class tst_SVGRenderer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each test function and around each data row, so a
    // file written for one row is gone before the next.
    void init();
    void cleanup();

    void recolouring_data();
    void recolouring();
    void rootStroke_data();
    void rootStroke();
    void nestedSvgElementsAreRecoloured();
    void brokenXmlIsLeftAlone();
    void drawnCentredWithAspectKept();
    void missingFileStaysNull_data();
    void missingFileStaysNull();
    void transparentBackgroundStaysTransparent();
    void backgroundWithoutRecolouringKeepsOwnColours();

private:
    // Returns the full path of the written file, or an empty string if opening or writing fails.
    QString write(const QString &name, const QByteArray &svg);

    // Owns the directory on disk: destroying the object removes the directory with its files, so
    // paths from write() are valid only until cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SVGRenderer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_SVGRenderer::cleanup()
{
    m_dir.reset();
}

QString tst_SVGRenderer::write(const QString &name, const QByteArray &svg)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // A short write counts as a failure too, so a truncated document is not handed on as a good
    // one. The QFile destructor flushes and closes the file on return, before a renderer opens it.
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size())
        return QString();
    return path;
}

void tst_SVGRenderer::recolouring_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("fill");   // "-" absent
    QTest::addColumn<QString>("stroke"); // "-" absent

    QTest::newRow("fixed fill kept") << QByteArray("<path fill=\"#123456\"/>") << "#123456" << "-";
    QTest::newRow("currentColor fill set") << QByteArray("<path fill=\"currentColor\"/>") << "#ff0000" << "-";
    // A path with neither attribute would be painted in the default black, so it gets an explicit
    // fill.
    QTest::newRow("no fill, no stroke: fill set") << QByteArray("<path/>") << "#ff0000" << "-";
    // With a stroke present and no fill, the child must stay without a fill attribute; only the
    // root carries the new colour here.
    QTest::newRow("only a fixed stroke: no fill, stroke kept") << QByteArray("<path stroke=\"#00ff00\"/>") << "-"
                                                               << "#00ff00";
    QTest::newRow("currentColor stroke set") << QByteArray("<path fill=\"none\" stroke=\"currentColor\"/>")
                                             << "none" << "#ff0000";
    // The comparison is case-sensitive, so this spelling counts as a fixed value and passes
    // through unchanged.
    QTest::newRow("capital C is not currentColor") << QByteArray("<path fill=\"CurrentColor\"/>") << "CurrentColor"
                                                   << "-";
    QTest::newRow("gradient kept") << QByteArray("<path fill=\"url(#g)\"/>") << "url(#g)" << "-";
}

void tst_SVGRenderer::recolouring()
{
    QFETCH(QByteArray, element);
    QFETCH(QString, fill);
    QFETCH(QString, stroke);
    const QString path = write(QStringLiteral("icon.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                   + element + "</svg>");
    // The size equals the 10 x 10 document, so scaling plays no part in these rows.
    SVGRenderer renderer(path, QSize(10, 10));
    renderer.setColor(QStringLiteral("#ff0000"));
    QVERIFY(!renderer.getImage().isNull());
    QDomDocument document;
    QVERIFY(document.setContent(renderer.svgText()));
    const QDomElement root = document.documentElement();
    // The root has no fill in the source, so finding one here shows that the attribute is added
    // and not merely replaced.
    QCOMPARE(root.attribute(QStringLiteral("fill")), QStringLiteral("#ff0000"));
    const QDomElement child = root.firstChildElement();
    // attribute() returns an empty string for a missing attribute, so hasAttribute() is asked
    // first and absence is mapped to "-". That keeps "no fill" distinct from an empty fill.
    QCOMPARE(child.hasAttribute(QStringLiteral("fill")) ? child.attribute(QStringLiteral("fill")) : QStringLiteral("-"),
             fill);
    QCOMPARE(child.hasAttribute(QStringLiteral("stroke")) ? child.attribute(QStringLiteral("stroke"))
                                                          : QStringLiteral("-"),
             stroke);
}

void tst_SVGRenderer::rootStroke_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QString>("stroke");

    // Root fill and root stroke follow different rules: the fill is set in both rows, while a
    // stroke is replaced only where one exists. Here "blue" becomes "white" although it is a fixed
    // colour, which a path would keep.
    QTest::newRow("root stroke set") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" stroke=\"blue\" fill=\"none\"/>")
                                     << "white";
    QTest::newRow("no root stroke added") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << "-";
}

void tst_SVGRenderer::rootStroke()
{
    QFETCH(QByteArray, root);
    QFETCH(QString, stroke);
    SVGRenderer renderer(write(QStringLiteral("root.svg"), root), QSize(4, 4));
    renderer.setColor(QStringLiteral("white"));
    QDomDocument document;
    // svgText() is read without calling getImage() first, so the recoloured text must be available
    // as soon as setColor() returns.
    QVERIFY(document.setContent(renderer.svgText()));
    const QDomElement element = document.documentElement();
    // The root fill is overwritten, also a fill of "none".
    QCOMPARE(element.attribute(QStringLiteral("fill")), QStringLiteral("white"));
    QCOMPARE(element.hasAttribute(QStringLiteral("stroke")) ? element.attribute(QStringLiteral("stroke"))
                                                            : QStringLiteral("-"),
             stroke);
}

void tst_SVGRenderer::nestedSvgElementsAreRecoloured()
{
    const QString path = write(QStringLiteral("nested.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><svg fill=\"none\"><path "
                               "fill=\"#010101\"/></svg></g></svg>");
    SVGRenderer renderer(path, QSize(4, 4));
    renderer.setColor(QStringLiteral("#00ff00"));
    QDomDocument document;
    QVERIFY(document.setContent(renderer.svgText()));
    // The list is in document order: index 0 is the outer svg, index 1 the one inside the group.
    // The inner fill of "none" must be overwritten just like that of the root.
    const QDomNodeList roots = document.elementsByTagName(QStringLiteral("svg"));
    QCOMPARE(roots.size(), 2);
    QCOMPARE(roots.at(1).toElement().attribute(QStringLiteral("fill")), QStringLiteral("#00ff00"));
    QCOMPARE(document.elementsByTagName(QStringLiteral("path")).at(0).toElement().attribute(QStringLiteral("fill")),
             QStringLiteral("#010101"));
    // The group has neither fill nor stroke, so it is given a fill by the same rule as a bare
    // path.
    QCOMPARE(document.elementsByTagName(QStringLiteral("g")).at(0).toElement().attribute(QStringLiteral("fill")),
             QStringLiteral("#00ff00"));
}

void tst_SVGRenderer::brokenXmlIsLeftAlone()
{
    // The path element is never closed, so the text is not well-formed XML and cannot be
    // recoloured through a DOM.
    const QByteArray broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path></svg>";
    SVGRenderer renderer(write(QStringLiteral("broken.svg"), broken), QSize(8, 8));
    renderer.setBackground(QStringLiteral("#336699"));
    renderer.setColor(QStringLiteral("white"));
    // The text must come back byte for byte, even though a colour was set.
    QCOMPARE(renderer.svgText().toUtf8(), broken);
    const QImage image = renderer.getImage().toImage();
    // An unparsable file still yields a pixmap of the requested size, filled with the background.
    // A missing file differs: missingFileStaysNull() expects a null pixmap.
    QCOMPARE(image.size(), QSize(8, 8));
    QCOMPARE(image.pixelColor(4, 4).name(), QStringLiteral("#336699"));
}

void tst_SVGRenderer::drawnCentredWithAspectKept()
{
    // A 24 x 12 document in 40 x 40 is drawn 40 x 20 at top 10.
    const QString path = write(QStringLiteral("wide.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"12\">"
                               "<rect x=\"0\" y=\"0\" width=\"24\" height=\"12\" fill=\"#ff0000\"/></svg>");
    // The scale is the smaller of 40/24 and 40/12, about 1.67, so the width fills the pixmap and
    // the height leaves 20 rows to share.
    SVGRenderer renderer(path, QSize(40, 40));
    renderer.setBackground(QStringLiteral("#0000ff"));
    const QImage image = renderer.getImage().toImage();
    QCOMPARE(image.size(), QSize(40, 40));
    // The picture covers rows 10 to 29. Rows 9 and 30 are the nearest background rows, and the two
    // red samples lie in opposite corners of the picture, so a shift of one row is noticed.
    QCOMPARE(image.pixelColor(20, 9).name(), QStringLiteral("#0000ff"));
    QCOMPARE(image.pixelColor(0, 10).name(), QStringLiteral("#ff0000"));
    QCOMPARE(image.pixelColor(39, 29).name(), QStringLiteral("#ff0000"));
    QCOMPARE(image.pixelColor(20, 30).name(), QStringLiteral("#0000ff"));
}

void tst_SVGRenderer::missingFileStaysNull_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing resource") << ":/pics/svg/no-such-picture.svg";
    QTest::newRow("missing file") << "/nonexistent/picture.svg";
}

void tst_SVGRenderer::missingFileStaysNull()
{
    QFETCH(QString, path);
    SVGRenderer renderer(path, QSize(40, 40));
    // Background and colour are both set to show that neither one brings a pixmap into being when
    // there is no file.
    renderer.setBackground(QStringLiteral("white"));
    renderer.setColor(QStringLiteral("white"));
    QVERIFY(renderer.getImage().isNull());
}

void tst_SVGRenderer::transparentBackgroundStaysTransparent()
{
    // The document has no shapes, so whatever shows in the pixmap comes from the background fill
    // alone.
    SVGRenderer renderer(write(QStringLiteral("empty.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"),
                         QSize(6, 6));
    renderer.setBackground(QStringLiteral("transparent"));
    const QImage image = renderer.getImage().toImage();
    // Each pixel is checked because a new pixmap has undefined contents: a skipped fill could
    // leave stray values anywhere. The alpha is compared, as name() would leave it out.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
    }
}

void tst_SVGRenderer::backgroundWithoutRecolouringKeepsOwnColours()
{
    const QString path = write(QStringLiteral("dot.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                               "<rect x=\"3\" y=\"3\" width=\"4\" height=\"4\" fill=\"#00ff00\"/></svg>");
    // setColor() is deliberately absent: setting a background alone must not trigger recolouring.
    SVGRenderer renderer(path, QSize(10, 10));
    renderer.setBackground(QStringLiteral("#ffffff"));
    const QImage image = renderer.getImage().toImage();
    // At scale 1 the square covers pixels 3 to 6 in both directions, so (5, 5) is inside it and
    // (1, 1) is background.
    QCOMPARE(image.pixelColor(5, 5).name(), QStringLiteral("#00ff00"));
    QCOMPARE(image.pixelColor(1, 1).name(), QStringLiteral("#ffffff"));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
TESK_TEST_MAIN(tst_SVGRenderer)
#include "tst_svgrenderer.moc"
