// The plain-text editor: hard wrap and reflow, the file in the session's encoding with the code
// page repair, the answer to the program when it closes, search, paste and "Save as".
#include "TestMain.h"

#include "Dialog.h"
#include "FrontCallReply.h"
#include "ModalDialogs.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "TestFiles.h"
#include "TextEditor.h"
#include "TextEditorWidget.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>
#include <memory>

namespace {

// Tests compare the complete list of replies with this one value, so a missing reply fails and so
// does a second one.
const QString answer = FrontCallReply::oneLine(QStringLiteral("1"));

// The save question an editor shows, if any.
Dialog *saveQuestion()
{
    // A dialog that has been closed may still be in this list, so only a visible one counts. The
    // title is what tells the question from other dialogs.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(top);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == QLatin1String("File has been modified"))
            return dialog;
    }
    return nullptr;
}

// The note that a file could not be written, if one is shown.
Dialog *writeFailureNote()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(top);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == QLatin1String("BRISEL"))
            return dialog;
    }
    return nullptr;
}

// Both numbers count from 0. The column is reached by steps to the right, and a step past the end
// of a block would enter the next one, so it must not exceed the line's length: 19 puts the cursor
// behind the last letter of "aaaa bbbb cccc dddd".
void placeCursor(QPlainTextEdit *edit, int block, int column)
{
    QTextCursor cursor(edit->document()->findBlockByNumber(block));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    // The cursor built above is independent of the editor's own and has no effect on typing until
    // it is set here.
    edit->setTextCursor(cursor);
}

} // namespace

// Drives real editor windows against files in the transfer directory and checks three results: the
// text shown, the bytes left on disk and the replies the handler emits. Qt Test runs init and
// cleanup around each data row, so a row starts with a new handler, an empty reply list and the
// default conversion setting. Most tests get their editor from open(), act on it through keys, the
// cursor or its close methods, and then compare. A test that closes its editor must watch it
// through a QPointer, because the window deletes itself.
class tst_TextEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hardWrapWords_data();
    void hardWrapWords();
    void wrapOnOpen_data();
    void wrapOnOpen();
    void wrapColumnBeyondTheScreen_data();
    void wrapColumnBeyondTheScreen();
    void reflowWhileTyping_data();
    void reflowWhileTyping();
    void fileEncoding_data();
    void fileEncoding();
    void closing_data();
    void closing();
    void failedSaveKeepsTheChanges();
    void refusedNamesOpenNothing_data();
    void refusedNamesOpenNothing();
    void searchMarksAndSteps();
    void shiftReturnStartsAParagraph();
    void pastedControlCharactersAreDropped();
    void saveAs_data();
    void saveAs();

private:
    // Opens the editor on that file of the transfer directory as the screen handler does.
    TextEditorWidget *open(const QString &name, const QByteArray &bytes, bool latin1, int wrapColumn = 0);
    // The replies sent since init, oldest first; an empty list means the program is still waiting.
    QStringList answers() const;

    // Owned by the test: made in init and deleted in cleanup, after the editors that were given it
    // are closed.
    ScreenHandler *m_handler = nullptr;
    std::unique_ptr<QSignalSpy> m_replies;
};

void tst_TextEdit::init()
{
    ScreenHandler::setRecording(false);
    m_handler = new ScreenHandler;
    // Connected before any editor exists, so even a reply sent while an editor is being created is
    // recorded.
    m_replies = std::make_unique<QSignalSpy>(m_handler, &ScreenHandler::fglFormResponse);
    // The setting is stored outside the handler and fileEncoding changes it in some rows; without
    // this reset the "2" of one row would carry over into the next.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("convertText"), QStringLiteral("0"));
}

// Also runs after a failed check, which leaves its test early with windows still open. Those
// windows must go here, or the searches through the top-level widgets would find them in the next
// row.
void tst_TextEdit::cleanup()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Editors do not get a plain close(), since on a changed text that only brings up the save
        // question and leaves the window open.
        if (auto *editor = qobject_cast<TextEditorWidget *>(top))
            editor->closeEditor();
        else if (qobject_cast<Dialog *>(top))
            top->close();
    }
    // The spy listens to the handler, so it is dropped first.
    m_replies.reset();
    delete m_handler;
    m_handler = nullptr;
}

QStringList tst_TextEdit::answers() const
{
    QStringList got;
    // The const view keeps the loop from detaching, that is copying, the spy's list.
    for (const QList<QVariant> &args : std::as_const(*m_replies))
        got << args.at(0).toString();
    return got;
}

// The file must be on disk, and the name and encoding set, before the load. The wrap follows the
// load so that it works on the file's text. With wrapColumn 0 no wrap mode is set at all. The
// caller does not own the result: closing the window deletes it.
TextEditorWidget *tst_TextEdit::open(const QString &name, const QByteArray &bytes, bool latin1, int wrapColumn)
{
    writeBytes(tempPath(name), bytes);
    auto *editor = new TextEditorWidget(m_handler, nullptr);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setFileName(name);
    editor->setLatin1(latin1);
    editor->loadFileFromLocal();
    if (wrapColumn > 0)
        editor->setWrapMode(wrapColumn);
    editor->show();
    return editor;
}

void tst_TextEdit::hardWrapWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("wrapped");
    // "aaaa bbbb" fills the 9 columns exactly, and the blank at the break is replaced by the line
    // feed.
    QTest::newRow("three words at 9") << "aaaa bbbb cccc" << 9 << "aaaa bbbb\ncccc";
    // With no blank to break at, the word is cut into pieces of 4, 4 and 2 letters.
    QTest::newRow("a ten-letter word at 4 is cut") << "abcdefghij" << 4 << "abcd\nefgh\nij";
    QTest::newRow("width 0 leaves the text") << "aaaa bbbb cccc" << 0 << "aaaa bbbb cccc";
    QTest::newRow("negative width leaves the text") << "aaaa bbbb" << -3 << "aaaa bbbb";
    QTest::newRow("a line of exactly the width") << "abcd" << 4 << "abcd";
    QTest::newRow("an empty line stays") << "aaaa bbbb\n\ncc" << 4 << "aaaa\nbbbb\n\ncc";
    // The first of the two blanks is the fifth character and still fits; only the second, at the
    // break itself, is dropped.
    QTest::newRow("white space before the cut stays with its piece") << "aaaa  bbbb" << 5 << "aaaa \nbbbb";
    // The fifth character is the blank at the break. It goes, and no empty line is left behind it.
    QTest::newRow("a trailing blank one over the width is dropped") << "abcd " << 4 << "abcd";
    // "ab", the tab and "c" would be 4 characters, so the break falls at the tab, which is dropped
    // like a blank.
    QTest::newRow("a tab is white space") << "ab\tcd" << 3 << "ab\ncd";
}

void tst_TextEdit::hardWrapWords()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, wrapped);
    // The slot hides the free function of the same name, so the call needs the leading colons to
    // reach the function under test.
    QCOMPARE(::hardWrapWords(text, width), wrapped);
}

void tst_TextEdit::wrapOnOpen_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a line of exactly the column") << QByteArray("abcdefghij\n") << 10 << "abcdefghij\n";
    // The line has 11 characters, yet the trailing blank stays when a file is opened, whereas
    // hardWrapWords drops it.
    QTest::newRow("one over, ending in a blank") << QByteArray("abcdefghij \n") << 10 << "abcdefghij \n";
    QTest::newRow("broken at blanks") << QByteArray("aaaa bbbb cccc dddd") << 9 << "aaaa bbbb\ncccc dddd";
    QTest::newRow("a long word is cut") << QByteArray("abcdefghijkl") << 5 << "abcde\nfghij\nkl";
    // "b c" has exactly 3 characters. Short neighbours are not joined either: opening only breaks
    // lines and does not reflow them.
    QTest::newRow("short lines are left alone") << QByteArray("a\nb c\n\nd") << 3 << "a\nb c\n\nd";
}

void tst_TextEdit::wrapOnOpen()
{
    QFETCH(QByteArray, file);
    QFETCH(int, column);
    QFETCH(QString, shown);
    TextEditorWidget *editor = open(QStringLiteral("wrap.txt"), file, false, column);
    QCOMPARE(editor->text(), shown);
    // Wrapping may have changed the text, but that must not count as an edit, or closing an
    // untouched file would ask whether to save it.
    QVERIFY(!editor->isModified());
    // The first wrap is part of opening: there is nothing to undo.
    QVERIFY(!editor->textArea()->document()->isUndoAvailable());
    QVERIFY(editor->wrapWidth() > 0);
}

void tst_TextEdit::wrapColumnBeyondTheScreen_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("taken");
    QTest::newRow("the widest a screen shows") << 1000 << 1000;
    QTest::newRow("one more") << 1001 << 1000;
    QTest::newRow("the largest number") << std::numeric_limits<int>::max() << 1000;
}

// A column no screen can show is clamped: the window's width followed the number (a string of
// two billion characters was measured for it).
void tst_TextEdit::wrapColumnBeyondTheScreen()
{
    QFETCH(int, column);
    QFETCH(int, taken);
    // Announced before the editor is opened, as the warning comes while the column is set. An
    // announced message that never arrives fails the test, so the row with exactly 1000 must not
    // announce one.
    if (column != taken)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("TextEditorWidget: wrap column %1 clamped to 1000").arg(column)));
    // There is no blank to break at, so the cut shows the column in force: 1000 letters, then the
    // remaining 200.
    const QByteArray line(1200, 'a');
    TextEditorWidget *editor = open(QStringLiteral("wrap.txt"), line, false, column);
    QCOMPARE(editor->wrapColumn(), taken);
    QCOMPARE(editor->text(), QString(1000, 'a') + '\n' + QString(200, 'a'));
    // The expected width is measured in the editor's own font, so the check holds on any system.
    // The 400 pixels leave room for what surrounds the text, while a width that followed the
    // unclamped number would be far beyond them.
    const int measured = QFontMetrics(editor->textArea()->font()).horizontalAdvance(QString(1000, '0'));
    QVERIFY2(editor->wrapWidth() > measured && editor->wrapWidth() < measured + 400, qPrintable(QString::number(editor->wrapWidth())));
}

void tst_TextEdit::reflowWhileTyping_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the word that runs over joins the next line, with a blank")
        << "aaaa bbbb cccc dddd\neeee ffff\n\ngggg" << 19 << 0 << 19 << "e"
        << "aaaa bbbb cccc\ndddde eeee ffff\n\ngggg";
    // "aaaa bbbbx" has 10 characters, so "bbbbx" moves down. "bbbbx cccc" would again be 10, so
    // "bbbbx" keeps a line of its own, and "cccc dddd" fits with exactly 9.
    QTest::newRow("the reflow runs down the paragraph and stops at an empty line")
        << "aaaa bbbb\ncccc dddd\neeee\n\nffff" << 9 << 0 << 9 << "x" << "aaaa\nbbbbx\ncccc dddd\neeee\n\nffff";
    QTest::newRow("no join with an empty next line") << "aaaa bbbb\n\ncccc" << 9 << 0 << 9 << "x"
                                                     << "aaaa\nbbbbx\n\ncccc";
    // "j xx" would fit, but "j" is the rest of a cut word and not a word of its own, so it stays
    // alone on its line.
    QTest::newRow("a word cut inside does not join") << "abcdefghi\nxx" << 9 << 0 << 9 << "j" << "abcdefghi\nj\nxx";
    // The line grows to exactly 10, which is still within the column.
    QTest::newRow("typing inside a line that still fits changes nothing else")
        << "aaaa bbbb\ncccc" << 10 << 0 << 4 << "a" << "aaaaa bbbb\ncccc";
}

void tst_TextEdit::reflowWhileTyping()
{
    QFETCH(QString, file);
    QFETCH(int, column);
    QFETCH(int, block);
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TextEditorWidget *editor = open(QStringLiteral("flow.txt"), file.toUtf8(), false, column);
    // The lines of each row already fit the column, so opening changes nothing. The undo check
    // below relies on this, as it compares with the same text.
    QCOMPARE(editor->text(), file);
    TextEditor *area = editor->textArea();
    placeCursor(area, block, position);
    // Real key events are sent here, so the reflow runs as it does for a user.
    QTest::keyClicks(area, typed);
    QCOMPARE(editor->text(), shown);
    QVERIFY(editor->isModified());
    QCOMPARE(editor->windowTitle(), QStringLiteral("BRISEL - Text Editor - modified"));

    // One undo takes back the key and its rewrap together.
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->text(), file);
    // Redoing brings both back; the text is not wrapped again meanwhile.
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->text(), shown);
}

void tst_TextEdit::fileEncoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QString>("convertText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved");
    // The bytes are read as code page 850 and written back as Latin-1, so ß comes in as E1 and
    // goes out as DF.
    QTest::newRow("code page 850 letters are repaired on reading")
        << QByteArray("\x81\x84\x94\xe1\n") << true << "" << "" << 0 << "üäöß\n" << QByteArray("\xfc\xe4\xf6\xdf\n");
    // E1 means ß in code page 850 but á in Latin-1. The repair belongs to reading only; applied on
    // saving, it would spoil a letter that was typed correctly.
    QTest::newRow("a typed a with acute is saved as it is")
        << QByteArray("x\n") << true << "" << "á" << 0 << "áx\n" << QByteArray("\xe1x\n");
    // Latin-1 has no euro sign. On screen the sign and the tab stay as typed; in the file they
    // become "EUR" and three blanks.
    QTest::newRow("euro and tab typed in a Latin-1 file")
        << QByteArray("\n") << true << "" << QString(QChar(0x20AC)) + "\t" << 0 << QString(QChar(0x20AC)) + "\t\n"
        << QByteArray("EUR   \n");
    // Without the repair, byte 81 stays the control character U+0081 on screen and is then dropped
    // on saving.
    QTest::newRow("convertText 2: no repair, the tab stays, the control character goes")
        << QByteArray("\x81\t\n") << true << "2" << "" << 0 << QString(QChar(0x81)) + "\t\n" << QByteArray("\t\n");
    QTest::newRow("a UTF-8 file is neither repaired nor changed")
        << QByteArray("\xc3\xa4\t\xc3\xa1\n") << false << "" << "" << 0 << "ä\tá\n" << QByteArray("\xc3\xa4\t\xc3\xa1\n");
    // The literal is split because a hex escape takes in all hex digits that follow, and "b" is
    // one of them.
    QTest::newRow("control characters go on saving") << QByteArray("a\x01" "b\n") << false << "" << "" << 0
                                                      << "a\x01" "b\n" << QByteArray("ab\n");
    // text() already returns the broken line before closeOnAccept runs, and the file gets the same
    // break.
    QTest::newRow("saving wraps at the column") << QByteArray("") << false << "" << "aaaa bbbb" << 4 << "aaaa\nbbbb"
                                                << QByteArray("aaaa\nbbbb");
}

void tst_TextEdit::fileEncoding()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, latin1);
    QFETCH(QString, convertText);
    QFETCH(QString, typed);
    QFETCH(int, column);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    // An empty value keeps the "0" written by init, with which Latin-1 files are repaired. The
    // setting has to be in place before the file is loaded.
    if (!convertText.isEmpty())
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("convertText"), convertText);
    TextEditorWidget *editor = open(QStringLiteral("n.txt"), file, latin1, column);
    if (!typed.isEmpty()) {
        placeCursor(editor->textArea(), 0, 0);
        editor->textArea()->insertPlainText(typed);
    }
    QCOMPARE(editor->text(), shown);
    QPointer<TextEditorWidget> guard(editor);
    // This writes the file and replies before it returns, even where nothing was typed, so both
    // are checked without waiting. Only the deletion of the window comes later through the event
    // loop.
    editor->closeOnAccept();
    QCOMPARE(readBytes(tempPath("n.txt")), saved);
    QCOMPARE(answers(), QStringList{answer});
    QTRY_VERIFY(!guard);
}

void tst_TextEdit::closing_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("choice"); // the button of the save question
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<bool>("answered");
    QTest::newRow("unchanged closes at once") << false << "" << QByteArray("text\n") << true;
    QTest::newRow("changed, Apply saves") << true << "Apply" << QByteArray("Xtext\n") << true;
    QTest::newRow("changed, Discard leaves the file") << true << "Discard" << QByteArray("text\n") << true;
    QTest::newRow("changed, Cancel keeps the editor open") << true << "Cancel" << QByteArray("text\n") << false;
}

void tst_TextEdit::closing()
{
    QFETCH(bool, change);
    QFETCH(QString, choice);
    QFETCH(QByteArray, saved);
    QFETCH(bool, answered);
    TextEditorWidget *editor = open(QStringLiteral("c.txt"), "text\n", true);
    QPointer<TextEditorWidget> guard(editor);
    if (change)
        QTest::keyClicks(editor->textArea(), QStringLiteral("X"));
    // On a changed text this returns with the question still open, so the test can go on and press
    // a button itself. No reply may go out until the user has chosen.
    editor->close();
    if (change) {
        QVERIFY(guard && guard->isVisible());
        QVERIFY(answers().isEmpty());
        Dialog *question = saveQuestion();
        QVERIFY(question);
        question->getAction(choice)->trigger();
        // The dialog may need a turn of the event loop to disappear, and the search for a new
        // question further down must not find this one.
        QTRY_VERIFY(!saveQuestion());
    }
    QCOMPARE(readBytes(tempPath("c.txt")), saved);
    // Discard replies just as Apply does, for the editor is finished either way. Cancel must not
    // reply, as the program would go on while the user is still editing.
    QCOMPARE(answers(), answered ? QStringList{answer} : QStringList());
    if (answered) {
        QTRY_VERIFY(!guard);
    } else {
        QVERIFY(guard && guard->isVisible() && guard->isModified());
        // Closing again asks again.
        guard->close();
        QVERIFY(saveQuestion());
    }
}

// If the file cannot be written, the editor must neither close nor reply; otherwise the typed text
// would be lost while the program took it as saved.
void tst_TextEdit::failedSaveKeepsTheChanges()
{
    TextEditorWidget *editor = open(QStringLiteral("locked.txt"), "text\n", true);
    QPointer<TextEditorWidget> guard(editor);
    QTest::keyClicks(editor->textArea(), QStringLiteral("X"));
    // Held by a pointer so that the block can be lifted in the middle of the test, before the file
    // is read and the second attempt is made.
    auto blocker = std::make_unique<WriteBlocker>(tempPath("locked.txt"));
    editor->closeOnAccept();
    QVERIFY(guard && guard->isVisible());
    QVERIFY(guard->isModified());
    QVERIFY(answers().isEmpty());
    QVERIFY(writeFailureNote());
    blocker.reset();
    QCOMPARE(readBytes(tempPath("locked.txt")), QByteArray("text\n"));

    // The next close asks again; once the file can be written again, Apply saves.
    guard->close();
    Dialog *question = saveQuestion();
    QVERIFY(question);
    question->getAction(QStringLiteral("Apply"))->trigger();
    QCOMPARE(readBytes(tempPath("locked.txt")), QByteArray("Xtext\n"));
    QCOMPARE(answers(), QStringList{answer});
}

void tst_TextEdit::refusedNamesOpenNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("root") << "/" << false;
    QTest::newRow("up and out") << "../outside.txt" << false;
    QTest::newRow("an absolute path elsewhere") << "/etc/hostname" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("a new file opens empty") << "new.txt" << true;
    // The full path is known only at run time, so the test body replaces this word with it.
    QTest::newRow("a file of the directory by its full path") << "FULL" << true;
}

void tst_TextEdit::refusedNamesOpenNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, opens);
    // On later rows the folder may already exist; mkdir then just returns false, which does no
    // harm.
    QDir::temp().mkdir(QStringLiteral("folder"));
    if (name == QLatin1String("FULL")) {
        name = tempPath("full.txt");
        writeBytes(name, "content");
    }
    // The name goes through the handler and not through open(), which would first write a file
    // under it and cannot do so for names such as "..".
    m_handler->createTextEditor(name, QStringLiteral("nowrap"), 0, true, false);
    TextEditorWidget *shown = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Only visible editors count, since one that was closed at once may still be waiting for
        // its deletion.
        if (auto *editor = qobject_cast<TextEditorWidget *>(top); editor && editor->isVisible())
            shown = editor;
    }
    if (!opens) {
        // The answer of an editor closed at once, and no window.
        QVERIFY(!shown);
        // A refused name still gets its reply, so the program does not wait for an editor that
        // never appears.
        QCOMPARE(answers(), QStringList{answer});
        return;
    }
    QVERIFY(shown);
    QVERIFY(answers().isEmpty());
    QCOMPARE(shown->text(), name.endsWith(QLatin1String("full.txt")) ? QStringLiteral("content") : QString());
    QVERIFY(!shown->isModified());
}

// In this text "ab" begins at positions 0, 3, 8 and 11; the line feed at 6 counts as a character.
// The matches at 3 and 8 are parts of "abc" and "xab".
void tst_TextEdit::searchMarksAndSteps()
{
    TextEditorWidget *editor = open(QStringLiteral("s.txt"), "ab abc\nxab ab\n", false);
    editor->openSearch();
    QVERIFY(editor->searchToolBar());
    auto *field = editor->searchToolBar()->findChild<QLineEdit *>();
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("AB"));
    // Every occurrence is marked, parts of longer words too, without regard to case.
    QCOMPARE(editor->textArea()->extraSelections().size(), 4);
    // textCursor() returns a copy, so the new position takes effect only through setTextCursor.
    // The start is set explicitly so that the first step can find the match at 0.
    QTextCursor cursor = editor->textArea()->textCursor();
    cursor.setPosition(0);
    editor->textArea()->setTextCursor(cursor);
    // Forward stops at whole words only, backward at any occurrence.
    editor->forwardBackwardSearch(QStringLiteral("forward"));
    QCOMPARE(editor->textArea()->textCursor().selectionStart(), 0);
    editor->forwardBackwardSearch(QStringLiteral("forward"));
    // The step from 0 passes over 3 and 8, which are not whole words.
    QCOMPARE(editor->textArea()->textCursor().selectionStart(), 11);
    editor->forwardBackwardSearch(QStringLiteral("backward"));
    // Going back from 11, the part of "xab" at 8 is accepted.
    QCOMPARE(editor->textArea()->textCursor().selectionStart(), 8);
    // Directions are case-sensitive; an unknown one leaves the selection where it was.
    editor->forwardBackwardSearch(QStringLiteral("Forward")); // no such direction
    QCOMPARE(editor->textArea()->textCursor().selectionStart(), 8);
    // The same call that opened the search bar closes it again.
    editor->openSearch();
    QVERIFY(!editor->searchToolBar());
}

void tst_TextEdit::shiftReturnStartsAParagraph()
{
    TextEditorWidget *editor = open(QStringLiteral("p.txt"), "", false);
    QTest::keyClicks(editor->textArea(), QStringLiteral("a"));
    QTest::keyClick(editor->textArea(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor->textArea(), QStringLiteral("b"));
    // By default Qt puts a line separator inside the same block for this key, and plain text shows
    // that as a line feed too. The text alone could not tell the two apart, so the blocks are
    // counted.
    QCOMPARE(editor->textArea()->blockCount(), 2);
    QCOMPARE(editor->text(), QStringLiteral("a\nb"));
}

void tst_TextEdit::pastedControlCharactersAreDropped()
{
    TextEditorWidget *editor = open(QStringLiteral("v.txt"), "", false);
    // The literals are split so that "b" and "c" are not read as part of the hex escapes. U+200B
    // is an invisible zero-width space, not a control code of ASCII, and is dropped as well.
    QApplication::clipboard()->setText(QStringLiteral("a\x01" "b\x7f" "c") + QChar(0x200B) + "d");
    editor->textArea()->paste();
    QCOMPARE(editor->text(), QStringLiteral("abcd"));
}

void tst_TextEdit::saveAs_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("html");
    QTest::newRow("a name with .html gets HTML") << "report.html" << true;
    // The ending is .txt, yet ".htm" inside the name is enough to choose HTML.
    QTest::newRow("a name with .htm gets HTML") << "report.htm.txt" << true;
    QTest::newRow("upper-case HTML gets plain text") << "REPORT.HTML" << false;
    QTest::newRow("a text file") << "report.txt" << false;
}

void tst_TextEdit::saveAs()
{
    QFETCH(QString, target);
    QFETCH(bool, html);
    TextEditorWidget *editor = open(QStringLiteral("source.txt"), "Preis: ", true);
    QTextCursor cursor = editor->textArea()->textCursor();
    // The editor opens with its cursor at the start, so it is moved for the insertion to follow
    // "Preis: ".
    cursor.movePosition(QTextCursor::End);
    editor->textArea()->setTextCursor(cursor);
    editor->textArea()->insertPlainText(QStringLiteral("5 ") + QChar(0x20AC) + QStringLiteral(" & mehr"));
    QTemporaryDir out;
    const QString path = out.filePath(target);
    QString suggested;
    // Set up before saveAsFile, which does not return until its modal dialog is closed. The
    // captured locals stay valid because the handler runs within that call.
    whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        // value(0) gives an empty string if nothing is preselected, so the comparison below fails
        // cleanly instead of the access going out of range.
        suggested = dialog->selectedFiles().value(0);
        chooseFile(dialog, path);
    });
    editor->saveAsFile();
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("source.txt"));
    const QByteArray written = readBytes(path);
    if (html) {
        // Latin-1 HTML says so, and what Latin-1 lacks goes as a reference.
        QVERIFY2(written.contains("charset=\"ISO-8859-1\""), written.constData());
        // 8364 is the decimal form of U+20AC, and the ampersand must be escaped to remain valid
        // HTML.
        QVERIFY2(written.contains("5 &#8364; &amp; mehr"), written.constData());
    } else {
        // Here the euro sign becomes a question mark, unlike in the save to the transfer
        // directory, which writes "EUR".
        QCOMPARE(written, QByteArray("Preis: 5 ? & mehr"));
    }
    // The file of the transfer directory and the modified mark stay.
    QCOMPARE(readBytes(tempPath("source.txt")), QByteArray("Preis: "));
    // "Save as" only writes a copy. The edit is still unsaved for the program, so the mark stays
    // and no reply is sent.
    QVERIFY(editor->isModified());
    QVERIFY(answers().isEmpty());
}

// The include below is needed because the Q_OBJECT class is defined in a source file and not in a
// header; it supplies the meta-object through which Qt Test finds the slots by name.
TESK_TEST_MAIN(tst_TextEdit)
#include "tst_textedit.moc"
