// Stands in for Chromium at the far end of the binding's DevTools pipe, for
// a test that plays the browser itself: what the binding writes to fd 3 goes
// to the local socket named by QUORVANE_PEER_SOCKET, and what comes from the
// socket goes to fd 4, as it came. Ends when either side closes, or when
// the binding asks the browser to close, as Chromium does: the binding
// waits for that while its own thread is blocked, and so is the test's.
//
// With QUORVANE_PEER_DEAF=1 it ignores the request to close and the pipe's
// end, as a browser that hangs would, and goes only when it is killed.
//
// With QUORVANE_PEER_TRICKLE=1 each byte for the binding is written on its
// own, once the one before was taken out of the pipe, so that the binding
// meets every frame in pieces.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kCommandFd = 3;
constexpr int kAnswerFd = 4;

bool writeAll(int fd, const char *data, size_t size, bool toSocket)
{
    while (size > 0) {
        const ssize_t written = toSocket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The binding reads as soon as anything is there; a short pause between
// looks keeps the relay from taking a core meanwhile.
bool waitUntilTaken(int fd)
{
    for (;;) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0)
            return false;
        if (unread == 0)
            return true;
        ::usleep(100);
    }
}

bool trickle(const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (!writeAll(kAnswerFd, data + i, 1, false) || !waitUntilTaken(kAnswerFd))
            return false;
    }
    return true;
}

// Whether the commands so far ask the browser to close; a command may come
// in pieces, so the end of the ones before is looked at too.
bool asksToClose(std::string &recent, const char *data, size_t size)
{
    static const std::string kClose = "\"Browser.close\"";
    recent.append(data, size);
    const bool found = recent.find(kClose) != std::string::npos;
    if (recent.size() > kClose.size())
        recent.erase(0, recent.size() - kClose.size());
    return found;
}

int connectTo(const char *path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path, length + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    const char *path = std::getenv("QUORVANE_PEER_SOCKET");
    const char *trickleSwitch = std::getenv("QUORVANE_PEER_TRICKLE");
    const bool trickling = trickleSwitch != nullptr && std::strcmp(trickleSwitch, "1") == 0;
    const char *deafSwitch = std::getenv("QUORVANE_PEER_DEAF");
    const bool deaf = deafSwitch != nullptr && std::strcmp(deafSwitch, "1") == 0;
    const int peer = path ? connectTo(path) : -1;
    if (peer < 0)
        return EXIT_FAILURE;

    pollfd watched[2] = {{kCommandFd, POLLIN, 0}, {peer, POLLIN, 0}};
    static char buffer[64 * 1024];
    std::string recent;
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return EXIT_FAILURE;
        }
        for (const pollfd &side : watched) {
            if (side.revents == 0)
                continue;
            const ssize_t got = ::read(side.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (deaf) {
                    for (;;)
                        ::pause(); // until it is killed
                }
                return EXIT_SUCCESS; // one side closed: the pipe is over
            }
            const bool sent = side.fd == kCommandFd ? writeAll(peer, buffer, size_t(got), true)
                : trickling                          ? trickle(buffer, size_t(got))
                                                     : writeAll(kAnswerFd, buffer, size_t(got), false);
            if (!sent || (side.fd == kCommandFd && asksToClose(recent, buffer, size_t(got)) && !deaf))
                return EXIT_SUCCESS;
        }
    }
}
