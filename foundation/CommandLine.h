#pragma once

#include <QString>
#include <QStringList>

// The switches of tesk5's command line, read in one place:
//   --verify      check the installed files without a window and exit
//   -p <port>     listen on that port as well (0 when the value is no port number)
//   -D            developer trace
//   -d [file]     record the protocol input ("debug.out" when no file follows)
//   -r [file]     replay the protocol input ("debug.in" when no file follows)
//   -squish       no port error check and no window re-focusing
// Anything else on the command line is left alone.
struct CommandLine
{
    bool verify = false;
    bool debug = false;
    bool squish = false;
    // Every "-p" value in order; the last one counts.
    QList<quint16> ports;
    bool record = false;
    QString recordFile;
    bool replay = false;
    QString replayFile;

    // The first argument is the program path and no switch.
    static CommandLine parse(const QStringList &arguments);
    // Every argument, the program path too, may be a switch: so the main window, the protocol
    // engine and the screen handler read the command line.
    static CommandLine parseEvery(const QStringList &arguments);
    // parseEvery of the program's own command line, once the application object exists.
    static const CommandLine &current();
};
