/*
 * Checks what closing an editor window leaves behind in the ScreenHandler that opened it. The text
 * editor sends a single response, and only on closing, after which the widget is deleted. The HTML
 * editor stays alive and sets a flag that can still be asked for. Each test gets a new handler,
 * deleted in cleanup().
 */
#include "TestMain.h"

#include "FrontCallReply.h"
#include "HtmlEditor.h"
#include "ScreenHandler.h"
#include "TextEditorWidget.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

class tst_EditorClose : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textEditorAnswersOnceWhenClosed();
    void htmlEditorSetsItsClosedFlag();

private:
    std::unique_ptr<QTemporaryDir> dir;
    ScreenHandler *handler = nullptr;
};

void tst_EditorClose::init()
{
    dir = std::make_unique<QTemporaryDir>();
    handler = new ScreenHandler;
}

void tst_EditorClose::cleanup()
{
    delete handler;
    dir.reset();
}

void tst_EditorClose::textEditorAnswersOnceWhenClosed()
{
    const QString path = QDir::temp().filePath("notes.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The literal is split because "\xdfe" would be read as one hexadecimal escape.
    file.write("Gr\xfc\xdf" "e"); // Latin-1
    file.close();

    QSignalSpy responses(handler, &ScreenHandler::fglFormResponse);
    handler->createTextEditor(path, "nowrap", 0, true, true);
    TextEditorWidget *editor = nullptr; // a window of its own
    // createTextEditor() is not asked for a widget here, so the window is searched among the
    // top-level ones.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *e = qobject_cast<TextEditorWidget *>(w))
            editor = e;
    }
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Grüße"));
    QCOMPARE(responses.count(), 0); // the answer waits for the window to close

    QPointer<TextEditorWidget> guard(editor);
    editor->close();
    QCOMPARE(responses.count(), 1);
    QCOMPARE(responses.at(0).at(0).toString(), FrontCallReply::oneLine("1"));
    // The deletion runs through the event loop, so the guard turns null only some time after
    // close().
    QTRY_VERIFY(!guard); // deleted on close
    QCOMPARE(responses.count(), 1);
}

void tst_EditorClose::htmlEditorSetsItsClosedFlag()
{
    const QString path = QDir::temp().filePath("page.html");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>Hello</p>");
    file.close();

    handler->createEditor(path);
    HtmlEditor *editor = handler->currentEditor();
    QVERIFY(editor);
    QVERIFY(!editor->isClosed());
    QVERIFY(editor->isVisible());
    editor->close();
    QVERIFY(editor->isClosed());

    // A second editor replaces the current one; the first stays readable for its poller.
    handler->createEditor(path);
    // The old pointer is read once more, so the first editor must not be deleted on replacement.
    QVERIFY(handler->currentEditor() != editor);
    QVERIFY(editor->isClosed());
}

TESK_TEST_MAIN(tst_EditorClose)
#include "tst_editorclose.moc"
