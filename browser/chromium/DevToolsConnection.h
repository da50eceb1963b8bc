#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class DevToolsPipe;
class DevToolsSession;
class QTimer;

// Why a command got no result.
struct DevToolsError {
    enum class Kind {
        None,             // it has its result
        Answered,         // the browser answered with an error
        ConnectionClosed, // the connection was lost before any answer
    };

    Kind kind = Kind::None;
    int code = 0;    // the protocol's, when answered
    QString message; // the protocol's, when answered

    bool failed() const { return kind != Kind::None; }
};

// The DevTools protocol over the browser's pipe: JSON commands, each
// answered under its id, and events. A session id addresses a target
// attached in flat mode; its commands and events go through its
// DevToolsSession, the browser's own through the connection itself.
//
// Messages are taken in the order they came. A large one (a huge page's
// text) is parsed off the window's thread, and those behind it wait.
//
// A connection ends once: closed by its owner, or lost when the pipe breaks
// or the owner says the browser went. Lost, it says disconnected() and then
// fails every reply still pending as ConnectionClosed, unless the owner
// closed it meanwhile.
// Closed, it delivers nothing more, and goes later: it may be the sender.
//
// The other end may also stop being a browser that speaks the protocol
// while its pipe stays open: it says so, and its owner decides.
class DevToolsConnection : public QObject {
    Q_OBJECT

public:
    // Either result is set or error has failed.
    using Reply = std::function<void(const QJsonObject &result, const DevToolsError &error)>;

    // Takes both descriptors and closes them when it goes.
    DevToolsConnection(int readFd, int writeFd, QObject *parent = nullptr);
    ~DevToolsConnection() override;

    // A command to the browser itself.
    void send(const QString &method, const QJsonObject &params = {}, Reply reply = {});
    // The session of an attached target; events of other sessions are dropped.
    DevToolsSession *session(const QString &sessionId);
    // A command to a session nobody listens to: a worker let run, say.
    void sendTo(const QString &sessionId, const QString &method, const QJsonObject &params = {});

    // Asks the browser to close and ends the connection. What is still to
    // be written gets up to msecs, for an end that cannot wait for the
    // event loop; otherwise the browser's process ends it if it must.
    void closeBrowser(int msecs = 0);
    bool isOpen() const { return !m_lost && !m_closed; }

    // How long a command to the browser itself may go unanswered while
    // nothing at all comes over the pipe, before unanswered() is said.
    // Zero, as at first: for ever. A session's commands are carried out by
    // its page's renderer, which a script may hold for good: they never count.
    void setAnswerLimit(std::chrono::milliseconds limit) { m_answerLimit = limit; }

public slots:
    // The browser went, whether or not its pipe has said so yet.
    void lose();

signals:
    void eventReceived(const QString &method, const QJsonObject &params);
    void disconnected();
    // A command to the browser went unanswered for the answer limit. Said once.
    void unanswered();
    // A message that is neither an answer nor an event: what speaks on the
    // pipe is no browser, or no longer speaks its protocol. Nothing else
    // of that message is delivered.
    void garbled();

private:
    friend class DevToolsSession;

    struct Pending {
        Reply reply;
        DevToolsSession *session = nullptr; // null for the browser's own
    };

    void sendIn(DevToolsSession *session, const QString &sessionId, const QString &method,
                const QJsonObject &params, Reply reply);
    void received(const QByteArray &message);
    void pipeBroken();
    void takeInbox();
    void dispatch(const std::optional<QJsonObject> &message);
    void forget(DevToolsSession *session);
    void checkAnswers();

    DevToolsPipe *m_pipe = nullptr;
    qint64 m_nextId = 1;
    QHash<qint64, Pending> m_pending;
    QHash<QString, DevToolsSession *> m_sessions;
    bool m_lost = false;
    bool m_closed = false;
    QQueue<QByteArray> m_inbox; // arrived, waiting for a large one before them to be parsed
    bool m_parsing = false;
    bool m_loseWhenRead = false; // the pipe broke behind messages still in the inbox
    QElapsedTimer m_clock; // since the connection was made, for the traffic log
    std::chrono::milliseconds m_answerLimit{0};
    QMap<qint64, qint64> m_owed; // the browser's own commands by id, to when they were sent
    QTimer *m_answerCheck = nullptr;
};

// The commands and events of one target. Detached, it hears nothing more,
// not even the answers to what it sent, and goes later.
class DevToolsSession : public QObject {
    Q_OBJECT

public:
    void send(const QString &method, const QJsonObject &params = {}, DevToolsConnection::Reply reply = {});
    void detach();
    QString id() const { return m_id; }

signals:
    void eventReceived(const QString &method, const QJsonObject &params);

private:
    friend class DevToolsConnection;
    DevToolsSession(DevToolsConnection *connection, const QString &id);

    DevToolsConnection *m_connection;
    QString m_id;
    bool m_detached = false;
};
