// The 4GL runtime as the SSH tests see it on the server: started by the login shell in place of
// the 4GL program, it records what it was started with and connects back to the client through
// the reverse forward (AFGLPORT). The test plays the runtime through it: the program listens on a
// loopback port of its own and joins every connection made to it with a new connection to
// 127.0.0.1:AFGLPORT, relaying bytes both ways unchanged.
//
// Files in $TESK_SSH_FIXTURE/runtime/ (written by this program):
//   runtime.log   one line per start: "AFGLPORT=<v> LANG=<v> TERM=<v> ARGS=<arguments>"
//   runtime.port  the port the test connects to (written whole, by rename)
// $TESK_SSH_FIXTURE/runtime.mode (written by the test) holds the mode:
//   bridge (default)  ends when the last relayed connection has closed
//   hold              stays after its connections closed (until the idle limit)
//   exit              records and ends at once
// Without any connection for idleLimitSeconds it ends, so a failed test leaves nothing behind.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int idleLimitSeconds = 120;

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string readMode(const std::string &fixture)
{
    std::ifstream in(fixture + "/runtime.mode");
    std::string mode;
    in >> mode;
    return mode.empty() ? "bridge" : mode;
}

bool writeWhole(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Copies what is readable on `from` to `to`; false when `from` ended or failed.
bool relay(int from, int to)
{
    char buffer[65536];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    ssize_t done = 0;
    while (done < n) {
        const ssize_t written = ::write(to, buffer + done, static_cast<size_t>(n - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}

struct Pair
{
    int test = -1;
    int client = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    ::signal(SIGPIPE, SIG_IGN);
    const std::string fixture = env("TESK_SSH_FIXTURE");
    if (fixture.empty()) {
        std::fprintf(stderr, "tesk-fake-runtime: TESK_SSH_FIXTURE is not set\n");
        return 2;
    }
    const std::string dir = fixture + "/runtime";
    std::string arguments;
    for (int i = 1; i < argc; ++i)
        arguments += (i > 1 ? " " : "") + std::string(argv[i]);
    {
        std::ofstream log(dir + "/runtime.log", std::ios::app);
        log << "AFGLPORT=" << env("AFGLPORT") << " LANG=" << env("LANG") << " TERM=" << env("TERM")
            << " ARGS=" << arguments << "\n";
    }
    const std::string mode = readMode(fixture);
    if (mode == "exit")
        return 0;
    const int clientPort = std::atoi(env("AFGLPORT").c_str());

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::fprintf(stderr, "tesk-fake-runtime: cannot listen: %s\n", std::strerror(errno));
        return 3;
    }
    if (!writeWhole(dir + "/runtime.port", std::to_string(ntohs(address.sin_port)) + "\n")) {
        std::fprintf(stderr, "tesk-fake-runtime: cannot write the port file\n");
        return 3;
    }

    std::vector<Pair> pairs;
    bool hadPair = false;
    time_t lastActivity = std::time(nullptr);
    for (;;) {
        if (mode == "bridge" && hadPair && pairs.empty())
            return 0;
        if (pairs.empty() && std::time(nullptr) - lastActivity > idleLimitSeconds)
            return 0;
        std::vector<pollfd> fds;
        fds.push_back({listener, POLLIN, 0});
        for (const Pair &pair : pairs) {
            fds.push_back({pair.test, POLLIN, 0});
            fds.push_back({pair.client, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0) {
            if (errno == EINTR)
                continue;
            return 4;
        }
        if (fds[0].revents & POLLIN) {
            const int test = ::accept(listener, nullptr, nullptr);
            if (test >= 0) {
                const int client = connectTo(clientPort);
                if (client < 0) {
                    std::fprintf(stderr, "tesk-fake-runtime: no connection to AFGLPORT %d: %s\n",
                                 clientPort, std::strerror(errno));
                    ::close(test);
                } else {
                    const int on = 1;
                    ::setsockopt(test, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    pairs.push_back({test, client});
                    hadPair = true;
                }
            }
            lastActivity = std::time(nullptr);
        }
        std::vector<Pair> open;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const pollfd &test = fds[1 + 2 * i];
            const pollfd &client = fds[2 + 2 * i];
            bool alive = true;
            if (test.revents & (POLLIN | POLLHUP | POLLERR))
                alive = relay(pairs[i].test, pairs[i].client);
            if (alive && (client.revents & (POLLIN | POLLHUP | POLLERR)))
                alive = relay(pairs[i].client, pairs[i].test);
            if (alive) {
                open.push_back(pairs[i]);
            } else {
                ::close(pairs[i].test);
                ::close(pairs[i].client);
                lastActivity = std::time(nullptr);
            }
        }
        pairs.swap(open);
    }
}
