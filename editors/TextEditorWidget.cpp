/*
 * Edits one transfer file in a window and tells the waiting session when that window closes.
 * setFileName resolves the path that loadFileFromLocal and saveFile use; setLatin1 has to come
 * before loading, and setMonoFont before setWrapMode, which measures the font. From then on the
 * user's edits arrive in textIsChanged, which rewraps the document and marks it modified. Quit and
 * a successful Ok both lead to closeEvent: it sends the answer at once, or first asks about
 * unsaved changes, and the choice made there closes the window again.
 */
#include "TextEditorWidget.h"

#include "EditorFiles.h"
#include "EditorsLogging.h"
#include "FglForm.h"
#include "FileDialogs.h"
#include "FileTransfer.h"
#include "FrontCallReply.h"
#include "IconFactory.h"
#include "MainFrame.h"
#include "ModalScope.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "TextEditor.h"
#include "TextHelpers.h"
#include "TextHighlighting.h"
#include "Umlauts.h"
#include "WindowStateStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <cstdio>

namespace {

const char *const windowKey = "BRISEL-Editor";

// No screen shows a longer line: 8,000 pixels, the widest a form may be, hold about a thousand
// characters of the smallest readable fixed font, and text meant for paper or terminals wraps
// far sooner. A column sent beyond it would make the window's width (and the string measured
// for it) as large as the number.
constexpr int maxWrapColumn = 1000;

// The local setting that switches the code page repair off (2).
int convertTextSetting()
{
    // Text that is no number counts as 0, which leaves the repair on.
    return TESK::readSettingsFromLocalIni(QString(), QStringLiteral("convertText")).toInt();
}

} // namespace

// With width 5, "aaa bbb ccc" becomes "aaa", "bbb", "ccc": the search runs back from index 5 to
// the space at 3, then from 9 to the space at 7, and the three characters left fit. Line breaks
// already in the text stay, since each line is wrapped by itself.
QString hardWrapWords(const QString &text, int width)
{
    if (width <= 0)
        return text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        if (line.size() <= width) {
            out.append(line);
            continue;
        }
        qsizetype pos = 0;
        // More than width characters are left here, so index pos + width below is still inside the
        // line.
        while (line.size() - pos > width) {
            qsizetype cut = -1;
            // The search begins one past the last column, so a word that exactly fills the width
            // is kept whole. It stops before pos itself: a space there would give an empty piece.
            for (qsizetype i = pos + width; i > pos; --i) {
                if (line.at(i).isSpace()) {
                    cut = i;
                    break;
                }
            }
            if (cut >= 0) {
                out.append(line.mid(pos, cut - pos));
                pos = cut + 1;
            } else {
                // No space within reach: "abcdefg" at width 3 gives "abc", "def", "g", and no
                // character is dropped.
                out.append(line.mid(pos, width));
                pos += width;
            }
        }
        // Nothing may be left when the dropped space was the last character: "abc " at width 3
        // gives just "abc", not an extra empty line.
        if (pos < line.size())
            out.append(line.mid(pos));
    }
    return out.join(QLatin1Char('\n'));
}

TextEditorWidget::TextEditorWidget(QObject *session, QMainWindow *parent)
    : QMainWindow(parent)
    , editor(new TextEditor)
    , session(session)
{
    // The document becomes the highlighter's parent and deletes it, so no pointer is kept.
    new TextHighlighting(editor->document());
    setCentralWidget(editor);
    initToolBar();
    setWindowTitle(tr("BRISEL - Text Editor"));
    connect(editor, &QPlainTextEdit::textChanged, this, &TextEditorWidget::textIsChanged);
    // The delay gives the caller time to put the widget into an MDI sub window, which is its
    // parent only from then on. With this as context the timer is dropped if the editor is deleted
    // first.
    QTimer::singleShot(10, this, [this]() {
        if (qobject_cast<QMdiSubWindow *>(parentWidget()))
            editor->setFocus();
    });
}

TextEditorWidget::~TextEditorWidget()
{
    // Deleted while the members its signals use still exist. A deleted child leaves its parent, so
    // the base class does not delete it a second time.
    delete editor;
}

void TextEditorWidget::initToolBar()
{
    auto *bar = new QToolBar(this);
    auto add = [bar](const QString &text, const char *icon, IconFactory::Type type) {
        QAction *action = bar->addAction(IconFactory::icon(QLatin1String(icon), type), text);
        // The shortcuts work wherever the focus is in the window, the search field included.
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    connect(add(tr("&Load"), "open", IconFactory::Neutral), &QAction::triggered, this,
            &TextEditorWidget::openFileFromLocal);
    bar->addSeparator();
    connect(add(tr("&Save as"), "speichern_unter", IconFactory::Neutral), &QAction::triggered, this,
            &TextEditorWidget::saveAsFile);
    connect(add(tr("&Save"), "speichern", IconFactory::Neutral), &QAction::triggered, this,
            &TextEditorWidget::saveFile);
    bar->addSeparator();
    QAction *search = add(tr("&Search"), "suchen", IconFactory::Neutral);
    search->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F9)});
    connect(search, &QAction::triggered, this, &TextEditorWidget::openSearch);
    bar->addSeparator();
    QAction *date = add(tr("&Insert Date"), "datum", IconFactory::Lookup);
    date->setShortcut(QKeySequence(Qt::Key_F7));
    connect(date, &QAction::triggered, this, &TextEditorWidget::insertDate);
    bar->addSeparator();
    QAction *ok = add(tr("&Ok"), "ja", IconFactory::Ok);
    ok->setShortcut(QKeySequence(Qt::Key_F12));
    connect(ok, &QAction::triggered, this, &TextEditorWidget::closeOnAccept);
    QAction *quit = add(tr("&Quit"), "nein", IconFactory::Cancel);
    quit->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(quit, &QAction::triggered, this, &TextEditorWidget::closeFrame);
    addToolBar(Qt::TopToolBarArea, bar);
    raise();
    activateWindow();
}

void TextEditorWidget::setFileName(const QString &name)
{
    m_fileName = name;
    m_path = EditorFiles::transferPath(name);
}

QString TextEditorWidget::text() const
{
    return editor->toPlainText();
}

// Returns true even when the file cannot be opened: the editor then starts with an empty text.
bool TextEditorWidget::loadFileFromLocal()
{
    if (m_fileName.isEmpty() || m_path.isEmpty())
        return false;
    QFile file(m_path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else
        std::fprintf(stderr, "Kann Datei nicht zum lesen oeffnen\n");
    QString text;
    if (m_latin1) {
        text = QString::fromLatin1(bytes);
        if (convertTextSetting() != 2)
            text = Umlauts::replaceUmlauts(text);
    } else {
        text = QString::fromUtf8(bytes);
    }
    // setPlainText sets off textIsChanged, which marks the text modified and changes the title.
    // Both are therefore reset after it, not before.
    editor->setPlainText(text);
    setCursor(Qt::ArrowCursor);
    setWindowTitle(tr("BRISEL - Text Editor"));
    modified = false;
    return true;
}

// setWrapMode measures with the font set at that moment, so a later change here would leave its
// width wrong.
void TextEditorWidget::setMonoFont()
{
    editor->setFont(QFont(QStringLiteral("Courier")));
}

void TextEditorWidget::setWrapMode(int column)
{
    if (column > maxWrapColumn) {
        qCWarning(lcEditors, "TextEditorWidget: wrap column %d clamped to %d", column, maxWrapColumn);
        column = maxWrapColumn;
    }
    // A column of 0 or less switches wrapping off, both here and in saveFile.
    m_wrapColumn = column;
    QTextDocument *document = editor->document();
    // The first wrap is part of opening the file, not an edit the user could undo.
    document->setUndoRedoEnabled(false);
    // Without joining, lines that are too long are broken but the file's own line ends are kept.
    wrapLongLines(false);
    document->setUndoRedoEnabled(true);

    const QFontMetricsF metrics(editor->font());
    // The window has to hold more than the text: a column of 80 asks for 80 zeros plus a gutter of
    // at least three digits, the document margin and frame on both sides, and the scroll bar.
    m_wrapWidth = int(std::ceil(metrics.horizontalAdvance(QString(qMax(0, column), QLatin1Char('0')))))
                  + editor->lineNumberAreaWidth(3) + 2 * int(std::ceil(document->documentMargin()))
                  + 2 * editor->frameWidth() + editor->verticalScrollBar()->sizeHint().width();
    resize(m_wrapWidth, 600);
}

// Breaks the lines longer than the wrap column inside the document itself, by small edits that
// keep cursors and undo history, where setting the whole text anew would lose both. With join set,
// the remainder of a broken line is put in front of the line below, and the result is checked
// again, so an overflow moves down the paragraph until it fits.
void TextEditorWidget::wrapLongLines(bool join)
{
    QTextDocument *document = editor->document();
    // After an undo there are steps to redo, and any new edit would throw them away; the text is
    // then left as the undo made it.
    if (m_wrapColumn <= 0 || document->isRedoAvailable())
        return;
    // The edits below emit textChanged as well; the flag makes textIsChanged ignore them instead
    // of starting another wrap.
    wrapping = true;
    QTextCursor cursor(document);
    // The edit block is opened at the first real change, so a pass that breaks nothing leaves the
    // undo history alone.
    bool editing = false;
    auto change = [&]() {
        if (!editing) {
            // One undo takes back the user's edit together with its rewrap.
            cursor.joinPreviousEditBlock();
            editing = true;
        }
    };
    const int column = m_wrapColumn;
    for (QTextBlock block = document->firstBlock(); block.isValid();) {
        // length() counts the block's separator too, hence the - 1.
        if (block.length() - 1 <= column) {
            block = block.next();
            continue;
        }
        const QString text = block.text();
        const QString wrapped = hardWrapWords(text, column);
        // j is the place in the old line and p the matching position in the document. Both advance
        // through the wrapped copy, whose line breaks show where to edit.
        qsizetype j = 0;
        int p = block.position();
        bool broke = false;
        bool lastSoft = false;
        for (const QChar c : wrapped) {
            if (c != QLatin1Char('\n')) {
                ++j;
                ++p;
                continue;
            }
            change();
            broke = true;
            // The break replaces a space: in "aaa bbb" at column 5 a block is inserted after the
            // space, then the space is deleted. In this order a cursor before the space stays at
            // the end of "aaa"; deleting first would carry it to the next line.
            if (j < text.size() && text.at(j).isSpace()) {
                cursor.setPosition(p + 1);
                cursor.insertBlock();
                cursor.setPosition(p);
                cursor.deleteChar();
                ++j;
                ++p;
                lastSoft = true;
            } else {
                // A cut inside a word adds a separator but uses no character of the old line, so
                // only p advances.
                cursor.setPosition(p);
                cursor.insertBlock();
                ++p;
                lastSoft = false;
            }
        }
        QTextBlock last = document->findBlock(p);
        // A line can be too long and still get no break: "abc " at column 3 wraps to "abc". The
        // space just typed stays, or the user could not go on to the next word.
        if (!broke) {
            block = block.next();
            continue;
        }
        const QTextBlock next = last.next();
        // Joining needs a break at a space, as the rest of a cut word is not run into the next
        // line. A blank line below ends the paragraph and is never pulled up.
        if (join && lastSoft && last.length() - 1 <= column && next.isValid()
            && !next.text().trimmed().isEmpty()) {
            // The paragraph flows on: the piece that ran over joins the line below it.
            if (!last.text().endsWith(QLatin1Char(' '))) {
                // At column 10, "aaaa bbbb cc" above "dddd" leaves "cc", which becomes "cc dddd".
                // The space goes in before the two blocks merge, so their words do not run
                // together.
                cursor.setPosition(next.position());
                cursor.insertText(QStringLiteral(" "));
            }
            // This is the position of the separator at the end of the block; deleting it merges
            // the two lines.
            cursor.setPosition(last.position() + last.length() - 1);
            cursor.deleteChar();
            // The merged line is examined again, as it may now be too long itself. Each join uses
            // up one line below, so the loop comes to an end.
            block = document->findBlock(cursor.position());
            continue;
        }
        block = last.next();
    }
    if (editing)
        cursor.endEditBlock();
    // Cleared only after the edit block is closed, because closing it can still send change
    // signals.
    wrapping = false;
}

void TextEditorWidget::textIsChanged()
{
    if (wrapping)
        return;
    // A text just put in by setPlainText has no undo history, so its lines are only broken; once
    // the user has edited, paragraphs flow on.
    wrapLongLines(editor->document()->isUndoAvailable());
    setWindowTitle(tr("BRISEL - Text Editor - modified"));
    modified = true;
}

// Works on a copy of the text, so neither the replacements nor the last wrap show in the editor.
bool TextEditorWidget::saveFile()
{
    if (m_path.isEmpty())
        return false;
    QString text = editor->toPlainText();
    if (m_latin1 && convertTextSetting() != 2)
        text = Umlauts::replaceUnencodable(text);
    text = TESK::sanitizeFieldText(text, true, false);
    // Wrapped once more because the document can still hold long lines, for example after an undo,
    // when wrapLongLines stands back.
    if (m_wrapColumn > 0)
        text = hardWrapWords(text, m_wrapColumn);
    QString error;
    if (!FileTransfer::writeFileAtomically(m_path, EditorFiles::encode(text, m_latin1), &error)) {
        qCWarning(lcEditors, "TEXTEDITOR: cannot write '%s': %s", m_path.toUtf8().constData(),
                  error.toUtf8().constData());
        std::fflush(stderr);
        EditorFiles::showWriteFailure(this, m_path, error);
        return false;
    }
    setWindowTitle(tr("BRISEL - Text Editor"));
    modified = false;
    return true;
}

// Writes a copy elsewhere: file name, path and modified state stay as they are, so closing still
// asks about unsaved changes.
void TextEditorWidget::saveAsFile()
{
    const QString suggested =
        m_fileName.isEmpty() ? QStringLiteral("ASCII-Report.txt") : QFileInfo(m_fileName).fileName();
    // The dialog runs its own event loop, in which this window may be deleted. self is therefore
    // tested before any member is used again.
    const QPointer<TextEditorWidget> self(this);
    ModalScope scope({this});
    const QString path = FileDialogs::getSaveFileName(this, tr("Save File"), QStringLiteral("texteditor"), suggested,
                                                      tr("Text Files(*.txt *.html)"), QString(), QString());
    if (!self || scope.cancelled() || path.isEmpty())
        return;
    QByteArray bytes;
    if (path.contains(QLatin1String(".htm"))) {
        bytes = EditorFiles::latin1Html(editor->document()->toHtml());
    } else {
        QString text = editor->toPlainText();
        if (m_wrapColumn > 0)
            text = hardWrapWords(text, m_wrapColumn);
        bytes = text.toLatin1();
    }
    QSaveFile out(path);
    // The target is replaced only by commit(); if an earlier step fails, a file already there
    // keeps its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "TEXTEDITOR: cannot open '%s' for writing: %s\n", path.toUtf8().constData(),
                     out.errorString().toUtf8().constData());
        std::fflush(stderr);
        EditorFiles::showWriteFailure(this, path, out.errorString());
    }
}

void TextEditorWidget::openFileFromLocal()
{
    const QPointer<TextEditorWidget> self(this);
    ModalScope scope({this});
    const QString path = FileDialogs::getOpenFileName(this, tr("Open File"), QStringLiteral("texteditor"), QString(),
                                                      QString(), QString());
    if (!self || scope.cancelled() || path.isEmpty())
        return;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "TEXTEDITOR: cannot open '%s' for reading: %s\n", path.toUtf8().constData(),
                     in.errorString().toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    // The new text counts as an edit: textIsChanged wraps it and marks it modified. m_path is not
    // changed, so Save writes it to the program's file.
    editor->setPlainText(QString::fromUtf8(in.readAll()));
}

// Works as a switch: a second call removes the bar. searchText outlives the bar.
void TextEditorWidget::openSearch()
{
    if (searchBar) {
        removeToolBar(searchBar);
        searchBar->deleteLater();
        searchBar = nullptr;
        return;
    }
    searchBar = new QToolBar(this);
    auto *field = new QLineEdit(searchBar);
    searchBar->addWidget(field);
    connect(field, &QLineEdit::textChanged, this, &TextEditorWidget::searchTextChanged);
    searchBar->addSeparator();
    QAction *backward =
        searchBar->addAction(IconFactory::icon(QStringLiteral("zurueck"), IconFactory::Neutral), tr("&Backward"));
    QAction *forward =
        searchBar->addAction(IconFactory::icon(QStringLiteral("vor"), IconFactory::Neutral), tr("&Forward"));
    QAction *quit = searchBar->addAction(IconFactory::icon(QStringLiteral("nein"), IconFactory::Cancel), tr("&Quit"));
    connect(backward, &QAction::triggered, this, [this]() { forwardBackwardSearch(QStringLiteral("backward")); });
    connect(forward, &QAction::triggered, this, [this]() { forwardBackwardSearch(QStringLiteral("forward")); });
    // The action belongs to the bar it removes, so the bar must not be deleted while the action's
    // signal is still running; deleteLater waits until control is back in the event loop.
    connect(quit, &QAction::triggered, this, [this]() {
        if (!searchBar)
            return;
        removeToolBar(searchBar);
        searchBar->deleteLater();
        searchBar = nullptr;
    });
    addToolBar(Qt::BottomToolBarArea, searchBar);
    searchBar->show();
    field->setFocus();
}

void TextEditorWidget::searchTextChanged(const QString &text)
{
    searchText = text;
    if (editor->isReadOnly())
        return;
    // Each change of the search text starts again from the top, so that all matches are marked,
    // not only those after the cursor.
    editor->moveCursor(QTextCursor::Start);
    QList<QTextEdit::ExtraSelection> marks;
    // find() selects the next match and moves past it, and fails after the last one, which ends
    // the loop. An empty text skips it and so clears the marks.
    while (!text.isEmpty() && editor->find(text)) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(QStringLiteral("#C0D9D9")));
        mark.cursor = editor->textCursor();
        marks.append(mark);
    }
    // Set after the loop: every move of the cursor calls highlightCurrentLine, which would replace
    // marks set earlier.
    editor->setExtraSelections(marks);
}

void TextEditorWidget::forwardBackwardSearch(const QString &direction)
{
    if (direction == QLatin1String("forward"))
        editor->find(searchText, QTextDocument::FindWholeWords);
    else if (direction == QLatin1String("backward"))
        editor->find(searchText, QTextDocument::FindBackward);
}

void TextEditorWidget::insertDate()
{
    // Without a main frame the name is empty and the stamp is still inserted.
    const QString user = MainFrame::lastmainframe ? MainFrame::lastmainframe->userName() : QString();
    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QLatin1Char(' ')
                      + user + QStringLiteral(": "));
    cursor.endEditBlock();
    // The insertion was made with a copy of the cursor; setting it back puts the caret behind the
    // stamp, ready for typing.
    editor->setTextCursor(cursor);
}

// Inside an MDI area the sub window is closed, as closing only the widget would not take its frame
// along. The sub window passes the close on, so closeEvent runs either way.
void TextEditorWidget::closeFrame()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

void TextEditorWidget::closeEditor()
{
    // Set before closing, or closeEvent would ask about the changes again.
    discardRequested = 1;
    closeFrame();
}

void TextEditorWidget::closeOnAccept()
{
    // A file that could not be written keeps the editor open with its changes.
    if (!saveFile())
        return;
    // saveFile has cleared the modified state, so closeEvent goes straight to the answer.
    closeFrame();
}

void TextEditorWidget::saveWindowSettings()
{
    // In an MDI area the size belongs to the sub window and is not stored.
    if (qobject_cast<QMdiSubWindow *>(parentWidget()))
        return;
    const bool maximised = isMaximized() && isVisible();
    // For a maximised window the size it returns to is stored, not that of the full screen.
    const QRect rect =
        maximised && normalGeometry().isValid() ? normalGeometry() : QRect(pos(), size());
    WindowState state = WindowStateStore::fromWidget(this, maximised, rect);
    state.skipPosition = true;
    WindowStateStore::save(QLatin1String(windowKey), state);
}

bool TextEditorWidget::readWindowSettings()
{
    const WindowState state = WindowStateStore::load(QLatin1String(windowKey));
    if (!state.valid)
        return false;
    // The wrap width wins over the stored width, so setWrapMode has to run first: with 720 wanted
    // and 900 by 700 stored, the window becomes 720 by 700.
    if (state.geometry.isValid())
        resize(m_wrapWidth > 0 ? m_wrapWidth : state.geometry.width(), state.geometry.height());
    return state.maximized;
}

// Answers at most once, however often the window is closed. The flag is set before the handler is
// called, so a close arriving during that call sends no second answer. If the session is already
// gone, nothing is sent.
void TextEditorWidget::sendAnswer()
{
    if (m_answered)
        return;
    m_answered = true;
    auto *handler = qobject_cast<ScreenHandler *>(session.data());
    if (!handler)
        return;
    // Keys typed ahead while the editor was open were meant for it, not for the form.
    handler->clearKeyBuffer(); // the buffer owns its keys
    handler->makeFglFormResponse(FrontCallReply::oneLine(QStringLiteral("1")));
    if (MainFrame *main = MainFrame::lastmainframe) {
        // The handler may be deleted within the 50 milliseconds, so the timer holds a guarded
        // pointer; with main as its context it does not fire once the main frame is gone.
        const QPointer<ScreenHandler> guarded(handler);
        QTimer::singleShot(50, main, [main, guarded]() {
            main->repaint();
            if (guarded) {
                if (FglForm *form = guarded->currForm())
                    form->window()->repaint();
            }
        });
    }
}

void TextEditorWidget::askToSave()
{
    // F12 answers the question as it closes the editor: save and close.
    EditorFiles::askToSave(this, this,
                           {tr("File has been modified"), tr("Do you want to save the changes?"), QStringLiteral("stop"),
                            tr("Apply"), QStringLiteral("APPLY"), 3},
                           [this]() { closeOnAccept(); }, [this]() { closeEditor(); });
}

// With unsaved changes the close is refused first and the question asked afterwards. Saving clears
// modified and discarding sets discardRequested, so the close that follows takes the first branch
// and is accepted.
void TextEditorWidget::closeEvent(QCloseEvent *event)
{
    saveWindowSettings();
    if (!modified || discardRequested) {
        sendAnswer();
        event->accept();
        return;
    }
    event->ignore();
    askToSave();
}
