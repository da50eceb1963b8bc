#include "DevToolsPipe.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the
// program. Blocked around the write and any pending one taken back, so the
// write fails with EPIPE instead and the program's own handling is untouched.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

void makeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

DevToolsPipe::DevToolsPipe(int readFd, int writeFd, QObject *parent)
    : QObject(parent)
    , m_readFd(readFd)
    , m_writeFd(writeFd)
{
    makeNonBlocking(m_readFd);
    makeNonBlocking(m_writeFd);
    m_lastRead.start();
    m_readNotifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(m_writeFd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &DevToolsPipe::readAvailable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &DevToolsPipe::writePending);
}

DevToolsPipe::~DevToolsPipe()
{
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_readFd);
    ::close(m_writeFd);
}

void DevToolsPipe::write(const QByteArray &message)
{
    if (m_broken)
        return;
    m_out += message;
    m_out += '\0';
    writePending();
}

void DevToolsPipe::writePending()
{
    while (!m_out.isEmpty()) {
        const ssize_t written = writeWithoutSigpipe(m_writeFd, m_out.constData(), size_t(m_out.size()));
        if (written > 0) {
            m_out.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        breakDown();
        return;
    }
    m_writeNotifier->setEnabled(false);
}

bool DevToolsPipe::flush(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!m_out.isEmpty() && !m_broken) {
        pollfd writable{m_writeFd, POLLOUT, 0};
        const int remaining = int(deadline.remainingTime());
        if (remaining <= 0 || ::poll(&writable, 1, remaining) <= 0)
            return false;
        writePending();
    }
    return m_out.isEmpty();
}

bool DevToolsPipe::hasUnread() const
{
    int unread = 0;
    return !m_broken && ::ioctl(m_readFd, FIONREAD, &unread) == 0 && unread > 0;
}

void DevToolsPipe::readAvailable()
{
    // A huge answer (the text of a 50 MB page) arrives for seconds; taken a
    // slice at a time, the window's events get their turn in between, and
    // the notifier comes back for the rest.
    constexpr qsizetype kSliceBytes = qsizetype(4) * 1024 * 1024;
    char chunk[64 * 1024];
    bool ended = false;
    for (qsizetype taken = 0; taken < kSliceBytes;) {
        const ssize_t got = ::read(m_readFd, chunk, sizeof chunk);
        if (got > 0) {
            m_in.append(chunk, got);
            taken += got;
            m_lastRead.start();
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file, or the browser is gone: what came before it is still read.
        ended = true;
        break;
    }

    // Only what came since the last look is searched for a message's end:
    // searching a long message from its start on every slice costs its
    // length squared.
    qsizetype start = 0;
    for (qsizetype end = m_in.indexOf('\0', m_searched); end >= 0; end = m_in.indexOf('\0', start)) {
        const QByteArray message = m_in.mid(start, end - start);
        start = end + 1;
        emit messageReceived(message);
        if (m_broken)
            return;
    }
    m_in.remove(0, start);
    // Nor is the room a huge answer took kept for the rest of the run.
    if (m_in.isEmpty() && m_in.capacity() > kSliceBytes)
        m_in = QByteArray();
    m_searched = m_in.size();
    if (ended)
        breakDown();
}

void DevToolsPipe::shutDown()
{
    m_broken = true;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_in.clear();
    m_out.clear();
}

void DevToolsPipe::breakDown()
{
    if (m_broken)
        return;
    shutDown();
    emit broken();
}
