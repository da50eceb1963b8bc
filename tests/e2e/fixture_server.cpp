// Serves the search results pages the end-to-end run looks up, over TLS,
// and prints its port on the first line of standard output.
#include "TestServer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServer server(TestServer::Transport::Tls);
    if (!server.listen())
        return 1;
    server.route("/s?wd=13800138000",
                 TestServer::Reply::html("<!doctype html><html><body><div><h3>13800138000 手机归属地</h3>"
                                         "<p>手机号码：13800138000</p><p>广东 广州 移动</p>"
                                         "<a href=\"#\">查询更多</a></div></body></html>"));
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
