#include "DevToolsConnection.h"

#include "DevToolsPipe.h"
#include "OffThread.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

// The traffic, for debugging: QT_LOGGING_RULES="quorvane.devtools.debug=true".
Q_LOGGING_CATEGORY(lcDevTools, "quorvane.devtools", QtWarningMsg)

namespace {

// Parsing a message takes some 30 ms a megabyte: one this large would hold
// the window up noticeably.
constexpr qsizetype kParsedAsideBytes = qsizetype(1) << 20;

// Every message of the protocol is a JSON object; anything else is none.
std::optional<QJsonObject> parsed(const QByteArray &message)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

DevToolsConnection::DevToolsConnection(int readFd, int writeFd, QObject *parent)
    : QObject(parent)
    , m_pipe(new DevToolsPipe(readFd, writeFd, this))
{
    m_clock.start();
    connect(m_pipe, &DevToolsPipe::messageReceived, this, &DevToolsConnection::received);
    connect(m_pipe, &DevToolsPipe::broken, this, &DevToolsConnection::pipeBroken);
    m_answerCheck = new QTimer(this);
    m_answerCheck->setSingleShot(true);
    connect(m_answerCheck, &QTimer::timeout, this, &DevToolsConnection::checkAnswers);
}

DevToolsConnection::~DevToolsConnection() = default;

void DevToolsConnection::send(const QString &method, const QJsonObject &params, Reply reply)
{
    sendIn(nullptr, {}, method, params, std::move(reply));
}

void DevToolsConnection::sendTo(const QString &sessionId, const QString &method, const QJsonObject &params)
{
    sendIn(nullptr, sessionId, method, params, {});
}

DevToolsSession *DevToolsConnection::session(const QString &sessionId)
{
    DevToolsSession *&session = m_sessions[sessionId];
    if (!session)
        session = new DevToolsSession(this, sessionId);
    return session;
}

void DevToolsConnection::sendIn(DevToolsSession *session, const QString &sessionId, const QString &method,
                                const QJsonObject &params, Reply reply)
{
    if (!isOpen())
        return;
    const qint64 id = m_nextId++;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.isEmpty())
        message.insert("sessionId", sessionId);
    if (reply)
        m_pending.insert(id, Pending{std::move(reply), session});
    if (!session && sessionId.isEmpty() && m_answerLimit.count() > 0) {
        m_owed.insert(id, m_clock.elapsed());
        if (!m_answerCheck->isActive())
            m_answerCheck->start(m_answerLimit);
    }
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    qCDebug(lcDevTools).noquote() << m_clock.elapsed() << "->" << text.left(300);
    m_pipe->write(text);
}

void DevToolsConnection::received(const QByteArray &message)
{
    if (!isOpen())
        return;
    m_inbox.enqueue(message);
    if (!m_parsing)
        takeInbox();
}

void DevToolsConnection::takeInbox()
{
    while (!m_inbox.isEmpty() && isOpen()) {
        const QByteArray message = m_inbox.dequeue();
        qCDebug(lcDevTools).noquote() << m_clock.elapsed() << "<-" << message.left(300);
        if (message.size() < kParsedAsideBytes) {
            dispatch(parsed(message));
            continue;
        }
        m_parsing = true;
        runOffThread<std::optional<QJsonObject>>(this, [message] { return parsed(message); },
                                                 [this](const std::optional<QJsonObject> &object) {
            m_parsing = false;
            if (!isOpen())
                return;
            dispatch(object);
            takeInbox();
        });
        return;
    }
    if (m_loseWhenRead && m_inbox.isEmpty())
        lose();
}

void DevToolsConnection::dispatch(const std::optional<QJsonObject> &message)
{
    if (!message || (!message->contains("id") && !message->contains("method"))) {
        emit garbled();
        return;
    }
    const QJsonObject &object = *message;
    if (object.contains("id")) {
        const qint64 id = object.value("id").toInteger();
        m_owed.remove(id);
        const Pending pending = m_pending.take(id);
        if (!pending.reply)
            return;
        DevToolsError error;
        if (const QJsonObject answered = object.value("error").toObject(); !answered.isEmpty())
            error = {DevToolsError::Kind::Answered, answered.value("code").toInt(),
                     answered.value("message").toString()};
        pending.reply(object.value("result").toObject(), error);
        return;
    }
    const QString method = object.value("method").toString();
    if (method.isEmpty())
        return;
    const QString sessionId = object.value("sessionId").toString();
    if (sessionId.isEmpty()) {
        emit eventReceived(method, object.value("params").toObject());
    } else if (DevToolsSession *session = m_sessions.value(sessionId)) {
        emit session->eventReceived(method, object.value("params").toObject());
    }
}

// What came before the break is still taken first.
void DevToolsConnection::pipeBroken()
{
    if (m_parsing || !m_inbox.isEmpty())
        m_loseWhenRead = true;
    else
        lose();
}

void DevToolsConnection::closeBrowser(int msecs)
{
    if (m_closed)
        return;
    const bool lost = m_lost;
    m_closed = true;
    m_pending.clear();
    m_inbox.clear();
    m_owed.clear();
    m_answerCheck->stop();
    // Written after the end is marked: a pipe that breaks now is no news.
    if (!lost) {
        m_pipe->write(QJsonDocument(QJsonObject{{"id", m_nextId++}, {"method", "Browser.close"}})
                          .toJson(QJsonDocument::Compact));
        if (msecs > 0)
            m_pipe->flush(msecs);
    }
    m_pipe->shutDown();
    for (DevToolsSession *session : std::as_const(m_sessions))
        session->deleteLater();
    m_sessions.clear();
    deleteLater();
}

void DevToolsConnection::lose()
{
    if (!isOpen())
        return;
    m_lost = true;
    // Taken first: whatever the owner does on hearing of it, none is answered twice.
    const QHash<qint64, Pending> pending = std::exchange(m_pending, {});
    m_inbox.clear();
    m_owed.clear();
    m_answerCheck->stop();
    m_pipe->shutDown();
    emit disconnected();
    const DevToolsError error{DevToolsError::Kind::ConnectionClosed, 0, {}};
    for (const Pending &each : pending) {
        // Closed on hearing of it, or a session detached: nothing more for them.
        if (m_closed)
            return;
        if (!each.session || !each.session->m_detached)
            each.reply({}, error);
    }
}

// The limit runs from the later of the oldest owed command and the last
// thing read: a browser still sending a huge answer is busy, not gone. What
// it sent and is not yet taken (behind a large message, or still in the
// pipe while the window's thread was held) may be the answer.
void DevToolsConnection::checkAnswers()
{
    if (m_owed.isEmpty() || !isOpen())
        return;
    const qint64 now = m_clock.elapsed();
    const bool untaken = m_parsing || !m_inbox.isEmpty() || m_pipe->hasUnread();
    const qint64 heard = untaken ? now : now - m_pipe->msecsSinceRead();
    const qint64 due = std::max(m_owed.first(), heard) + qint64(m_answerLimit.count());
    if (now < due) {
        m_answerCheck->start(std::chrono::milliseconds(due - now));
        return;
    }
    m_owed.clear();
    emit unanswered();
}

void DevToolsConnection::forget(DevToolsSession *session)
{
    m_sessions.remove(session->id());
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->session == session)
            it = m_pending.erase(it);
        else
            ++it;
    }
}

DevToolsSession::DevToolsSession(DevToolsConnection *connection, const QString &id)
    : QObject(connection)
    , m_connection(connection)
    , m_id(id)
{
}

void DevToolsSession::send(const QString &method, const QJsonObject &params, DevToolsConnection::Reply reply)
{
    if (!m_detached)
        m_connection->sendIn(this, m_id, method, params, std::move(reply));
}

void DevToolsSession::detach()
{
    if (m_detached)
        return;
    m_detached = true;
    m_connection->forget(this);
    disconnect();
    deleteLater();
}
