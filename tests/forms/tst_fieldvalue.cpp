// Field values as the 4GL program reads and writes them, for every kind of field widget.
#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "FglTypes.h"
#include "Label.h"
#include "LineEdit.h"
#include "ProgressBar.h"
#include "TableView.h"
#include "TestMain.h"
#include "TextEdit.h"
#include "TextHelpers.h"
#include "WidgetHelper.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QStandardItemModel>

// Most tests write a value with WidgetHelper::setFieldText(), look at what the widget shows, and
// read it back with fieldText(). Shown and read text are checked separately because formats,
// pictures and item values make them differ.
class TestFieldValue : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Column lengths count bytes in the database locale. With UTF-8 fixed here an umlaut takes
        // two bytes, whatever the locale of the machine.
        TESK::setDBLocale(QStringLiteral("de_DE.utf8"));
        m_window = new QWidget;
    }
    void cleanup()
    {
        // Takes the field widgets created as its children along, so tests do not delete them.
        delete m_window;
        TESK::setDBLocale(QString());
        // The environment is shared by all tests; a DBMONEY left behind would change how later
        // decimals are shown.
        Fgl::env.remove(QStringLiteral("DBMONEY"));
    }

    void lineFieldValues_data()
    {
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("read");
        QTest::newRow("blanks trimmed") << "CHAR(10)" << "  abc  " << "abc" << "abc";
        QTest::newRow("integer") << "INTEGER" << "42" << "42" << "42";
        // A value from the program is not cut to the column, neither on display nor when read
        // back. The next row does the same with three umlauts, which take six bytes.
        QTest::newRow("longer than the column stays whole") << "CHAR(3)" << "abcdef" << "abcdef" << "abcdef";
        QTest::newRow("multi-byte beyond the bytes stays whole") << "CHAR(3)" << "äöü" << "äöü" << "äöü";
        QTest::newRow("empty") << "CHAR(3)" << "" << "" << "";
    }
    void lineFieldValues()
    {
        QFETCH(QString, sqlType);
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QFETCH(QString, read);
        auto *edit = lineField(sqlType);
        WidgetHelper::setFieldText(edit, written);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(WidgetHelper::fieldText(edit), read);
    }

    // Shown through the format, DBMONEY and picture; read back in the 4GL form.
    void formattedLineFieldValues_data()
    {
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("dbmoney");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("read");
        // The format adds the second decimal, and the value read back keeps it: "1234.5" returns
        // as "1234.50".
        QTest::newRow("decimal through its format")
            << "DECIMAL(8,2)" << "######&.&&" << "" << "" << "1234.5" << "1234.50" << "1234.50";
        // Only the display uses the comma. The program gets its decimal point back, so 12.5 is
        // shown as "12,5" and read as "12.5".
        QTest::newRow("decimal comma of DBMONEY") << "DECIMAL(8,2)" << "" << "" << "EUR," << "12.5" << "12,5"
                                                  << "12.5";
        // The picture has two places before the colon, so "9:30" is filled up to "09:30". The
        // program reads the filled text, not what it wrote.
        QTest::newRow("time picture gets its leading zero") << "CHAR(5)" << "" << "##:##" << "" << "9:30"
                                                            << "09:30" << "09:30";
    }
    void formattedLineFieldValues()
    {
        QFETCH(QString, sqlType);
        QFETCH(QString, format);
        QFETCH(QString, picture);
        QFETCH(QString, dbmoney);
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QFETCH(QString, read);
        Fgl::env.insert(QStringLiteral("DBMONEY"), dbmoney);
        auto *edit = lineField(sqlType);
        // Format and picture must be set before the value, because they are applied while it is
        // written.
        edit->format = format;
        edit->picture = picture;
        WidgetHelper::setFieldText(edit, written);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(WidgetHelper::fieldText(edit), read);
    }

    // What the user typed beyond a shorter program value is cut to the declared bytes again.
    void userTextIsCutToTheByteLimit()
    {
        auto *edit = lineField(QStringLiteral("CHAR(4)"));
        WidgetHelper::setFieldText(edit, QStringLiteral("ab"));
        // The field's own input limits are lifted so that all four characters get in and the cut
        // happens only on reading. They take eight bytes in UTF-8 and CHAR(4) has room for four,
        // which leaves "äö".
        edit->setMaxLength(10);
        edit->setValidator(nullptr);
        edit->setText(QStringLiteral("äöüß"));
        QCOMPARE(WidgetHelper::fieldText(edit), QStringLiteral("äö"));
    }

    void sameValueTwiceChangesNothing()
    {
        auto *edit = lineField(QStringLiteral("CHAR(10)"));
        WidgetHelper::setFieldText(edit, QStringLiteral("abc"));
        edit->setProperty("touched", false);
        // Both marks are reset by hand to show what the second write touches. It leaves text and
        // "touched" alone and sends no signal, but records the length of the program value again,
        // which is 3.
        edit->programValueSize = 0;
        QSignalSpy changes(edit, &QLineEdit::textChanged);
        WidgetHelper::setFieldText(edit, QStringLiteral("abc"));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(edit->property("touched").toBool(), false);
        QCOMPARE(edit->programValueSize, 3);
    }

    void disabledFieldShowsTheBeginning()
    {
        auto *edit = lineField(QStringLiteral("CHAR(40)"));
        edit->setEnabled(false);
        WidgetHelper::setFieldText(edit, QStringLiteral("a long value that scrolls"));
        // QLineEdit::setText() leaves the cursor at the end, which would scroll a long text to its
        // tail. A disabled field must show its start.
        QCOMPARE(edit->cursorPosition(), 0);
    }

    void textFieldValues()
    {
        auto *edit = new TextEdit(m_window);
        edit->setSqlType(QStringLiteral("CHAR(20)"));
        WidgetHelper::setFieldText(edit, QStringLiteral("line 1\nline 2 "));
        // Unlike a line field, a text field keeps the trailing blank, both on display and when
        // read.
        QCOMPARE(edit->toPlainText(), QStringLiteral("line 1\nline 2 "));
        QCOMPARE(WidgetHelper::fieldText(edit), QStringLiteral("line 1\nline 2 "));
        // Counts every character written: 6 for the first line, 1 for the line break and 7 for the
        // second line with its blank.
        QCOMPARE(edit->programValueSize, 14);
        // Equal but for surrounding blanks: left as it is.
        WidgetHelper::setFieldText(edit, QStringLiteral("abc"));
        QSignalSpy changes(edit, &QTextEdit::textChanged);
        WidgetHelper::setFieldText(edit, QStringLiteral("  abc "));
        QCOMPARE(changes.count(), 0);
        // The shown text stays "abc", but the recorded size is that of the value just written,
        // blanks included: 2 + 3 + 1.
        QCOMPARE(edit->programValueSize, 6);
    }

    void comboBoxValues_data()
    {
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("read");
        QTest::newRow("value with blanks") << 0 << " b " << 1 << "b";
        // A blank value does not clear the selection: item 2 stays and still reads as "c".
        QTest::newRow("blank leaves the item") << 2 << "  " << 2 << "c";
        // An unknown value, in contrast, removes the selection, and the field then reads as empty.
        QTest::newRow("unknown value, no item") << 0 << "zz" << -1 << "";
        // Values are matched against the data of the items, not their captions. "Beta" is the
        // caption of the item whose value is "b".
        QTest::newRow("display text is no value") << 0 << "Beta" << -1 << "";
    }
    void comboBoxValues()
    {
        QFETCH(int, startIndex);
        QFETCH(QString, written);
        QFETCH(int, index);
        QFETCH(QString, read);
        ComboBox *box = comboBox();
        box->setCurrentIndex(startIndex);
        WidgetHelper::setFieldText(box, written);
        QCOMPARE(box->currentIndex(), index);
        QCOMPARE(WidgetHelper::fieldText(box), read);
    }

    void checkBoxValues_data()
    {
        QTest::addColumn<bool>("tristate");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("read");
        QTest::newRow("checked with blanks") << false << " 1 " << int(Qt::Checked) << "1";
        QTest::newRow("unchecked") << true << "0" << int(Qt::Unchecked) << "0";
        // A value other than 1 or 0 becomes the third state if the box has one, and then reads as
        // empty. With two states it counts as unchecked and reads as "0".
        QTest::newRow("other value tristate") << true << "x" << int(Qt::PartiallyChecked) << "";
        QTest::newRow("other value two states") << false << "x" << int(Qt::Unchecked) << "0";
    }
    void checkBoxValues()
    {
        QFETCH(bool, tristate);
        QFETCH(QString, written);
        QFETCH(int, state);
        QFETCH(QString, read);
        auto *box = new CheckBox(m_window);
        box->setTristate(tristate);
        // Starts checked so that the rows ending in another state show a real change.
        box->setCheckState(Qt::Checked);
        WidgetHelper::setFieldText(box, written);
        QCOMPARE(int(box->checkState()), state);
        QCOMPARE(WidgetHelper::fieldText(box), read);
    }

    void progressBarValues_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::newRow("number") << "42" << "42";
        QTest::newRow("no number") << "abc" << "0";
        // Too large for a 32-bit integer, so it gives 0 just as text without a number does.
        QTest::newRow("beyond 32 bits") << "99999999999" << "0";
    }
    void progressBarValues()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        auto *bar = new ProgressBar(m_window);
        // A start value other than 0 shows that an unusable value resets the bar instead of
        // leaving the old number.
        bar->setValue(7);
        WidgetHelper::setFieldText(bar, written);
        QCOMPARE(WidgetHelper::fieldText(bar), read);
    }

    void captionsAndLabelText()
    {
        auto *button = new Button(m_window);
        WidgetHelper::setFieldText(button, QStringLiteral("OK"));
        QCOMPARE(WidgetHelper::fieldText(button), QStringLiteral("OK"));
        auto *label = new Label(m_window);
        WidgetHelper::setFieldText(label, QStringLiteral("Total: 12"));
        QCOMPARE(WidgetHelper::fieldText(label), QStringLiteral("Total: 12"));
    }

    void unknownKindAnswersOnlyWhatTheProgramSet()
    {
        QDomDocument document;
        QVERIFY(document.setContent(QStringLiteral("<FormField name=\"formonly.f2\" colName=\"f2\" sqlType=\"CHAR(10)\" "
                                                   "fieldId=\"1\"><Slider width=\"10\"/></FormField>")));
        // Has to be announced before the widget is created. Qt Test also fails the test if the
        // warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown widget type <Slider>")));
        // An unknown element still yields a widget, so the field keeps its place in the form. It
        // stores the program's value but cannot take the focus.
        QWidget *stand = WidgetHelper::createFormWidget(document.documentElement(), m_window);
        QVERIFY(stand);
        // Its place in the reply holds what the program gave it: never a text of the client's own.
        QCOMPARE(WidgetHelper::fieldText(stand), QString());
        QCOMPARE(WidgetHelper::defaultFieldText(stand), QString());
        WidgetHelper::setFieldText(stand, QStringLiteral("42"));
        QCOMPARE(WidgetHelper::fieldText(stand), QStringLiteral("42"));
        QCOMPARE(stand->focusPolicy(), Qt::NoFocus);
    }

    void otherObjectsAreNoFields()
    {
        QLineEdit plain;
        // Null and widgets of foreign classes are answered with this fixed text, and writing to
        // them has no effect: the plain line edit below stays empty.
        QCOMPARE(WidgetHelper::fieldText(&plain), QStringLiteral("Widget not found"));
        QCOMPARE(WidgetHelper::fieldText(nullptr), QStringLiteral("Widget not found"));
        QCOMPARE(WidgetHelper::defaultFieldText(nullptr), QStringLiteral("Widget not found"));
        WidgetHelper::setFieldText(nullptr, QStringLiteral("x"));
        WidgetHelper::setFieldText(&plain, QStringLiteral("x"));
        QCOMPARE(plain.text(), QString());
        QVERIFY(!WidgetHelper::isFieldWidget(&plain));
        QVERIFY(!WidgetHelper::isFieldWidget(nullptr));
        QVERIFY(WidgetHelper::isFieldWidget(lineField(QStringLiteral("CHAR(2)"))));
        QVERIFY(WidgetHelper::isFieldWidget(new Label(m_window)));
        // A button does have a text to read and write, as captionsAndLabelText() shows, yet it
        // does not count as a field. A label does.
        QVERIFY(!WidgetHelper::isFieldWidget(new Button(m_window)));
        QVERIFY(WidgetHelper::getWidgetColName(&plain).isNull());
    }

    void defaultValues()
    {
        // Inserted as typed: the validator and the maximum length apply.
        auto *edit = lineField(QStringLiteral("INTEGER"));
        edit->setText(QStringLiteral("99"));
        edit->defaultValue = QStringLiteral("12a");
        WidgetHelper::setDefaultFieldText(edit);
        // The validator of an INTEGER field refuses "12a" as a whole, and the earlier "99" is gone
        // as well, so the field ends up empty. The default itself remains readable unchanged.
        QCOMPARE(edit->text(), QString());
        QCOMPARE(WidgetHelper::defaultFieldText(edit), QStringLiteral("12a"));
        auto *text = lineField(QStringLiteral("CHAR(3)"));
        text->defaultValue = QStringLiteral("abcdef");
        WidgetHelper::setDefaultFieldText(text);
        // Cut to the three characters of the column, unlike a value written by the program, which
        // stays whole.
        QCOMPARE(text->text(), QStringLiteral("abc"));

        ComboBox *box = comboBox();
        box->setCurrentIndex(0);
        // A default is matched against the caption of the item, whereas setFieldText() goes by its
        // value. "Gamma" selects item 2.
        box->defaultValue = QStringLiteral("Gamma");
        WidgetHelper::setDefaultFieldText(box);
        QCOMPARE(box->currentIndex(), 2);
        // A default that matches no caption leaves the selection as it was. Only an empty default,
        // as below, clears it to -1.
        box->defaultValue = QStringLiteral("Delta");
        WidgetHelper::setDefaultFieldText(box);
        QCOMPARE(box->currentIndex(), 2);
        box->defaultValue.clear();
        WidgetHelper::setDefaultFieldText(box);
        QCOMPARE(box->currentIndex(), -1);
    }

    void getLengthBySqlType_data()
    {
        // A length comes back only for a character type with one plain number in parentheses.
        // Anything else gives 0.
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<int>("length");
        QTest::newRow("varchar") << "VARCHAR(255)" << 255;
        QTest::newRow("nchar") << "NCHAR(8)" << 8;
        QTest::newRow("char without parentheses") << "CHAR" << 0;
        QTest::newRow("char no number") << "CHAR(abc)" << 0;
        // Type names are recognised in upper case only.
        QTest::newRow("lower case") << "varchar(10)" << 0;
        QTest::newRow("pair") << "VARCHAR(100,10)" << 0;
        QTest::newRow("decimal") << "DECIMAL(8,2)" << 0;
        // The number does not fit into an int and gives 0 instead of a wrapped length.
        QTest::newRow("too big") << "CHAR(99999999999)" << 0;
    }
    void getLengthBySqlType()
    {
        QFETCH(QString, sqlType);
        QFETCH(int, length);
        QCOMPARE(WidgetHelper::getLengthBySqlType(sqlType), length);
    }

    void namesOfAWidget()
    {
        auto *edit = lineField(QStringLiteral("CHAR(2)"));
        edit->name = QStringLiteral("cust.no");
        edit->colName = QStringLiteral("no");
        edit->tabName = QStringLiteral("cust");
        QCOMPARE(WidgetHelper::getWidgetName(edit), QStringLiteral("cust.no"));
        QCOMPARE(WidgetHelper::getWidgetColName(edit), QStringLiteral("no"));
        QCOMPARE(WidgetHelper::getWidgetTabName(edit), QStringLiteral("cust"));
        // A field answers to its column name and to its full name, but not to the table name
        // alone.
        QVERIFY(WidgetHelper::isFieldWidget(edit, QStringLiteral("no")));
        QVERIFY(WidgetHelper::isFieldWidget(edit, QStringLiteral("cust.no")));
        QVERIFY(!WidgetHelper::isFieldWidget(edit, QStringLiteral("cust")));

        // A table names the column the user is in.
        auto *table = new TableView(m_window);
        auto *model = new QStandardItemModel(2, 3, table);
        table->setModel(model);
        table->setColumnName(0, QStringLiteral("a"));
        table->setColumnName(2, QStringLiteral("c"));
        // The current cell decides the name: row 1, column 2 gives "c", and moving to column 0
        // gives "a". The row plays no part.
        table->setCurrentIndex(model->index(1, 2));
        QCOMPARE(WidgetHelper::getWidgetColName(table), QStringLiteral("c"));
        table->setCurrentIndex(model->index(0, 0));
        QCOMPARE(WidgetHelper::getWidgetColName(table), QStringLiteral("a"));
    }

private:
    // The field belongs to m_window and lasts until cleanup. Tests that need a format, picture or
    // names set them on the returned field.
    LineEdit *lineField(const QString &sqlType)
    {
        auto *edit = new LineEdit(m_window);
        edit->displayWidth = 10;
        edit->setSqlType(sqlType);
        return edit;
    }

    // Caption and value differ for every item, so a test can tell which of the two was used for
    // matching: index 0 is Alpha with "a", 1 Beta with "b", 2 Gamma with "c".
    ComboBox *comboBox()
    {
        auto *box = new ComboBox(m_window);
        box->addItem(QStringLiteral("Alpha"), QStringLiteral("a"));
        box->addItem(QStringLiteral("Beta"), QStringLiteral("b"));
        box->addItem(QStringLiteral("Gamma"), QStringLiteral("c"));
        return box;
    }

    // Parent of the field widgets, created anew by init() for each data row and deleted by
    // cleanup().
    QWidget *m_window = nullptr;
};

TESK_TEST_MAIN(TestFieldValue)
#include "tst_fieldvalue.moc"
