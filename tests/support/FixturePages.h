#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Pieces of the results pages the engine tests serve.
namespace fixture {

inline QByteArray page(const QByteArray &head, const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=utf-8><title>结果</title>" + head + "</head><body>"
        + body + "</body></html>";
}

inline QByteArray page(const QByteArray &body)
{
    return page({}, body);
}

// Where the capture sends the browser after a line.
inline const QUrl kBlank(QStringLiteral("about:blank"));

// A location block for the number, as one paragraph.
inline QByteArray blockParagraph(const QString &number)
{
    return "<p>手机归属地 手机号码 " + number.toUtf8() + " 甲地 移动 查询</p>";
}

// A results page holding the number's location block.
inline QByteArray blockPage(const QString &number)
{
    return page("<div>百度一下</div>" + blockParagraph(number));
}

// The line the capture makes of a location block for the number.
inline QString blockLine(const QString &number)
{
    return QStringLiteral("手机号码 ") + number + QStringLiteral(" 甲地 移动");
}

// The search request's target for the number.
inline QByteArray target(const QString &number)
{
    return "/s?wd=" + number.toUtf8();
}

} // namespace fixture
