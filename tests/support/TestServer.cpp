/*
 * Answers scripted HTTP/1.1 requests on the loopback address, over plain TCP or TLS. An accepted
 * socket gets an entry in a table of unread bytes, which grows with each read until the blank line
 * ends the request head. The head is then parsed, recorded and announced, and the reply is looked
 * up by target and written at once, after a delay, or not at all. The table entry also marks the
 * socket's state: once it is gone, later bytes are discarded. Everything runs on the event loop
 * through signals and timers, so nothing here blocks.
 */
#include "TestServer.h"

#include "QueryRules.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";
// A client that sends more than this before its blank line is not one of ours.
constexpr qsizetype kMaxRequestHead = qsizetype(64) * 1024;
// Gives the client time to read the half body before the reset hits it.
constexpr std::chrono::milliseconds kResetGrace{50};

// An unlisted code still gets a word, which keeps the status line in its usual three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A resource that can't be opened ends the process through qFatal, so callers never have to handle
// a missing certificate or key.
QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("TestServer: cannot read %s", qPrintable(path));
    return file.readAll();
}

QSslConfiguration tlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(readResource(":/testserver/test-cert.pem")));
    configuration.setPrivateKey(QSslKey(readResource(":/testserver/test-key.pem"), QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Offering only HTTP/1.1 in the TLS handshake keeps a client from choosing HTTP/2, whose
    // binary frames parseHead() could not read.
    configuration.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
    return configuration;
}

// Takes the head without its closing blank line. "GET /s?wd=1 HTTP/1.1" splits into three words,
// giving the method GET and the target /s?wd=1; any other word count, or a third word not starting
// with HTTP/1., yields no request.
std::optional<TestServer::Request> parseHead(const QByteArray &head)
{
    // Splitting at the line feed leaves a carriage return on the lines, which the trimmed() calls
    // take off.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return std::nullopt;

    TestServer::Request request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    return request;
}

// A TLS socket has two buffers: plain bytes not yet encrypted, and encrypted bytes not yet handed
// to the system. Both must be empty before a reset, or part of the half body would be lost with
// them.
bool allWritten(QTcpSocket *socket)
{
    if (socket->bytesToWrite() > 0)
        return false;
    auto *tls = qobject_cast<QSslSocket *>(socket);
    return !tls || tls->encryptedBytesToWrite() == 0;
}

// A zero linger time makes close() send RST instead of FIN.
void resetNow(QTcpSocket *socket)
{
    // The fields are l_onoff = 1 and l_linger = 0. The option has to be set before abort(), which
    // closes the descriptor.
    const linger immediate{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate,
                 sizeof immediate);
    socket->abort();
}

} // namespace

QByteArray TestServer::Request::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

TestServer::Reply TestServer::Reply::html(const QByteArray &body)
{
    return content("text/html; charset=utf-8", body);
}

TestServer::Reply TestServer::Reply::content(const QByteArray &contentType, const QByteArray &body)
{
    Reply reply;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

TestServer::Reply TestServer::Reply::redirect(const QByteArray &location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.append({"Location", location});
    return reply;
}

TestServer::Reply TestServer::Reply::neverAnswer()
{
    Reply reply;
    reply.kind = Kind::NeverAnswer;
    return reply;
}

// Keeps the whole body; send() does the cutting, because it needs the full size for
// Content-Length.
TestServer::Reply TestServer::Reply::resetMidBody(const QByteArray &body)
{
    Reply reply = html(body);
    reply.kind = Kind::ResetMidBody;
    return reply;
}

// Works on a copy, so the reply it is called on stays as it was and the call can be chained onto
// any of the factories.
TestServer::Reply TestServer::Reply::delayed(std::chrono::milliseconds by) const
{
    Reply reply = *this;
    reply.delay = by;
    return reply;
}

TestServer::TestServer(Transport transport, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
{
    if (m_transport == Transport::Tls) {
        auto *tlsServer = new QSslServer(this);
        tlsServer->setSslConfiguration(tlsConfiguration());
        connect(tlsServer, &QSslServer::errorOccurred, this,
                [this](QSslSocket *socket, QAbstractSocket::SocketError) { m_brokenHandshakes.append(socket->errorString()); });
        m_server = tlsServer;
    } else {
        m_server = new QTcpServer(this);
    }
    // A TLS connection becomes pending only once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestServer::acceptConnections);
}

TestServer::~TestServer()
{
    // Open connections are children of the server; they go while the
    // bookkeeping they report to still exists.
    delete m_server;
}

// The port is left at zero in the bind, so the kernel picks a free one, and getsockname() reads
// back which. The socket never listens and is closed before returning, so nothing reserves the
// port afterwards.
quint16 TestServer::freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

bool TestServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

void TestServer::close()
{
    m_server->close();
}

quint16 TestServer::port() const
{
    return m_server->serverPort();
}

QUrl TestServer::url(const QByteArray &target) const
{
    const QString scheme = m_transport == Transport::Tls ? "https" : "http";
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port()) + QString::fromUtf8(target));
}

QByteArrayList TestServer::engineSwitches(quint16 port)
{
    QByteArrayList rules;
    for (const QByteArray &host : {searchHost(), verificationHost(), otherHost()})
        rules.append("MAP " + host + " 127.0.0.1:" + QByteArray::number(port));
    rules.append("MAP " + elsewhereHost() + " 127.0.0.1");
    // The real service is on the public internet, and so, to the engine, is
    // its stand-in: a page from it is a public page.
    return {"--host-resolver-rules=" + rules.join(','), "--ignore-certificate-errors",
            "--ip-address-space-overrides=127.0.0.1:" + QByteArray::number(port) + "=public"};
}

QByteArray TestServer::engineSwitchesMapping() const
{
    // The engine splits the variable at spaces outside double quotes.
    QByteArrayList quoted;
    // The resolver rules contain spaces of their own, so each switch is quoted whole.
    for (const QByteArray &word : engineSwitches(port()))
        quoted.append('"' + word + '"');
    return quoted.join(' ');
}

QByteArray TestServer::searchHost()
{
    return QByteArray(lookup::kSearchHost.data(), qsizetype(lookup::kSearchHost.size()));
}

QByteArray TestServer::verificationHost()
{
    return "wappass.baidu.com";
}

QByteArray TestServer::otherHost()
{
    return "results.example";
}

QByteArray TestServer::elsewhereHost()
{
    return "elsewhere.example";
}

QUrl TestServer::elsewhereUrl(quint16 port, const QByteArray &target)
{
    return QUrl(QStringLiteral("http://%1:%2").arg(QString::fromLatin1(elsewhereHost())).arg(port)
                + QString::fromUtf8(target));
}

void TestServer::answerSearchHost() const
{
    // Appends to what the variable already holds, so switches set earlier stay in force.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + engineSwitchesMapping());
}

void TestServer::clearRoutes()
{
    m_routes.clear();
}

// A second route for the same target replaces the first.
void TestServer::route(const QByteArray &target, const Reply &reply)
{
    m_routes.insert(target, reply);
}

QList<TestServer::Request> TestServer::requests() const
{
    return m_requests;
}

QList<TestServer::Request> TestServer::requestsFor(const QByteArray &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.path() == path)
            matching.append(request);
    }
    return matching;
}

QStringList TestServer::brokenHandshakes() const
{
    return m_brokenHandshakes;
}

void TestServer::clearRequests()
{
    m_requests.clear();
}

void TestServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The entry must exist before the first readRequest(), which takes a socket without one
        // for already answered.
        m_unread.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a key here, as the socket is already being destroyed.
        // Removing it keeps a later socket at the same address from meeting old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_unread.remove(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them.
        readRequest(socket);
    }
}

// May run several times for one request, as a head can arrive in pieces; the search covers all the
// bytes gathered, so a blank line split between two reads is still found.
void TestServer::readRequest(QTcpSocket *socket)
{
    const auto unread = m_unread.find(socket);
    if (unread == m_unread.end()) {
        socket->readAll(); // request already answered; ignore what follows
        return;
    }
    unread->append(socket->readAll());
    const qsizetype end = unread->indexOf(kHeaderEnd);
    if (end < 0) {
        if (unread->size() > kMaxRequestHead)
            socket->abort();
        return;
    }
    const std::optional<Request> request = parseHead(unread->left(end));
    // Erasing invalidates the iterator, so the head is parsed first. From here on the socket
    // counts as answered.
    m_unread.erase(unread);
    if (!request) {
        socket->abort();
        return;
    }
    m_requests.append(*request);
    // Emitted before the route is looked up, so a directly connected slot can still change the
    // reply to this very request.
    emit requestReceived(*request);

    const Reply reply = replyFor(*request);
    // The socket stays open and silent until the client leaves or the server is destroyed.
    if (reply.kind == Reply::Kind::NeverAnswer)
        return;
    // The socket is the timer's context: if it is deleted during the delay, the reply is dropped
    // and send() never sees a dangling pointer.
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, socket, [this, socket, reply] { send(socket, reply); });
    else
        send(socket, reply);
}

void TestServer::send(QTcpSocket *socket, const Reply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    head += "Connection: close\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";

    // Content-Length above already gives the full size. For a body of 5 bytes the client is told 5
    // and receives 2 before the reset.
    if (reply.kind == Reply::Kind::ResetMidBody) {
        socket->write(head + reply.body.left(reply.body.size() / 2));
        resetAfterFlush(socket);
        return;
    }
    socket->write(head + reply.body);
    socket->disconnectFromHost(); // after the buffered bytes are out
}

// Checks again every kResetGrace until the buffers are empty, so a large half body delays the
// reset rather than being cut short.
void TestServer::resetAfterFlush(QTcpSocket *socket)
{
    QTimer::singleShot(kResetGrace, socket, [this, socket] {
        if (allWritten(socket))
            resetNow(socket);
        else
            resetAfterFlush(socket);
    });
}

// For /s?wd=1 the route "/s?wd=1" is tried first, then "/s".
TestServer::Reply TestServer::replyFor(const Request &request) const
{
    if (const auto exact = m_routes.find(request.target); exact != m_routes.end())
        return *exact;
    if (const auto byPath = m_routes.find(request.path()); byPath != m_routes.end())
        return *byPath;
    Reply missing = Reply::content("text/plain; charset=utf-8", "not found");
    missing.status = 404;
    return missing;
}
