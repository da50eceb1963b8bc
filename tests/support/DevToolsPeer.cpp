/*
 * Plays the answering end of a DevTools connection over a local socket, so that a test can script
 * each reply. After listen(), a client connects and its JSON commands, each ended by a zero byte,
 * are queued as they arrive. The test removes them with take() and replies through answer(),
 * refuse() or event(), which share one framing and one write path. One client is served at a time,
 * and hold() and release() decide when the replies leave.
 */
#include "DevToolsPeer.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>

#include <algorithm>
#include <utility>

DevToolsPeer::DevToolsPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &DevToolsPeer::connectionArrived);
}

DevToolsPeer::~DevToolsPeer()
{
    close();
}

bool DevToolsPeer::listen()
{
    return m_folder.isValid() && m_server->listen(socketPath());
}

QString DevToolsPeer::socketPath() const
{
    return m_folder.filePath(QStringLiteral("devtools"));
}

bool DevToolsPeer::isConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

// A new browser replaces the one before: what that one left is no longer asked for.
void DevToolsPeer::connectionArrived()
{
    // When several connections are waiting, each closes the one before it and the last stays.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        close();
        ++m_connections;
        m_socket = socket;
        m_socket->setParent(this);
        connect(m_socket, &QLocalSocket::readyRead, this, &DevToolsPeer::readAvailable);
        // Bytes that came before the connect above raised no signal here, so they are read now.
        readAvailable();
    }
}

void DevToolsPeer::readAvailable()
{
    m_in += m_socket->readAll();
    // A read may end in mid-command: only what stands before a zero byte is parsed, and the rest
    // waits in m_in for more.
    for (qsizetype end = m_in.indexOf('\0'); end >= 0; end = m_in.indexOf('\0')) {
        const QJsonObject command = QJsonDocument::fromJson(m_in.left(end)).object();
        m_in.remove(0, end + 1);
        // This list of names keeps its entries when take() or close() removes the commands
        // themselves.
        m_received.append(command.value("method").toString());
        m_commands.append(command);
    }
}

QJsonObject DevToolsPeer::take(const QString &method, int msecs)
{
    QJsonObject found;
    // The command is the answer: found stays empty when it did not come.
    (void)QTest::qWaitFor(
        [&] {
            // Takes the oldest command of this method and leaves the others queued, so a test may
            // ask for methods in another order than they came.
            for (qsizetype i = 0; i < m_commands.size(); ++i) {
                if (m_commands.at(i).value("method").toString() == method) {
                    found = m_commands.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        msecs);
    return found;
}

int DevToolsPeer::pending(const QString &method) const
{
    // Counts only what has been read already; unlike take(), it does not run the event loop.
    return int(std::count_if(m_commands.cbegin(), m_commands.cend(), [&](const QJsonObject &command) {
        return command.value("method").toString() == method;
    }));
}

void DevToolsPeer::answer(const QJsonObject &command, const QJsonObject &result)
{
    // The id is copied back because the client matches replies to commands by it; the session is
    // named only if the command named one.
    QJsonObject message{{"id", command.value("id")}, {"result", result}};
    if (command.contains("sessionId"))
        message.insert("sessionId", command.value("sessionId"));
    write(frame(message));
}

void DevToolsPeer::refuse(const QJsonObject &command, int code, const QString &message)
{
    QJsonObject answer{{"id", command.value("id")}, {"error", QJsonObject{{"code", code}, {"message", message}}}};
    if (command.contains("sessionId"))
        answer.insert("sessionId", command.value("sessionId"));
    write(frame(answer));
}

void DevToolsPeer::event(const QString &method, const QJsonObject &params, const QString &sessionId)
{
    QJsonObject message{{"method", method}, {"params", params}};
    if (!sessionId.isEmpty())
        message.insert("sessionId", sessionId);
    write(frame(message));
}

void DevToolsPeer::sendRaw(const QByteArray &bytes)
{
    // No zero byte is added, so a test can send half a message, or several at once.
    write(bytes);
}

void DevToolsPeer::hold()
{
    m_holding = true;
}

void DevToolsPeer::release()
{
    // Cleared first, or write() would put the bytes straight back into m_held.
    m_holding = false;
    write(std::exchange(m_held, {}));
}

void DevToolsPeer::close()
{
    if (!m_socket)
        return;
    // Disconnected before the abort, so that the old socket can call no slot here while it goes
    // down.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    // Half a command left here would be joined to the first one of the next connection.
    m_in.clear();
    m_commands.clear();
}

QByteArray DevToolsPeer::frame(const QJsonObject &message)
{
    // Compact JSON escapes control characters, so the only zero byte is the one that ends the
    // message.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
}

QString DevToolsPeer::headlessUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "HeadlessChrome/120.0.0.0 Safari/537.36");
}

// Written at once, so that nothing sent later can overtake it.
void DevToolsPeer::write(const QByteArray &bytes)
{
    if (m_holding) {
        m_held += bytes;
        return;
    }
    // With no client connected the bytes are dropped, not kept for the next one.
    if (!m_socket || bytes.isEmpty())
        return;
    m_socket->write(bytes);
    m_socket->flush();
}
