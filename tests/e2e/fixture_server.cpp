// Serves the search results pages the end-to-end run looks up, over TLS.
// Prints its port on the first line of standard output, then the target of
// each request as it arrives.
//
//   fixture_server --switches PORT
// prints the engine switches that point the program's search host at a
// server on PORT, one a line, for the program's --webEngineArgs.
#include "TestServer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--switches") {
        for (const QByteArray &word : TestServer::engineSwitches(quint16(QByteArray(argv[2]).toUInt())))
            std::printf("%s\n", word.constData());
        return 0;
    }
    TestServer server(TestServer::Transport::Tls);
    if (!server.listen())
        return 1;
    server.route("/s?wd=13800138000",
                 TestServer::Reply::html("<!doctype html><html><body><div><h3>13800138000 手机归属地</h3>"
                                         "<p>手机号码：13800138000</p><p>广东 广州 移动</p>"
                                         "<a href=\"#\">查询更多</a></div></body></html>"));
    QObject::connect(&server, &TestServer::requestReceived, [](const TestServer::Request &request) {
        std::printf("%s\n", request.target.constData());
        std::fflush(stdout);
    });
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
