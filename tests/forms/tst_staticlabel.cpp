/*
 * Puts a QLabel and a StaticLabel through the same set-up as a HintPair and compares their size
 * hints, then the sizes they get in a shown form. One test sets the pair up before it is shown,
 * the other changes a pair that is already shown and measured. Both are driven by data tables
 * whose rows carry a function to run on a label, so a new case is one more row.
 */
#include "TestMain.h"

#include "HintPair.h"

#include "StaticLabel.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QWidget>


// A form's text label measures its text once for both size hints where QLabel measures it three
// times. The hints must be QLabel's own in every case a form can give it, plain or not, as it is
// set up and after each later change, or the form is laid out differently.
class tst_StaticLabel : public QObject
{
    Q_OBJECT

private slots:
    void hintsAreQLabels_data();
    void hintsAreQLabels();
    void hintsFollowChanges_data();
    void hintsFollowChanges();
};

namespace {

using Pair = HintPair<QLabel, StaticLabel>;
using Setup = Pair::Setup;

} // namespace

// Each row gives the text, a style sheet and a function to run on the label before its hints are
// compared. The functions take a QLabel, so one function can serve both labels of the pair.
void tst_StaticLabel::hintsAreQLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<Setup>("setup");

    // Rows that change nothing still need a function to hand to apply().
    const Setup none = [](QLabel *) {};
    const QString plainSheet;
    QTest::newRow("one word") << QStringLiteral("Customer") << plainSheet << none;
    QTest::newRow("empty") << QString() << plainSheet << none;
    QTest::newRow("one letter") << QStringLiteral("x") << plainSheet << none;
    QTest::newRow("space") << QStringLiteral(" ") << plainSheet << none;
    QTest::newRow("colon") << QStringLiteral(":") << plainSheet << none;
    QTest::newRow("digits") << QStringLiteral("0123456789") << plainSheet << none;
    QTest::newRow("leading spaces") << QStringLiteral("   Net") << plainSheet << none;
    QTest::newRow("accents") << QStringLiteral("Gr\u00f6\u00dfe \u00e0 r\u00e9gler") << plainSheet << none;
    QTest::newRow("ideographs") << QStringLiteral("\u9867\u5ba2\u756a\u53f7") << plainSheet << none;
    QTest::newRow("long line") << QStringLiteral("Field ").repeated(60) << plainSheet << none;
    QTest::newRow("trailing spaces") << QStringLiteral("Total   ") << plainSheet << none;
    QTest::newRow("tab") << QStringLiteral("Name\tValue") << plainSheet << none;
    QTest::newRow("two lines") << QStringLiteral("Delivery\naddress of the customer") << plainSheet << none;
    // No buddy is set, so QLabel draws the ampersand as it stands and does not take it for a
    // shortcut mark.
    QTest::newRow("ampersand") << QStringLiteral("Q&A") << plainSheet << none;
    QTest::newRow("centred") << QStringLiteral("Centre") << plainSheet
                             << Setup([](QLabel *l) { l->setAlignment(Qt::AlignCenter); });
    QTest::newRow("bottom") << QStringLiteral("Bottom") << plainSheet
                            << Setup([](QLabel *l) { l->setAlignment(Qt::AlignLeft | Qt::AlignBottom); });
    QTest::newRow("right") << QStringLiteral("Amount") << plainSheet
                           << Setup([](QLabel *l) { l->setAlignment(Qt::AlignRight); });
    QTest::newRow("right to left") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd") << plainSheet
                                   << none;
    // QLabel's default text format detects the markup by itself, so this row is measured as rich
    // text. The next row has the same string forced to plain text, where the tags count as
    // characters.
    QTest::newRow("rich text") << QStringLiteral("<b>Bold</b> text") << plainSheet << none;
    QTest::newRow("plain format of markup") << QStringLiteral("<b>Bold</b> text") << plainSheet
                                            << Setup([](QLabel *l) { l->setTextFormat(Qt::PlainText); });
    // Wrapping makes the hint depend on the width the text is measured for, so a single unwrapped
    // measure cannot answer here.
    QTest::newRow("word wrap") << QStringLiteral("A long text that a narrow label wraps over lines") << plainSheet
                               << Setup([](QLabel *l) { l->setWordWrap(true); });
    QTest::newRow("selectable") << QStringLiteral("Select me") << plainSheet
                                << Setup([](QLabel *l) { l->setTextInteractionFlags(Qt::TextSelectableByMouse); });
    // U+009C separates variants of one text, the longest first. Qt may choose among them by the
    // room there is, so the string is not simply one long line.
    QTest::newRow("length variants") << QStringLiteral("A much longer variant\u009cShort") << plainSheet << none;
    // Margin and indent are both added around the measured text and are set together here, so that
    // neither hides the other.
    QTest::newRow("margin and indent") << QStringLiteral("Indented") << plainSheet << Setup([](QLabel *l) {
        l->setMargin(3);
        l->setIndent(7);
    });
    QTest::newRow("frame") << QStringLiteral("Framed") << plainSheet
                           << Setup([](QLabel *l) { l->setFrameShape(QFrame::Box); });
    QTest::newRow("frame and margin") << QStringLiteral("Framed") << plainSheet << Setup([](QLabel *l) {
        l->setFrameShape(QFrame::Panel);
        l->setLineWidth(2);
        l->setMargin(2);
    });
    // The minimum size enters QLabel's own hint and is not just a limit for the layout. Both
    // directions are set because width and height are raised separately.
    QTest::newRow("minimum size") << QStringLiteral("Wide") << plainSheet << Setup([](QLabel *l) {
        l->setMinimumWidth(150);
        l->setMinimumHeight(31);
    });
    QTest::newRow("contents margins") << QStringLiteral("Inset") << plainSheet
                                      << Setup([](QLabel *l) { l->setContentsMargins(1, 2, 3, 4); });
    // Starts from the label's present font, so only size and weight differ from the other rows.
    QTest::newRow("own font") << QStringLiteral("Heading") << plainSheet << Setup([](QLabel *l) {
        QFont font = l->font();
        font.setPointSize(19);
        font.setBold(true);
        l->setFont(font);
    });
    // Padding, border and font size all come from the sheet, so the hint depends on the style and
    // not on any setter of the label.
    QTest::newRow("style sheet") << QStringLiteral("Styled")
                                 << QStringLiteral("QLabel { padding: 3px 5px; border: 2px solid red; font-size: 17px; }")
                                 << none;
    // A qproperty- rule sets the property when the widget is polished. The label starts to wrap
    // without the test calling setWordWrap().
    QTest::newRow("style sheet wraps") << QStringLiteral("A long text that the style sheet has the label wrap over lines")
                                       << QStringLiteral("QLabel { qproperty-wordWrap: true; }") << none;
    // The alignment comes by the same way as the wrapping above, from the sheet and not from a
    // call in the test.
    QTest::newRow("style sheet aligns right") << QStringLiteral("Amount")
                                              << QStringLiteral("QLabel { qproperty-alignment: AlignRight; }") << none;
    QTest::newRow("style sheet sizes") << QStringLiteral("Sized")
                                       << QStringLiteral("QLabel { min-width: 90px; min-height: 30px; font: bold 13px; }")
                                       << none;
}

// Compares the hints twice before the form is shown, so both a first measure and a repeated
// request are covered. The sizes are compared after that, since equal hints should lead to an
// equal layout.
void tst_StaticLabel::hintsAreQLabels()
{
    QFETCH(QString, text);
    QFETCH(QString, sheet);
    QFETCH(Setup, setup);

    // The sheet comes first and the text second, the other way round from the columns.
    Pair pair(sheet, text);
    pair.apply(setup);
    pair.compareHints();
    // Asked again, from the measure kept.
    pair.compareHints();

    pair.form->show();
    // The sizes mean something only once the form's layout has run, which waiting for the exposed
    // window ensures.
    QVERIFY(QTest::qWaitForWindowExposed(pair.form.get()));
    QCOMPARE(pair.ours->size(), pair.plain->size());
}

// Each change is made to a label that reads "Customer", is on screen and has been asked for its
// hints. A row therefore shows whether a measure taken earlier is dropped or kept just as QLabel
// does it.
void tst_StaticLabel::hintsFollowChanges_data()
{
    QTest::addColumn<Setup>("change");

    QTest::newRow("text") << Setup([](QLabel *l) { l->setText(QStringLiteral("A far longer text than before")); });
    // setNum() changes the text without the caller using setText(), so the new text arrives by a
    // second way.
    QTest::newRow("number") << Setup([](QLabel *l) { l->setNum(1234567); });
    QTest::newRow("font") << Setup([](QLabel *l) {
        QFont font = l->font();
        font.setPointSize(23);
        l->setFont(font);
    });
    QTest::newRow("alignment") << Setup([](QLabel *l) { l->setAlignment(Qt::AlignRight | Qt::AlignBottom); });
    QTest::newRow("indent") << Setup([](QLabel *l) { l->setIndent(11); });
    QTest::newRow("margin") << Setup([](QLabel *l) { l->setMargin(6); });
    QTest::newRow("frame") << Setup([](QLabel *l) { l->setFrameShape(QFrame::StyledPanel); });
    // QLabel keeps the hints it measured with the minimum width before.
    QTest::newRow("minimum width") << Setup([](QLabel *l) { l->setMinimumWidth(210); });
    // The text set afterwards makes QLabel measure again, and the new minimum width counts from
    // then on. The row above changes the width alone and keeps the old hints.
    QTest::newRow("minimum width, then text") << Setup([](QLabel *l) {
        l->setMinimumWidth(210);
        l->setText(QStringLiteral("Supplier"));
    });
    // This is the text the pair starts with, so the change must leave the hints as they are.
    QTest::newRow("same text") << Setup([](QLabel *l) { l->setText(QStringLiteral("Customer")); });
    QTest::newRow("empty") << Setup([](QLabel *l) { l->clear(); });
    // The hint asked for in the middle makes the label measure while it wraps. The width then
    // changes and the wrapping ends, so neither that measure nor the one from before may answer
    // unless QLabel's would.
    QTest::newRow("word wrap on and off") << Setup([](QLabel *l) {
        l->setWordWrap(true);
        (void)l->sizeHint();
        l->setMinimumWidth(180);
        l->setWordWrap(false);
    });
    QTest::newRow("contents margins") << Setup([](QLabel *l) { l->setContentsMargins(4, 3, 2, 1); });
    // The text is set before wrapping is switched on, so the label goes from a short plain line to
    // a long one and then to wrapped lines.
    QTest::newRow("word wrap") << Setup([](QLabel *l) {
        l->setText(QStringLiteral("Now a long text, which wraps once the label may wrap it"));
        l->setWordWrap(true);
    });
    QTest::newRow("rich text") << Setup([](QLabel *l) { l->setText(QStringLiteral("<i>Now</i> rich")); });
    // With a pixmap the hint comes from the picture, 37 by 23, and no longer from any text.
    QTest::newRow("pixmap") << Setup([](QLabel *l) {
        QPixmap picture(37, 23);
        picture.fill(Qt::darkCyan);
        l->setPixmap(picture);
    });
    // Goes back to the starting text after a hint was taken from the picture. A measure kept from
    // the picture must not answer for the text.
    QTest::newRow("pixmap, then text") << Setup([](QLabel *l) {
        QPixmap picture(37, 23);
        picture.fill(Qt::darkCyan);
        l->setPixmap(picture);
        (void)l->sizeHint();
        l->setText(QStringLiteral("Customer"));
    });
    // The sheet is set on the label itself here, while the sheets of the other test are handed to
    // the pair when it is built.
    QTest::newRow("style sheet") << Setup([](QLabel *l) { l->setStyleSheet(QStringLiteral("font-size: 25px; padding: 6px;")); });
}

// The order matters: showing the form and comparing the hints first gives both labels a measure to
// keep, and only then does the change come. Without the first comparison a stale measure could not
// show itself.
void tst_StaticLabel::hintsFollowChanges()
{
    QFETCH(Setup, change);

    Pair pair(QString(), QStringLiteral("Customer"));
    pair.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(pair.form.get()));
    pair.compareHints();

    pair.apply(change);
    pair.compareHints();
    // The layout answers a changed hint through a posted event, so the new sizes come some turns
    // of the event loop later and are polled for.
    QTRY_COMPARE(pair.ours->size(), pair.plain->size());
}

TESK_TEST_MAIN(tst_StaticLabel)
#include "tst_staticlabel.moc"
