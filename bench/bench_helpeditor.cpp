// Opening and saving 100 KB help pages in the help editor (10 KB under TESK_BENCH_SMALL=1):
// plain text next to pages made to be slow, unclosed backticks and asterisks among them.
// Opening is the source with its colours and the preview laid out; saving is the conversion
// the save sends, the median of five. Each page twice as long shows whether the editor stays
// linear; the floor is the same text in a bare QPlainTextEdit and QTextBrowser.
#include "BenchSize.h"
#include "HelpPage.h"
#include "MarkdownEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBrowser>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Shown and laid out, as the user waits for it.
void settle(QWidget *widget)
{
    widget->show();
    QApplication::processEvents();
}

double openMs(const QString &text)
{
    MarkdownEditor editor;
    return milliseconds([&] {
        editor.setContent(text);
        settle(&editor);
    });
}

// The median of five saves: one takes a few milliseconds, which a busy machine can double.
double saveMs(const QString &text)
{
    qsizetype size = 0;
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        times.push_back(milliseconds(
            [&] { size = HelpPage::wrapHtmlWithStyle(HelpPage::convertMarkdownToHtml(text)).size(); }));
    }
    std::sort(times.begin(), times.end());
    return size > 0 ? times[times.size() / 2] : -1;
}

double floorMs(const QString &text)
{
    QPlainTextEdit source;
    QTextBrowser preview;
    return milliseconds([&] {
        source.setPlainText(text);
        preview.setPlainText(text);
        settle(&source);
        settle(&preview);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    silenceDiagnostics(false);

    const int size = benchSize(100 * 1024, 10 * 1024);
    const auto filled = [](const QString &unit, int characters) {
        return unit.repeated(characters / int(unit.size()) + 1).left(characters);
    };
    struct Page
    {
        const char *name;
        QString unit;
    };
    const Page pages[] = {
        {"plain text", QStringLiteral("Der Kunde wird mit Suchen gefunden, siehe F5.\n")},
        {"unclosed backticks", QStringLiteral("`")},
        {"unclosed backticks with words", QStringLiteral("`a ")},
        {"unclosed fences", QStringLiteral("```a\n")},
        {"unclosed asterisks", QStringLiteral("*")},
        {"unclosed asterisks with words", QStringLiteral("*a ")},
        {"unclosed links", QStringLiteral("[a](")},
        {"list items never ended", QStringLiteral("<li>")},
    };

    std::printf("%-32s %9s %10s %9s %10s %10s %10s\n", "page", "open ms", "open 2x ms", "save ms", "save 2x ms",
                "open/plain", "save/plain");
    const double floor = floorMs(filled(pages[0].unit, size));
    // The first conversion builds the patterns once for the process: no page pays for that.
    saveMs(filled(pages[0].unit, size));
    double plainOpen = 0;
    double plainSave = 0;
    for (const Page &page : pages) {
        const QString text = filled(page.unit, size);
        const QString twice = filled(page.unit, 2 * size);
        const double open = openMs(text);
        const double save = saveMs(text);
        if (plainOpen == 0) {
            plainOpen = open;
            plainSave = save;
        }
        std::printf("%-32s %9.1f %10.1f %9.1f %10.1f %9.2fx %9.2fx\n", page.name, open, openMs(twice), save,
                    saveMs(twice), plainOpen > 0 ? open / plainOpen : 0.0, plainSave > 0 ? save / plainSave : 0.0);
    }
    std::printf("%-32s %9.1f  (bare QPlainTextEdit and QTextBrowser, plain text)\n", "floor", floor);
    return 0;
}
