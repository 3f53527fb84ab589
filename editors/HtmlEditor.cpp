/*
 * Shows an HTML file in a rich-text window and writes it back when the user confirms. The file
 * name comes first, then the load, which turns the house dialect into inline styles the text
 * widget can render; from then on the widget's document holds the text, and saving and preview
 * both export it. Each edit raises the modified flag, which decides whether closing the window
 * asks a question first. Every way out that really closes passes through finish(), which releases
 * the thread waiting on the atomic flag. Preview and pictures are written into the folder of the
 * edited file, so plain file names resolve there.
 */
#include "HtmlEditor.h"

#include "EditorFiles.h"
#include "EditorsLogging.h"
#include "FileDialogs.h"
#include "FileTransfer.h"
#include "IconFactory.h"
#include "ModalScope.h"
#include "WebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QToolBar>
#include <QUrl>

namespace {

// A heading element and the inline style that stands in for it. The style ends up inside double
// quotes, so font names within it need single quotes.
struct Heading
{
    const char *tag;
    const char *style;
};

// Only the bare tag is matched, in lower case: a heading that already carries attributes stays as
// it is.
constexpr Heading headings[] = {
    {"h1", "font-size:24px; color:#224488; font-family:'Open Sans'; font-weight:350; margin-top:30;"},
    {"h2", "font-size:20px; color:#224488; font-family:'Open Sans'; margin-top:20;"},
    {"h3", "font-size:18px; color:#445599; font-style:italic; margin-bottom:5px;"},
    {"h4", " font-size:18px; color:#ee0000; font-style:italic; font-weight:800;"},
};

// One coloured span or notice block: the element and the attribute that identify it, and the style
// that takes the attribute's place.
struct Marker
{
    const char *element;
    const char *attribute;
    const char *value;
    const char *style;
};

// The first three columns form the exact opening tag that is searched for, such as <span
// class="rot">. A new entry needs no other code.
constexpr Marker markers[] = {
    {"span", "class", "rot", "color:#FF0000;"},
    {"span", "class", "blau", "color:#0000FF;"},
    {"span", "class", "gelb", "color:#eecc00;"},
    {"span", "class", "gruen", "color:#00aa00;"},
    {"span", "class", "butt", "color:#008989;font-weight:800;"},
    {"span", "class", "schwarz", "color:#000000;"},
    {"span", "class", "logolink", "text-decoration:underline; color:#006699;"},
    {"div", "id", "text", "margin-left:30px; color:#000000; text-decoration:none; font-family:'Open Sans'; font-weight:400;"},
    {"div", "id", "achtung", "color:#FF0000; font-size:18px; font-weight:800; font-style:italic;"},
    {"div", "id", "hinweis", "color:#335599; font-size:18px; font-weight:500; font-style:italic;"},
    {"div", "id", "logo", "border-top:1px solid #FFdd00;"},
};

// Gives name="value". The value is not escaped, so it must not contain a double quote.
QString attribute(const char *name, const QString &value)
{
    return QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// The content of the rich-text export without the export's own document, head and body
// around it: that is what goes between the shared header and footer.
QString exportedBody(const QString &html)
{
    // With no body tag the content starts at 0, so a bare fragment passes through whole.
    qsizetype start = 0;
    const qsizetype body = html.indexOf(QLatin1String("<body"));
    if (body >= 0) {
        // The body tag may carry attributes, so the content begins after its closing bracket and
        // not at a fixed length.
        const qsizetype open = html.indexOf(QLatin1Char('>'), body);
        if (open >= 0)
            start = open + 1;
    }
    if (start < html.size() && html.at(start) == QLatin1Char('\n'))
        ++start;
    // Searched from the end, so the last closing tag counts. If it is missing, the result of -1
    // lies below start and the rest of the text is taken. Example: <body style="x">, a newline,
    // <p>a</p></body></html> gives <p>a</p>.
    qsizetype end = html.lastIndexOf(QLatin1String("</body>"));
    if (end < start)
        end = html.size();
    return html.mid(start, end - start);
}

} // namespace

// Builds the window without any file: setFileName() and loadIntoEditor() follow. The text widget
// is connected here already, so a load also reaches textIsChanged().
HtmlEditor::HtmlEditor(QWidget *parent)
    : QMainWindow(parent)
    , editor(new QTextEdit)
    , sizeBox(new QComboBox)
    , headingBox(new QComboBox)
    , colorButton(new QPushButton)
    , closed(0)
    , m_baseTitle(QStringLiteral("TESK HTML Editor"))
{
    colorButton->setStyleSheet(QStringLiteral(" QPushButton { background-color: black;}"));
    auto *bold = new QPushButton(QStringLiteral("B"));
    bold->setStyleSheet(QStringLiteral(" QPushButton { font-weight: bold; font-size: 16px;} "));
    auto *italic = new QPushButton(QStringLiteral("K"));
    italic->setStyleSheet(QStringLiteral(" QPushButton { font-style: italic; font-size: 16px;} "));
    auto *underline = new QPushButton(QStringLiteral("u"));
    underline->setStyleSheet(
        QStringLiteral(" QPushButton { font-style: regular; text-decoration: underline; font-size: 16px;} "));
    for (QPushButton *button : {bold, italic, underline})
        button->setMaximumWidth(35);
    auto *picture = new QPushButton(QStringLiteral("Picture"));
    auto *preview = new QPushButton(QStringLiteral("Preview"));

    // F12 saves and closes through closeEditor(). Escape only asks the window to close, so
    // closeEvent() decides whether unsaved changes need a question.
    auto *ok = new QAction(IconFactory::icon(QStringLiteral("ja"), IconFactory::Ok), QStringLiteral("&Ok"), this);
    ok->setShortcut(QKeySequence(Qt::Key_F12));
    auto *quit =
        new QAction(IconFactory::icon(QStringLiteral("nein"), IconFactory::Cancel), QStringLiteral("&Quit"), this);
    quit->setShortcut(QKeySequence(Qt::Key_Escape));

    connect(picture, &QPushButton::clicked, this, &HtmlEditor::appendScreenshot);
    connect(preview, &QPushButton::clicked, this, &HtmlEditor::showPreview);
    // textActivated comes only from a user's choice, so preselecting the size further down changes
    // no text.
    connect(sizeBox, &QComboBox::textActivated, this, &HtmlEditor::textSize);
    connect(colorButton, &QPushButton::clicked, this, &HtmlEditor::textColor);
    connect(italic, &QPushButton::clicked, this, &HtmlEditor::italicClicked);
    connect(bold, &QPushButton::clicked, this, &HtmlEditor::boldClicked);
    connect(underline, &QPushButton::clicked, this, &HtmlEditor::underlineClicked);
    connect(editor, &QTextEdit::textChanged, this, &HtmlEditor::textIsChanged);
    connect(ok, &QAction::triggered, this, &HtmlEditor::closeEditor);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    const QString appSize = QString::number(QApplication::font().pointSize());
    for (int size : QFontDatabase::standardSizes())
        sizeBox->addItem(QString::number(size));
    // When the application's point size is not among the standard sizes, findText() gives -1 and
    // the box shows no selection.
    sizeBox->setCurrentIndex(sizeBox->findText(appSize, Qt::MatchExactly));
    for (int level = 1; level <= 4; ++level)
        headingBox->addItem(QStringLiteral("Ueberschrift %1").arg(level));
    headingBox->setCurrentIndex(0);
    // Connected once the first entry is current: only a user's change wraps a heading.
    connect(headingBox, &QComboBox::currentIndexChanged, this, &HtmlEditor::setTitle);

    auto *bar = new QToolBar(this);
    bar->addWidget(bold);
    bar->addWidget(italic);
    bar->addSeparator();
    bar->addWidget(underline);
    bar->addSeparator();
    bar->addWidget(sizeBox);
    bar->addSeparator();
    bar->addWidget(colorButton);
    bar->addSeparator();
    bar->addWidget(headingBox);
    bar->addSeparator();
    bar->addWidget(picture);
    bar->addSeparator();
    bar->addWidget(preview);
    bar->addSeparator();
    bar->addAction(ok);
    bar->addSeparator();
    bar->addAction(quit);
    addToolBar(Qt::TopToolBarArea, bar);

    setWindowTitle(m_baseTitle);
    setCentralWidget(editor);
    resize(800, 600);
    editor->setStyleSheet(QStringLiteral("QTextEdit { color:#000000; text-decoration:none; font-family:'OpenSans'; "
                                         "font-weight:350; font-size:20; margin-left:10px; }"));
}

// Deleting a child takes it out of its parent first, so the base class does not delete it a second
// time. The other widgets go with the tool bar that owns them.
HtmlEditor::~HtmlEditor()
{
    delete editor;
    delete sizeBox;
    delete colorButton;
}

// Has to come before loadIntoEditor(), which reads only the path worked out here. The name itself
// is kept for titles, picture names and messages.
void HtmlEditor::setFileName(const QString &name)
{
    m_fileName = name;
    m_path = EditorFiles::transferPath(name);
}

QString HtmlEditor::transferFolder() const
{
    return QFileInfo(m_path).absolutePath();
}

// True means that the name was usable, not that the file could be read: if opening fails, the
// editor starts with an empty text. The encoding flag is used here, so setLatin1() belongs before
// this call.
bool HtmlEditor::loadIntoEditor()
{
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = EditorFiles::decode(file.readAll(), m_latin1);
    else
        qCDebug(lcEditors) << "cannot open file for read";
    // Pictures are named without a folder: they sit beside the file.
    editor->document()->setBaseUrl(QUrl::fromLocalFile(transferFolder() + QLatin1Char('/')));
    // The base URL must end in a slash, as it does above, or resolving a relative name would
    // replace the last folder instead of looking inside it.
    editor->setHtml(briselFilter(text));
    m_baseTitle = m_fileName + QStringLiteral(" - ") + m_baseTitle;
    setWindowTitle(m_baseTitle);
    // setHtml() emits textChanged, which has just marked the text as modified. Resetting flag and
    // title afterwards makes a freshly loaded file count as unchanged.
    modified = 0;
    return true;
}

// Works by plain text replacement on its own copy, not by parsing. Headings become paragraphs:
// <h3>A</h3> turns into <p style="...">A</p> with the h3 style from the table.
QString HtmlEditor::briselFilter(QString text)
{
    for (const Heading &heading : headings) {
        const QString start = QStringLiteral("<%1>").arg(QLatin1String(heading.tag));
        if (!text.contains(start))
            continue;
        text.replace(start, QStringLiteral("<p ") + attribute("style", QLatin1String(heading.style)) + QLatin1Char('>'));
        text.replace(QStringLiteral("</%1>").arg(QLatin1String(heading.tag)), QStringLiteral("</p>"));
    }
    // The full opening tag only decides whether a marker is present; what is replaced is the
    // attribute alone, wherever it occurs in the text. <span class="rot"> becomes <span
    // style="color:#FF0000;">, and the closing tag can stay.
    for (const Marker &marker : markers) {
        const QString marked = attribute(marker.attribute, QLatin1String(marker.value));
        const QString trigger = QLatin1Char('<') + QLatin1String(marker.element) + QLatin1Char(' ') + marked + QLatin1Char('>');
        if (text.contains(trigger))
            text.replace(marked, attribute("style", QLatin1String(marker.style)));
    }
    if (text.contains(QLatin1String("<li>")))
        text.replace(QStringLiteral("<li>"), QStringLiteral("<ul><li>"));
    if (text.contains(QLatin1String("</li>")))
        text.replace(QStringLiteral("</li>"), QStringLiteral("</ul></li>"));
    return text;
}

// The title is rebuilt from the base title every time, so the suffix appears once however many
// changes follow.
void HtmlEditor::textIsChanged()
{
    setWindowTitle(m_baseTitle + QStringLiteral(" - Modified"));
    modified = 1;
}

void HtmlEditor::boldClicked()
{
    // The format at the cursor decides for the whole selection, even where the selection is mixed.
    // Only a weight of exactly 700 counts as bold: text of weight 800 goes to 700 on the first
    // click and to 400 on the second.
    const QTextCharFormat current = editor->textCursor().charFormat();
    const bool bold = current.hasProperty(QTextFormat::FontWeight) && current.fontWeight() == 700;
    QTextCharFormat format;
    format.setFontWeight(bold ? 400 : 700);
    editor->mergeCurrentCharFormat(format);
}

void HtmlEditor::italicClicked()
{
    QTextCursor cursor = editor->textCursor();
    QTextCharFormat format;
    format.setFontItalic(!cursor.charFormat().fontItalic());
    // Without a selection the word under the cursor is changed through this local copy of the
    // cursor, so the user's own cursor neither moves nor selects anything. The call after the
    // block sets the format for what is typed next.
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
        cursor.mergeCharFormat(format);
    }
    editor->mergeCurrentCharFormat(format);
}

void HtmlEditor::underlineClicked()
{
    const bool underlined = editor->textCursor().charFormat().fontUnderline();
    QTextCharFormat format;
    format.setUnderlineStyle(underlined ? QTextCharFormat::NoUnderline : QTextCharFormat::SingleUnderline);
    editor->mergeCurrentCharFormat(format);
}

void HtmlEditor::textSize(const QString &size)
{
    // Text that is not a number converts to 0 and is dropped here together with negative sizes.
    const double points = size.toDouble();
    if (points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    editor->mergeCurrentCharFormat(format);
}

void HtmlEditor::textColor()
{
    // The dialog runs its own event loop, in which this window can be destroyed. The guarded
    // pointer tells afterwards whether members may still be touched.
    const QPointer<HtmlEditor> self(this);
    ModalScope scope({this});
    // Without a parent: the editor may go while the dialog runs.
    QPointer<QColorDialog> dialog = new QColorDialog(editor->textColor());
    dialog->setWindowModality(Qt::ApplicationModal);
    scope.setDialog(dialog);
    const int result = scope.exec();
    // The colour has to be read before the dialog is deleted. If the dialog has gone in the
    // meantime, the invalid colour ends the method below.
    const QColor chosen = dialog ? dialog->selectedColor() : QColor();
    delete dialog.data();
    // The check on self comes first, since everything after this line uses members.
    if (!self || scope.cancelled() || result != QDialog::Accepted || !chosen.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(chosen));
    editor->mergeCurrentCharFormat(format);
    // The button shows the colour chosen last; it does not follow the cursor through the text.
    colorButton->setStyleSheet(QStringLiteral(" QPushButton { background-color:") + chosen.name() + QStringLiteral(";}"));
}

// Replaces the selection by a heading; entry 0 of the box is level 1. Only the plain text is kept,
// so formatting inside the selection is lost.
void HtmlEditor::setTitle(int index)
{
    QTextCursor cursor = editor->textCursor();
    const int level = index + 1;
    // Escaped because it goes back in as HTML: a selected "a < b" must stay text. It is also the
    // last argument filled in, so a percent sign followed by a digit in it is not taken for a
    // placeholder.
    const QString text = cursor.selection().toPlainText().toHtmlEscaped();
    cursor.insertHtml(QStringLiteral("<h%1>%2</h%1>").arg(level).arg(text));
}

// The file dialog can outlive the window just as the colour dialog can, hence the same guard
// before insertPicture() is called.
void HtmlEditor::appendScreenshot()
{
    const QPointer<HtmlEditor> self(this);
    ModalScope scope({this});
    const QString chosen = FileDialogs::getOpenFileName(this, QStringLiteral("Open File"),
                                                        QStringLiteral("htmleditor-image"),
                                                        QStringLiteral("Images (*.png *.gif *.jpg *.tif)"), QString(),
                                                        QString());
    if (!self || scope.cancelled() || chosen.isEmpty())
        return;
    insertPicture(chosen);
}

// Copies the picture beside the edited file and refers to the copy, so the text does not depend on
// where the source was.
void HtmlEditor::insertPicture(const QString &source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcEditors) << "cannot open file for read";
        EditorFiles::showWriteFailure(this, source, file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    // baseName() ends at the first dot. For page.html with page-1.png and page-2.png present, the
    // loop stops at page-3.png and the counter stands at 4 after the insertion.
    const QString base = QFileInfo(m_fileName).baseName();
    const QString folder = transferFolder();
    QString name;
    // A picture of an earlier edit keeps its name: the new one takes the next free number.
    forever {
        name = QStringLiteral("%1-%2.png").arg(base).arg(imageCounter);
        if (!QFileInfo::exists(folder + QLatin1Char('/') + name))
            break;
        ++imageCounter;
    }
    const QString target = folder + QLatin1Char('/') + name;
    QString error;
    // The file is written before the text changes: on failure no reference to a missing picture is
    // left, and the counter keeps its number for the next try.
    if (!FileTransfer::writeFileAtomically(target, bytes, &error)) {
        EditorFiles::showWriteFailure(this, target, error);
        return;
    }
    QTextImageFormat image;
    // Only the bare name goes into the document; the base URL set at loading leads to the folder.
    image.setName(name);
    QTextCursor cursor = editor->textCursor();
    cursor.insertImage(image);
    editor->setTextCursor(cursor);
    ++imageCounter;
}

// Previews the text as it stands in the window. The edited file is not written and the modified
// flag stays as it is.
void HtmlEditor::showPreview()
{
    QString html = editor->toHtml();
    html.remove(QStringLiteral("images/"));
    const QString folder = transferFolder();
    // Names containing "kopf" or "fuss" are taken for the shared header and footer themselves,
    // which are shown without another header and footer around them.
    if (!m_fileName.contains(QLatin1String("kopf")) && !m_fileName.contains(QLatin1String("fuss"))) {
        // A shared file that cannot be opened counts as empty: the preview then appears without
        // that part.
        auto shared = [&folder](const char *name) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            if (!file.open(QIODevice::ReadOnly)) {
                qCDebug(lcEditors) << "Konnte nicht zum lesen oeffnen!!!";
                return QString();
            }
            return QString::fromUtf8(file.readAll()).remove(QStringLiteral("images/"));
        };
        html = shared("kopf.html") + exportedBody(html) + shared("fuss.html");
        html.remove(QStringLiteral("<iframe src=\"kopf.html\" width=\"100%\" min-height=\"200px\"/>"));
        html.remove(QStringLiteral("\n<iframe src=\"fuss.html\" width=\"100%\" min-height=\"200px\"/>"));
    }
    // The prefix joins the file name directly: page.html gives previewpage.html. Lying in the same
    // folder, it finds the same pictures by their bare names.
    const QString target = folder + QStringLiteral("/preview") + QFileInfo(m_path).fileName();
    const QByteArray bytes = m_latin1 ? EditorFiles::latin1Html(html) : html.toUtf8();
    QString error;
    if (!FileTransfer::writeFileAtomically(target, bytes, &error)) {
        qCDebug(lcEditors) << "failed to save preview";
        EditorFiles::showWriteFailure(this, target, error);
        return;
    }
    WebBrowser *browser = WebBrowser::create();
    if (!browser)
        return;
    // No pointer to the browser is kept here, so its window has to delete itself when closed.
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->createBrowser();
    browser->loadUrl(QUrl::fromLocalFile(target));
    browser->show();
}

// Ends the editing for both sides; closeEditor() and closeEvent() may both call it in one closing,
// which changes nothing the second time.
void HtmlEditor::finish()
{
    modified = 0;
    closeConfirmed = 1;
    // Set last and with release order: a thread that sees it through isClosed() also sees what was
    // written before, including the two flags above.
    closed.storeRelease(1);
}

// Saves even when nothing was changed, then closes. The waiting thread is released only after the
// file has been written completely.
void HtmlEditor::closeEditor()
{
    const QString html = editor->toHtml();
    const QByteArray bytes = m_latin1 ? EditorFiles::latin1Html(html) : html.toUtf8();
    QString error;
    // An empty path ends the test before any write is tried; the message then names the file as it
    // was given and carries no error text.
    if (m_path.isEmpty() || !FileTransfer::writeFileAtomically(m_path, bytes, &error)) {
        // The program waits on: its text is not saved, and the changes stay in the window.
        qCDebug(lcEditors) << "cannot open html file for save.";
        EditorFiles::showWriteFailure(this, m_path.isEmpty() ? m_fileName : m_path, error);
        return;
    }
    // Must come before close(): closeEvent() would otherwise still find the text modified and ask
    // again.
    finish();
    close();
}

// Drops the changes: the file keeps its last content, and the waiting thread is released all the
// same.
void HtmlEditor::closeEditorWithoutSave()
{
    finish();
    close();
}

// Both answers lead back into close(), now with closeConfirmed set, so the question does not
// repeat. If saving fails, closeEditor() returns early and the window stays open.
void HtmlEditor::askToSave()
{
    EditorFiles::askToSave(this, this,
                           {QStringLiteral("File has been modified"), QStringLiteral("Do you want to save the changes?"),
                            QStringLiteral("critical"), QStringLiteral("Ok"), QStringLiteral("OK"), 2},
                           [this]() { closeEditor(); }, [this]() { closeEditorWithoutSave(); });
}

// Runs for Escape and the window's own close button as well as for close() from the methods above.
// An unmodified text needs no question but must still release the waiting thread, hence finish()
// here.
void HtmlEditor::closeEvent(QCloseEvent *event)
{
    if (!modified || closeConfirmed) {
        finish();
        event->accept();
        return;
    }
    // Refused first, so the window and its text remain until the question is answered.
    event->ignore();
    askToSave();
}
