// Line fields: byte limits in UTF-8 and Latin-1 databases, auto-skip, paste and drop, type-over
// and the factory of the Edit element.
#include "Edit.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "NotificationManager.h"
#include "ProtocolHandler.h"
#include "Settings.h"
#include "TestMain.h"
#include "TypeText.h"
#include "TextHelpers.h"
#include "WidgetHelper.h"

#include <QClipboard>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

// The locale decides how a field counts: with this name CHAR(5) holds five UTF-8 bytes, with the
// Latin-1 name below it has no byte limit and holds five characters.
const char utf8Locale[] = "de_DE.utf8";
const char latin1Locale[] = "de_DE.iso88591";

// A focused, enabled line field of the given SQL type, as a dialog leaves it.
LineEdit *makeField(QWidget *parent, const QString &sqlType, int displayWidth = 20)
{
    // The parent owns the field, so a test that calls this never deletes it; cleanup() does so
    // through the window.
    auto *edit = new LineEdit(parent);
    // Width comes before type, because setSqlType() also settles the input length:
    // validatorFollowsType expects maxLength 6 for an INTEGER shown 6 wide.
    edit->displayWidth = displayWidth;
    edit->setSqlType(sqlType);
    edit->show();
    edit->setFocus();
    return edit;
}

// Both texts go into the XML as they are, so they must be complete attributes with their own
// quotes. The caller owns the document and keeps it in scope while it uses the returned root
// element.
QDomElement editElement(QDomDocument &document, const QString &formFieldAttributes, const QString &editAttributes)
{
    // The two-argument arg() fills both places in one pass, so a percent sign with a digit in the
    // first text is not taken for a place.
    document.setContent(QStringLiteral("<FormField %1><Edit %2/></FormField>").arg(formFieldAttributes, editAttributes));
    return document.documentElement();
}

} // namespace

// Drives real LineEdit objects in a shown window and compares the text they keep with the expected
// one. init() and cleanup() surround each data row with a new window and a known database locale;
// most tests then build a field with makeField(), feed it by typing, clipboard, drop or direct
// calls, and read back text, cursor or limits. The createEdit tests start from an XML element
// instead and do not use the window as parent. The locale, the clipboard and the saved settings
// outlive a single row, so a test sets what it depends on before it acts.
class TestEditLineField : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The locale is set before a field exists. Tests with a locale column replace it with
        // their own, also before makeField().
        TESK::setDBLocale(QString::fromLatin1(utf8Locale));
        m_window = new QWidget;
        m_window->resize(400, 100);
        m_window->show();
        m_window->activateWindow();
        // Keys and focus need an active window; if it does not become active, the test function is
        // not run for this row.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // The clipboard belongs to the application and not to the window, so text from an earlier
        // paste row would still be there.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        delete m_window;
        TESK::setDBLocale(QString());
    }

    // The limit counts UTF-8 bytes, while the text is cut between whole characters. Two euro signs
    // with limit 5: the first takes 3 bytes, the second would make 6, so one remains and 2 bytes
    // stay unused.
    void fitBytesKeepsCharactersWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("no limit below 1") << QStringLiteral("abcdef") << 0 << QStringLiteral("abcdef");
        QTest::newRow("ascii cut") << QStringLiteral("abcdef") << 4 << QStringLiteral("abcd");
        QTest::newRow("two-byte letter not split") << QStringLiteral("aä") << 2 << QStringLiteral("a");
        QTest::newRow("three-byte euro") << QStringLiteral("€€") << 5 << QStringLiteral("€");
        // The emoji is two UTF-16 units but 4 bytes. With limit 3 only the letter stays, and half
        // a pair must not be left behind; with limit 5 in the next row, 1 + 4 just fits.
        QTest::newRow("surrogate pair kept together") << QStringLiteral("a") + emoji << 3 << QStringLiteral("a");
        QTest::newRow("surrogate pair fits") << QStringLiteral("a") + emoji << 5 << QStringLiteral("a") + emoji;
        // Half a pair without its partner still has to be counted: 1 for the letter and 3 for the
        // surrogate use up the limit of 4, so the b falls away.
        QTest::newRow("lone high surrogate counts 3")
            << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") << 4 << QStringLiteral("a") + QChar(0xD83D);
        QTest::newRow("whole text fits") << QStringLiteral("äöü") << 6 << QStringLiteral("äöü");
    }
    void fitBytesKeepsCharactersWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(WidgetHelper::fitBytes(text, limit), expected);
        // A limit of 0 means unlimited, so the size check would wrongly fail for the first row,
        // where six bytes pass through.
        if (limit > 0)
            QVERIFY(utf8Size(WidgetHelper::fitBytes(text, limit)) <= limit);
    }

    // What typing leaves in a CHAR(5) field: a character that does not fit is refused whole.
    void typingStopsAtTheLimit_data()
    {
        // Plain literals can fill a QString column, since QtTest converts them from UTF-8; the
        // umlauts below rely on that.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf8 ascii stops at five") << utf8Locale << "abcdefg" << "abcde";
        // Two umlauts take 4 bytes, x is the fifth, and y no longer fits.
        QTest::newRow("utf8 two umlauts and a letter") << utf8Locale << "äöxy" << "äöx";
        QTest::newRow("utf8 umlaut refused with one byte left") << utf8Locale << "abcdä" << "abcd";
        QTest::newRow("utf8 euro takes three") << utf8Locale << "€€" << "€";
        // Five characters are kept although they would take 10 bytes in UTF-8.
        QTest::newRow("latin1 counts characters") << latin1Locale << "äöüßäö" << "äöüßä";
    }
    void typingStopsAtTheLimit()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TESK::setDBLocale(locale);
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(5)"));
        typeText(edit, typed);
        QCOMPARE(edit->text(), expected);
    }

    // A limit of 0 stands for no byte limit. A value set by the program may raise the declared
    // limit but never lowers it: four two-byte letters raise 5 to 8, while two ASCII letters leave
    // it at 5.
    void byteLimitRules_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("programValue");
        QTest::addColumn<int>("limit");
        QTest::newRow("utf8 declared") << utf8Locale << false << QString() << 5;
        QTest::newRow("program value widens") << utf8Locale << false << QStringLiteral("äöüß") << 8;
        QTest::newRow("shorter program value keeps declared") << utf8Locale << false << QStringLiteral("ab") << 5;
        QTest::newRow("password has none") << utf8Locale << true << QString() << 0;
        QTest::newRow("latin1 has none") << latin1Locale << false << QString() << 0;
    }
    void byteLimitRules()
    {
        QFETCH(QString, locale);
        QFETCH(bool, password);
        QFETCH(QString, programValue);
        QFETCH(int, limit);
        TESK::setDBLocale(locale);
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(5)"));
        if (password)
            edit->setEchoMode(QLineEdit::Password);
        // The null string in a row means that the program sets no value at all, so setFieldText()
        // is not called.
        if (!programValue.isNull())
            WidgetHelper::setFieldText(edit, programValue);
        QCOMPARE(edit->byteLimit(), limit);
        // Eleven ASCII letters exceed both 5 and 8, so they fit only where there is no limit.
        QCOMPARE(fieldTextFits(edit, QStringLiteral("abcdefghijk")), limit == 0);
        // A widget that is not a line field has no limit to break, so the same text is accepted.
        QVERIFY(fieldTextFits(m_window, QStringLiteral("abcdefghijk")));
    }

    // Asks ahead of the key whether one more character would fill the field, which auto-skip needs
    // to know. Inserting behind "abcd" makes 5 of 5; two umlauts are only 2 characters but 4
    // bytes, so one more key fills them as well.
    void fullAfterNextKey_data()
    {
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("full");
        QTest::newRow("four of five characters") << "CHAR(5)" << "abcd" << 4 << false << true;
        QTest::newRow("three of five characters") << "CHAR(5)" << "abc" << 3 << false << false;
        QTest::newRow("four of five bytes") << "CHAR(5)" << "ää" << 2 << false << true;
        QTest::newRow("overwrite at the start") << "CHAR(10)" << "abc" << 0 << true << false;
        // Typing over the d keeps the length at 4, so one place is still free and the field is not
        // full.
        QTest::newRow("overwrite before the last character") << "CHAR(5)" << "abcd" << 3 << true << false;
        QTest::newRow("overwrite before the last, bytes full") << "CHAR(5)" << "abcdä" << 4 << true << true;
        QTest::newRow("overwrite at the fourth of five") << "CHAR(5)" << "abcde" << 4 << true << true;
    }
    void fullAfterNextKey()
    {
        QFETCH(QString, sqlType);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(bool, overwrite);
        QFETCH(bool, full);
        LineEdit *edit = makeField(m_window, sqlType);
        // The row with "abcdä" holds 6 bytes, more than CHAR(5) would let in, so the text is put
        // in without the cut.
        WidgetHelper::setTextUncut(edit, text);
        // A longer program value widens the limit, as byteLimitRules shows. Clearing its size
        // makes the declared length alone count here.
        edit->programValueSize = 0;
        edit->setCursorPosition(cursor);
        QCOMPARE(edit->fullAfterNextKey(overwrite), full);
    }

    // A selectFrom of -1 means no selection, so the paste lands at the end, where setText() leaves
    // the cursor. Control characters go first, then the text is cut to the bytes that are free,
    // counting those the selection gives back.
    void pasteIsCleanedAndCut_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectLength");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        // The cut stops at the first character that does not fit. The x behind the umlaut would
        // fit into the last byte but is not pulled forward.
        QTest::newRow("two-byte letter with one byte left") << "abcd" << -1 << 0 << "äx" << "abcd";
        QTest::newRow("one letter fits") << "abcd" << -1 << 0 << "xä" << "abcdx";
        // Replacing the b frees 1 byte and the umlaut needs 2, so nothing is inserted and the
        // selected letter stays.
        QTest::newRow("selection budget too small") << "abcde" << 1 << 1 << "ä" << "abcde";
        QTest::newRow("letter replaces selection") << "abcde" << 1 << 1 << "x" << "axcde";
        QTest::newRow("long paste cut to the limit") << "" << -1 << 0 << "0123456789" << "01234";
        // The literal is split because a hex escape would otherwise take the b as one more hex
        // digit.
        QTest::newRow("control characters removed") << "" << -1 << 0 << QStringLiteral("a\x01" "b") << "ab";
        // Here the clipboard is empty after cleaning, and pasting that still deletes the selected
        // "ab". This differs from a character that is too big, which leaves the selection alone.
        QTest::newRow("only control characters clear selection")
            << "abcde" << 0 << 2 << QStringLiteral("\x01\x02") << "cde";
    }
    void pasteIsCleanedAndCut()
    {
        QFETCH(QString, before);
        QFETCH(int, selectFrom);
        QFETCH(int, selectLength);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(5)"));
        edit->setText(before);
        if (selectFrom >= 0)
            edit->setSelection(selectFrom, selectLength);
        QGuiApplication::clipboard()->setText(clipboard);
        // The shortcut comes in as a key event; further down paste() is called directly. Both ways
        // must give the same result, so neither may go round the cleaning.
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), after);
        // The first paste changed the text and the selection, so the starting state is built again
        // for the second way.
        edit->setText(before);
        if (selectFrom >= 0)
            edit->setSelection(selectFrom, selectLength);
        edit->paste();
        QCOMPARE(edit->text(), after);
    }

    void readOnlyFieldTakesNoPaste()
    {
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(5)"));
        edit->setNoEntry(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
        // The direct call needs no focus, so the field itself has to refuse the text.
        edit->paste();
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    }

    // The validator of an INTEGER field refuses a letter; type-over must leave the digit.
    void typeOverRefusedKeyKeepsText()
    {
        LineEdit *edit = makeField(m_window, QStringLiteral("INTEGER"), 10);
        edit->setText(QStringLiteral("123"));
        edit->setCursorPosition(1);
        // The events are built by hand and given straight to typeOver(), so the test does not
        // depend on an overwrite mode being switched on.
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        edit->typeOver(&letter);
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QCOMPARE(edit->cursorPosition(), 1);
        // A selection left over from the refused key would be replaced by the next one typed.
        QVERIFY(!edit->hasSelectedText());

        QKeyEvent digit(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
        // With the cursor at 1 the 9 replaces the 2, giving "193", and the cursor moves on to 2.
        edit->typeOver(&digit);
        QCOMPARE(edit->text(), QStringLiteral("193"));
        QCOMPARE(edit->cursorPosition(), 2);
    }

    void markupSelectsWholeText()
    {
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(10)"));
        // An empty field has nothing to select; the cursor just stands at 0.
        edit->markup();
        QCOMPARE(edit->cursorPosition(), 0);
        QVERIFY(!edit->hasSelectedText());
        edit->setText(QStringLiteral("hello"));
        edit->markup();
        QCOMPARE(edit->selectedText(), QStringLiteral("hello"));
        // The selection of the previous call has to go first, or the last check could not tell
        // whether markup() skipped the no-entry field.
        edit->deselect();
        edit->setNoEntry(true);
        edit->markup();
        QVERIFY(!edit->hasSelectedText());
    }

    void touchedFollowsEveryChange()
    {
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(10)"));
        // A property that was never set also reads as false, so this holds whether or not the
        // field defines it from the start.
        QCOMPARE(edit->property("touched").toBool(), false);
        WidgetHelper::setFieldText(edit, QStringLiteral("x"));
        QCOMPARE(edit->property("touched").toBool(), true);
    }

    void droppedTextIsCleanedAndCut()
    {
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(5)"));
        QSignalSpy dropped(edit, &LineEdit::dropSuccess);
        QMimeData data;
        // Without the control character the umlaut takes 2 bytes and b, c and d one each, which
        // makes 5; e and f are cut off.
        data.setText(QStringLiteral("äb\x01" "cdef"));
        drop(edit, &data);
        QCOMPARE(edit->text(), QStringLiteral("äbcd"));
        // A drop that was shortened still counts as a success and is reported once.
        QCOMPARE(dropped.count(), 1);
    }

    // Each drop gets a copy of its own under a plain name; the original name is kept for the
    // transfer to the server.
    void droppedFilesGetCopiesOfTheirOwn()
    {
        const QString original = QDir::tempPath() + QStringLiteral("/Größe.txt");
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("content");
        // Closing writes the buffered content out, so that the copies made by the drop can contain
        // it.
        file.close();

        // The field receives the path of the copy as its text, so it must be long enough for a
        // whole path.
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(200)"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(original)});
        drop(edit, &data);
        const QString first = edit->text();
        // The same file again: the new path replaces the old text and must name another copy,
        // while the first copy stays on disk.
        drop(edit, &data);
        const QString second = edit->text();

        QVERIFY(first != second);
        for (const QString &copy : {first, second}) {
            QVERIFY2(QFile::exists(copy), qPrintable(copy));
            QVERIFY(copy.endsWith(QLatin1String(".txt")));
            QVERIFY(!QFileInfo(copy).fileName().contains(QStringLiteral("ö")));
            QFile read(copy);
            QVERIFY(read.open(QIODevice::ReadOnly));
            QCOMPARE(read.readAll(), QByteArray("content"));
            // The map is keyed by the file name of the copy, without its directory, and gives back
            // the name the user dropped.
            QCOMPARE(ProtocolHandler::s_basenameMap.value(QFileInfo(copy).fileName()), QStringLiteral("Größe.txt"));
        }
    }

    void droppedFileWithTooLongPathIsRefused()
    {
        const QString original = QDir::tempPath() + QStringLiteral("/report.pdf");
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Counted after the original is created, so that only a copy left behind by the refused
        // drop could change the number.
        const int filesBefore = QDir::temp().entryList(QDir::Files).size();

        // Eight bytes are too few for any copy whose path is as long as the dropped one, since
        // "/report.pdf" alone has 11 characters. A path is refused whole and not cut, because a
        // shortened path would name no file.
        LineEdit *edit = makeField(m_window, QStringLiteral("CHAR(8)"));
        edit->setText(QStringLiteral("old"));
        QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
        QSignalSpy dropped(edit, &LineEdit::dropSuccess);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(original)});
        drop(edit, &data);

        QCOMPARE(edit->text(), QStringLiteral("old"));
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(QDir::temp().entryList(QDir::Files).size(), filesBefore);
    }

    // The outer element carries name, column, type and default value, the inner one the look and
    // input behaviour. Both end up in one widget, and the blanks around the picture are trimmed.
    void createEditReadsTheElement()
    {
        QDomDocument document;
        const QDomElement element = editElement(
            document, QStringLiteral("name=\"cust.name\" colName=\"name\" sqlTabName=\"cust\" sqlType=\"CHAR(12)\" "
                                     "noEntry=\"1\" defaultValue=\"x\""),
            QStringLiteral("width=\"10\" shift=\"up\" autoNext=\"1\" comments=\"Customer\" picture=\" AA \" "
                           "autocomplete=\"customers\""));
        auto *edit = WidgetHelper::createEdit(element, nullptr);
        QCOMPARE(edit->accessibleName(), QStringLiteral("cust.name"));
        QCOMPARE(edit->objectName(), QStringLiteral("name"));
        QCOMPARE(edit->tabName, QStringLiteral("cust"));
        QCOMPARE(edit->declaredByteLength, 12);
        QVERIFY(edit->noEntry);
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->property("noEntry").toBool(), true);
        QVERIFY(edit->autoNext);
        QCOMPARE(edit->toolTip(), QStringLiteral("Customer"));
        QCOMPARE(edit->picture, QStringLiteral("AA"));
        QCOMPARE(edit->property("autocomplete").toString(), QStringLiteral("customers"));
        QCOMPARE(edit->defaultValue, QStringLiteral("x"));
        // The factory hands the field out disabled; enabling it is left to later code.
        QVERIFY(!edit->isEnabled());
        // Equal minimum and maximum fix the width. With an average character width of 8 pixels, 10
        // characters give 80, times 1.1 is 88, plus 10 is 98.
        const int expected = int(double(QFontMetrics(edit->font()).averageCharWidth() * 10) * 1.1 + 10);
        QCOMPARE(edit->minimumWidth(), expected);
        QCOMPARE(edit->maximumWidth(), expected);
        // Built without a parent, so nothing else deletes it.
        delete edit;
    }

    // noshow counts only on a form window, where the user's saved choice decides; hidden
    // always hides.
    void visibilityOfABuiltField_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("onForm");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("plain") << "" << true << false;
        QTest::newRow("hidden") << "hidden=\"1\"" << false << true;
        // The attribute is read as a number, so the word does not hide the field.
        QTest::newRow("hidden true is no number") << "hidden=\"true\"" << true << false;
        QTest::newRow("noshow on the form") << "noshow=\"1\"" << true << true;
        QTest::newRow("noshow elsewhere") << "noshow=\"1\"" << false << false;
    }
    void visibilityOfABuiltField()
    {
        QFETCH(QString, attributes);
        QFETCH(bool, onForm);
        QFETCH(bool, hidden);
        FglForm form(QStringLiteral("f_test"), 0, 0);
        QWidget elsewhere;
        QDomDocument document;
        const QDomElement element = editElement(document, QStringLiteral("colName=\"c\" sqlType=\"CHAR(4)\" %1").arg(attributes),
                                                QStringLiteral("width=\"4\""));
        // Declared after both possible parents, so it is destroyed before them and leaves their
        // child lists. The other way round, the parent would delete it first and the pointer a
        // second time.
        std::unique_ptr<Edit> edit(WidgetHelper::createEdit(element, onForm ? &form : &elsewhere));
        // This asks for the field's own state. isVisible() would also be false for a field whose
        // parent is not shown, such as the plain widget here.
        QCOMPARE(edit->isHidden(), hidden);
    }

    // All rows carry the same format attribute, ###.##. It counts only without a setting; a dash
    // derives the format from the SQL type, with two decimals for DECIMAL(8,2), and other text is
    // taken as the format itself. A CHAR field gets no format in either case.
    void decimalFormatFollowsScreenFormat_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("format");
        QTest::newRow("no setting uses the attribute") << QString() << "DECIMAL(8,2)" << "###.##";
        QTest::newRow("dash") << "-" << "DECIMAL(8,2)" << "######&.&&";
        QTest::newRow("own format") << "##&.&" << "FLOAT" << "##&.&";
        QTest::newRow("char never") << "-" << "CHAR(5)" << "";
    }
    void decimalFormatFollowsScreenFormat()
    {
        QFETCH(QString, setting);
        QFETCH(QString, sqlType);
        QFETCH(QString, format);
        // The saved setting outlives a row, so each row writes or removes it before the field is
        // built. The null string selects removal.
        if (setting.isNull())
            TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("screenFormat"));
        else
            QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("screenFormat"), setting));
        QDomDocument document;
        const QDomElement element = editElement(document, QStringLiteral("sqlType=\"%1\"").arg(sqlType),
                                                QStringLiteral("width=\"8\" format=\"###.##\""));
        std::unique_ptr<Edit> edit(WidgetHelper::createEdit(element, nullptr));
        QCOMPARE(edit->format, format);
    }

    void validatorFollowsType_data()
    {
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<bool>("scroll");
        QTest::addColumn<QString>("validatorClass");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer digits only") << "INTEGER" << "" << false << "FieldValidator" << 6 << "-1a2" << "-12";
        // The shift decides over the number type here: letters are accepted and raised, although
        // SMALLINT alone suggests digits.
        QTest::newRow("smallint shift up takes letters")
            << "SMALLINT" << "up" << false << "UppercaseValidator" << 6 << "ab1" << "AB1";
        QTest::newRow("shift down") << "CHAR(4)" << "down" << false << "LowercaseValidator" << 4 << "ABCDE" << "abcd";
        // Upper and lower case of the same length only: the cursor stays behind the typed letter.
        QTest::newRow("shift up keeps sharp s") << "CHAR(12)" << "up" << false << "UppercaseValidator" << 12
                                                << QString::fromUtf8("straßenbau") << QString::fromUtf8("STRAßENBAU");
        // In UTF-8 this text takes 9 bytes and the one above 11, so the limit of 12 does not
        // interfere and only the case change is tested.
        QTest::newRow("shift down keeps dotted I") << "CHAR(12)" << "down" << false << "LowercaseValidator" << 12
                                                   << QString::fromUtf8("İSTANBUL") << QString::fromUtf8("İstanbul");
        QTest::newRow("date has none") << "DATE" << "" << false << "" << 6 << "x1.2" << "x1.2";
        // Scrolling lifts the input length above the 20 declared characters, while the width of 6
        // stays a matter of display.
        QTest::newRow("scroll widens to 250") << "CHAR(20)" << "" << true << "FieldValidator" << 250 << "ab" << "ab";
        QTest::newRow("serial positive") << "SERIAL" << "" << false << "FieldValidator" << 6 << "-5" << "5";
    }
    void validatorFollowsType()
    {
        QFETCH(QString, sqlType);
        QFETCH(QString, shift);
        QFETCH(bool, scroll);
        QFETCH(QString, validatorClass);
        QFETCH(int, maxLength);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Built by hand because shift and scroll have to be set before setSqlType() chooses the
        // validator and the length.
        auto *edit = new LineEdit(m_window);
        edit->displayWidth = 6;
        edit->shift = shift;
        edit->scroll = scroll;
        edit->setSqlType(sqlType);
        edit->show();
        edit->setFocus();
        // A field without a validator gives a null string, which compares equal to the empty class
        // name in the DATE row.
        QCOMPARE(edit->validator() ? QString::fromLatin1(edit->validator()->metaObject()->className()) : QString(),
                 validatorClass);
        QCOMPARE(edit->maxLength(), maxLength);
        typeText(edit, typed);
        QCOMPARE(edit->text(), expected);
    }

    // A query in CONSTRUCT types into any field as CHAR; going back restores the type.
    void resetDataTypeRestoresTheValidator()
    {
        LineEdit *edit = makeField(m_window, QStringLiteral("INTEGER"), 10);
        edit->setSqlType(QStringLiteral("CHAR"));
        QTest::keyClicks(edit, QStringLiteral(">5"));
        QCOMPARE(edit->text(), QStringLiteral(">5"));
        // The query text would not be valid for an INTEGER, so it is removed before the type
        // returns.
        edit->clear();
        edit->resetDataType();
        QCOMPARE(edit->sqlType, QStringLiteral("INTEGER"));
        QTest::keyClicks(edit, QStringLiteral(">5"));
        QCOMPARE(edit->text(), QStringLiteral("5"));
        // The type was applied three times. Each change has to remove the validator before it, or
        // they would pile up as children of the field.
        QCOMPARE(edit->findChildren<QValidator *>().size(), 1);
    }

private:
    // The event only borrows the data, which stays with the caller, and it is handled before this
    // returns, so tests can check the result at once.
    static void drop(LineEdit *edit, QMimeData *data)
    {
        // The application routes drops only from a platform drag; hand it to the field itself.
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // event() is public in QObject, and the virtual call still reaches the field's own
        // handler.
        static_cast<QObject *>(edit)->event(&event);
    }

    QWidget *m_window = nullptr;
};

TESK_TEST_MAIN(TestEditLineField)
#include "tst_editlinefield.moc"
