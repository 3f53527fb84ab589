// The display attribute word on line, multi-line and other field widgets: colours, reverse,
// underline, bold and invisible.
#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Label.h"
#include "LineEdit.h"
#include "ProgressBar.h"
#include "Screenshot.h"
#include "StderrCapture.h"
#include "TestMain.h"
#include "TextEdit.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "WidgetHelper.h"

#include <QVBoxLayout>

namespace {

// Builds the exact style sheet text expected of a coloured field, so spacing and order count in
// the comparison. The second string is filled by one multi-argument arg() call: %1 and %3 each
// appear twice, which gives the plain and the focused rule the same selector and the same text and
// selection colours. The two rules differ in their background, %2 and %4.
QString fieldStyle(const QString &selector, const QColor &background, const QColor &focused, const QColor &text,
                   const QColor &selected)
{
    const QString selection = QStringLiteral("color: %1; selection-background-color: %2; selection-color: %3;")
                                  .arg(text.name(), ThemeColors::textSelectionBackground().name(), selected.name());
    return QStringLiteral("%1 { background-color: %2; %3 } %1:focus { background-color: %4; %3 }")
        .arg(selector, background.name(), selection, focused.name());
}

} // namespace

class TestEditAttributes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once ahead of the test functions, so the variable is set before any of
    // them calls setDisplayAttributes().
    void initTestCase()
    {
        // Read once, at the first call.
        qputenv("TESK_CURSORTRACE", "1");
    }
    void init()
    {
        // A fresh parent for each test function and data row. Widgets created with it as parent
        // are deleted with it in cleanup(), so the tests don't delete them one by one.
        m_window = new QWidget;
    }
    void cleanup()
    {
        delete m_window;
    }

    void traceWritesOneLinePerCall()
    {
        auto *edit = lineField(QStringLiteral("amount"));
        StderrCapture capture;
        // 0x1100 is the colour code 0x100 plus the reverse bit 0x1000, which the trace lists apart
        // as col_int=0x100 and reverse=1.
        WidgetHelper::setDisplayAttributes(0x1100, edit);
        // A null widget is accepted and still traced, with class NULL and an empty name. The word
        // -1 is printed as 0xffffffff and taken as attribute 0, yet col_int shows 0xf00, the
        // colour bits of -1.
        WidgetHelper::setDisplayAttributes(-1, nullptr);
        // Other output may reach stderr during the capture, so only lines with the trace's own tag
        // are counted.
        const QStringList lines = capture.lines().filter(QStringLiteral("AFLD"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QStringLiteral("AFLD setDisplayAttributes orig=0x1100 attr=0x1100 col_int=0x100 "
                                             "reverse=1 class=LineEdit objName='amount'"));
        QCOMPARE(lines.at(1), QStringLiteral("AFLD setDisplayAttributes orig=0xffffffff attr=0x0 col_int=0xf00 "
                                             "reverse=0 class=NULL objName=''"));
    }

    void colourOnALineField()
    {
        auto *edit = lineField(QStringLiteral("amount"));
        // Without the reverse bit the colour goes to the text: the field keeps the usual input
        // background, and the selection background when focused.
        WidgetHelper::setDisplayAttributes(0x100, edit);
        const QString red = fieldStyle(QStringLiteral("#amount"), ThemeColors::inputFieldBackground(),
                                       ThemeColors::selectionBackground(),
                                       ThemeColors::serverForegroundColor(QStringLiteral("red")),
                                       ThemeColors::serverMarkForeground(QStringLiteral("red")));
        QCOMPARE(edit->styleSheet(), red);
        QCOMPARE(edit->property("teskServerColor").toBool(), true);

        // -1 means that no attributes were given and leaves a line field's colour as it is.
        WidgetHelper::setDisplayAttributes(-1, edit);
        QCOMPARE(edit->styleSheet(), red);

        // A word that is given but has colour code 0 takes the earlier colour away: the style
        // sheet becomes empty and the teskServerColor mark goes back to false.
        WidgetHelper::setDisplayAttributes(0x1000, edit);
        QCOMPARE(edit->styleSheet(), QString());
        QCOMPARE(edit->property("teskServerColor").toBool(), false);
    }

    // After a theme change a field shows the colours of its last attribute in the new theme.
    void attributeFollowsTheTheme()
    {
        auto *edit = lineField(QStringLiteral("amount"));
        ThemeManager::instance()->setTheme(ThemeManager::Light);
        // Two attributes in a row, so that the theme change has an older one it could wrongly
        // bring back. The field must come out green (0x200), not red (0x100).
        WidgetHelper::setDisplayAttributes(0x100, edit);
        WidgetHelper::setDisplayAttributes(0x200, edit);
        const QString light = edit->styleSheet();
        ThemeManager::instance()->setTheme(ThemeManager::Dark);
        // ThemeColors answers for the current theme, so the expected text has to be built after
        // the switch to Dark.
        const QString green = fieldStyle(QStringLiteral("#amount"), ThemeColors::inputFieldBackground(),
                                         ThemeColors::selectionBackground(),
                                         ThemeColors::serverForegroundColor(QStringLiteral("green")),
                                         ThemeColors::serverMarkForeground(QStringLiteral("green")));
        // Makes sure the two themes give different text. If they were equal, the next comparison
        // would pass even with a field that never followed the change.
        QVERIFY(green != light);
        QCOMPARE(edit->styleSheet(), green);
        // The theme manager is shared by the whole test program, so the theme is set back for the
        // tests that follow.
        ThemeManager::instance()->setTheme(ThemeManager::Light);
    }

    // What an attribute left of a field goes with it: a field made after it, as often as not
    // where the closed one lay, follows the theme with an attribute of its own.
    void closedFieldLeavesNoAttributeBehind()
    {
        ThemeManager::instance()->setTheme(ThemeManager::Light);
        // Repeated creation and deletion raises the chance that the next field gets the address of
        // a deleted one. An attribute remembered by address alone would then show up on the wrong
        // field.
        for (int round = 0; round < 8; ++round) {
            auto *closed = lineField(QStringLiteral("closed"));
            WidgetHelper::setDisplayAttributes(0x100, closed);
            delete closed;
        }
        auto *edit = lineField(QStringLiteral("amount"));
        WidgetHelper::setDisplayAttributes(0x200, edit);
        ThemeManager::instance()->setTheme(ThemeManager::Dark);
        const QString green = fieldStyle(QStringLiteral("#amount"), ThemeColors::inputFieldBackground(),
                                         ThemeColors::selectionBackground(),
                                         ThemeColors::serverForegroundColor(QStringLiteral("green")),
                                         ThemeColors::serverMarkForeground(QStringLiteral("green")));
        QCOMPARE(edit->styleSheet(), green);
        ThemeManager::instance()->setTheme(ThemeManager::Light);
    }

    // The counterpart to clearing a colour: attribute 0 removes a style sheet that an earlier
    // attribute set, but a sheet from elsewhere on a field without server colour must survive.
    void noColourLeavesAnUncolouredFieldAlone()
    {
        auto *edit = lineField(QStringLiteral("amount"));
        edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px; }"));
        WidgetHelper::setDisplayAttributes(0, edit);
        QCOMPARE(edit->styleSheet(), QStringLiteral("QLineEdit { border: 1px; }"));
    }

    void reverseUsesTheBackgroundOfTheColour_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::newRow("line field") << false;
        QTest::newRow("multi-line field") << true;
    }
    void reverseUsesTheBackgroundOfTheColour()
    {
        // The line field is left without an object name here, so its rule falls back to the type
        // selector "QLineEdit, QTextEdit". The named multi-line field is addressed as "#notes".
        QFETCH(bool, multiLine);
        QWidget *field = multiLine ? static_cast<QWidget *>(new TextEdit(m_window)) : lineField(QString());
        field->setObjectName(multiLine ? QStringLiteral("notes") : QString());
        // 0x1400 is reverse (0x1000) plus blue (0x400). The colour now fills the background, the
        // same with and without focus, while the text takes the theme's colour and selected text
        // is white.
        WidgetHelper::setDisplayAttributes(0x1400, field);
        const QColor back = ThemeColors::serverBackgroundColor(QStringLiteral("blue"));
        QCOMPARE(field->styleSheet(),
                 fieldStyle(multiLine ? QStringLiteral("#notes") : QStringLiteral("QLineEdit, QTextEdit"), back,
                            back, ThemeColors::textColor(), QColor(QStringLiteral("#ffffff"))));
    }

    void fontFlagsOnlyAdd()
    {
        auto *edit = lineField(QStringLiteral("a"));
        // 0x4000 is bold and 0x2000 underline. The following word 0 carries neither bit, yet the
        // line field keeps both.
        WidgetHelper::setDisplayAttributes(0x4000 | 0x2000, edit);
        WidgetHelper::setDisplayAttributes(0, edit);
        QCOMPARE(edit->font().weight(), QFont::Bold);
        QVERIFY(edit->font().underline());

        // Labels differ from fields: the next attribute sets their font anew, so bold from 0x10000
        // is gone after 0 and the weight is Normal again.
        auto *label = new Label(m_window);
        const QFont base = label->font();
        WidgetHelper::setDisplayAttributes(0x10000, label);
        QCOMPARE(label->font().weight(), QFont::Bold);
        WidgetHelper::setDisplayAttributes(0, label);
        QCOMPARE(label->font().family(), base.family());
        QVERIFY(!label->font().underline());
        QCOMPARE(label->font().weight(), QFont::Normal);
    }

    void invisibleEchoesDotsOnLineFieldsOnly()
    {
        auto *edit = lineField(QStringLiteral("pw"));
        WidgetHelper::setDisplayAttributes(0x20000, edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // The password echo is not undone by a later word without the invisible bit.
        WidgetHelper::setDisplayAttributes(0, edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);

        // A multi-line field has no echo mode to switch, so the bit must at least leave its style
        // sheet untouched.
        auto *text = new TextEdit(m_window);
        WidgetHelper::setDisplayAttributes(0x20000, text);
        QCOMPARE(text->styleSheet(), QString());
    }

    void colourOnLabelsAndOtherWidgets_data()
    {
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QString>("labelStyle");
        QTest::addColumn<QColor>("boxText");
        // A default-constructed QColor is invalid, and the test function uses that to tell "expect
        // no change" from a real colour.
        const QColor untouched; // the widget's own colour stays
        // With 0x8000 added, blue turns into the theme's text colour on a label, while the other
        // widgets still get the server blue. The next row shows that red is not replaced in this
        // way.
        QTest::newRow("blue with theme text") << (0x400 | 0x8000)
                                              << QStringLiteral("color: %1;").arg(ThemeColors::textColor().name())
                                              << ThemeColors::serverColorBlue();
        QTest::newRow("red with theme text is red")
            << (0x100 | 0x8000) << QStringLiteral("color: %1;").arg(ThemeColors::serverColorRed().name())
            << ThemeColors::serverColorRed();
        // Attribute 0 gives labels and the other widgets an explicit black, unlike a line field,
        // which gets no colour from it.
        QTest::newRow("no colour is the server black")
            << 0 << QStringLiteral("color: %1;").arg(ThemeColors::serverColorBlack().name())
            << ThemeColors::serverColorBlack();
        QTest::newRow("code that names no colour") << 0x900 << QString() << untouched;
        QTest::newRow("no attributes") << -1 << QString() << untouched;
    }
    void colourOnLabelsAndOtherWidgets()
    {
        QFETCH(int, attribute);
        QFETCH(QString, labelStyle);
        QFETCH(QColor, boxText);
        auto *label = new Label(m_window);
        // Starts with a foreign style sheet, so the rows that expect an empty one prove that the
        // label's sheet was cleared and not merely never set. This holds for -1 too, which on a
        // line field keeps the old style.
        label->setStyleSheet(QStringLiteral("color: green;"));
        WidgetHelper::setDisplayAttributes(attribute, label);
        QCOMPARE(label->styleSheet(), labelStyle);

        const QList<QWidget *> others = {new ComboBox(m_window), new Button(m_window), new CheckBox(m_window),
                                         new ProgressBar(m_window)};
        for (QWidget *other : others) {
            // The text colour is read before the call because it depends on the widget and the
            // theme; it is the expected value wherever the row names no colour.
            const QColor before = other->palette().color(QPalette::Text);
            WidgetHelper::setDisplayAttributes(attribute, other);
            QCOMPARE(other->palette().color(QPalette::Text), boxText.isValid() ? boxText : before);
            // These widgets are coloured through the palette, so their style sheet has to stay
            // empty.
            QCOMPARE(other->styleSheet(), QString());
        }
    }

    void underlineOnEveryKind()
    {
        const QList<QWidget *> widgets = {new LineEdit(m_window), new TextEdit(m_window), new Label(m_window),
                                          new ComboBox(m_window), new Button(m_window), new CheckBox(m_window),
                                          new ProgressBar(m_window)};
        for (QWidget *widget : widgets) {
            // 0x2100 is underline plus red: the font flag must take effect next to a colour as
            // well. On failure the message names the widget class, since the loop covers seven of
            // them.
            WidgetHelper::setDisplayAttributes(0x2100, widget);
            QVERIFY2(widget->font().underline(), widget->metaObject()->className());
        }
    }

    void colouredFieldsForAPerson()
    {
        // The window flag makes the form a top-level window that can be shown although m_window
        // stays hidden. As a child it is still deleted in cleanup().
        auto *form = new QWidget(m_window, Qt::Window);
        auto *layout = new QVBoxLayout(form);
        const QList<int> attributes = {0, 0x100, 0x200, 0x1300, 0x1400, 0x2500, 0x4600, 0x20000};
        for (int attribute : attributes) {
            auto *edit = new LineEdit(form);
            // The attribute in hex makes each name unique, such as "f1300" for 0x1300. The colour
            // rules select by object name, so one field's rule doesn't reach its neighbours.
            edit->setObjectName(QStringLiteral("f%1").arg(attribute, 0, 16));
            edit->setText(QStringLiteral("attribute 0x%1").arg(attribute, 0, 16));
            WidgetHelper::setDisplayAttributes(attribute, edit);
            layout->addWidget(edit);
        }
        form->resize(260, 300);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Checks just that a picture was written; the colours in it are meant to be judged by eye.
        QVERIFY(!saveScreenshot(form, QStringLiteral("display-attributes-line-fields")).isEmpty());
    }

private:
    // The object name decides the selector of the field's style rule, so a test that compares
    // style sheets has to pass the name it expects there. The window owns the returned field.
    LineEdit *lineField(const QString &objectName)
    {
        auto *edit = new LineEdit(m_window);
        edit->setObjectName(objectName);
        return edit;
    }

    QWidget *m_window = nullptr;
};

TESK_TEST_MAIN(TestEditAttributes)
#include "tst_editattributes.moc"
