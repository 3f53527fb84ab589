// The HTML editor of the house dialect: the conversion, formatting, pictures beside the file,
// the preview, and the closed flag the waiting program's session reads.
#include "TestMain.h"

#include "BrowserWindows.h"
#include "Dialog.h"
#include "HtmlEditor.h"
#include "ModalDialogs.h"
#include "ScreenHandler.h"
#include "TestFiles.h"
#include "WebBrowser.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFragment>

namespace {

// Returns the first visible Dialog whose title matches exactly, or null, so a caller checks the
// pointer before it reads an action from it. Dialogs that are already hidden are passed over,
// which keeps an answered question from being found a second time.
Dialog *visibleDialog(const QString &title)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(top);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// The names of the pictures in the document, in order.
QStringList pictureNames(QTextEdit *edit)
{
    QStringList names;
    // A picture in a QTextDocument is a character whose format is an image format, so the walk
    // goes block by block and then fragment by fragment. Neighbouring characters of one format
    // share a fragment: two adjacent pictures of the same name would be listed once.
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names << format.toImageFormat().name();
        }
    }
    return names;
}

void selectAll(QTextEdit *edit)
{
    // textCursor() hands out a copy. Selecting on it leaves the widget alone until setTextCursor()
    // puts it back, and the formatting slots called afterwards work on the widget's cursor.
    QTextCursor cursor = edit->textCursor();
    cursor.select(QTextCursor::Document);
    edit->setTextCursor(cursor);
}

} // namespace

// The rows share no editor: a test gets a fresh one from open(), and cleanup() removes whatever
// windows it left, so the rows can run in any order or singly.
class tst_HtmlEditor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void briselFilter_data();
    void briselFilter();
    void loadingTitlesAndMarks();
    void headingChooser();
    void boldItalicUnderline();
    void picturesSitBesideTheFile();
    void closing_data();
    void closing();
    void failedSaveLeavesTheProgramWaiting();
    void savedFileFollowsTheLocale_data();
    void savedFileFollowsTheLocale();
    void preview_data();
    void preview();
    void failedPreviewOpensNoBrowser();

private:
    HtmlEditor *open(const QString &name, const QByteArray &bytes, bool latin1 = true);
};

// QtTest calls this after each test function and each data row, also after a failed check, which
// is why the tests need no tidying of their own.
void tst_HtmlEditor::cleanup()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<HtmlEditor *>(top)) {
            // A plain close() on a changed editor puts up the question and leaves the window
            // visible, as closing() shows, so editors take the way without saving. deleteLater()
            // keeps the pointers in the list valid until the loop has ended.
            editor->closeEditorWithoutSave();
            editor->deleteLater();
        } else if (qobject_cast<Dialog *>(top) || qobject_cast<WebBrowser *>(top)) {
            top->close();
        }
    }
    // The deferred deletions need a turn of the event loop. Without it the next row could still
    // meet the old windows among the top-level widgets.
    QTest::qWait(1);
}

// The editor has no parent, so it belongs to nobody until cleanup() deletes it. A test may use the
// returned pointer to its end, even after closing the window.
HtmlEditor *tst_HtmlEditor::open(const QString &name, const QByteArray &bytes, bool latin1)
{
    // The file has to exist before loadIntoEditor() reads it, and the encoding is set before that
    // too, since the UTF-8 row hands over bytes that mean something else in Latin-1. The editor
    // gets the bare name, while the file itself lies at tempPath(name).
    writeBytes(tempPath(name), bytes);
    auto *editor = new HtmlEditor;
    editor->setFileName(name);
    editor->setLatin1(latin1);
    editor->loadIntoEditor();
    // The closing tests compare isVisible(), which would be false from the start for a window
    // never shown.
    editor->show();
    return editor;
}

void tst_HtmlEditor::briselFilter_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("html");
    // The whole string is compared, so blanks, the order of the style entries and the unit missing
    // after margin-top all count. The closing tag becomes </p> along with the opening one.
    QTest::newRow("a second-level heading becomes its paragraph, the next paragraph stays")
        << "<h2>x</h2><p>y</p>"
        << "<p style=\"font-size:20px; color:#224488; font-family:'Open Sans'; margin-top:20;\">x</p><p>y</p>";
    QTest::newRow("the fourth-level style begins with a blank")
        << "<h4>w</h4>" << "<p style=\" font-size:18px; color:#ee0000; font-style:italic; font-weight:800;\">w</p>";
    QTest::newRow("heading tags in capitals stay") << "<H1>x</H1>" << "<H1>x</H1>";
    // The class "rot" is replaced once the text holds a span of that class. Here there is just the
    // div, so nothing happens; in the next row the span is present, and the div and the span both
    // get the colour.
    QTest::newRow("a marker without its trigger span stays") << "<div class=\"rot\">a</div>"
                                                             << "<div class=\"rot\">a</div>";
    QTest::newRow("with the trigger span every such class goes")
        << "<div class=\"rot\">a</div><span class=\"rot\">b</span>"
        << "<div style=\"color:#FF0000;\">a</div><span style=\"color:#FF0000;\">b</span>";
    // An id on a div needs no span beside it: the attribute alone is exchanged for the style, and
    // the closing tag stays as it is.
    QTest::newRow("a notice div") << "<div id=\"hinweis\">n</div>"
                                  << "<div style=\"color:#335599; font-size:18px; font-weight:500; font-style:italic;\">n</div>";
    QTest::newRow("a span id is no trigger of a div marker") << "<span id=\"logo\">l</span>" << "<span id=\"logo\">l</span>";
    QTest::newRow("a list item gets its own list") << "<li>a</li>" << "<ul><li>a</ul></li>";
    QTest::newRow("plain text stays") << "nur Text" << "nur Text";
}

void tst_HtmlEditor::briselFilter()
{
    QFETCH(QString, dialect);
    QFETCH(QString, html);
    QCOMPARE(HtmlEditor::briselFilter(dialect), html);
}

// Loading fills the text area and must not count as a change. The first key adds the suffix to the
// title; the second finds it there already, and the title must not grow by another one.
void tst_HtmlEditor::loadingTitlesAndMarks()
{
    HtmlEditor *editor = open(QStringLiteral("seite.html"), "<p>Hallo</p>");
    QCOMPARE(editor->windowTitle(), QStringLiteral("seite.html - TESK HTML Editor"));
    QVERIFY(!editor->isModified());
    QCOMPARE(editor->textArea()->toPlainText(), QStringLiteral("Hallo"));
    QTest::keyClicks(editor->textArea(), QStringLiteral("a"));
    QCOMPARE(editor->windowTitle(), QStringLiteral("seite.html - TESK HTML Editor - Modified"));
    QTest::keyClicks(editor->textArea(), QStringLiteral("b"));
    QCOMPARE(editor->windowTitle(), QStringLiteral("seite.html - TESK HTML Editor - Modified"));
    QVERIFY(editor->isModified());
}

void tst_HtmlEditor::headingChooser()
{
    HtmlEditor *editor = open(QStringLiteral("h.html"), "<p>Titel</p>");
    auto *chooser = editor->findChild<QComboBox *>();
    QVERIFY(chooser);
    // The editor may hold more than one combo box, so the chooser is picked by the text of its
    // first entry. If none matches, the box found first stays selected and the comparison of the
    // current text fails.
    QList<QComboBox *> boxes = editor->findChildren<QComboBox *>();
    for (QComboBox *box : boxes) {
        if (box->itemText(0).startsWith(QLatin1String("Ueberschrift")))
            chooser = box;
    }
    QCOMPARE(chooser->currentText(), QStringLiteral("Ueberschrift 1"));
    selectAll(editor->textArea());
    // Index n stands for heading level n + 1, so index 2 gives h3. Level 1 is tried after it,
    // because index 0 is current at the start and QComboBox reports a change only when the index
    // really moves.
    chooser->setCurrentIndex(2);
    QVERIFY(editor->textArea()->toHtml().contains(QLatin1String("<h3")));
    selectAll(editor->textArea());
    chooser->setCurrentIndex(0);
    QVERIFY(editor->textArea()->toHtml().contains(QLatin1String("<h1")));
    // The entry that is current already changes nothing.
    const QString before = editor->textArea()->toHtml();
    selectAll(editor->textArea());
    chooser->setCurrentIndex(0);
    QCOMPARE(editor->textArea()->toHtml(), before);
}

void tst_HtmlEditor::boldItalicUnderline()
{
    HtmlEditor *editor = open(QStringLiteral("f.html"), "<p>eins zwei</p>");
    QTextEdit *area = editor->textArea();
    selectAll(area);
    editor->boldClicked();
    // 700 and 400 are QFont::Bold and QFont::Normal on the Qt 6 scale. With the whole document
    // selected the cursor stands at its end, so charFormat() tells the weight of the last
    // character.
    QCOMPARE(area->textCursor().charFormat().fontWeight(), 700);
    editor->boldClicked();
    QCOMPARE(area->textCursor().charFormat().fontWeight(), 400);

    // Italic without a selection changes the word under the cursor.
    QTextCursor cursor(area->document());
    // In "eins zwei" the second word covers positions 5 to 9, so 7 lies between its "w" and its
    // "e".
    cursor.setPosition(7); // inside "zwei"
    area->setTextCursor(cursor);
    editor->italicClicked();
    QTextCursor probe(area->document());
    // charFormat() describes the character before the position: at 7 that is the "w", which must
    // be italic, and at 1 the "e" of the first word, which must not be.
    probe.setPosition(6);
    probe.setPosition(7, QTextCursor::KeepAnchor);
    QVERIFY(probe.charFormat().fontItalic());
    probe.setPosition(1);
    QVERIFY(!probe.charFormat().fontItalic());

    selectAll(area);
    editor->underlineClicked();
    QVERIFY(area->textCursor().charFormat().fontUnderline());
    editor->underlineClicked();
    QVERIFY(!area->textCursor().charFormat().fontUnderline());
}

// A picture is copied beside the edited file under the part of its name before the first dot, a
// hyphen and a number: "B.main.html" gives "B-1.png". A number whose file exists is passed over,
// so the earlier B-2.png survives and the second picture becomes B-3.png.
void tst_HtmlEditor::picturesSitBesideTheFile()
{
    QTemporaryDir pictures;
    const QString png = pictures.filePath("shot.png");
    const QString jpeg = pictures.filePath("photo.jpg");
    writeBytes(png, "PNG bytes");
    writeBytes(jpeg, "JPEG bytes");
    // A picture of an earlier edit holds the second name.
    writeBytes(tempPath("B-2.png"), "earlier");
    HtmlEditor *editor = open(QStringLiteral("B.main.html"), "<p>x</p>");
    // The first source comes a second time at the end and gets a copy of its own, B-4.png, instead
    // of a reference to B-1.png.
    for (const QString &source : {png, jpeg, png}) {
        // The answer is prepared before appendScreenshot(), because the file dialog is modal and
        // the call returns only when it has been answered.
        whenModalOpens<QFileDialog>([source](QFileDialog *dialog) {
            chooseFile(dialog, source);
        });
        editor->appendScreenshot();
    }
    QCOMPARE(pictureNames(editor->textArea()), (QStringList{"B-1.png", "B-3.png", "B-4.png"}));
    QCOMPARE(readBytes(tempPath("B-1.png")), QByteArray("PNG bytes"));
    QCOMPARE(readBytes(tempPath("B-2.png")), QByteArray("earlier"));
    QCOMPARE(readBytes(tempPath("B-3.png")), QByteArray("JPEG bytes")); // copied as it is
    QCOMPARE(readBytes(tempPath("B-4.png")), QByteArray("PNG bytes"));

    // A cancelled choice inserts nothing.
    whenModalOpens<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    editor->appendScreenshot();
    QCOMPARE(pictureNames(editor->textArea()).size(), 3);
}

// The choice names the action of the question to trigger and is not read in the unchanged row.
// "saved" speaks of the file on disk, "closed" of both the flag and the window.
void tst_HtmlEditor::closing_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("closed");
    QTest::newRow("unchanged: closed at once") << false << "" << false << true;
    QTest::newRow("changed, Ok saves") << true << "OK" << true << true;
    QTest::newRow("changed, Discard") << true << "DISCARD" << false << true;
    QTest::newRow("changed, Cancel keeps it open") << true << "CANCEL" << false << false;
}

void tst_HtmlEditor::closing()
{
    QFETCH(bool, change);
    QFETCH(QString, choice);
    QFETCH(bool, saved);
    QFETCH(bool, closed);
    HtmlEditor *editor = open(QStringLiteral("c.html"), "<p>alt</p>");
    if (change)
        QTest::keyClicks(editor->textArea(), QStringLiteral("neu "));
    // close() returns at once even for a changed text. The editor is then still open with the
    // question beside it, so the test can look at both before it triggers an answer.
    editor->close();
    if (change) {
        QVERIFY(!editor->isClosed());
        QVERIFY(editor->isVisible());
        Dialog *question = visibleDialog(QStringLiteral("File has been modified"));
        QVERIFY(question);
        question->getAction(choice)->trigger();
    }
    QCOMPARE(editor->isClosed(), closed);
    QCOMPARE(editor->isVisible(), !closed);
    const QByteArray file = readBytes(tempPath("c.html"));
    // The typed "neu " goes in before the loaded "alt". Without a save the file still holds the
    // old paragraph, which has "alt" but not "neu alt".
    QCOMPARE(file.contains("neu alt"), saved);
    QVERIFY(file.contains("alt"));
}

void tst_HtmlEditor::failedSaveLeavesTheProgramWaiting()
{
    HtmlEditor *editor = open(QStringLiteral("w.html"), "<p>alt</p>");
    QTest::keyClicks(editor->textArea(), QStringLiteral("neu "));
    // The blocker comes after open(), which itself writes this file.
    WriteBlocker blocker(tempPath("w.html"));
    editor->closeEditor();
    // Not saved: the program gets no answer yet, and the window keeps the changes.
    QVERIFY(!editor->isClosed());
    QVERIFY(editor->isVisible());
    QVERIFY(editor->isModified());
    QVERIFY(visibleDialog(QStringLiteral("BRISEL")));
    blocker.release();
    // The failed attempt must leave the editor able to try again: with the file writable once
    // more, the same call saves the same changes and closes.
    editor->closeEditor();
    QVERIFY(editor->isClosed());
    QVERIFY(readBytes(tempPath("w.html")).contains("neu alt"));
}

void tst_HtmlEditor::savedFileFollowsTheLocale_data()
{
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("charset");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, so "\xdfe" would be one character. The euro sign, U+20AC or 8364 in decimal, has no
    // place in ISO-8859-1 and is written as a numeric reference.
    QTest::newRow("Latin-1: umlauts as bytes, the euro as a reference")
        << true << QByteArray("<p>Gr\xfc\xdf" "e</p>") << QByteArray("Gr\xfc\xdf" "e &#8364;") << QByteArray("ISO-8859-1");
    QTest::newRow("UTF-8") << false << QByteArray("<p>Gr\xc3\xbc\xc3\x9f" "e</p>")
                           << QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac") << QByteArray("utf-8");
}

void tst_HtmlEditor::savedFileFollowsTheLocale()
{
    QFETCH(bool, latin1);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, charset);
    HtmlEditor *editor = open(QStringLiteral("l.html"), file, latin1);
    QTextCursor cursor = editor->textArea()->textCursor();
    cursor.movePosition(QTextCursor::End);
    // The cursor is a copy, yet its insertText() changes the document itself, so nothing has to be
    // handed back to the widget.
    cursor.insertText(QStringLiteral(" ") + QChar(0x20AC));
    editor->closeEditor();
    QVERIFY(editor->isClosed());
    const QByteArray saved = readBytes(tempPath("l.html"));
    QVERIFY2(saved.contains(expected), saved.constData());
    // The charset the file declares has to match the bytes in it, or a reader would decode the
    // umlauts wrongly.
    QVERIFY2(saved.contains("charset=\"" + charset + "\""), saved.constData());
}

void tst_HtmlEditor::preview_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("framed");
    QTest::newRow("a page between the shared header and footer") << "artikel.html" << true;
    QTest::newRow("the header itself stands alone") << "kopf.html" << false;
}

void tst_HtmlEditor::preview()
{
    QFETCH(QString, name);
    QFETCH(bool, framed);
    // The shared header is UTF-8 and names an image folder and a frame. The preview must turn its
    // "ö" from C3 B6 into F6, change the declared charset to match, and drop both the folder and
    // the frame. The bar marks where the header ends and the editor's text begins.
    writeBytes(tempPath("kopf.html"),
               "<html><head><meta charset=\"utf-8\"></head><body><img src=\"images/logo.png\">"
               "<iframe src=\"kopf.html\" width=\"100%\" min-height=\"200px\"/>K\xc3\xb6pfe|");
    writeBytes(tempPath("fuss.html"), "|F\xc3\xbc\xc3\x9f" "e\n<iframe src=\"fuss.html\" width=\"100%\" min-height=\"200px\"/></body></html>");
    // In the row of the header itself, open() writes over the kopf.html made above. A bar in that
    // preview could then come only from the footer.
    HtmlEditor *editor = open(name, name == QLatin1String("kopf.html") ? QByteArray("<p>Kopf</p>") : QByteArray("<p>Inhalt</p>"));
    editor->showPreview();
    const QByteArray written = readBytes(tempPath("preview" + name));
    const QList<WebBrowser *> browsers = visibleBrowsers();
    QCOMPARE(browsers.size(), 1);
    // The preview lies in the same folder as the page, so the picture names without a folder lead
    // to the files beside it.
    QCOMPARE(browsers.first()->address(), QUrl::fromLocalFile(tempPath("preview" + name)).toString());
    QVERIFY(!written.contains("images/"));
    if (!framed) {
        QVERIFY(written.contains("Kopf"));
        QVERIFY(!written.contains("|"));
        return;
    }
    // The header, the editor's text without the export's own document around it, the footer.
    QVERIFY2(written.startsWith("<html><head><meta charset=\"ISO-8859-1\"></head><body><img src=\"logo.png\">K\xf6pfe|"),
             written.constData());
    // The line break before the footer's frame goes together with the frame, so "e" is followed
    // directly by the closing body tag.
    QVERIFY2(written.endsWith("|F\xfc\xdf" "e</body></html>"), written.constData());
    QVERIFY(written.contains("Inhalt"));
    // QTextEdit exports a full document with its own doctype and body. The one body tag counted
    // here is the header's, which shows that just the inner part of the export was taken over.
    QCOMPARE(written.count("<body"), 1);
    QVERIFY(!written.contains("<!DOCTYPE"));
    QVERIFY(!written.contains("iframe"));
}

void tst_HtmlEditor::failedPreviewOpensNoBrowser()
{
    HtmlEditor *editor = open(QStringLiteral("p.html"), "<p>x</p>");
    // The preview's name is "preview" put before the page's name, so the blocked file is
    // previewp.html and p.html itself stays writable.
    WriteBlocker blocker(tempPath("previewp.html"));
    editor->showPreview();
    QVERIFY(visibleBrowsers().isEmpty());
    QVERIFY(visibleDialog(QStringLiteral("BRISEL")));
}

// The test class is declared in this .cpp with Q_OBJECT, so the moc output included below has to
// be compiled with it; without it the meta object is missing at link time.
TESK_WEBENGINE_TEST_MAIN(tst_HtmlEditor)
#include "tst_htmleditor.moc"
