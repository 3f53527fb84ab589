#include "StoreNames.h"
#include "TESKUpdate.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The login password, one line on standard input. Nothing is read from a terminal: no one
// would know the updater waits for a line there.
bool readPasswordLine(QString *password)
{
    if (::isatty(STDIN_FILENO))
        return false;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return false;
    QByteArray line = input.readLine();
    if (line.isEmpty())
        return false;
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromLocal8Bit(line);
    line.fill('\0');
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TESK::setApplicationNames();
    // Run from the client's directory or from its "patcher" folder, the updater works on the
    // client's directory: its markers, manifests, update.lock and start file.
    TESK::setApplicationDir(TESK::clientDirFor(QCoreApplication::applicationDirPath()));

    TESK::writeUpdateLock();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { TESK::clearUpdateLock(); });

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("user"), QStringLiteral("login user"));
    parser.addPositionalArgument(QStringLiteral("server"), QStringLiteral("login server"));
    const QCommandLineOption manifest(QStringLiteral("manifest"), QStringLiteral("manifest fetched by the client"),
                                      QStringLiteral("path"));
    parser.addOption(manifest);
    // Other arguments are ignored: the parse error of an unknown one does not matter here.
    parser.parse(QCoreApplication::arguments());

    const QStringList positional = parser.positionalArguments();
    QString password;
    const bool passwordGiven = readPasswordLine(&password);
    QString user;
    QString server;
    if (positional.size() >= 2 && passwordGiven) {
        user = positional.at(0);
        server = positional.at(1);
    } else {
        password.clear();
    }

    TESKUpdate window(user, password, server);
    password.fill(QLatin1Char('\0'));
    window.setGivenManifest(parser.value(manifest));
    window.logMessage(QStringLiteral("[DEBUG] user: %1 - password: <redacted> - server: %2").arg(user, server));
    window.start();
    QApplication::exec();
    // A fetch may still run in its thread: the process ends here without tearing anything down.
    TESK::clearUpdateLock();
    std::fflush(stderr);
    std::_Exit(0);
}
