// The Markdown help editor: the page it loads or starts, the HELPSAVE reply the program gets,
// the insert actions at the cursor, and when Ok, Cancel and the frame close it.
#include "TestMain.h"

#include "MarkdownEditor.h"
#include "MarkdownHighlighter.h"
#include "ModalDialogs.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Screenshot.h"
#include "TestFiles.h"

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <memory>
#include <utility>

namespace {

// The SV values of a HELPSAVE reply by their FN, the contents decoded; "ID" holds the reply's.
QMap<QString, QString> helpSave(const QString &reply)
{
    // TRIGGERED and SVS are entered, while an unknown element is skipped with all it contains. The
    // walk ends at the first end tag of an entered element, in a reply </SVS>, so what follows is
    // not parsed here; helpSaveReply() compares the tail of the text separately.
    QMap<QString, QString> values;
    QXmlStreamReader xml(reply);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("TRIGGERED")) {
            values.insert(QStringLiteral("ID"), xml.attributes().value(QLatin1String("ID")).toString());
        } else if (xml.name() == QLatin1String("SV")) {
            const QString field = xml.attributes().value(QLatin1String("FN")).toString();
            QString text = xml.readElementText();
            // The two contents travel as Base64 of UTF-8 text, while the paths are plain XML text.
            // An invalid character stops the decoding instead of being passed over, so a damaged
            // content cannot look whole.
            if (field.endsWith(QLatin1String("CONTENT")))
                text = QString::fromUtf8(QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
            values.insert(field, text);
            // readElementText() has already moved to the end tag of this SV. Falling through to
            // skipCurrentElement() would run on to the end of the parent and lose the SVs that
            // follow.
            continue;
        }
        if (xml.name() != QLatin1String("TRIGGERED") && xml.name() != QLatin1String("SVS"))
            xml.skipCurrentElement();
    }
    // A parse error becomes an entry of its own, so a test can compare "error" with an empty
    // string and see the parser's message when it fails.
    if (xml.hasError())
        values.insert(QStringLiteral("error"), xml.errorString());
    return values;
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The template without its heading, since that line depends on the title: a test puts "# Titel"
// before it. This one belongs to the kind "module", the next one to the other kinds.
const QString moduleBody = QStringLiteral(
    "\n\nDescription of the module.\n\n## Functions\n\n- **Search**: Find existing records\n- **New**: Create a new "
    "record\n- **Edit**: Modify existing record\n\n## Fields\n\n| Field | Description |\n|-------|-------------|\n| ID  "
    "  | Unique identifier |\n| Name  | Display name |\n\n## See Also\n\n- [Related Module](related.md)\n");
const QString fieldBody = QStringLiteral("\n\nDescription of this field.\n\n## Usage\n\nExplain how to use this field."
                                         "\n\n## Valid Values\n\n- Value 1: Description\n- Value 2: Description\n");

// Answers the next question box with `button` and counts it.
void answerQuestion(QMessageBox::StandardButton button, int *asked)
{
    // Set this up before the call that opens the box, because a modal box holds that call until it
    // is answered. The counter is written when the box appears and has to live until then; a count
    // that stays the same proves that no question came.
    whenModalOpens<QMessageBox>([button, asked](QMessageBox *box) {
        ++*asked;
        box->button(button)->click();
    });
}

// The help editor's highlighter, counting the lines it colours.
class CountingHighlighter : public MarkdownHighlighter
{
public:
    using MarkdownHighlighter::MarkdownHighlighter;
    // Goes up by one for each call of highlightBlock(), so a test that sets it to 0 before an edit
    // reads how many lines that edit recoloured.
    int coloured = 0;

protected:
    // QSyntaxHighlighter calls this for a changed block and goes on to the next one while the
    // block's state changes. Counting here therefore shows a colour state that runs down the page.
    void highlightBlock(const QString &text) override
    {
        ++coloured;
        MarkdownHighlighter::highlightBlock(text);
    }
};

} // namespace

// init() builds a handler, a spy on its replies and an editor for each row, and cleanup() takes
// them down. What the program would receive is read from the spy; whether the editor has gone is
// read from its QPointer.
class tst_MarkdownEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loading_data();
    void loading();
    void helpSaveReply_data();
    void helpSaveReply();
    void markupInNamesStaysText();
    void nameOfNoPageSendsNothing_data();
    void nameOfNoPageSendsNothing();
    void typingMarksAndPreviews();
    void linkColouredWhereItsPatternFindsIt_data();
    void linkColouredWhereItsPatternFindsIt();
    void linesColouredAsTheColourTableSays_data();
    void linesColouredAsTheColourTableSays();
    void anEditColoursItsLinesOnly_data();
    void anEditColoursItsLinesOnly();
    void pagesMadeToBeSlow_data();
    void pagesMadeToBeSlow();
    void previewOfPagesWithMoreElementsThanAnyHelpPage_data();
    void previewOfPagesWithMoreElementsThanAnyHelpPage();
    void insertActions_data();
    void insertActions();
    void cancelAndFrameClose_data();
    void cancelAndFrameClose();
    void okWithoutServerKeepsTheEditor();
    void okClosesItsSubWindow();

private:
    QStringList replies() const;

    QPointer<ScreenHandler> m_handler;
    std::unique_ptr<QSignalSpy> m_replies;
    // The editor deletes itself when it closes, so this becomes null on its own, and the tests
    // take the null for "closed".
    QPointer<MarkdownEditor> m_editor;
};

void tst_MarkdownEditor::init()
{
    ScreenHandler::setRecording(false);
    m_handler = new ScreenHandler;
    ScreenHandlerTestAccess(m_handler).setEnvelopeId(46);
    // The spy records from here on, so it is connected before the editor gets the handler and
    // could send anything.
    m_replies = std::make_unique<QSignalSpy>(m_handler.data(), &ScreenHandler::fglFormResponse);
    m_editor = new MarkdownEditor;
    // Closing then also deletes the window, which the QPointer shows. okClosesItsSubWindow() turns
    // this off again, because there the sub-window does the deleting.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->setScreenHandler(m_handler);
}

void tst_MarkdownEditor::cleanup()
{
    // The editor goes before the handler it was given. A test that closed it has left a null
    // pointer here, and deleting null does nothing.
    delete m_editor;
    m_replies.reset();
    delete m_handler;
    // A page left in the transfer directory would be found by the next row of the same name, which
    // would then load it where a new page is expected. Removing a file that is not there just
    // returns false.
    for (const char *name : {"4711.md", "x.md", "page.md", "a.md.md"})
        QFile::remove(tempPath(QLatin1String(name)));
}

QStringList tst_MarkdownEditor::replies() const
{
    QStringList out;
    // The reply text is the first argument of the signal; value() gives an empty string instead of
    // failing when there is none.
    for (const QList<QVariant> &call : *m_replies)
        out << call.value(0).toString();
    return out;
}

void tst_MarkdownEditor::loading_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("status");

    // "D", in either case, stands for the folder md_de, and other languages are put in lower case:
    // "EN" gives md_en, "x" gives md_x. With no file there, the page starts as a heading from the
    // title plus the template of its kind.
    QTest::newRow("new module page") << "D" << "4711" << "Titel" << "module" << QByteArray() << "# Titel" + moduleBody
                                     << "Titel" << "" << "New file: $THELP/md_de/4711.md";
    // Without a title the heading comes from the kind, and the description stays empty instead of
    // repeating that heading.
    QTest::newRow("new field page without title") << "EN" << "4711" << "" << "field" << QByteArray()
                                                  << "# Field Help" + fieldBody << "" << ""
                                                  << "New file: $THELP/md_en/4711.md";
    QTest::newRow("module without title") << "x" << "4711" << "" << "module" << QByteArray()
                                          << "# Module Help" + moduleBody << "" << ""
                                          << "New file: $THELP/md_x/4711.md";
    // Just the exact word "module" picks the module template; with its capital letter this kind
    // gets the field template.
    QTest::newRow("kind compared with case") << "d" << "4711" << "T" << "Module" << QByteArray() << "# T" + fieldBody
                                             << "T" << "" << "New file: $THELP/md_de/4711.md";
    // "bez" wins over "title", and its value is trimmed. The body loses the blank lines around it
    // here, whereas a page without front matter, further down, keeps its leading blanks and its
    // last line break.
    QTest::newRow("front matter with bez and title")
        << "de" << "4711" << "Titel" << "module"
        << QByteArray("---\nnr_hilfe: 4711\ntitle: Alt\nbez:  Kunden pflegen \nkeywords: a, b\n---\n\n# Kunden\n\n")
        << "# Kunden" << "Kunden pflegen" << "a, b" << "Loaded: $THELP/md_de/4711.md";
    QTest::newRow("front matter with title only") << "de" << "4711" << "Titel" << "module"
                                                  << QByteArray("---\ntitle: Über Kunden\n---\nText")
                                                  << "Text" << "Über Kunden" << "" << "Loaded: $THELP/md_de/4711.md";
    // A search that let its blanks run over the line end would read "bez: B" as the keywords. The
    // empty value has to stay empty and the next line has to keep its own meaning.
    QTest::newRow("empty keywords take nothing from the next line")
        << "de" << "4711" << "Titel" << "module" << QByteArray("---\nkeywords:\nbez: B\n---\nText") << "Text" << "B"
        << "" << "Loaded: $THELP/md_de/4711.md";
    // Front matter counts only with its closing dashes. Otherwise the opening dashes and "bez: B"
    // stay in the text, and the description falls back to the title.
    QTest::newRow("no closing dashes: all is body") << "de" << "4711" << "Titel" << "module"
                                                    << QByteArray("---\nbez: B\n# Kopf\n") << "---\nbez: B\n# Kopf\n"
                                                    << "Titel" << "" << "Loaded: $THELP/md_de/4711.md";
    QTest::newRow("page without front matter") << "de" << "4711" << "Titel" << "module" << QByteArray("  # Roh\n")
                                               << "  # Roh\n" << "Titel" << "" << "Loaded: $THELP/md_de/4711.md";
    // A name with folders stays a name, as the FILE command takes it: the transfer directory's
    // page of that name, never the one its folders lead to (loading() puts one there).
    QTest::newRow("name leading out of the transfer directory")
        << "de" << "../4711" << "Titel" << "module" << QByteArray("eigen") << "eigen" << "Titel" << ""
        << "Loaded: $THELP/md_de/4711.md";
    QTest::newRow("name leading out, no page of that name")
        << "de" << "../../4711" << "Titel" << "module" << QByteArray() << "# Titel" + moduleBody << "Titel" << ""
        << "New file: $THELP/md_de/4711.md";
    // The language is cut to its last part as the name is: "../../de" ends up in md_de.
    QTest::newRow("language leading out") << "../../de" << "4711" << "Titel" << "module" << QByteArray()
                                          << "# Titel" + moduleBody << "Titel" << "" << "New file: $THELP/md_de/4711.md";
}

void tst_MarkdownEditor::loading()
{
    QFETCH(QString, lang);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, kind);
    QFETCH(QByteArray, file);
    QFETCH(QString, body);
    QFETCH(QString, description);
    QFETCH(QString, keywords);
    QFETCH(QString, status);
    // An empty column means that no page is written, so these rows take the path of a new page.
    if (!file.isEmpty())
        writeBytes(tempPath(QStringLiteral("4711.md")), file);
    // Where "../4711" and "../../4711" lead from the transfer directory.
    const QString parent = QFileInfo(QDir::tempPath()).absolutePath();
    // Decoys in the two folders above. A name followed as a path would load "draussen", and the
    // comparison of the body would fail.
    writeBytes(parent + QStringLiteral("/4711.md"), "draussen");
    writeBytes(QFileInfo(parent).absolutePath() + QStringLiteral("/4711.md"), "draussen");

    m_editor->loadHelp(lang, name, title, kind);
    QCOMPARE(m_editor->getContent(), body);
    QCOMPARE(m_editor->descriptionEdit()->text(), description);
    QCOMPARE(m_editor->keywordsEdit()->text(), keywords);
    QCOMPARE(m_editor->statusText(), status);
    // cleanup() clears the transfer directory alone, so the files put above it are taken away
    // here.
    QFile::remove(parent + QStringLiteral("/4711.md"));
    QFile::remove(QFileInfo(parent).absolutePath() + QStringLiteral("/4711.md"));
    // Filling in the text, the description and the keywords must not count as editing, or a page
    // just opened would already ask before it closes.
    QVERIFY(!m_editor->isModified());
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Help Editor - %1 [%2] (%3)").arg(title, name, kind));
    // The preview shows the page at once.
    QVERIFY(m_editor->previewBrowser()->toPlainText().contains(QStringLiteral("BRISEL ERP Help")));
}

// The %1 in the front matter is left for the date, which the test fills in. The keywords line
// appears only when there are keywords, and the kind is written in capitals.
void tst_MarkdownEditor::helpSaveReply_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("mdPath");
    QTest::addColumn<QString>("htmlPath");
    QTest::addColumn<QString>("frontMatter");

    QTest::newRow("module page in de") << "D" << "4711" << "module" << "" << "$THELP/md_de/4711.md"
                                       << "$THELP/html_de/4711.html"
                                       << "---\nnr_hilfe: 4711\nbez: Titel\nsatzart: MODULE\nlang: de\nupdated: %1\n---\n\n";
    // The name gets its ".md" even when it already ends in one, so "a.md" is stored as "a.md.md".
    // In the HTML path both endings turn into ".html" and md_de into html_de, which gives
    // "a.html.html".
    QTest::newRow("name with .md") << "de" << "a.md" << "field" << "k1, k2" << "$THELP/md_de/a.md.md"
                                   << "$THELP/html_de/a.html.html"
                                   << "---\nnr_hilfe: a.md\nbez: Titel\nsatzart: FIELD\nlang: de\nkeywords: k1, k2\n"
                                      "updated: %1\n---\n\n";
    // The paths reported back lead into no other folder; the page keeps the name it was given.
    QTest::newRow("name and language leading out") << "../../de" << "../../4711" << "module" << ""
                                                   << "$THELP/md_de/4711.md" << "$THELP/html_de/4711.html"
                                                   << "---\nnr_hilfe: ../../4711\nbez: Titel\nsatzart: MODULE\n"
                                                      "lang: ../../de\nupdated: %1\n---\n\n";
}

void tst_MarkdownEditor::helpSaveReply()
{
    QFETCH(QString, lang);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, keywords);
    QFETCH(QString, mdPath);
    QFETCH(QString, htmlPath);
    QFETCH(QString, frontMatter);

    // No page of these names exists, so the text sent is the new template, whose "# Titel" later
    // has to appear as the h1.
    m_editor->loadHelp(lang, name, QStringLiteral("Titel"), kind);
    m_editor->keywordsEdit()->setText(keywords);
    QSignalSpy saved(m_editor.data(), &MarkdownEditor::helpSaved);
    m_editor->saveFile();

    QCOMPARE(m_replies->size(), 1);
    const QString reply = replies().constFirst();
    // The start is compared as raw text because the order of the fields matters there. The map
    // built below sorts its keys and would hide a changed order.
    QVERIFY2(reply.startsWith(QStringLiteral("<TRIGGERED ID=\"HELPSAVE\"><SVS><SV FN=\"MDPATH\">%1</SV><SV "
                                             "FN=\"HTMLPATH\">%2</SV><SV FN=\"MDCONTENT\">")
                                  .arg(mdPath, htmlPath)),
             qPrintable(reply.left(200)));
    QVERIFY(reply.endsWith(QStringLiteral("</SV></SVS></TRIGGERED>")));
    const QMap<QString, QString> values = helpSave(reply);
    QCOMPARE(values.value(QStringLiteral("error")), QString());
    // The keys come out sorted, and the full list also rules out any additional field and the
    // "error" entry.
    QCOMPARE(values.keys(), (QStringList{"HTMLCONTENT", "HTMLPATH", "ID", "MDCONTENT", "MDPATH"}));
    // The Markdown sent is the front matter followed by the text exactly as getContent() returns
    // it. The HTML made from the page must carry none of that front matter.
    QCOMPARE(values.value(QStringLiteral("MDCONTENT")), frontMatter.arg(today()) + m_editor->getContent());
    const QString html = values.value(QStringLiteral("HTMLCONTENT"));
    QVERIFY(html.startsWith(QStringLiteral("\n<!DOCTYPE html>")));
    QVERIFY(html.contains(QStringLiteral("<h1>Titel</h1>")));
    QVERIFY(!html.contains(QStringLiteral("nr_hilfe")));

    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).toString(), mdPath);
    // After sending, the title has neither the star of a change nor the kind in brackets that it
    // had after loading.
    QCOMPARE(m_editor->statusText(), QStringLiteral("Sent to server: ") + mdPath);
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Help Editor - Titel (%1)").arg(name));
}

void tst_MarkdownEditor::markupInNamesStaysText()
{
    // The name holds the characters that XML reserves. They have to be escaped in the reply: the
    // parser then reports no error and gives back the very same name in both paths.
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("a&b<c>\"d"), QStringLiteral("x"), QStringLiteral("module"));
    m_editor->setContent(QString());
    m_editor->saveFile();
    QCOMPARE(m_replies->size(), 1);
    const QMap<QString, QString> values = helpSave(replies().constFirst());
    QCOMPARE(values.value(QStringLiteral("error")), QString());
    QCOMPARE(values.value(QStringLiteral("MDPATH")), QStringLiteral("$THELP/md_de/a&b<c>\"d.md"));
    QCOMPARE(values.value(QStringLiteral("HTMLPATH")), QStringLiteral("$THELP/html_de/a&b<c>\"d.html"));
    // An empty body still gives a whole page with an empty content block.
    QVERIFY(values.value(QStringLiteral("HTMLCONTENT")).contains(QStringLiteral("<div class=\"help-content\">\n\n</div>")));
}

// Folders before a name are cut off, which leaves something usable of "../4711". Here nothing is
// left: dots name a folder, and after the slash of "x/" comes an empty name.
void tst_MarkdownEditor::nameOfNoPageSendsNothing_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("name");
    QTest::newRow("a name of dots") << "de" << "..";
    QTest::newRow("a name that is a folder") << "de" << "x/";
    QTest::newRow("a language of dots") << ".." << "4711";
}

void tst_MarkdownEditor::nameOfNoPageSendsNothing()
{
    QFETCH(QString, lang);
    QFETCH(QString, name);
    m_editor->loadHelp(lang, name, QStringLiteral("Titel"), QStringLiteral("module"));
    m_editor->saveFile();
    // Without a path there is nothing to address, so saving stops before a reply is made and says
    // so in the status line.
    QCOMPARE(m_replies->size(), 0);
    QCOMPARE(m_editor->statusText(), QStringLiteral("Error: No file path set"));
}

void tst_MarkdownEditor::typingMarksAndPreviews()
{
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Titel"), QStringLiteral("module"));
    // Emptied first, so that the typed characters are the whole page and not an addition to the
    // template.
    m_editor->setContent(QString());
    QTest::keyClicks(m_editor->sourceEditor(), QStringLiteral("# Neu"));
    QVERIFY(m_editor->isModified());
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Help Editor - Titel (4711) *"));
    // The description edit is no edit of the page.
    m_editor->descriptionEdit()->setText(QStringLiteral("Anders"));
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Help Editor - Titel (4711) *"));
    // Typing refreshes the preview with a delay, hence the repeated check. Loading and
    // setContent() refresh it at once, and the tests of those read it without waiting.
    QTRY_VERIFY(m_editor->previewBrowser()->toHtml().contains(QStringLiteral("Neu")));
    QVERIFY(m_editor->previewBrowser()->toPlainText().contains(QStringLiteral("Neu")));

    // The module template with its table, as the user sees source and preview side by side.
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Kunden"), QStringLiteral("module"));
    m_editor->show();
    // The picture is taken of a window that is really on the screen, so its exposure is awaited
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    QVERIFY(!saveScreenshot(m_editor, QStringLiteral("markdowneditor-module-template")).isEmpty());
}

// A start of -2 lets the test work out the expectation from the pattern itself, and -1 says that
// no link may be coloured. The short lines cover empty texts, empty targets, and brackets that are
// nested, crossed or left open.
void tst_MarkdownEditor::linkColouredWhereItsPatternFindsIt_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("start"); // -2: where the pattern "\[.+\]\(.+\)" finds it
    QTest::addColumn<int>("length");

    for (const char *line : {"[a](b)", "see [a](b) and [c](d).", "[x] no link", "[a]()", "[a](", "](x) [a]",
                             "[[a](b)", "x[a]](b)) y", "[](b)", "[a]( )", "a [b](c) [d"})
        QTest::newRow(line) << QString::fromLatin1(line) << -2 << 0;
    // The pattern backtracks over every bracket of this line (seconds); nothing closes the link.
    QTest::newRow("2,000 links never closed") << QStringLiteral("[a](").repeated(2000) << -1 << 0;
    // The pattern is greedy: it runs from the first bracket to the last closing one, so the line
    // is a single link of 2000 * 4 + 1 = 8001 characters. The expectation is written out, sparing
    // the test a search through the pattern.
    QTest::newRow("2,000 links closed at the end") << QStringLiteral("[a](").repeated(2000) + ')' << 0 << 8001;
}

// The link colour is found in one pass, where the pattern of the colour table finds it.
void tst_MarkdownEditor::linkColouredWhereItsPatternFindsIt()
{
    QFETCH(QString, line);
    QFETCH(int, start);
    QFETCH(int, length);
    if (start == -2) {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\[.+\\]\\(.+\\)")).match(line);
        // Without a match start and end are both -1, which makes the length 0, the same values as
        // in the row written out by hand.
        start = match.hasMatch() ? int(match.capturedStart()) : -1;
        length = int(match.capturedLength());
    }
    m_editor->setContent(line);
    const QTextBlock block = m_editor->sourceEditor()->document()->firstBlock();
    int underlinedStart = -1;
    int underlinedLength = 0;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        // The underline is what tells the link's format from the other colours. The lengths are
        // added up, so a link split into several ranges still gives its full length.
        if (range.format.fontUnderline()) {
            underlinedStart = range.start;
            underlinedLength += range.length;
        }
    }
    QCOMPARE(underlinedStart, start);
    QCOMPARE(underlinedLength, length);
}

void tst_MarkdownEditor::linesColouredAsTheColourTableSays_data()
{
    QTest::addColumn<QString>("line");
    // The lines mix the markers where two patterns compete for the same characters, and add near
    // misses: seven hashes, a hash without a blank, a fence that does not start the line.
    for (const char *line :
         {"", "plain text, nothing to colour", "# Title", "#Title", "###### six", "####### seven", "## ", "**bold** and *it*",
          "***x***", "a * b * c", "**", "* * *", "*a**b*", "`code` and ``empty``", "`", "``", "`a`b`c`", "```", "```cpp",
          "```a`b`", " ```not a fence", "- item", "  * item **b**", "\t+ item", "\v- item", "-item", "+", "> quote",
          ">no blank", "> ", "[a](b) `c` *d*", "*`x`*", "- [a](b)", "# `h` *i*"})
        QTest::newRow(line) << QString::fromUtf8(line);
    // A blank without its ASCII code is no blank of the list and quote patterns.
    QTest::newRow("no-break space before a hyphen") << QStringLiteral("\u00a0- item");
    // Without its Unicode option QRegularExpression matches \s against ASCII blanks alone.
    // QChar::isSpace() is true for U+00A0 and U+2003 as well, so a highlighter that relied on it
    // would colour these two lines and the table would not.
    QTest::newRow("em space after a quote mark") << QStringLiteral(">\u2003quote");
}

// Each line gets the colours the table's patterns give it, in the table's order, whichever way
// the highlighter finds them.
void tst_MarkdownEditor::linesColouredAsTheColourTableSays()
{
    QFETCH(QString, line);
    // The order is part of the rule, since a later entry paints over an earlier one. In "*`x`*"
    // the emphasis first colours positions 0 to 4 and the code then 1 to 3, which leaves the
    // emphasis colour on the two stars alone.
    const std::pair<const char *, const char *> table[] = {
        {"^#{1,6}\\s+.+$", "#569cd6"},  {"\\*\\*[^*]+\\*\\*", "#ce9178"},        {"(?<!\\*)\\*[^*]+\\*(?!\\*)", "#b5cea8"},
        {"`[^`]+`", "#d7ba7d"},        {"\\[.+\\]\\(.+\\)", "#3794ff"}, {"^\\s*[-*+]\\s+", "#c586c0"},
        {"^>\\s+.+$", "#808080"},       {"^```.*$", "#d7ba7d"},
    };
    // One entry for each character, empty where no pattern applies. An empty line gives an empty
    // list, which must equal the empty list read from the layout.
    QStringList expected(line.size());
    for (const auto &[pattern, colour] : table) {
        for (auto it = QRegularExpression(QString::fromLatin1(pattern)).globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i)
                expected[i] = QString::fromLatin1(colour);
        }
    }
    m_editor->setContent(line);
    const QTextBlock block = m_editor->sourceEditor()->document()->firstBlock();
    QStringList coloured(line.size());
    // The ranges are spread out to single characters, so it makes no difference how the
    // highlighter cuts its colours into ranges.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        for (int i = range.start; i < range.start + range.length; ++i)
            coloured[i] = range.format.foreground().color().name();
    }
    QCOMPARE(coloured, expected);
}

// Pages where carrying a state would cost most: lines that each look like the start of a fence,
// one fence that stays open over the whole page, and single backticks that find no partner on
// their line.
void tst_MarkdownEditor::anEditColoursItsLinesOnly_data()
{
    QTest::addColumn<QString>("page");
    const int lines = 20000;
    QTest::newRow("20,000 unclosed fences") << QStringLiteral("```a\n").repeated(lines);
    QTest::newRow("a fence opened above 20,000 lines") << QStringLiteral("```\n") + QStringLiteral("Der Kunde\n").repeated(lines);
    QTest::newRow("20,000 lines of one backtick") << QStringLiteral("`a\n").repeated(lines);
}

// A page put in colours each of its lines once, and a key colours its own lines again, not the
// rest of the page: a colour carried from line to line, as an open fence's would be, made every
// key in a page of fences recolour all the lines after it.
void tst_MarkdownEditor::anEditColoursItsLinesOnly()
{
    QFETCH(QString, page);
    QPlainTextEdit source;
    // Declared after the editor and so destroyed before it. The other way round the document, as
    // the highlighter's parent, would delete an object that lives on the stack.
    CountingHighlighter highlighter(source.document());
    source.setPlainText(page);
    // Each line once, and the empty line of the page it replaces.
    QCOMPARE(highlighter.coloured, source.document()->blockCount() + 1);
    // A new cursor stands at position 0, so the edits fall into the first line, with the whole
    // page below it. That is the place where a state passed downwards would show in the count.
    QTextCursor cursor(source.document());
    for (const QString &typed : {QStringLiteral("`"), QStringLiteral("```"), QStringLiteral("*")}) {
        highlighter.coloured = 0;
        // The insertions add up in that line, whose run of backticks grows before the star is
        // added. What the line looks like changes, yet the count stays at one line.
        cursor.insertText(typed);
        QCOMPARE(highlighter.coloured, 1);
    }
    // A new line: the line split and the one it makes.
    highlighter.coloured = 0;
    cursor.insertText(QStringLiteral("\n"));
    QCOMPARE(highlighter.coloured, 2);
}

void tst_MarkdownEditor::pagesMadeToBeSlow_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("fragment"); // in the saved HTML
    QTest::addColumn<int>("times");

    // 102,400 characters. The expected counts are whole-number divisions, with any rest too short
    // for another element: 102,400 / 6 = 17,066 fences and 102,400 / 7 = 14,628 emphasised stars.
    const int size = 100 * 1024;
    // Six backticks are an empty fence.
    QTest::newRow("100 KB of backticks") << QString(size, '`') << "<pre><code></code></pre>" << size / 6;
    // Seven asterisks are an emphasised one (whose star the next one's pairs with).
    QTest::newRow("100 KB of asterisks") << QString(size, '*') << "<strong><em>" << size / 7;
    // A backtick pairs with the one on the next line, so two lines of three characters make one
    // code element that contains the line break. The 34,133 lines thus give 17,066 elements, the
    // same number as size / 6.
    QTest::newRow("100 KB of one backtick each line") << QStringLiteral("`a\n").repeated(size / 3) << "<code>a\n</code>"
                                                      << size / 6;
    // The page brings 25,600 opening tags and no closing one, and no list element may be built
    // around them.
    QTest::newRow("100 KB of list items never ended") << QStringLiteral("<li>").repeated(size / 4) << "<ul>" << 0;
}

// Pages made to be slow open, show and save whole, with every word wrapped where the layout
// needs no search for its end (a word of 100 KB took seconds per pane). Their timings stand in
// the help editor benchmark.
void tst_MarkdownEditor::pagesMadeToBeSlow()
{
    QFETCH(QString, page);
    QFETCH(QString, fragment);
    QFETCH(int, times);
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Titel"), QStringLiteral("field"));
    m_editor->setContent(page);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    // The text comes back character for character, so nothing was cut or broken up to make it show
    // faster.
    QCOMPARE(m_editor->getContent(), page);
    // A page that is one long line may break at any character, which spares the search for a
    // word's end. With line breaks in the page, whole words are kept together where they fit.
    QCOMPARE(m_editor->sourceEditor()->wordWrapMode(),
             page.contains('\n') ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
    QVERIFY(!m_editor->previewBrowser()->toPlainText().isEmpty());
    m_editor->saveFile();
    QCOMPARE(m_replies->size(), 1);
    const QString html = helpSave(replies().constFirst()).value(QStringLiteral("HTMLCONTENT"));
    // Counted in the page that is sent, which has to hold all the elements however many the
    // preview shows.
    QCOMPARE(html.count(fragment), times);
}

void tst_MarkdownEditor::previewOfPagesWithMoreElementsThanAnyHelpPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("lastShown"); // text of the last element the preview shows
    QTest::addColumn<QString>("firstLeft"); // empty: the preview is whole
    // Builds one code element on each line, numbered from 1, so the text itself tells which
    // element was the last to be shown.
    const auto numbered = [](int count) {
        QString page;
        for (int i = 1; i <= count; ++i)
            page += QStringLiteral("`c%1`\n").arg(i);
        return page;
    };
    QTest::newRow("as many elements as the bound") << numbered(2500) << "c2500" << "";
    QTest::newRow("one element more") << numbered(2501) << "c2500" << "c2501";
    // Both texts are empty here: the page is over the bound, but its elements carry no number by
    // which the last one could be named.
    QTest::newRow("100 KB of backticks") << QString(100 * 1024, '`') << "" << "";
    QTest::newRow("100 KB of asterisks") << QString(100 * 1024, '*') << "" << "";
}

// The preview lays out every element at a cost of its own, seconds for 100 KB of markers: it
// shows a page up to the bound, says where it ends, and the page saved stays whole.
void tst_MarkdownEditor::previewOfPagesWithMoreElementsThanAnyHelpPage()
{
    QFETCH(QString, page);
    QFETCH(QString, lastShown);
    QFETCH(QString, firstLeft);
    const QString note = QStringLiteral("The preview ends here: the page has more than 2500 elements.");
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Titel"), QStringLiteral("field"));
    m_editor->setContent(page);
    // setContent() has already refreshed the preview, so it can be read without waiting.
    const QString shown = m_editor->previewBrowser()->toPlainText();
    // Works out from the row whether the preview is cut. With 2,500 elements "c2500" is shown and
    // nothing is left out, so it is whole; with 2,501 a first missing one is named; the two marker
    // pages name neither and count as cut.
    const bool cut = !firstLeft.isEmpty() || lastShown.isEmpty();
    QCOMPARE(shown.contains(note), cut);
    // The line break or blank after the text makes sure that the number ends there and is not the
    // beginning of a longer one.
    if (!lastShown.isEmpty())
        QVERIFY(shown.contains(lastShown + QLatin1Char('\n')) || shown.contains(lastShown + QLatin1Char(' ')));
    if (!firstLeft.isEmpty())
        QVERIFY(!shown.contains(firstLeft));
    if (cut) {
        // The elements shown are no more than the bound: the page's code or emphasis runs.
        const QTextDocument *preview = m_editor->previewBrowser()->document();
        int runs = 0;
        for (QTextBlock block = preview->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                runs += it.fragment().isValid() ? 1 : 0;
        }
        // The limit is 5,010 runs: up to two for each of the 2,500 elements, itself and the text
        // up to the next, and ten for what surrounds them on the page.
        QVERIFY2(runs <= 2 * 2500 + 10, qPrintable(QString::number(runs)));
    }
    m_editor->saveFile();
    QCOMPARE(m_replies->size(), 1);
    const QString html = helpSave(replies().constFirst()).value(QStringLiteral("HTMLCONTENT"));
    // The note belongs to the preview alone. The page sent has no trace of it and still contains
    // the element that the preview left out.
    QCOMPARE(html.contains(note), false);
    if (!firstLeft.isEmpty())
        QVERIFY(html.contains(QStringLiteral("<code>%1</code>").arg(firstLeft)));
}

// Anchor and position set the selection before the action, the same number twice meaning none.
// "selected" and "cursor" describe the state after it, so a row also fixes where the user goes on
// typing.
void tst_MarkdownEditor::insertActions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("cursor");

    const QString table = QStringLiteral("\n| Column 1 | Column 2 | Column 3 |\n|----------|----------|----------|\n"
                                         "| Cell 1   | Cell 2   | Cell 3   |\n| Cell 4   | Cell 5   | Cell 6   |\n");
    // Four characters go in around the placeholder: it takes up 3 to 7 of "a**bold**b" and stays
    // selected, so the next key replaces it. With a selection, as in the next row, the cursor
    // moves behind the closing stars instead.
    QTest::newRow("bold selects its placeholder") << "ab" << 1 << 1 << "insertBold" << "a**bold**b" << "bold" << 7;
    QTest::newRow("bold around a selection") << "a xy b" << 2 << 4 << "insertBold" << "a **xy** b" << "" << 8;
    QTest::newRow("italic selects its placeholder") << "" << 0 << 0 << "insertItalic" << "*italic*" << "italic" << 7;
    QTest::newRow("italic around a selection") << "xy" << 0 << 2 << "insertItalic" << "*xy*" << "" << 4;
    QTest::newRow("link without selection") << "" << 0 << 0 << "insertLink" << "[link text](url)" << "" << 16;
    QTest::newRow("link around a selection") << "see here" << 4 << 8 << "insertLink" << "see [here](url)" << "" << 15;
    // The marker goes to the start of the line, position 4, wherever in the line the cursor was.
    // The cursor ends right behind it, at 4 + 3 = 7, and the list row gives 4 + 2 = 6 in the same
    // way.
    QTest::newRow("heading at the line start, selection dropped")
        << "one\ntwo" << 5 << 7 << "insertHeading" << "one\n## two" << "" << 7;
    QTest::newRow("list at the line start") << "one\ntwo" << 7 << 7 << "insertList" << "one\n- two" << "" << 6;
    QTest::newRow("table replaces a selection") << "aXb" << 1 << 2 << "insertTable" << "a" + table + "b" << ""
                                                << int(1 + table.size());
    // Three backticks, a line break, nine characters, a line break and three backticks make 17, so
    // the cursor stands at the very end.
    QTest::newRow("code block without selection") << "" << 0 << 0 << "insertCode" << "```\ncode here\n```" << ""
                                                  << 17;
    QTest::newRow("inline code around a word") << "a xy" << 2 << 4 << "insertCode" << "a `xy`" << "" << 6;
    // A selection that reaches over a line break gets a fence on lines of its own; within one
    // line, as in the row before, single backticks are enough.
    QTest::newRow("fence around lines") << "a\nb" << 0 << 3 << "insertCode" << "```\na\nb\n```" << "" << 11;
}

void tst_MarkdownEditor::insertActions()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, slot);
    QFETCH(QString, result);
    QFETCH(QString, selected);
    QFETCH(int, cursor);

    m_editor->setContent(text);
    QTextCursor start = m_editor->sourceEditor()->textCursor();
    start.setPosition(anchor);
    // KeepAnchor leaves the anchor where the first call put it, so the two calls together make the
    // selection.
    start.setPosition(position, QTextCursor::KeepAnchor);
    m_editor->sourceEditor()->setTextCursor(start);
    // The action is called by its name from the row. invokeMethod() returns false for a name it
    // does not know, so a misspelt row fails here and not in the comparisons below.
    QVERIFY(QMetaObject::invokeMethod(m_editor, slot.toLatin1().constData()));
    QCOMPARE(m_editor->getContent(), result);
    const QTextCursor after = m_editor->sourceEditor()->textCursor();
    QCOMPARE(after.selectedText(), selected);
    QCOMPARE(after.position(), cursor);
    QVERIFY(m_editor->isModified());
}

void tst_MarkdownEditor::cancelAndFrameClose_data()
{
    QTest::addColumn<bool>("frame");
    QTest::newRow("cancel") << false;
    QTest::newRow("frame close") << true;
}

void tst_MarkdownEditor::cancelAndFrameClose()
{
    QFETCH(bool, frame);
    // Looks up m_editor when it is called, so the same function also closes the second editor made
    // further down.
    auto closeIt = [this, frame] {
        if (frame)
            m_editor->close();
        else
            m_editor->cancelEdit();
    };
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Titel"), QStringLiteral("module"));
    m_editor->show();
    int asked = 0;

    // Modified: the question; No keeps the window and the text.
    QTest::keyClicks(m_editor->sourceEditor(), QStringLiteral("neu"));
    answerQuestion(QMessageBox::No, &asked);
    closeIt();
    QCOMPARE(asked, 1);
    QVERIFY(m_editor && m_editor->isVisible());
    QVERIFY(m_editor->getContent().startsWith(QStringLiteral("neu")));

    // Yes discards: closed, nothing sent.
    answerQuestion(QMessageBox::Yes, &asked);
    closeIt();
    QCOMPARE(asked, 2);
    // WA_DeleteOnClose deletes through the event loop, so the pointer becomes null a little later
    // and has to be awaited.
    QTRY_VERIFY(!m_editor);
    QCOMPARE(m_replies->size(), 0);

    // Unmodified: closed at once.
    m_editor = new MarkdownEditor;
    // This editor replaces the one from init() and needs the flag again, or closing would merely
    // hide it. It gets no handler, as nothing is sent here.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Titel"), QStringLiteral("module"));
    m_editor->show();
    closeIt();
    QTRY_VERIFY(!m_editor);
    // Still the two questions from before: an unchanged page closes without asking.
    QCOMPARE(asked, 2);
}

void tst_MarkdownEditor::okWithoutServerKeepsTheEditor()
{
    m_editor->setScreenHandler(nullptr);
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Titel"), QStringLiteral("module"));
    m_editor->show();
    QTest::keyClicks(m_editor->sourceEditor(), QStringLiteral("x"));
    QString warning;
    // The box is modal within saveAndClose(), so the local string it writes to is alive for as
    // long as the box is.
    whenModalOpens<QMessageBox>([&warning](QMessageBox *box) {
        warning = box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    m_editor->saveAndClose();
    QCOMPARE(warning, QStringLiteral("Save Error: Cannot save: No connection to server"));
    // The unsaved text would be lost with the window, so a failed send must leave the editor open
    // and its change mark in place.
    QVERIFY(m_editor && m_editor->isVisible());
    QVERIFY(m_editor->isModified());
}

void tst_MarkdownEditor::okClosesItsSubWindow()
{
    QMdiArea area;
    m_editor->loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Titel"), QStringLiteral("module"));
    // The sub-window becomes the editor's parent and takes it along when it is deleted. The
    // deletion on closing therefore moves from the editor to the sub-window.
    m_editor->setAttribute(Qt::WA_DeleteOnClose, false);
    QMdiSubWindow *sub = area.addSubWindow(m_editor);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Watches the sub-window, which deletes itself; a plain pointer could not tell whether it is
    // still there.
    QPointer<QMdiSubWindow> guard(sub);
    area.show();
    sub->show();
    QTest::keyClicks(m_editor->sourceEditor(), QStringLiteral("x"));

    // The frame of the sub-window asks too.
    int asked = 0;
    answerQuestion(QMessageBox::No, &asked);
    // Closing the frame has to pass through the editor's question, and exactly once. After No both
    // the frame and the text stay.
    sub->close();
    QCOMPARE(asked, 1);
    QVERIFY(guard && guard->isVisible());

    // The text is changed, but it has just been sent, so closing must not ask again: the count
    // stays at one while the sub-window goes.
    m_editor->saveAndClose();
    QCOMPARE(m_replies->size(), 1);
    QTRY_VERIFY(!guard);
    QCOMPARE(asked, 1);
}

TESK_TEST_MAIN(tst_MarkdownEditor)
#include "tst_markdowneditor.moc"
