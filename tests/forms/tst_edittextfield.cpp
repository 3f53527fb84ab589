// Multi-line fields: the declared length in characters and UTF-8 bytes while typing, pasting
// and writing, the cut made in one edit, and the factory of the TextEdit element.
#include "TestMain.h"
#include "TypeText.h"
#include "TextEdit.h"
#include "TextHelpers.h"
#include "WidgetHelper.h"

#include <QClipboard>
#include <QDomDocument>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QLineEdit>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_edittextfield {

namespace {

// The tests hand these names to setDBLocale to choose the unit of a declared length. Under the
// first, "ä" uses up two of the ten units of a CHAR(10); under the second it uses up one, so ten
// of them fit.
const char utf8Locale[] = "de_DE.UTF8";
const char latin1Locale[] = "de_DE.iso88591";

} // namespace

// Each test builds its field through makeField inside a window that lives for one run. It then
// changes the text in one particular way (key, paste, program write, direct insertion) and
// compares the field's text with what the limit leaves. The locale is shared by the whole process,
// so init sets it and cleanup resets it around each run.
class TestEditTextField : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the window, locale or clipboard text of the row before it.
    void init()
    {
        TESK::setDBLocale(QString::fromLatin1(utf8Locale));
        m_window = new QWidget;
        m_window->resize(400, 300);
        m_window->show();
        m_window->activateWindow();
        // Qt gives keyboard focus only inside the active window. Without this wait the setFocus
        // calls in makeField and in the focus-out test could have no effect yet.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Without this, a text left by an earlier paste row could still be there when the copy
        // test looks at the clipboard.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        // The window is the parent of the fields and of the extra line edit, so deleting it
        // deletes them too.
        delete m_window;
        TESK::setDBLocale(QString());
    }

    // In UTF-8 six "ä" are 12 bytes, so the sixth goes and five with 10 bytes stay. In Latin-1
    // eleven of them are eleven units, so only the last one goes. TEXT carries no number, hence no
    // limit.
    void typingKeepsTheLimit_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("eleventh character removed") << utf8Locale << "CHAR(10)" << "abcdefghijk" << "abcdefghij";
        QTest::newRow("sixth two-byte letter removed") << utf8Locale << "CHAR(10)" << "ääääää" << "äääää";
        QTest::newRow("latin1 counts characters") << latin1Locale << "CHAR(10)" << "äääääääääää" << "ääääääääää";
        QTest::newRow("no declared length, no limit") << utf8Locale << "TEXT" << "abcdefghijklmno"
                                                      << "abcdefghijklmno";
    }
    void typingKeepsTheLimit()
    {
        QFETCH(QString, locale);
        QFETCH(QString, sqlType);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Replaces the locale set by init before the field exists, so the field gets its type and
        // its keys under one and the same locale.
        TESK::setDBLocale(locale);
        TextEdit *edit = makeField(sqlType);
        typeText(edit, typed);
        QCOMPARE(edit->toPlainText(), expected);
    }

    // A program value is never cut: it widens the byte limit for the user's edits.
    void programValueRaisesTheByteLimit()
    {
        TextEdit *edit = makeField(QStringLiteral("CHAR(20)"));
        // Fifteen "ä" are fewer than the 20 characters declared, but they take 30 bytes. Only the
        // byte limit has to give way for this value.
        const QString value(15, QChar(0xE4));
        WidgetHelper::setFieldText(edit, value);
        QCOMPARE(edit->byteLimit(), 30);
        QCOMPARE(edit->toPlainText(), value);
        // Full by bytes, 30 of 30, although only 15 of the 20 characters are used. That is why the
        // "x" typed next must not appear.
        QVERIFY(edit->isFull());
        edit->moveCursor(QTextCursor::End);
        typeText(edit, QStringLiteral("x"));
        QCOMPARE(edit->toPlainText(), value);
        QCOMPARE(WidgetHelper::fieldText(edit), value);
    }

    void programValueLongerThanTheColumnStays()
    {
        TextEdit *edit = makeField(QStringLiteral("CHAR(10)"));
        // Sixteen one-byte characters exceed CHAR(10) in characters and in bytes alike, so neither
        // count may be used to trim the value.
        const QString value = QStringLiteral("0123456789abcdef");
        WidgetHelper::setFieldText(edit, value);
        QCOMPARE(edit->toPlainText(), value);

        // An edit costs no text that was there before it: a typed key is refused, a deleted
        // character takes nothing else with it.
        edit->moveCursor(QTextCursor::End);
        typeText(edit, QStringLiteral("x"));
        QCOMPARE(edit->toPlainText(), value);
        // Fifteen characters remain, which is still more than ten. A check that simply cut to the
        // declared length after each edit would leave "0123456789" here.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->toPlainText(), value.chopped(1));
    }

    // For "abc" in UTF-8 seven of ten bytes are left: three "ä" take six, and a fourth would need
    // two where one remains, so the result has nine bytes. In Latin-1 the same seven units hold
    // seven "ä". A letter is never split to fill the last byte.
    void pasteIsCutToTheBudget_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("50 characters into CHAR(10)")
            << utf8Locale << "CHAR(10)" << "" << QString(50, QLatin1Char('x')) << QString(10, QLatin1Char('x'));
        QTest::newRow("two-byte letters by bytes")
            << utf8Locale << "CHAR(10)" << "abc" << QString(10, QChar(0xE4)) << QStringLiteral("abcäää");
        QTest::newRow("latin1 by characters")
            << latin1Locale << "CHAR(10)" << "abc" << QString(10, QChar(0xE4)) << QStringLiteral("abcääääääää").left(10);
        QTest::newRow("full field takes nothing")
            << utf8Locale << "CHAR(3)" << "abc" << QStringLiteral("x") << QStringLiteral("abc");
        QTest::newRow("no declared length takes all")
            << utf8Locale << "TEXT" << "" << QString(500, QLatin1Char('y')) << QString(500, QLatin1Char('y'));
    }
    void pasteIsCutToTheBudget()
    {
        QFETCH(QString, locale);
        QFETCH(QString, sqlType);
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        TESK::setDBLocale(locale);
        TextEdit *edit = makeField(sqlType);
        // The text is set before the spy exists, so the signal of this preparation is not counted.
        edit->setPlainText(before);
        edit->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText(pasted);
        QSignalSpy changes(edit, &QTextEdit::textChanged);
        edit->paste();
        QCOMPARE(edit->toPlainText(), expected);
        // One change at most means the text was shortened before it went in. Inserting it whole
        // and cutting it afterwards would give two. None is allowed as well, because a full field
        // takes nothing.
        QVERIFY(changes.count() <= 1);
    }

    // An over-long insertion that did not come through paste is cut back in one edit, not
    // one character (and one re-entered check) at a time.
    void overLongInsertionIsCutInOneEdit()
    {
        TextEdit *edit = makeField(QStringLiteral("CHAR(10)"));
        edit->setPlainText(QStringLiteral("ab"));
        edit->moveCursor(QTextCursor::End);
        QSignalSpy changes(edit, &QTextEdit::textChanged);
        // Inserts past the paste handling, so the field can react only after all 5000 letters
        // (10000 bytes) are in the document.
        edit->insertPlainText(QString(5000, QChar(0xF6)));
        // "ab" leaves eight of the ten bytes, room for four two-byte letters.
        QCOMPARE(edit->toPlainText(), QStringLiteral("ab") + QString(4, QChar(0xF6)));
        // One signal for the insertion and one for the cut. Removing letter by letter would raise
        // thousands.
        QCOMPARE(changes.count(), 2);
    }

    // The line break must arrive as "\n"; the selected text of a QTextCursor would carry U+2029 in
    // its place. The field must also not be left with everything selected.
    void copyTextWithoutSelectionCopiesAll()
    {
        TextEdit *edit = makeField(QStringLiteral("CHAR(40)"));
        edit->setPlainText(QStringLiteral("line one\nline two"));
        edit->copyText();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line one\nline two"));
        QVERIFY(!edit->textCursor().hasSelection());
    }

    // Qt does not deliver wheel events to disabled widgets in the normal way, so the field has to
    // move its scroll bar itself.
    void disabledFieldScrollsWithTheWheel()
    {
        TextEdit *edit = makeField(QStringLiteral("CHAR(4000)"));
        // A hundred lines in 60 pixels guarantee something to scroll. Their text, 190 digits and
        // 99 line breaks, stays well below the 4000 declared.
        edit->setFixedSize(200, 60);
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QString::number(i);
        edit->setPlainText(lines.join(QLatin1Char('\n')));
        edit->setEnabled(false);
        QScrollBar *bar = edit->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Starts at the bottom because the wheel turn below scrolls up and needs room there.
        bar->setValue(bar->maximum());
        const int before = bar->value();
        // An angle delta of 120 is one notch away from the user. With three lines per notch the
        // bar must fall by three single steps.
        QWheelEvent wheel(QPointF(10, 10), edit->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(edit->viewport(), &wheel);
        QCOMPARE(bar->value(), before - QApplication::wheelScrollLines() * bar->singleStep());
    }

    void focusOutDropsTheSelectionUnlessAPopupTakesIt()
    {
        TextEdit *edit = makeField(QStringLiteral("CHAR(40)"));
        auto *other = new QLineEdit(m_window);
        other->show();
        edit->setPlainText(QStringLiteral("select me"));
        edit->selectAll();
        // Only the event is sent; the real focus stays in the field. The setFocus on the other
        // field below therefore still causes a genuine focus-out, this time with the Tab reason.
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(edit, &popup);
        QVERIFY(edit->textCursor().hasSelection());
        other->setFocus(Qt::TabFocusReason);
        QVERIFY(!edit->textCursor().hasSelection());
    }

    // A height that is negative or no number falls back to one row. The stretch value is compared
    // in lower case, and only "0" switches returns off; an empty wantReturns leaves them on.
    void createTextEditReadsTheElement_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("stretch");
        QTest::addColumn<bool>("wantReturns");
        QTest::newRow("defaults") << "" << 1 << "none" << true;
        QTest::newRow("negative height") << "height=\"-3\"" << 1 << "none" << true;
        QTest::newRow("height no number") << "height=\"abc\"" << 1 << "none" << true;
        QTest::newRow("three rows") << "height=\"3\"" << 3 << "none" << true;
        QTest::newRow("upper-case X stretches x") << "stretch=\"X\" height=\"2\"" << 2 << "x" << true;
        QTest::newRow("wantReturns 0") << "wantReturns=\"0\"" << 1 << "none" << false;
        QTest::newRow("wantReturns empty") << "wantReturns=\"\"" << 1 << "none" << true;
    }
    void createTextEditReadsTheElement()
    {
        QFETCH(QString, attributes);
        QFETCH(int, rows);
        QFETCH(QString, stretch);
        QFETCH(bool, wantReturns);
        QDomDocument document;
        document.setContent(QStringLiteral("<FormField name=\"f.notes\" colName=\"notes\" sqlTabName=\"f\" "
                                           "sqlType=\"CHAR(200)\"><TextEdit width=\"30\" %1/></FormField>")
                                .arg(attributes));
        // Created without a parent, so the unique_ptr is the sole owner. The factory gets the
        // enclosing FormField element, since the names and the SQL type stand there and not on
        // TextEdit.
        std::unique_ptr<TextEdit> edit(WidgetHelper::createTextEdit(document.documentElement(), nullptr));
        QCOMPARE(edit->objectName(), QStringLiteral("notes"));
        QCOMPARE(edit->accessibleName(), QStringLiteral("f.notes"));
        QCOMPARE(edit->stretchMode, stretch);
        QCOMPARE(edit->wantReturns, wantReturns);
        QCOMPARE(edit->getLengthBySqlType(), 200);
        QVERIFY(!edit->isEnabled());
        const QFontMetrics metrics(edit->font());
        if (stretch == QLatin1String("x")) {
            // When stretching along x the height goes by a fixed 21 pixels per row, 42 for two
            // rows, and the width is left to the layout.
            QCOMPARE(edit->maximumHeight(), rows * 21);
            QCOMPARE(edit->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        } else {
            // Otherwise the font decides. With a line spacing of 15, three rows give 51 pixels;
            // with an average character width of 8, thirty columns give int(1.1 * 8 * 30 + 10) =
            // 274.
            QCOMPARE(edit->maximumHeight(), rows * metrics.lineSpacing() + 6);
            QCOMPARE(edit->maximumWidth(), int(1.1 * metrics.averageCharWidth() * 30 + 10));
        }
    }

private:
    // Returns a field ready for keys; the window owns it. The type comes first so that the limit
    // is in place before a test puts in any text. Enabling is explicit, as a field can start
    // disabled, which the factory test expects of its own.
    TextEdit *makeField(const QString &sqlType)
    {
        auto *edit = new TextEdit(m_window);
        edit->setSqlType(sqlType);
        edit->setEnabled(true);
        edit->resize(300, 200);
        edit->show();
        edit->setFocus();
        return edit;
    }

    // Made in init, deleted in cleanup, and parent of all widgets the tests show.
    QWidget *m_window = nullptr;
};

TESK_TEST_MAIN(TestEditTextField)
} // namespace tst_edittextfield

#include "tst_edittextfield.moc"
