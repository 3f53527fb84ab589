/*
 * Checks that pruning a frame removes elements nested deeper than a bound and leaves the remaining
 * text as it was. Table rows give a frame and the text expected with a bound of two, and the test
 * runs each one through both the QString and the UTF-8 form of the function. A separate test
 * builds a very deep frame and measures the parsed result by walking its DOM.
 */
#include "TestMain.h"

#include "FrameDepth.h"

#include <QDomDocument>

namespace {

QString nested(int levels, const QString &inner = QString())
{
    QString text;
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("<E>");
    text += inner;
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("</E>");
    return text;
}

// Counts element levels below the node, not the node itself, so for a QDomDocument the root
// element is level 1. It recurses once per level, so call it on pruned documents only.
int domDepth(const QDomNode &node)
{
    int deepest = 0;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            deepest = qMax(deepest, 1 + domDepth(child));
    }
    return deepest;
}

} // namespace

// Elements nested deeper than the bound leave the frame before it becomes a DOM; everything above
// the bound stays as it was sent.
class tst_FrameDepth : public QObject
{
    Q_OBJECT

private slots:
    void pruned_data();
    void pruned();
    void deepFrameBecomesAShallowDocument();
};

void tst_FrameDepth::pruned_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("kept"); // with a bound of 2 levels

    QTest::newRow("within the bound: unchanged") << "<a x=\"1\"><b>t</b><b/></a>" << "<a x=\"1\"><b>t</b><b/></a>";
    QTest::newRow("a deeper element goes with what it holds")
        << "<a><b>1<c><d/></c>2</b><b>3</b></a>" << "<a><b>12</b><b>3</b></a>";
    // a is level 1 and b level 2, so both c elements are level 3 and go, while the text t belongs
    // to b and stays.
    QTest::newRow("an empty element below the bound goes") << "<a><b><c/><c x='1'/>t</b></a>" << "<a><b>t</b></a>";
    QTest::newRow("markup in comments, CDATA and declarations is no element")
        << "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a><!-- <b><c> --><b><![CDATA[<c><d>]]></b></a>"
        << "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a><!-- <b><c> --><b><![CDATA[<c><d>]]></b></a>";
    QTest::newRow("'>' and '/>' inside attribute values")
        << "<a t=\"x/>\"><b u='>'><c v=\"/\"/></b></a>" << "<a t=\"x/>\"><b u='>'></b></a>";
    QTest::newRow("a quote of the other kind inside a value")
        << "<a><b v='\"'><c w=\"'>\"/></b></a>" << "<a><b v='\"'></b></a>";
    QTest::newRow("a value never closed: the tag runs to the end") << "<a><b><c x=\"1/></b></a>"
                                                                   << "<a><b><c x=\"1/></b></a>";
    QTest::newRow("a frame ending in '<'") << "<a><b><" << "<a><b><";
    QTest::newRow("not well-formed: left for the parser") << "<a><b></a>" << "<a><b></a>";
    // No end tag for c ever comes, so nothing after its start can be kept.
    QTest::newRow("left open below the bound: the rest goes") << "<a><b><c><d>x" << "<a><b>";
    // c stays although it is the third level within a: the surplus end tag in front counts, and a
    // depth held at zero there would drop c.
    QTest::newRow("more closed than opened") << "</a><a><b><c/></b></a>" << "</a><a><b><c/></b></a>";
    QTest::newRow("text beyond ASCII around the cut")
        << QString::fromUtf8("<a>\xC3\xA4<b>\xE2\x82\xAC<c>\xC3\xBC</c>\xF0\x9F\x98\x80</b></a>")
        << QString::fromUtf8("<a>\xC3\xA4<b>\xE2\x82\xAC\xF0\x9F\x98\x80</b></a>");
}

void tst_FrameDepth::pruned()
{
    QFETCH(QString, frame);
    QFETCH(QString, kept);
    QCOMPARE(FrameDepth::pruned(frame, 2), kept);
    // The session prunes a frame's UTF-8 bytes the same way.
    QCOMPARE(FrameDepth::pruned(frame.toUtf8(), 2), kept.toUtf8());
}

void tst_FrameDepth::deepFrameBecomesAShallowDocument()
{
    const QString deep = QStringLiteral("<ENVELOPE>") + nested(100000, QStringLiteral("<F/>")) + QStringLiteral("<V>1</V></ENVELOPE>");
    QDomDocument document;
    QVERIFY(document.setContent(FrameDepth::pruned(deep)));
    // Unpruned, the depth would be 100002: ENVELOPE, the 100000 E elements and F. Equality also
    // catches a cut made one level too early.
    QCOMPARE(domDepth(document), FrameDepth::kMaxDepth);
    // What follows the deep command is still there.
    QCOMPARE(document.documentElement().lastChildElement().text(), QStringLiteral("1"));
}

TESK_TEST_MAIN_CORE(tst_FrameDepth)
#include "tst_framedepth.moc"
