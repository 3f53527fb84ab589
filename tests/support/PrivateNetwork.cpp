/*
 * Isolates the process with unshare() and then switches on the new namespace's loopback interface,
 * which starts out down. A failure after unshare() leaves the process in the new namespace, so the
 * caller should not carry on as if nothing had changed.
 */
#include "PrivateNetwork.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

bool enterPrivateNetwork(QString *error)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        *error = QStringLiteral("cannot enter a network namespace of its own (unshare: %1); "
                                "these tests need root")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        *error = QStringLiteral("no socket in the new network namespace: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ifreq request{};
    // The zeroed request and the limit of IFNAMSIZ - 1 keep the name terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        // Adds to the flags just read, so the others stay set.
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // close() may overwrite errno, so the ioctl's reason is kept for the message.
    const int savedErrno = errno;
    ::close(fd);
    if (!up) {
        *error = QStringLiteral("cannot bring up the loopback interface: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(savedErrno)));
        return false;
    }
    return true;
}
