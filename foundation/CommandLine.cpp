#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// A value that is no decimal number from 0 to 65535 is port 0: the system then picks a free one.
quint16 portOf(const QString &value)
{
    bool ok = false;
    const uint port = value.toUInt(&ok, 10);
    return ok && port <= 65535 ? quint16(port) : 0;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-squish" is one switch, not six single-letter ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption verifyOption(QStringLiteral("verify"));
    const QCommandLineOption debugOption(QStringLiteral("D"));
    const QCommandLineOption squishOption(QStringLiteral("squish"));
    const QCommandLineOption portOption(QStringLiteral("p"), QString(), QStringLiteral("port"));
    const QCommandLineOption recordOption(QStringLiteral("d"), QString(), QStringLiteral("file"));
    const QCommandLineOption replayOption(QStringLiteral("r"), QString(), QStringLiteral("file"));
    parser.addOptions({verifyOption, debugOption, squishOption, portOption, recordOption, replayOption});
    // Unknown switches and a value missing after the last switch are not errors here: the
    // options found so far stand, and the rest of the command line belongs to others (Qt, X11).
    parser.parse(arguments);

    CommandLine line;
    line.verify = parser.isSet(verifyOption);
    line.debug = parser.isSet(debugOption);
    line.squish = parser.isSet(squishOption);
    for (const QString &value : parser.values(portOption))
        line.ports.append(portOf(value));
    line.record = parser.isSet(recordOption);
    const QStringList recordFiles = parser.values(recordOption);
    line.recordFile = recordFiles.isEmpty() ? QStringLiteral("debug.out") : recordFiles.first();
    line.replay = parser.isSet(replayOption);
    const QStringList replayFiles = parser.values(replayOption);
    line.replayFile = replayFiles.isEmpty() ? QStringLiteral("debug.in") : replayFiles.first();
    return line;
}

CommandLine CommandLine::parseEvery(const QStringList &arguments)
{
    return parse(QStringList{QString()} + arguments);
}

const CommandLine &CommandLine::current()
{
    static const CommandLine empty;
    if (!QCoreApplication::instance())
        return empty;
    static const CommandLine line = parseEvery(QCoreApplication::arguments());
    return line;
}
