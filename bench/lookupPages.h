/*
 * Builds the markup of two results pages and registers them, with what they reference, on a
 * TestServer. resultsPage() writes the addresses and route() answers them, so paths and loop
 * counts in the two must agree. Both pages share one style sheet and one script, served without
 * the added delay.
 */
#pragma once

// The results pages the lookup benchmarks serve. The heavy page references
// 40 pictures, fonts and media files that the server answers only after
// 500 ms each; the blocker must refuse them. The floor page is the same
// without them: one page fetch and parse.

#include "TestServer.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace lookuppages {

inline constexpr std::chrono::milliseconds kResourceDelay{500};

// Both numbers have 11 digits, so the markup that repeats them is equally long on both pages.
inline const QString kHeavy = QStringLiteral("13800138000");
inline const QString kFloor = QStringLiteral("13800138001");

// The number goes in unescaped, once as an unquoted attribute value, so it must hold no spaces or
// markup characters.
inline QByteArray resultsPage(const QString &number, bool withResources)
{
    QByteArray head = "<meta charset=utf-8><title>" + number.toUtf8() + "_百度搜索</title>"
                      "<link rel=stylesheet href=/static/results.css>"
                      "<script src=/static/results.js></script>";
    QByteArray body = "<div id=head><form><input name=wd value=" + number.toUtf8() + "></form></div>";
    if (withResources) {
        head += "<link rel=icon href=/favicon.ico><style>";
        // For i = 2 this declares family F2 from /static/font2.woff2 and a class f2 that uses it.
        for (int i = 0; i < 4; ++i) {
            const QByteArray n = QByteArray::number(i);
            head += "@font-face { font-family: F" + n + "; src: url(/static/font" + n + ".woff2) } .f" + n
                + " { font-family: F" + n + " } ";
        }
        head += "</style>";
        // Browsers fetch a declared font only once text uses it; without these spans the four
        // fonts would not be requested.
        for (int i = 0; i < 4; ++i)
            body += "<span class=f" + QByteArray::number(i) + ">字</span>";
        for (int i = 0; i < 32; ++i)
            body += "<img src=/img/" + QByteArray::number(i) + ".png width=16 height=16>";
        // preload=auto hints that the browser should fetch the files although nothing plays them.
        body += "<video src=/media/0.mp4 preload=auto></video><video src=/media/1.mp4 preload=auto></video>"
                "<audio src=/media/2.mp3 preload=auto></audio><audio src=/media/3.mp3 preload=auto></audio>";
    }
    // From here on both pages get the same content.
    body += "<div class=result><h3>" + number.toUtf8() + " 手机归属地</h3><table><tr><td>手机号码 "
        + number.toUtf8() + "</td></tr><tr><td>甲地 移动 全球通</td></tr></table>"
        "<a href=#>查看更多</a></div>";
    for (int i = 0; i < 10; ++i)
        body += "<div class=result><h3><a href=#>相关结果 " + QByteArray::number(i)
            + "</a></h3><p>一段摘要文字，说明这个结果的内容。</p></div>";
    return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

inline void route(TestServer &server)
{
    server.route("/s?wd=" + kHeavy.toUtf8(), TestServer::Reply::html(resultsPage(kHeavy, true)));
    server.route("/s?wd=" + kFloor.toUtf8(), TestServer::Reply::html(resultsPage(kFloor, false)));
    server.route("/static/results.css",
                 TestServer::Reply::content("text/css", "body { margin: 0 } .result { margin: 8px }"));
    server.route("/static/results.js",
                 TestServer::Reply::content("text/javascript", "document.documentElement.className = 'js';"));
    // Filler, not a decodable picture, font or clip: only the request and its delay matter.
    const QByteArray slow(2048, 'x');
    for (int i = 0; i < 32; ++i)
        server.route("/img/" + QByteArray::number(i) + ".png",
                     TestServer::Reply::content("image/png", slow).delayed(kResourceDelay));
    for (int i = 0; i < 4; ++i) {
        server.route("/static/font" + QByteArray::number(i) + ".woff2",
                     TestServer::Reply::content("font/woff2", slow).delayed(kResourceDelay));
        // Gives 0.mp4, 1.mp4, 2.mp3 and 3.mp3, the names the media tags use.
        server.route("/media/" + QByteArray::number(i) + (i < 2 ? ".mp4" : ".mp3"),
                     TestServer::Reply::content(i < 2 ? "video/mp4" : "audio/mpeg", slow).delayed(kResourceDelay));
    }
    // Delayed too, and on top of the 40 files.
    server.route("/favicon.ico", TestServer::Reply::content("image/x-icon", slow).delayed(kResourceDelay));
}

} // namespace lookuppages
