#include "CoreDumps.h"
#include "SecretText.h"
#include "StoreNames.h"
#include "TESKUpdate.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The client writes the line into a pipe of 64 KiB before the updater starts.
constexpr qsizetype lineLimit = 65536;

// The login password, one line on standard input. Nothing is read from a terminal: no one
// would know the updater waits for a line there.
bool readPasswordLine(QString *password)
{
    if (::isatty(STDIN_FILENO))
        return false;
    // Byte by byte into one buffer that is wiped: a buffered reader would keep its own copy.
    QByteArray line(lineLimit, Qt::Uninitialized);
    qsizetype length = 0;
    bool ended = false;
    while (length < line.size()) {
        const ssize_t got = ::read(STDIN_FILENO, line.data() + length, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (line.at(length) == '\n') {
            ended = true;
            break;
        }
        ++length;
    }
    if (length == 0 && !ended) {
        SecretText::wipe(line);
        return false;
    }
    if (length > 0 && line.at(length - 1) == '\r')
        --length;
    *password = QString::fromLocal8Bit(line.constData(), length);
    SecretText::wipe(line);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The password comes on standard input: no core of this process may hold it.
    TESK::disableCoreDumps();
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
    SecretText::wipe(password);
    window.setGivenManifest(parser.value(manifest));
    window.logMessage(QStringLiteral("[DEBUG] user: %1 - password: <redacted> - server: %2").arg(user, server));
    window.start();
    QApplication::exec();
    // A fetch may still run in its thread: the process ends here without tearing anything down.
    TESK::clearUpdateLock();
    std::fflush(stderr);
    std::_Exit(0);
}
