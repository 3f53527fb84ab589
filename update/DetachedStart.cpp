#include "DetachedStart.h"

#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The input must fit into the pipe: it is written before the program starts.
constexpr qsizetype pipeCapacity = 65536;

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool DetachedStart::start(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    if (input.size() >= pipeCapacity)
        return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const bool written = writeAll(fds[1], input);
    ::close(fds[1]);
    if (!written) {
        ::close(fds[0]);
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The child opens its own view of the pipe's reading end as standard input before it runs
    // the program; the end itself is closed on exec, so only standard input holds the pipe.
    process.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(fds[0]));
    const bool started = process.startDetached();
    ::close(fds[0]);
    return started;
}
