// Converting a 1 MB help page (50 KB under TESK_BENCH_SMALL=1) of headings, paragraphs, lists,
// tables, fences and one line of 10,000 bars to HTML, next to the floor: 21 bare global
// replaces of a one-line pattern, each over the whole page, as many passes as the conversion
// makes.
// The page twice as long shows whether the conversion stays linear.
#include "BenchSize.h"
#include "HelpPage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

QString page(int characters)
{
    const QString section = QStringLiteral(
        "## Abschnitt\n\nDer **Kunde** wird mit *Suchen* gefunden, siehe `F5` und [Kunden](kunden.md).\n"
        "Eine zweite Zeile desselben Absatzes.\n\n"
        "- **Suchen**: vorhandene Sätze finden\n- **Neu**: einen Satz anlegen\n* Ändern\n\n"
        "| Feld | Beschreibung | Typ |\n|:-----|-------------|----:|\n| ID | Schlüssel | INTEGER |\n"
        "| Name | Anzeigename | CHAR(40) |\n| Ort | Wohnort | CHAR(30) |\n\n"
        "```\nSELECT * FROM kunden\nWHERE nr = 4711\n```\n\n> Hinweis: gilt für alle Firmen.\n\n---\n\n");
    QString text = QStringLiteral("# Hilfe\n\n") + QString(10000, QLatin1Char('|')) + QStringLiteral("\n\n");
    text.reserve(characters + section.size());
    while (text.size() < characters)
        text += section;
    return text;
}

// The fastest of `runs` timings of `work`, in milliseconds.
template <typename Work>
double fastest(int runs, Work work)
{
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        best = i == 0 ? ms : std::min(best, ms);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    silenceDiagnostics(false);

    const int characters = benchSize(1024 * 1024, 50 * 1024);
    const int runs = benchSize(5, 1);
    const QString text = page(characters);
    const QString twice = page(2 * characters);

    static const QRegularExpression heading(QStringLiteral("^## (.+)$"), QRegularExpression::MultilineOption);
    qsizetype floorSize = 0;
    // Each replace over the whole page, with its matches, as each conversion step does.
    const double floorMs = fastest(runs, [&] {
        for (int i = 0; i < 21; ++i) {
            QString copy = text;
            copy.replace(heading, QStringLiteral("<h2>\\1</h2>"));
            floorSize = copy.size();
        }
    });
    qsizetype htmlSize = 0;
    const double convertMs = fastest(runs, [&] { htmlSize = HelpPage::convertMarkdownToHtml(text).size(); });
    const double twiceMs = fastest(runs, [&] { HelpPage::convertMarkdownToHtml(twice); });
    const QString bars(10000, QLatin1Char('|'));
    const double barsMs = fastest(runs, [&] { HelpPage::convertMarkdownToHtml(bars + QLatin1Char('\n') + bars); });

    std::printf("page: %lld characters (HTML %lld, floor text %lld)\n", static_cast<long long>(text.size()),
                static_cast<long long>(htmlSize), static_cast<long long>(floorSize));
    std::printf("%-52s %9.3f ms\n", "21 bare global replaces of \"^## (.+)$\" (floor)", floorMs);
    std::printf("%-52s %9.3f ms  (%.2fx the floor)\n", "conversion to HTML", convertMs,
                floorMs > 0 ? convertMs / floorMs : 0.0);
    std::printf("%-52s %9.3f ms  (%.2fx the single page)\n", "conversion of the page twice as long", twiceMs,
                convertMs > 0 ? twiceMs / convertMs : 0.0);
    std::printf("%-52s %9.3f ms\n", "two lines of 10,000 bars", barsMs);
    return htmlSize > 0 ? 0 : 1;
}
