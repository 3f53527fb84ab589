// A keystroke at the end of a 5 MB text (50 KB under TESK_BENCH_SMALL=1) that the plain-text
// editor wraps at column 80, next to the floor: a bare walk over the document's blocks reading
// their lengths, the least a rewrap of the whole text can do.
#include "BenchSize.h"
#include "TextEditor.h"
#include "TextEditorWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

QByteArray text(int bytes)
{
    // Paragraphs of lines shorter than the column, as a report the 4GL program writes.
    const QByteArray line = "Pos. 0001  Artikel 4711-A  Menge    12 Stk  Preis   1.234,56 EUR  Lager 3";
    QByteArray out;
    out.reserve(bytes + line.size());
    int n = 0;
    while (out.size() < bytes) {
        out += line;
        out += (++n % 12 == 0) ? "\n\n" : "\n";
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir transfer;
    qputenv("TMPDIR", transfer.path().toLocal8Bit());
    QApplication app(argc, argv);
    silenceDiagnostics(false);

    const int bytes = benchSize(5 * 1024 * 1024, 50 * 1024);
    const int strokes = benchSize(20, 3);
    QFile file(QDir(transfer.path()).filePath(QStringLiteral("bench.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text(bytes)) < 0)
        return 1;
    file.close();

    TextEditorWidget editor(nullptr);
    editor.setFileName(QStringLiteral("bench.txt"));
    editor.setLatin1(true);
    editor.loadFileFromLocal();
    editor.setWrapMode(80);
    editor.show();
    QTextDocument *document = editor.textArea()->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    editor.textArea()->setTextCursor(end);
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    qint64 walked = 0;
    timer.start();
    for (int i = 0; i < strokes; ++i) {
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
            walked += block.length();
    }
    const double floorMs = double(timer.nsecsElapsed()) / 1e6 / strokes;

    timer.restart();
    for (int i = 0; i < strokes; ++i)
        QTest::keyClick(editor.textArea(), Qt::Key_X);
    const double strokeMs = double(timer.nsecsElapsed()) / 1e6 / strokes;

    std::printf("text: %d bytes, %d blocks, wrapped at 80 (%lld characters walked)\n", bytes, document->blockCount(),
                static_cast<long long>(walked));
    std::printf("%-52s %9.3f ms\n", "bare walk over the blocks reading their lengths (floor)", floorMs);
    std::printf("%-52s %9.3f ms  (%.2fx the floor)\n", "keystroke at the end, with the rewrap", strokeMs,
                floorMs > 0 ? strokeMs / floorMs : 0.0);
    return editor.isModified() ? 0 : 1;
}
