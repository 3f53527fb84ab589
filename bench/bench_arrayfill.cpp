// Fill of a 100,000 x 10 screen array through the bulk path (one change notification),
// against a bare QStandardItemModel fill of the same texts. Each variant runs in a child
// process of its own, so that its peak memory is its own.
//
//   bench_arrayfill            runs all variants and prints the table
//   bench_arrayfill <variant>  one variant: model, view or standard
#include "BenchSize.h"
#include "MyFilter.h"
#include "TableModel.h"
#include "TableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

const int rows = benchSize(100000, 2000);
constexpr int columns = 10;
constexpr int pageSize = 10;

// The texts a 4GL program sends for such an array: article lines of mixed width.
QList<QString> makeTexts(qint64 *utf8Bytes)
{
    QList<QString> texts;
    texts.reserve(qsizetype(rows) * columns);
    *utf8Bytes = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QString text;
            switch (c % 4) {
            case 0: text = QString::number(100000 + r); break;
            case 1: text = QStringLiteral("Article %1 size %2").arg(r).arg(c); break;
            case 2: text = QString::number(r * 0.25, 'f', 2); break;
            default: text = QStringLiteral("W%1").arg(r % 97); break;
            }
            *utf8Bytes += text.toUtf8().size();
            texts.append(text);
        }
    }
    return texts;
}

qint64 rssKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

qint64 peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

int runVariant(const QString &variant)
{
    // What the array holds is measured against the heap before the texts existed and after
    // they are gone, so texts the model shares with its source count as the model's own.
    malloc_trim(0);
    const qint64 heapBase = heapBytes();
    const qint64 rssBase = rssKiB();
    qint64 utf8Bytes = 0;
    QList<QString> texts = makeTexts(&utf8Bytes);
    const qint64 rawUtf16 = [&] {
        qint64 n = 0;
        for (const QString &t : texts)
            n += t.size() * 2;
        return n;
    }();
    const qint64 sourceKiB = (heapBytes() - heapBase) / 1024;
    QElapsedTimer timer;
    qint64 ms = 0;
    // Kept alive to the end, so the heap figure is what the filled array holds.
    std::unique_ptr<QObject> keep;

    if (variant == QLatin1String("standard")) {
        timer.start();
        auto *model = new QStandardItemModel(rows, columns);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                model->setItem(r, c, new QStandardItem(texts.at(qsizetype(r) * columns + c)));
        ms = timer.elapsed();
        keep.reset(model);
    } else if (variant == QLatin1String("model")) {
        timer.start();
        auto *model = new TableModel(pageSize, columns);
        model->insertRows(pageSize, rows - pageSize);
        model->beginBulkFill();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                model->setData(model->index(r, c), texts.at(qsizetype(r) * columns + c), Qt::DisplayRole);
        model->endBulkFill();
        ms = timer.elapsed();
        keep.reset(model);
    } else if (variant == QLatin1String("view")) {
        // The screen handler's road: the view's ARRCOUNT, then setText through the filter.
        auto *form = new QWidget;
        auto *model = new TableModel(pageSize, columns, form);
        auto *filter = new MyFilter(form);
        auto *view = new TableView(form);
        filter->setSourceModel(model);
        view->setModel(filter);
        model->setTableView(view);
        view->setInputEnabled(true);
        timer.start();
        view->setArrCount(rows);
        model->beginBulkFill();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                view->setText(texts.at(qsizetype(r) * columns + c), r, c);
        model->endBulkFill();
        ms = timer.elapsed();
        keep.reset(form);
    } else {
        std::fprintf(stderr, "unknown variant %s\n", qPrintable(variant));
        return 2;
    }

    texts = QList<QString>();
    malloc_trim(0);
    const qint64 held = heapBytes() - heapBase;
    // The peak includes the source texts, which live while the array is filled.
    const qint64 peak = peakRssKiB() - rssBase;
    std::printf("%-9s %6lld ms  peak +%7lld KiB (source texts %lld KiB)  held %7lld KiB  "
                "held/raw UTF-8 %.2f  held/raw UTF-16 %.2f\n",
                qPrintable(variant), ms, peak, sourceKiB, held / 1024, double(held) / double(utf8Bytes),
                double(held) / double(rawUtf16));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runVariant(QString::fromLocal8Bit(argv[1]));
    }
    std::printf("Screen-array fill, %d rows x %d columns (each variant in its own process)\n", rows, columns);
    std::fflush(stdout);
    for (const char *variant : {"standard", "model", "view"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(variant)});
        if (!child.waitForFinished(300000))
            std::printf("%s: did not finish\n", variant);
    }
    std::printf("floor: standard = bare QStandardItemModel; model = TableModel bulk fill; "
                "view = TableView::setText through MyFilter inside the bulk fill\n");
    return 0;
}
