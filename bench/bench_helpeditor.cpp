// Opening and saving 100 KB help pages in the help editor (10 KB under TESK_BENCH_SMALL=1):
// plain text next to pages made to be slow, unclosed backticks and asterisks among them.
// Opening is the source with its colours and the preview laid out; saving is the conversion
// the save sends, the median of five. Each page twice as long shows whether the editor stays
// linear. A page's ratio to the plain page is the median of pairs timed one after the other, so
// that a busy machine slows both alike; the pages made to be slow should stay within 3x. The
// floors are the plain text in a bare QPlainTextEdit and QTextBrowser, and the plain text put
// into a page by bare string replaces.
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double saveOnceMs(const QString &text)
{
    qsizetype size = 0;
    const double ms =
        milliseconds([&] { size = HelpPage::wrapHtmlWithStyle(HelpPage::convertMarkdownToHtml(text)).size(); });
    return size > 0 ? ms : -1;
}

// The median of five saves: one takes a few milliseconds, which a busy machine can double.
double saveMs(const QString &text)
{
    std::vector<double> times;
    for (int run = 0; run < 5; ++run)
        times.push_back(saveOnceMs(text));
    return median(times);
}

// The median of `pairs` ratios of `work` on the page to `work` on the plain page just before.
double ratio(int pairs, const std::function<double(const QString &)> &work, const QString &page,
             const QString &plain)
{
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        const double base = work(plain);
        ratios.push_back(base > 0 ? work(page) / base : 0.0);
    }
    return median(ratios);
}

// What bare string work costs for the same page: the paragraph step and the page around it.
double saveFloorMs(const QString &text)
{
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        qsizetype size = 0;
        times.push_back(milliseconds([&] {
            QString html = text;
            html.replace(QLatin1String("\n\n"), QLatin1String("</p><p>"));
            size = (QLatin1String("<html><body><p>") + html + QLatin1String("</p></body></html>")).size();
        }));
        if (size == 0)
            return -1;
    }
    return median(times);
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
    const QString plain = filled(pages[0].unit, size);
    const double floor = floorMs(plain);
    const double saveFloor = saveFloorMs(plain);
    // The first conversion builds the patterns once for the process: no page pays for that.
    saveMs(plain);
    for (const Page &page : pages) {
        const QString text = filled(page.unit, size);
        const QString twice = filled(page.unit, 2 * size);
        std::printf("%-32s %9.1f %10.1f %9.1f %10.1f %9.2fx %9.2fx\n", page.name, openMs(text), openMs(twice),
                    saveMs(text), saveMs(twice), ratio(3, openMs, text, plain), ratio(15, saveOnceMs, text, plain));
    }
    std::printf("%-32s %9.1f %10s %9.2f %10s  (bare QPlainTextEdit and QTextBrowser; bare replaces, plain text)\n",
                "floor", floor, "", saveFloor, "");
    std::printf("goal: the pages made to be slow within 3.00x of the plain page, opened and saved\n");
    return 0;
}
