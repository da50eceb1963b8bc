#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <utility>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 for tests. It answers each request from a
// table of routes and records every request it got, so a test can tell what
// reached it and what never did.
//
// It serves from the event loop of the thread that created it: a test that
// waits with QTRY_* or QSignalSpy::wait keeps it answering, and the engine,
// which loads on threads of its own, never waits on the test.
//
// Every answer closes its connection, so one connection carries one request.
//
//     TestServer server;
//     QVERIFY(server.listen());
//     server.route("/s", TestServer::Reply::html("<p>hello</p>"));
//     view.load(server.url("/s?wd=1"));
//     ...
//     QCOMPARE(server.requestsFor("/s").size(), 1);
class TestServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case

        QByteArray path() const;               // target without its query
    };

    struct Reply {
        enum class Kind {
            Answer,       // status line, headers, body
            NeverAnswer,  // reads the request and keeps the connection silent
            ResetMidBody, // announces the whole body, sends half, then resets
        };

        Kind kind = Kind::Answer;
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers; // sent after the fixed ones
        std::chrono::milliseconds delay{0};                // before the first byte

        static Reply html(const QByteArray &body);
        static Reply content(const QByteArray &contentType, const QByteArray &body);
        static Reply redirect(const QByteArray &location, int status = 302);
        static Reply neverAnswer();
        static Reply resetMidBody(const QByteArray &body);

        Reply delayed(std::chrono::milliseconds by) const;
    };

    enum class Transport {
        Plain,
        Tls, // a certificate for www.baidu.com, self-signed: clients must ignore its errors
    };

    explicit TestServer(Transport transport = Transport::Plain, QObject *parent = nullptr);
    ~TestServer() override;

    // Listens on 127.0.0.1; port 0 takes any free one.
    bool listen(quint16 port = 0);
    // Stops taking connections: the port refuses them until listen() again.
    void close();
    // A loopback port that was free a moment ago, for a program that must
    // name the port before any Qt object can listen (the engine's switches
    // are read when the application object is made).
    static quint16 freeLoopbackPort();
    quint16 port() const;
    // "http://127.0.0.1:PORT" or "https://..." followed by the target.
    QUrl url(const QByteArray &target) const;
    // The program's own search host.
    static QByteArray searchHost();
    // Where the search service sends a browser it wants to check.
    static QByteArray verificationHost();
    // A host that is nothing of the search service's.
    static QByteArray otherHost();
    // A public name for this machine, whose every port is that port of
    // 127.0.0.1: a site elsewhere for a page to go to, where an address of
    // this machine would be refused as one.
    static QByteArray elsewhereHost();
    // "http://elsewhere.example:PORT" followed by the target.
    static QUrl elsewhereUrl(quint16 port, const QByteArray &target);
    // The engine switches that send every request for the program's search
    // host, the verification host and the other host to a server on this
    // port and accept its certificate, and the one for the elsewhere host,
    // with this port's address in the public address space, one word each,
    // as a program's arguments after --webEngineArgs.
    static QByteArrayList engineSwitches(quint16 port);
    // The same for this server, as QTWEBENGINE_CHROMIUM_FLAGS takes them.
    // Set them after listen() and before the first browser is made.
    QByteArray engineSwitchesMapping() const;
    // Adds the switches for the search host to this process's
    // QTWEBENGINE_CHROMIUM_FLAGS.
    void answerSearchHost() const;

    // A target with a query ("/s?wd=1") matches only that query; one without
    // ("/s") matches the path with any query. The exact target wins. Anything
    // unrouted gets a 404.
    void route(const QByteArray &target, const Reply &reply);
    // Forgets every route, and with them the pages they held.
    void clearRoutes();

    QList<Request> requests() const;
    QList<Request> requestsFor(const QByteArray &path) const;
    void clearRequests();
    // Of a TLS server: the connections whose handshake failed, each as its
    // error, such as a client speaking plain HTTP to it.
    QStringList brokenHandshakes() const;

signals:
    void requestReceived(const TestServer::Request &request);

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void send(QTcpSocket *socket, const Reply &reply);
    void resetAfterFlush(QTcpSocket *socket);
    Reply replyFor(const Request &request) const;

    Transport m_transport;
    QTcpServer *m_server = nullptr;
    QHash<QByteArray, Reply> m_routes;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_unread; // connections still sending their request
    QStringList m_brokenHandshakes;
};
