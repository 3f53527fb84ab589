/*
 * Holds LineEdit to the size hints of a plain QLineEdit. A data row carries a style sheet, a setup
 * function and whether the pair is shown before the setup runs. The sheet is given to the pair
 * when it is made, the setup is then applied, and the hints are compared both before and after the
 * final show. A new way of changing a field needs just one more entry in the table, which yields
 * both orders.
 */
#include "TestMain.h"

#include "HintPair.h"

#include "LineEdit.h"

#include <QAction>
#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QStyle>
#include <QWidget>


// A line field measures itself without QLineEdit's look-up of its side widgets' room when it has
// none. The hints must be QLineEdit's own in every case a form can give it, set up before the
// form is shown or changed once it is, or the form is laid out differently.
class tst_LineEditMeasure : public QObject
{
    Q_OBJECT

private slots:
    void hintsAreQLineEdits_data();
    void hintsAreQLineEdits();
};

namespace {

using Pair = HintPair<QLineEdit, LineEdit>;
using Setup = Pair::Setup;

// The form's way of restyling a field after one of its marks changed.
void repolish(QWidget *widget)
{
    // Qt does not match property selectors such as [noEntry="true"] anew when a dynamic property
    // changes. Taking the style off and putting it on again makes the sheet's rules apply to the
    // new value.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Drawn in memory, so the rows with actions need no picture file.
QIcon someIcon()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::darkCyan);
    return QIcon(picture);
}

} // namespace

void tst_LineEditMeasure::hintsAreQLineEdits_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("shownFirst");

    // Does nothing, so rows that differ only in their sheet run through the same steps as the
    // others.
    const Setup none = [](QLineEdit *) {};
    const QString noSheet;
    struct Row
    {
        const char *name;
        QString sheet;
        // Takes a QLineEdit pointer, so one function can serve the plain field and, through its
        // base class, the LineEdit.
        Setup setup;
    };
    const Row rows[] = {
        {"plain", noSheet, none},
        {"text", noSheet, [](QLineEdit *e) { e->setText(QStringLiteral("A text longer than the field is wide")); }},
        {"placeholder", noSheet, [](QLineEdit *e) { e->setPlaceholderText(QStringLiteral("Customer number")); }},
        {"own font", noSheet,
         [](QLineEdit *e) {
             // Starts from the field's current font, so only the size and the weight differ from
             // the "plain" row.
             QFont font = e->font();
             font.setPointSize(21);
             font.setBold(true);
             e->setFont(font);
         }},
        {"tiny font", noSheet,
         [](QLineEdit *e) {
             QFont font = e->font();
             font.setPixelSize(6);
             e->setFont(font);
         }},
        {"no frame", noSheet, [](QLineEdit *e) { e->setFrame(false); }},
        {"text margins", noSheet, [](QLineEdit *e) { e->setTextMargins(3, 5, 7, 11); }},
        {"contents margins", noSheet, [](QLineEdit *e) { e->setContentsMargins(2, 4, 6, 8); }},
        {"read-only", noSheet, [](QLineEdit *e) { e->setReadOnly(true); }},
        {"disabled", noSheet, [](QLineEdit *e) { e->setEnabled(false); }},
        {"right-aligned", noSheet, [](QLineEdit *e) { e->setAlignment(Qt::AlignRight); }},
        {"right to left", noSheet, [](QLineEdit *e) {
             e->setLayoutDirection(Qt::RightToLeft);
             e->setTextMargins(1, 0, 9, 0);
         }},
        {"input mask", noSheet, [](QLineEdit *e) { e->setInputMask(QStringLiteral("999-AAA")); }},
        {"password", noSheet, [](QLineEdit *e) { e->setEchoMode(QLineEdit::Password); }},
        {"fixed width", noSheet, [](QLineEdit *e) { e->setFixedWidth(83); }},
        {"clear button", noSheet, [](QLineEdit *e) {
             e->setClearButtonEnabled(true);
             // QLineEdit shows its clear button only while there is text, so the field gets some.
             e->setText(QStringLiteral("Clear me"));
         }},
        {"clear button off again", noSheet, [](QLineEdit *e) {
             e->setClearButtonEnabled(true);
             (void)e->sizeHint();
             // The hint asked for in between makes the field measure itself with the button on. A
             // result kept from then would be wrong once the button is off.
             e->setClearButtonEnabled(false);
         }},
        {"leading and trailing actions", noSheet, [](QLineEdit *e) {
             e->addAction(someIcon(), QLineEdit::LeadingPosition);
             e->addAction(someIcon(), QLineEdit::TrailingPosition);
         }},
        {"hidden action", noSheet, [](QLineEdit *e) {
             // The action is added first and hidden afterwards, so it belongs to the field without
             // being seen.
             e->addAction(someIcon(), QLineEdit::TrailingPosition)->setVisible(false);
         }},
        {"action without a place", noSheet, [](QLineEdit *e) { e->addAction(new QAction(e)); }},
        {"sheet box", QStringLiteral("QLineEdit { padding: 3px 5px; border: 2px solid red; margin: 1px; }"), none},
        {"sheet font", QStringLiteral("QLineEdit { font: bold 17px; }"), none},
        {"sheet sizes", QStringLiteral("QLineEdit { min-width: 90px; min-height: 30px; }"), none},
        {"sheet read-only", QStringLiteral("QLineEdit:read-only { padding: 6px; border: 3px solid gray; }"),
         [](QLineEdit *e) { e->setReadOnly(true); }},
        {"sheet disabled", QStringLiteral("QLineEdit:disabled { padding: 4px 9px; border: 1px solid blue; }"),
         [](QLineEdit *e) { e->setEnabled(false); }},
        {"sheet mark", QStringLiteral("QLineEdit[noEntry=\"true\"] { padding: 5px; font-size: 19px; }"),
         [](QLineEdit *e) {
             e->setProperty("noEntry", true);
             // Needed after setProperty(), or the sheet's rule for the mark would not take effect
             // and the row would measure an unmarked field.
             repolish(e);
         }},
        {"sheet, tiny font", QStringLiteral("QLineEdit { border: 1px solid black; }"),
         [](QLineEdit *e) {
             QFont font = e->font();
             font.setPixelSize(5);
             e->setFont(font);
         }},
        {"sheet with clear button", QStringLiteral("QLineEdit { padding: 2px; }"),
         [](QLineEdit *e) { e->setClearButtonEnabled(true); }},
    };
    // Each entry gives two rows, for example "plain" and "plain, once shown", so a setup is tried
    // on a field not yet shown and on one already measured and laid out.
    for (const Row &row : rows) {
        QTest::addRow("%s", row.name) << row.sheet << row.setup << false;
        QTest::addRow("%s, once shown", row.name) << row.sheet << row.setup << true;
    }
}

void tst_LineEditMeasure::hintsAreQLineEdits()
{
    QFETCH(QString, sheet);
    QFETCH(Setup, setup);
    QFETCH(bool, shownFirst);

    Pair pair(sheet);
    if (shownFirst) {
        pair.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(pair.form.get()));
        // The hints must agree before the setup too, so a difference found later comes from the
        // change and not from the starting point.
        pair.compareHints();
        // A failed comparison inside compareHints() returns from that function only, so the test
        // has to ask for the failure and stop by itself.
        if (QTest::currentTestFailed())
            return;
    }
    pair.apply(setup);
    pair.compareHints();
    if (QTest::currentTestFailed())
        return;

    // Has no further effect if the pair is already on screen.
    pair.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(pair.form.get()));
    // The layout may settle only after some events, so the sizes are polled until both fields
    // agree; then the hints are compared once more in the final state.
    QTRY_COMPARE(pair.ours->size(), pair.plain->size());
    pair.compareHints();
}

TESK_TEST_MAIN(tst_LineEditMeasure)
#include "tst_lineeditmeasure.moc"
