// Cost of the 4GL colour names as the array painter asks for them: one serverBackgroundColor
// call per painted cell, against a bare QHash<QString, QColor> lookup of the same names.
#include "TestEnvironment.h"
#include "ThemeColors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <cstdio>

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QCoreApplication app(argc, argv);

    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const int lookups = small ? 10000 : 1000000;
    // The names a screen array sends: the eight colours, a hex value and no colour.
    const QStringList names = {QStringLiteral("red"),     QStringLiteral("green"), QStringLiteral("yellow"),
                               QStringLiteral("blue"),    QStringLiteral("magenta"), QStringLiteral("cyan"),
                               QStringLiteral("white"),   QStringLiteral("black"), QStringLiteral("#336699"),
                               QStringLiteral("")};
    QHash<QString, QColor> bare;
    for (const QString &name : names)
        bare.insert(name, ThemeColors::resolveServerBackgroundColor(name));

    quint64 sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lookups; ++i)
        sink += bare.value(names.at(i % names.size())).rgba();
    const qint64 bareNs = timer.nsecsElapsed();

    timer.restart();
    for (int i = 0; i < lookups; ++i)
        sink += ThemeColors::serverBackgroundColor(names.at(i % names.size())).rgba();
    const qint64 themedNs = timer.nsecsElapsed();

    std::printf("lookups:                        %d over %lld names\n", lookups, static_cast<long long>(names.size()));
    std::printf("bare QHash<QString,QColor>:     %8.1f ns per lookup\n", double(bareNs) / lookups);
    std::printf("serverBackgroundColor:          %8.1f ns per lookup\n", double(themedNs) / lookups);
    std::printf("ratio (goal <= 2):              %8.2f\n", bareNs ? double(themedNs) / bareNs : 0.0);
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
