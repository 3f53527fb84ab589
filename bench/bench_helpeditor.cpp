// Opening and saving 100 KB help pages in the help editor (10 KB under TESK_BENCH_SMALL=1):
// plain text next to pages made to be slow, unclosed backticks and asterisks among them.
// Opening is the source with its colours and the preview laid out; converting is the HTML page
// a save sends, the median of five; saving is all of what Ok (F12) does before the window
// closes: the page and its HTML built, encoded and handed to the program. Each page twice as
// long shows whether the editor stays linear. A page's ratio to the plain page is the median of
// pairs timed one after the other, so that a busy machine slows both alike, and for converting
// and saving, which take milliseconds, the fastest of rounds taken in turn over the fastest on
// the plain page; the pages made to be slow should stay within 3x. The floors are the plain
// text in a bare QPlainTextEdit and QTextBrowser, and the plain text put into a page by bare
// string replaces. Pages named on the command line (a part of their name) run alone, as a
// profiler wants them.
#include "BenchSize.h"
#include "HelpPage.h"
#include "MarkdownEditor.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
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

// The editor holding the page, as Ok finds it; the reply goes to a program that is not there.
struct Loaded
{
    explicit Loaded(ScreenHandler *handler, const QString &text)
    {
        editor.setScreenHandler(handler);
        editor.loadHelp(QStringLiteral("de"), QStringLiteral("4711"), QStringLiteral("Kunden"), QStringLiteral("field"));
        editor.setContent(text);
    }
    MarkdownEditor editor;
};

double sendMs(Loaded &loaded)
{
    return milliseconds([&] { loaded.editor.saveFile(); });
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

// The fastest of `rounds` timings of `work` on the page over the fastest on the plain page, the
// two taken in turn: a conversion takes a millisecond or two, which a busy machine can only
// slow, and a ratio of two such timings swung by half.
double fastestRatio(int rounds, const std::function<double()> &page, const std::function<double()> &plain)
{
    double fastestPage = 0;
    double fastestPlain = 0;
    for (int round = 0; round < rounds; ++round) {
        const double base = plain();
        const double ms = page();
        fastestPlain = round == 0 ? base : std::min(fastestPlain, base);
        fastestPage = round == 0 ? ms : std::min(fastestPage, ms);
    }
    return fastestPlain > 0 ? fastestPage / fastestPlain : 0.0;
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
    // The save's diagnostic lines go to standard error, four each time.
    silenceDiagnostics(true);
    ScreenHandler::setRecording(false);
    ScreenHandler handler;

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

    std::printf("%-30s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "page", "open ms", "open 2x", "conv ms", "conv 2x",
                "save ms", "save 2x", "open/pl", "conv/pl", "save/pl");
    const QString plain = filled(pages[0].unit, size);
    const double floor = floorMs(plain);
    const double saveFloor = saveFloorMs(plain);
    // The first conversion builds the patterns once for the process: no page pays for that.
    saveMs(plain);
    Loaded plainLoaded(&handler, plain);
    sendMs(plainLoaded);
    // Pages named on the command line (a part of their name) run alone, as a profiler wants them.
    const QStringList only = app.arguments().mid(1);
    for (const Page &page : pages) {
        const QString name = QString::fromLatin1(page.name);
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&name](const QString &part) {
                return name.contains(part);
            }))
            continue;
        const QString text = filled(page.unit, size);
        const QString twice = filled(page.unit, 2 * size);
        Loaded loaded(&handler, text);
        Loaded loadedTwice(&handler, twice);
        const double converted = fastestRatio(
            31, [&] { return saveOnceMs(text); }, [&] { return saveOnceMs(plain); });
        const double sent = fastestRatio(
            15, [&] { return sendMs(loaded); }, [&] { return sendMs(plainLoaded); });
        std::printf("%-30s %8.1f %8.1f %8.2f %8.2f %8.2f %8.2f %7.2fx %7.2fx %7.2fx\n", page.name, openMs(text),
                    openMs(twice), saveMs(text), saveMs(twice), sendMs(loaded), sendMs(loadedTwice),
                    ratio(3, openMs, text, plain), converted, sent);
    }
    std::printf("%-30s %8.1f %8s %8.2f  (bare QPlainTextEdit and QTextBrowser; bare replaces, plain text)\n",
                "floor", floor, "", saveFloor);
    std::printf("goal: the pages made to be slow within 3.00x of the plain page, opened, converted and saved\n");
    return 0;
}
