#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// The DevTools protocol over the two pipes of --remote-debugging-pipe: JSON
// messages, each ended by a NUL byte. Commands carry an id and are answered
// under it; everything else is an event. A sessionId addresses a target the
// browser session attached to in flat mode.
//
// Both ends are non-blocking and served from the event loop; what the pipe
// cannot take at once waits in a buffer.
class DevToolsPipe : public QObject {
    Q_OBJECT

public:
    // Either result or error is set: error holds the protocol's code and message.
    using Reply = std::function<void(const QJsonObject &result, const QJsonObject &error)>;

    // Takes both descriptors and closes them when it goes.
    DevToolsPipe(int readFd, int writeFd, QObject *parent = nullptr);
    ~DevToolsPipe() override;

    // Answers are dropped once the pipe is broken: the owner hears of that
    // through broken() and abandons everything under way.
    void send(const QString &method, const QJsonObject &params = {}, const QString &sessionId = {},
              const Reply &reply = {});
    // Blocks until the buffer is written or msecs pass; for shutting down.
    bool flush(int msecs);
    bool isBroken() const { return m_broken; }

signals:
    void eventReceived(const QString &method, const QJsonObject &params, const QString &sessionId);
    // The other end closed or a read or write failed. Emitted once.
    void broken();

private:
    void readAvailable();
    void writePending();
    void dispatch(const QByteArray &message);
    void breakDown();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_in;
    qsizetype m_searched = 0; // m_in holds no message end before this
    QByteArray m_out;
    qint64 m_nextId = 1;
    QHash<qint64, Reply> m_replies;
    bool m_broken = false;
    QElapsedTimer m_clock; // since the pipe was made, for the traffic log
};
