// Pasting 1 MB (16 KB under TESK_BENCH_SMALL=1) into a multi-line field, with and without a declared length, next to a bare
// QTextEdit taking the same text.
#include "BenchSize.h"
#include "TextEdit.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTextEdit>

#include <cstdio>
#include <functional>

namespace {

// Adds whole lines until the UTF-8 size reaches the target, so the text can run past it by less
// than one line. Each line ends with the text's length before it, which keeps the lines distinct:
// the first ends in 0 and, being 49 characters (55 bytes, six letters take two), the second in 49.
QString megabyte()
{
    const QString line = QStringLiteral("Lieferschein 4711, Größe ÄÖÜ, Menge 12 Stück - ");
    QString text;
    const int bytes = benchSize(1 << 20, 1 << 14);
    while (text.toUtf8().size() < bytes)
        text += line + QString::number(text.size()) + QLatin1Char('\n');
    return text;
}

// Runs the work once and gives whole milliseconds, so anything under 1 ms shows as 0.
qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

void report(const char *what, qint64 ms, int length)
{
    std::printf("%-48s %6lld ms  (%d characters kept)\n", what, static_cast<long long>(ms), length);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede QApplication, whose constructor picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TESK::setDBLocale(QStringLiteral("de_DE.utf8"));
    const QString text = megabyte();
    // Filled once, outside the timings, for the three pastes below.
    QGuiApplication::clipboard()->setText(text);

    {
        // Each case gets a fresh, empty widget, and its characters are counted only after the
        // clock has stopped.
        QTextEdit bare;
        const qint64 ms = timed([&] { bare.paste(); });
        report("bare QTextEdit paste (floor)", ms, int(bare.toPlainText().size()));
    }
    {
        TextEdit field;
        field.setEnabled(true);
        field.setSqlType(QStringLiteral("TEXT"));
        const qint64 ms = timed([&] { field.paste(); });
        report("TextEdit paste, no declared length", ms, int(field.toPlainText().size()));
    }
    {
        TextEdit field;
        field.setEnabled(true);
        field.setSqlType(QStringLiteral("CHAR(2000)"));
        const qint64 ms = timed([&] { field.paste(); });
        report("TextEdit paste, CHAR(2000) in UTF-8", ms, int(field.toPlainText().size()));
    }
    {
        TextEdit field;
        field.setEnabled(true);
        field.setSqlType(QStringLiteral("CHAR(2000)"));
        // Hands over the text directly, without the clipboard.
        const qint64 ms = timed([&] { field.insertPlainText(text); });
        report("TextEdit insertion cut back, CHAR(2000)", ms, int(field.toPlainText().size()));
    }
    return 0;
}
