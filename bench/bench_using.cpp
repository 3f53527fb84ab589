// Cost of USING formatting against plain number conversion, per value.
#include "BenchSize.h"
#include "FglTypes.h"
#include "Using.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// One value in the two shapes the loops need: a number for the plain conversion, and the same
// number as text, with its mask and type, for usingFunc.
struct Sample
{
    double number;
    QString text;
    QString mask;
    Fgl::DataType type;
};

// Goes round the eight kinds in turn, so value 0 and value 8 share a mask. The fixed seed gives
// the same samples on each run.
QList<Sample> makeSamples(int count)
{
    struct Kind
    {
        const char *mask;
        Fgl::DataType type;
        int decimals;
    };
    static const Kind kinds[] = {
        {"###,##&", Fgl::INTEGER, 0},      {"###,###,##&.&&", Fgl::DECIMAL, 2},
        {"$$,$$$,$$&.&&", Fgl::MONEY, 2},  {"-##,##&.###", Fgl::FLOAT, 3},
        {"(###,##&.&&)", Fgl::DECIMAL, 2}, {"<<<,<<&", Fgl::SMALLINT, 0},
        {"", Fgl::DECIMAL, 2},             {"&&&&&&", Fgl::SERIAL, 0},
    };
    QRandomGenerator random(4711);
    QList<Sample> samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        const Kind &kind = kinds[i % std::size(kinds)];
        // Gives -1000000 to 999999; kinds with decimals are divided by 100 and so run from
        // -10000.00 to 9999.99.
        double number = random.bounded(2000000) - 1000000;
        if (kind.decimals > 0)
            number /= 100.0;
        // Drawn again for this type, from -32767 to 32767, because the range above does not fit 16
        // bits.
        if (kind.type == Fgl::SMALLINT)
            number = random.bounded(65535) - 32767;
        samples.append({number, QString::number(number, 'f', kind.decimals),
                        QString::fromLatin1(kind.mask), kind.type});
    }
    return samples;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Fgl::env.insert(QStringLiteral("DBMONEY"), QStringLiteral("$."));
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4/"));

    const int count = benchSize(1000000, 10000);
    const QList<Sample> samples = makeSamples(count);

    // Adds up the result lengths and is printed at the end, so the compiler cannot drop the
    // conversions as unused.
    qsizetype sink = 0;
    QElapsedTimer timer;
    timer.start();
    // Uses two decimals for each value, whatever its kind, so this is one uniform baseline for the
    // mixed masks.
    for (const Sample &s : samples)
        sink += QString::number(s.number, 'f', 2).size();
    const qint64 plainNs = timer.nsecsElapsed();

    timer.restart();
    for (const Sample &s : samples)
        sink += Fgl::usingFunc(s.mask, s.text, s.type, QString()).size();
    const qint64 usingNs = timer.nsecsElapsed();

    const double plainPer = double(plainNs) / count;
    const double usingPer = double(usingNs) / count;
    std::printf("values:               %d (mixed masks and types)\n", count);
    std::printf("QString::number:      %8.1f ns per value\n", plainPer);
    std::printf("Fgl::usingFunc:       %8.1f ns per value\n", usingPer);
    std::printf("ratio usingFunc/number: %.1f\n", plainPer > 0 ? usingPer / plainPer : 0.0);
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
