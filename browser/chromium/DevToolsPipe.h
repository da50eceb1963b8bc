#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class QSocketNotifier;

// The framing of --remote-debugging-pipe: messages, each ended by a NUL
// byte, in over one pipe and out over the other. What they say is the
// connection's business.
//
// Both ends are non-blocking and served from the event loop; what the pipe
// cannot take at once waits in a buffer.
class DevToolsPipe : public QObject {
    Q_OBJECT

public:
    // Takes both descriptors and closes them when it goes.
    DevToolsPipe(int readFd, int writeFd, QObject *parent = nullptr);
    ~DevToolsPipe() override;

    void write(const QByteArray &message);
    // Blocks until the buffer is written or msecs pass; for shutting down.
    bool flush(int msecs);
    // Nothing more is read, written or reported; the descriptors close with the object.
    void shutDown();
    // Since anything at all was last read, part of a message included; since
    // the pipe was made when nothing was.
    qint64 msecsSinceRead() const { return m_lastRead.elapsed(); }
    // Whether anything waits to be read: the event loop may not have come to it.
    bool hasUnread() const;

signals:
    // One whole message, without its end. The receiver may shut the pipe
    // down; then no further message of the same read is reported.
    void messageReceived(const QByteArray &message);
    // The other end closed or a read or write failed. Emitted once.
    void broken();

private:
    void readAvailable();
    void writePending();
    void breakDown();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_in;
    qsizetype m_searched = 0; // m_in holds no message end before this
    QByteArray m_out;
    bool m_broken = false;
    QElapsedTimer m_lastRead;
};
