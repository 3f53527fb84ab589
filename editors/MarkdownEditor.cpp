/*
 * Builds the help editor window, fills it from a page or a template, keeps a rendered preview in
 * step with the source and sends the finished page to the server program. loadHelp works out the
 * server path and the local path, splits off the front matter and puts the body in through
 * setSourceText. Typing goes through onTextChanged, which marks the page modified and starts the
 * preview timer; text put in by the program bypasses that. Saving runs from saveFile through
 * markdownPage to saveFileRemote, and needs both a usable path and a live ScreenHandler. The
 * modified and m_closeConfirmed flags decide together whether closing asks first.
 */
#include "MarkdownEditor.h"
#include "EditorsLogging.h"

#include "EditorFiles.h"
#include "EditorsLogging.h"
#include "FileTransfer.h"
#include "HelpPage.h"
#include "IconFactory.h"
#include "MarkdownHighlighter.h"
#include "ScreenHandler.h"
#include "ThemeColors.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSize>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// "%1" takes the heading and is the only placeholder. The text is read as Latin-1 by
// createNewHelpTemplate, so it must stay within that character set.
const char *const moduleTemplate = "# %1\n\nDescription of the module.\n\n## Functions\n\n"
                                   "- **Search**: Find existing records\n- **New**: Create a new record\n"
                                   "- **Edit**: Modify existing record\n\n## Fields\n\n"
                                   "| Field | Description |\n|-------|-------------|\n| ID    | Unique identifier |\n"
                                   "| Name  | Display name |\n\n## See Also\n\n- [Related Module](related.md)\n";
const char *const fieldTemplate = "# %1\n\nDescription of this field.\n\n## Usage\n\nExplain how to use this field.\n\n"
                                  "## Valid Values\n\n- Value 1: Description\n- Value 2: Description\n";
// Starts with a line break so that the table's first row begins on a line of its own, even when
// the cursor stands inside a line.
const char *const tableText = "\n| Column 1 | Column 2 | Column 3 |\n|----------|----------|----------|\n"
                              "| Cell 1   | Cell 2   | Cell 3   |\n| Cell 4   | Cell 5   | Cell 6   |\n";

// Lower-cases the language and widens a known one-letter code; everything else passes through. "D"
// becomes "de", "EN" becomes "en", "nl" stays "nl" and an empty language stays empty.
QString normalisedLanguage(const QString &lang)
{
    static const QHash<QString, QString> shortCodes = {
        {QStringLiteral("d"), QStringLiteral("de")}, {QStringLiteral("e"), QStringLiteral("en")},
        {QStringLiteral("f"), QStringLiteral("fr")}, {QStringLiteral("i"), QStringLiteral("it")},
        {QStringLiteral("s"), QStringLiteral("es")}, {QStringLiteral("p"), QStringLiteral("pt")},
    };
    const QString lower = lang.toLower();
    return shortCodes.value(lower, lower);
}

// The trimmed value of the first "key:" in the front matter; a key without a value on its
// own line takes nothing from the next line.
QString frontMatterValue(const QString &frontMatter, const QString &key)
{
    // The key is escaped so that it is matched literally. The value must hold at least one
    // character and ends with its line, because "." does not match a line break.
    const QRegularExpression pattern(QRegularExpression::escape(key) + QStringLiteral(":[ \\t]*(.+)"));
    const QRegularExpressionMatch match = pattern.match(frontMatter);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// Tells a missing key from one whose value is blank, which frontMatterValue cannot, as it returns
// an empty text for both. "bez:" followed by one blank counts as present: the pattern gives the
// blank back to the group so that it can match.
bool frontMatterHas(const QString &frontMatter, const QString &key)
{
    return QRegularExpression(QRegularExpression::escape(key) + QStringLiteral(":[ \\t]*(.+)"))
        .match(frontMatter)
        .hasMatch();
}

// Modal, without a parent the server could delete under it; gone once answered.
QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton fallback)
{
    // exec() runs an event loop in which the box may be deleted. The QPointer is then null and the
    // delete below does nothing.
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons);
    box->setWindowModality(Qt::ApplicationModal);
    const int answer = box->exec();
    delete box;
    // 0 is no button at all, so the caller's fallback stands in for the answer.
    return answer == 0 ? fallback : QMessageBox::StandardButton(answer);
}

// The layout looks for the end of a word before it breaks it, line after line, so a word of n
// characters costs n squared over the line width: 100 KB without a blank took seconds. No page
// has words this long; a text that has one is wrapped anywhere, which is what its long words
// get anyway.
constexpr qsizetype longestWrappedWord = 1000;

bool hasOverlongWord(const QString &text)
{
    // Length of the current stretch without white space. A stretch of exactly 1000 characters
    // still passes; the 1001st returns at once, without reading the rest of the text.
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longestWrappedWord)
            return true;
    }
    return false;
}

// The preview lays out each element of a page at a cost of its own (its style looked up against
// the page's style sheet, for it and for every element around it): 100 KB of backticks or
// asterisks, one element every few characters, took seconds to show. The preview of a page with
// more elements than any help page has (a table of 500 rows of four cells has about that many)
// shows the page up to there and says so; at this bound it costs about what the preview of 100 KB
// of plain text does, at twice the bound twice that. The page sent is always whole.
constexpr qsizetype mostPreviewElements = 2500;

// The fragment up to its element after the bound, cut before that element's tag; null when the
// fragment stays within the bound.
QString previewCut(const QString &fragment)
{
    // Counts opening tags only: a "<" counts when a letter follows, so "</p>" and "<!--" do not. A
    // "<" at the very end is compared with a null character and does not count either.
    qsizetype elements = 0;
    for (qsizetype at = fragment.indexOf(QLatin1Char('<')); at >= 0; at = fragment.indexOf(QLatin1Char('<'), at + 1)) {
        const QChar next = at + 1 < fragment.size() ? fragment.at(at + 1) : QChar();
        // The 2501st opening tag ends the text. The cut position is then always greater than zero,
        // so a cut result is never null and the caller can tell it from "no cut needed".
        if (next.isLetter() && ++elements > mostPreviewElements)
            return fragment.left(at);
    }
    return QString();
}

// One value of the HELPSAVE reply, written as XML, so a name or path with markup characters
// cannot break the reply.
QString valueElement(const QString &field, const QString &value)
{
    // For the field MDPATH and the value "a&b" this gives an SV element with FN="MDPATH" and the
    // content "a&amp;b".
    QString element;
    QXmlStreamWriter xml(&element);
    xml.writeStartElement(QStringLiteral("SV"));
    xml.writeAttribute(QStringLiteral("FN"), field);
    xml.writeCharacters(value);
    xml.writeEndElement();
    return element;
}

QString hex(const QColor &colour)
{
    return ThemeColors::toStyleSheet(colour);
}

} // namespace

// The order matters: setupActions adds to the tool bar that setupToolbar made, and
// applyThemeColors styles the widgets of both earlier steps. The timer exists before textChanged
// is connected, because onTextChanged starts it.
MarkdownEditor::MarkdownEditor(QWidget *parent)
    : QMainWindow(parent)
{
    setupUI();
    setupToolbar();
    setupActions();
    applyThemeColors();
    m_previewTimer = new QTimer(this);
    // Each edit starts the timer afresh, so the preview is rendered once, 300 ms after the last
    // keystroke, and not for every character.
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(300);
    connect(m_previewTimer, &QTimer::timeout, this, &MarkdownEditor::updatePreview);
    connect(m_sourceEditor, &QPlainTextEdit::textChanged, this, &MarkdownEditor::onTextChanged);
    setWindowTitle(tr("Help Editor"));
    resize(1200, 800);
}

// Nothing to release by hand: the widgets, actions, timer and highlighter have Qt parents that
// delete them. The ScreenHandler is not owned.
MarkdownEditor::~MarkdownEditor() = default;

void MarkdownEditor::setupUI()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    auto *entry = new QGroupBox(tr("Help Entry"), central);
    auto *form = new QFormLayout(entry);
    m_helpNumberLabel = new QLabel(entry);
    m_helpNumberLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #3794ff;"));
    m_fileLabel = new QLabel(entry);
    m_fileLabel->setStyleSheet(QStringLiteral("font-style: italic; color: #808080;"));
    // Lets the user select and copy the server path, which a plain label would not allow.
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_descriptionEdit = new QLineEdit(entry);
    m_descriptionEdit->setPlaceholderText(tr("Bezeichnung..."));
    m_keywordsEdit = new QLineEdit(entry);
    m_keywordsEdit->setPlaceholderText(tr("keyword1, keyword2, keyword3"));
    form->addRow(tr("nr_hilfe:"), m_helpNumberLabel);
    form->addRow(tr("File:"), m_fileLabel);
    form->addRow(tr("bez:"), m_descriptionEdit);
    form->addRow(tr("Keywords:"), m_keywordsEdit);
    layout->addWidget(entry);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    // Puts a caption above the content and appends both to the splitter, so the order of the calls
    // is the order from left to right. The content is created without a parent and belongs to its
    // pane from here on.
    auto pane = [this](const QString &caption, QWidget *content) {
        auto *widget = new QWidget(m_splitter);
        auto *paneLayout = new QVBoxLayout(widget);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(caption, widget);
        label->setStyleSheet(QStringLiteral("font-weight: bold; padding: 5px;"));
        paneLayout->addWidget(label);
        content->setParent(widget);
        paneLayout->addWidget(content);
        m_splitter->addWidget(widget);
    };
    m_sourceEditor = new QPlainTextEdit;
    m_sourceEditor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_sourceEditor->setTabStopDistance(40);
    QFont mono(QStringLiteral("Monospace"), 10);
    mono.setStyleHint(QFont::Monospace);
    m_sourceEditor->setFont(mono);
    // Attached to the document, not to the widget, so it colours the source whichever way the text
    // gets in.
    m_highlighter = new MarkdownHighlighter(m_sourceEditor->document());
    m_preview = new QTextBrowser;
    m_preview->setOpenExternalLinks(true);
    pane(tr("Markdown Source"), m_sourceEditor);
    pane(tr("Preview"), m_preview);
    m_splitter->setSizes({600, 600});
    // The stretch of 1 gives the splitter the spare height; the entry box above keeps its own.
    layout->addWidget(m_splitter, 1);
    setCentralWidget(central);

    m_statusLabel = new QLabel(tr("Ready"), this);
    statusBar()->addWidget(m_statusLabel);
}

void MarkdownEditor::setupToolbar()
{
    m_toolBar = new QToolBar(tr("Formatting"), this);
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(20, 20));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void MarkdownEditor::setupActions()
{
    // Makes one action, owned by the window, and appends it to the tool bar, so the order of the
    // calls below is the order of the buttons. An empty key sequence means no shortcut, and an
    // empty icon leaves the button with its text.
    auto add = [this](const QString &text, const QIcon &icon, const QKeySequence &key, const QString &tip,
                      void (MarkdownEditor::*slot)()) {
        auto *action = new QAction(icon, text, this);
        action->setShortcut(key);
        // The shortcut works while the focus is anywhere in the editor's window, including the
        // entry fields and the preview.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
        m_toolBar->addAction(action);
        return action;
    };
    m_okAction = add(tr("&Ok"), IconFactory::icon(QStringLiteral("ja"), IconFactory::Ok), QKeySequence(Qt::Key_F12),
                     tr("Save and Close (F12)"), &MarkdownEditor::saveAndClose);
    m_cancelAction = add(tr("&Cancel"), IconFactory::icon(QStringLiteral("nein"), IconFactory::Cancel),
                         QKeySequence(Qt::Key_Escape), tr("Cancel (Escape)"), &MarkdownEditor::cancelEdit);
    m_toolBar->addSeparator();
    m_saveAction = add(tr("Save"), QIcon(), QKeySequence::Save, tr("Save (Ctrl+S)"), &MarkdownEditor::saveFile);
    m_toolBar->addSeparator();
    m_boldAction = add(tr("Bold"), QIcon(), QKeySequence::Bold, tr("Bold (Ctrl+B)"), &MarkdownEditor::insertBold);
    m_italicAction =
        add(tr("Italic"), QIcon(), QKeySequence::Italic, tr("Italic (Ctrl+I)"), &MarkdownEditor::insertItalic);
    m_toolBar->addSeparator();
    m_headingAction =
        add(tr("Heading"), QIcon(), QKeySequence(), tr("Insert Heading"), &MarkdownEditor::insertHeading);
    // Ctrl+K opens the universal search everywhere in the client; the link has its button.
    m_linkAction = add(tr("Link"), QIcon(), QKeySequence(), tr("Insert Link"), &MarkdownEditor::insertLink);
    m_listAction = add(tr("List"), QIcon(), QKeySequence(), tr("Insert List"), &MarkdownEditor::insertList);
    m_tableAction = add(tr("Table"), QIcon(), QKeySequence(), tr("Insert Table"), &MarkdownEditor::insertTable);
    m_codeAction = add(tr("Code"), QIcon(), QKeySequence(), tr("Insert Code Block"), &MarkdownEditor::insertCode);
}

// Takes text and window background from ThemeColors and picks the other shades by dark or light
// mode. The colours are read once, when the constructor calls this. The tool bar, source and
// preview get sheets of their own besides the window's.
void MarkdownEditor::applyThemeColors()
{
    const bool dark = ThemeColors::isDarkMode();
    const QString text = hex(ThemeColors::textColor());
    const QString border = dark ? QStringLiteral("#3e3e42") : QStringLiteral("#cccccc");
    // All values go into one arg() call, which fills the numbered places in a single pass; %2 and
    // %3 occur several times and are replaced everywhere.
    setStyleSheet(QStringLiteral("QMainWindow { background-color: %1; }QLabel { color: %2; }QGroupBox { color: %2; "
                                 "border: 1px solid %3; border-radius: 4px; margin-top: 10px; padding-top: 10px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }"
                                 "QLineEdit { background-color: %4; color: %2; border: 1px solid %3; "
                                 "border-radius: 3px; padding: 4px; }QStatusBar { background-color: %5; color: %2; }")
                      .arg(hex(ThemeColors::backgroundColor()), text, border,
                           dark ? QStringLiteral("#1e1e1e") : QStringLiteral("#ffffff"),
                           dark ? QStringLiteral("#2d2d30") : QStringLiteral("#f0f0f0")));
    m_sourceEditor->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; border: 1px "
                                                 "solid %3; selection-background-color: #264f78; }")
                                      .arg(dark ? QStringLiteral("#1e1e1e") : QStringLiteral("#ffffff"), text, border));
    m_preview->setStyleSheet(QStringLiteral("QTextBrowser { background-color: %1; color: %2; border: 1px solid %3; }")
                                 .arg(dark ? QStringLiteral("#252526") : QStringLiteral("#f8f8f8"), text, border));
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { background-color: %1; border: none; spacing: 5px; padding: "
                                            "5px; }QToolButton { background-color: %2; color: %3; border: 1px solid "
                                            "%4; border-radius: 3px; padding: 5px 10px; font-weight: bold; }"
                                            "QToolButton:hover { background-color: %5; }QToolButton:pressed { "
                                            "background-color: #094771; }")
                                 .arg(dark ? QStringLiteral("#2d2d30") : QStringLiteral("#f0f0f0"),
                                      dark ? QStringLiteral("#3e3e42") : QStringLiteral("#e0e0e0"), text, border,
                                      dark ? QStringLiteral("#4e4e52") : QStringLiteral("#d0d0d0")));
}

// The handler is held in a QPointer, so it reads as null after its deletion, and saving then
// reports the missing connection.
void MarkdownEditor::setScreenHandler(ScreenHandler *handler)
{
    m_screenHandler = handler;
}

// Works out the paths first, then shows the entry data, then reads the page or builds a template.
// With lang "d" and name "kunde", if the name is kept as it is, the server path becomes
// "$THELP/md_de/kunde.md" and the local file is "kunde.md" in the transfer directory.
void MarkdownEditor::loadHelp(QString lang, QString name, QString title, QString kind)
{
    m_language = normalisedLanguage(lang);
    m_helpName = name;
    m_kind = kind;
    QString why;
    // The server names the page, and the names stay names, as the FILE command takes them: the
    // page is read from the transfer directory only, and the paths reported back lead into no
    // other folder. A name that names nothing has no path, so nothing can be sent for it.
    const QString page = FileTransfer::reducedFileName(name);
    const QString folder = m_language.isEmpty() ? m_language : FileTransfer::reducedFileName(m_language);
    // An empty language is accepted and gives the folder "md_". A language that is not empty but
    // reduces to nothing makes the page unusable, just as such a name does.
    const bool usable = !page.isEmpty() && (m_language.isEmpty() || !folder.isEmpty());
    m_localPath = usable ? EditorFiles::transferPath(page + QStringLiteral(".md"), &why) : QString();
    if (!usable)
        why = QStringLiteral("names no page");
    if (m_localPath.isEmpty())
        qCDebug(lcEditors, ">>> openHelpEditor: '%s.md' %s - new page", name.toUtf8().constData(),
                why.toUtf8().constData());
    // Left empty for an unusable name; saveFile takes the empty path as its sign to refuse.
    m_filePath = usable ? QStringLiteral("$THELP/md_%1/%2.md").arg(folder, page) : QString();

    m_helpNumberLabel->setText(name);
    m_fileLabel->setText(m_filePath);
    // One arg() call with three values, so a "%2" inside the title is shown as it is and not
    // replaced by the name.
    setWindowTitle(tr("Help Editor - %1 [%2] (%3)").arg(title, name, kind));
    // The title passed in is the starting value; it stays unless the front matter below brings its
    // own, and it serves as the template's heading.
    m_descriptionEdit->setText(title);

    QFile file(m_localPath);
    if (!m_localPath.isEmpty() && file.exists() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString text = QString::fromUtf8(file.readAll());
        QString body = text;
        // Front matter counts only when the text begins with "---"; the search for the closing
        // mark starts behind these three characters. Without a closing mark the whole text is the
        // body.
        const qsizetype close = text.startsWith(QLatin1String("---")) ? text.indexOf(QLatin1String("---"), 3) : -1;
        if (close >= 0) {
            // For "---\nbez: Kunde\n---\n\nText" the closing mark is at 15: the front matter is
            // the 12 characters from 3, and the body starts at 18 and is trimmed to "Text". The
            // trimming also removes the blank line that markdownPage writes, so it does not pile
            // up over repeated saves.
            const QString frontMatter = text.mid(3, close - 3);
            body = text.mid(close + 3).trimmed();
            if (frontMatterHas(frontMatter, QStringLiteral("keywords")))
                m_keywordsEdit->setText(frontMatterValue(frontMatter, QStringLiteral("keywords")));
            // "bez" wins over "title", which is read only when "bez" is missing. A "bez" saved
            // with an empty description is still present and empties the field again.
            if (frontMatterHas(frontMatter, QStringLiteral("bez")))
                m_descriptionEdit->setText(frontMatterValue(frontMatter, QStringLiteral("bez")));
            else if (frontMatterHas(frontMatter, QStringLiteral("title")))
                m_descriptionEdit->setText(frontMatterValue(frontMatter, QStringLiteral("title")));
        }
        setSourceText(body);
        m_statusLabel->setText(tr("Loaded: %1").arg(m_filePath));
    } else {
        createNewHelpTemplate();
        m_statusLabel->setText(tr("New file: %1").arg(m_filePath));
    }
    // The loaded text or template is the unmodified state. setSourceText has kept onTextChanged
    // from starting the timer, so the preview has to be rendered directly.
    modified = false;
    updatePreview();
}

void MarkdownEditor::createNewHelpTemplate()
{
    // The comparison is exact: "module" gets the module template, and any other kind, "Module"
    // included, gets the one for a field.
    const bool module = m_kind == QLatin1String("module");
    QString heading = m_descriptionEdit->text();
    if (heading.isEmpty())
        heading = module ? QStringLiteral("Module Help") : QStringLiteral("Field Help");
    setSourceText(QString::fromLatin1(module ? moduleTemplate : fieldTemplate).arg(heading));
}

// Used by loading, the template and setContent alike. It leaves the modified flag and the preview
// to its callers.
void MarkdownEditor::setSourceText(const QString &text)
{
    // Set before the text goes in, so that a text with an overlong word is never laid out with the
    // costly search for word ends. Both panes get the same mode, and it stays until the next text
    // is put in this way.
    const QTextOption::WrapMode wrap =
        hasOverlongWord(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    m_sourceEditor->setWordWrapMode(wrap);
    m_preview->setWordWrapMode(wrap);
    // setPlainText emits textChanged at once, within the call; the flag makes onTextChanged ignore
    // it.
    m_loading = true;
    m_sourceEditor->setPlainText(text);
    m_loading = false;
}

void MarkdownEditor::setContent(const QString &content)
{
    setSourceText(content);
    modified = false;
    updatePreview();
}

QString MarkdownEditor::getContent() const
{
    return m_sourceEditor->toPlainText();
}

QString MarkdownEditor::getHelpFilePath() const
{
    return m_filePath;
}

bool MarkdownEditor::isRemoteConnection() const
{
    // Without a handler, or after its deletion, the answer is false.
    return m_screenHandler && m_screenHandler->directReplySession();
}

QString MarkdownEditor::statusText() const
{
    return m_statusLabel->text();
}

void MarkdownEditor::onTextChanged()
{
    if (m_loading)
        return;
    modified = true;
    // A confirmation to discard covered the text as it was then; after a further edit the next
    // close has to ask again.
    m_closeConfirmed = false;
    // start() on a running timer begins the interval anew, which is what holds the preview back
    // while the user types.
    m_previewTimer->start();
    setWindowTitle(tr("Help Editor - %1 (%2) *").arg(m_descriptionEdit->text(), m_helpName));
}

// Renders the current source, either after the typing pause or directly from loadHelp and
// setContent. The cut is made on the bare fragment, before the style wrapper is added, so the
// wrapper's own tags do not count towards the bound.
void MarkdownEditor::updatePreview()
{
    const QString fragment = convertMarkdownToHtml(getContent());
    QString shown = previewCut(fragment);
    // Null means that the fragment is within the bound and is shown whole; this also covers an
    // empty page.
    if (shown.isNull()) {
        m_preview->setHtml(wrapHtmlWithStyle(fragment));
        return;
    }
    // The log gets one warning per editor, as this runs again after each pause in typing. The note
    // in the preview is added every time.
    if (!m_previewCutReported) {
        m_previewCutReported = true;
        qCWarning(lcEditors).noquote() << "help editor: the page" << m_helpName << "has more than"
                                       << mostPreviewElements << "elements; the preview shows the first ones";
    }
    shown += QStringLiteral("<p><i>%1</i></p>")
                 .arg(tr("The preview ends here: the page has more than %1 elements.").arg(mostPreviewElements));
    m_preview->setHtml(wrapHtmlWithStyle(shown));
}

QString MarkdownEditor::convertMarkdownToHtml(const QString &markdown) const
{
    return HelpPage::convertMarkdownToHtml(markdown);
}

QString MarkdownEditor::wrapHtmlWithStyle(const QString &content) const
{
    return HelpPage::wrapHtmlWithStyle(content);
}

// ---- insert actions ----

void MarkdownEditor::insertAtLineStart(const QString &marker)
{
    // textCursor() returns a copy, so the moved cursor has to be set back at the end. Moving it
    // drops a selection, and the cursor ends up right behind the marker.
    QTextCursor cursor = m_sourceEditor->textCursor();
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.insertText(marker);
    m_sourceEditor->setTextCursor(cursor);
}

void MarkdownEditor::wrapSelection(const QString &before, const QString &after, const QString &placeholder,
                                   bool selectPlaceholder)
{
    QTextCursor cursor = m_sourceEditor->textCursor();
    if (cursor.hasSelection()) {
        // insertText replaces the selection. selectedText() gives line ends as paragraph
        // separators, which insertText turns back into line ends, so a selection over several
        // lines keeps its lines.
        cursor.insertText(before + cursor.selectedText() + after);
    } else {
        cursor.insertText(before + placeholder + after);
        if (selectPlaceholder) {
            // Selects the placeholder so that typing replaces it. For "**bold**" inserted at 10
            // the cursor stands at 18: end is 18 - 2 = 16, the start is 16 - 4 = 12, and 12 to 16
            // is "bold".
            const int end = cursor.position() - int(after.size());
            cursor.setPosition(end - int(placeholder.size()));
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        }
    }
    m_sourceEditor->setTextCursor(cursor);
}

void MarkdownEditor::insertHeading()
{
    insertAtLineStart(QStringLiteral("## "));
}

void MarkdownEditor::insertList()
{
    insertAtLineStart(QStringLiteral("- "));
}

void MarkdownEditor::insertTable()
{
    // A selection is replaced by the table.
    QTextCursor cursor = m_sourceEditor->textCursor();
    cursor.insertText(QString::fromLatin1(tableText));
    m_sourceEditor->setTextCursor(cursor);
}

void MarkdownEditor::insertBold()
{
    wrapSelection(QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("bold"), true);
}

void MarkdownEditor::insertItalic()
{
    wrapSelection(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("italic"), true);
}

void MarkdownEditor::insertLink()
{
    // The placeholder is not selected; the cursor ends behind the closing bracket.
    wrapSelection(QStringLiteral("["), QStringLiteral("](url)"), QStringLiteral("link text"), false);
}

void MarkdownEditor::insertCode()
{
    // Picks the form by the selection: several lines go between fences, part of one line goes
    // between single backticks, and no selection gives a fenced block with a placeholder.
    const QString selected = m_sourceEditor->textCursor().selectedText();
    // selectedText() marks a line end with the paragraph separator, not "\n", so testing for "\n"
    // alone would take several lines for one.
    if (selected.contains(QLatin1Char('\n')) || selected.contains(QChar::ParagraphSeparator))
        wrapSelection(QStringLiteral("```\n"), QStringLiteral("\n```"), QString(), false);
    else if (!selected.isEmpty())
        wrapSelection(QStringLiteral("`"), QStringLiteral("`"), QString(), false);
    else
        wrapSelection(QStringLiteral("```\n"), QStringLiteral("\n```"), QStringLiteral("code here"), false);
}

// ---- saving and closing ----

QString MarkdownEditor::markdownPage(const QString &body) const
{
    // Builds the front matter and puts the body behind it. loadHelp reads "bez" and "keywords"
    // back, so these two keys must keep the same spelling in both places.
    QString page = QStringLiteral("---\n");
    page += QStringLiteral("nr_hilfe: %1\n").arg(m_helpName);
    page += QStringLiteral("bez: %1\n").arg(m_descriptionEdit->text());
    // Written in upper case, so the kind "module" becomes "MODULE"; m_kind itself keeps the
    // spelling that createNewHelpTemplate compares.
    page += QStringLiteral("satzart: %1\n").arg(m_kind.toUpper());
    page += QStringLiteral("lang: %1\n").arg(m_language);
    // An empty keyword list leaves the line out, and loadHelp then does not touch the keyword
    // field.
    if (!m_keywordsEdit->text().isEmpty())
        page += QStringLiteral("keywords: %1\n").arg(m_keywordsEdit->text());
    page += QStringLiteral("updated: %1\n").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    page += QStringLiteral("---\n\n");
    return page + body;
}

void MarkdownEditor::saveFile()
{
    // Reached when no page was loaded or its name was unusable. Nothing is sent and the modified
    // flag stays as it was.
    if (m_filePath.isEmpty()) {
        m_statusLabel->setText(tr("Error: No file path set"));
        return;
    }
    // Taken from the editor once: a page of many short lines costs a piece each time.
    const QString body = getContent();
    // Made from the body alone, so the front matter does not show up in the HTML. The fragment is
    // not cut here, unlike in the preview.
    const QString html = wrapHtmlWithStyle(convertMarkdownToHtml(body));
    QString htmlPath = m_filePath;
    // The HTML path mirrors the Markdown path: "$THELP/md_de/kunde.md" becomes
    // "$THELP/html_de/kunde.html".
    htmlPath.replace(QLatin1String("/md_"), QLatin1String("/html_"));
    htmlPath.replace(QLatin1String(".md"), QLatin1String(".html"));
    std::fprintf(stderr, ">>> saveFile: m_screenHandler = %p\n", static_cast<void *>(m_screenHandler.data()));
    std::fprintf(stderr, ">>> saveFile: m_filePath = %s\n", m_filePath.toUtf8().constData());
    saveFileRemote(markdownPage(body), html, htmlPath);
}

void MarkdownEditor::saveFileRemote(const QString &markdown, const QString &html, const QString &htmlPath)
{
    // Returning before the flag is cleared keeps a modified page modified, so saveAndClose leaves
    // its window open.
    if (!m_screenHandler) {
        ask(QMessageBox::Warning, tr("Save Error"), tr("Cannot save: No connection to server"), QMessageBox::Ok,
            QMessageBox::Ok);
        return;
    }
    // The contents in Base64 need no escaping (letters, digits, "+", "/" and "="): the writer
    // escaped them a character at a time, a quarter of what Ok cost for a page of 100 KB.
    const QByteArray markdownBase64 = markdown.toUtf8().toBase64();
    const QByteArray htmlBase64 = html.toUtf8().toBase64();
    const QString mdPath = valueElement(QStringLiteral("MDPATH"), m_filePath);
    const QString htmlPathElement = valueElement(QStringLiteral("HTMLPATH"), htmlPath);
    // The fixed parts interlock: mdContent opens an element that htmlContent closes before opening
    // the next, which end closes. They have to be joined in the order below for the reply to be
    // well-formed.
    static const QLatin1String begin("<TRIGGERED ID=\"HELPSAVE\"><SVS>");
    static const QLatin1String mdContent("<SV FN=\"MDCONTENT\">");
    static const QLatin1String htmlContent("</SV><SV FN=\"HTMLCONTENT\">");
    static const QLatin1String end("</SV></SVS></TRIGGERED>");
    QString reply;
    // The exact total is reserved, so the long contents are appended without the reply being
    // reallocated and copied on the way. A part added below belongs in this sum too.
    reply.reserve(begin.size() + mdPath.size() + htmlPathElement.size() + mdContent.size() + markdownBase64.size()
                  + htmlContent.size() + htmlBase64.size() + end.size());
    reply += begin;
    reply += mdPath;
    reply += htmlPathElement;
    reply += mdContent;
    reply += QLatin1String(markdownBase64);
    reply += htmlContent;
    reply += QLatin1String(htmlBase64);
    reply += end;

    std::fprintf(stderr, ">>> saveFileRemote: Sending HELPSAVE via makeFglFormResponse\n");
    std::fprintf(stderr, ">>> saveFileRemote: MDPATH = %s\n", m_filePath.toUtf8().constData());
    std::fflush(stderr);
    m_screenHandler->makeFglFormResponse(reply);

    // Cleared before helpSaved is emitted, so a receiver that asks isModified() gets false. The
    // new title also drops the "*" that onTextChanged added.
    modified = false;
    setWindowTitle(tr("Help Editor - %1 (%2)").arg(m_descriptionEdit->text(), m_helpName));
    m_statusLabel->setText(tr("Sent to server: %1").arg(m_filePath));
    emit helpSaved(m_filePath);
}

bool MarkdownEditor::confirmDiscard()
{
    // Without a clear answer the result is No, which keeps the changes. The box runs an event loop
    // in which the editor can be deleted, so callers hold a QPointer to themselves and check it
    // before touching a member.
    return ask(QMessageBox::Question, tr("Unsaved Changes"), tr("You have unsaved changes. Discard them?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void MarkdownEditor::closeHost()
{
    // Set first, because the close arrives in closeEvent, which would otherwise ask about changes
    // the user has already decided on.
    m_closeConfirmed = true;
    // Inside an MDI area the surrounding sub-window is closed, and it closes the editor in turn; a
    // free-standing editor closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void MarkdownEditor::saveAndClose()
{
    QPointer<MarkdownEditor> self(this);
    saveFile();
    // Sending can lead to the editor's deletion, so self is tested before the member is read. A
    // page still modified was not sent, and the window stays open with its text.
    if (!self || modified)
        return;
    closeHost();
}

void MarkdownEditor::cancelEdit()
{
    QPointer<MarkdownEditor> self(this);
    // An unmodified page closes without a question. With No the editor stays open and unchanged.
    if (modified && !confirmDiscard())
        return;
    if (self)
        closeHost();
}

void MarkdownEditor::closeEvent(QCloseEvent *event)
{
    // A close that comes through closeHost is already confirmed and passes straight on; one from
    // the window frame is asked about here.
    if (modified && !m_closeConfirmed) {
        QPointer<MarkdownEditor> self(this);
        const bool discard = confirmDiscard();
        // The editor was deleted while the question was open, so neither a member nor the base
        // class may be used any more.
        if (!self)
            return;
        if (!discard) {
            // An ignored close event keeps the window open, and the page stays modified.
            event->ignore();
            return;
        }
        // Remembers the answer, so a second close event for the same text does not ask again; the
        // next edit resets it.
        m_closeConfirmed = true;
    }
    QMainWindow::closeEvent(event);
}
