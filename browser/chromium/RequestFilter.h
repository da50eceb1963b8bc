#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Which of a page's requests are refused before they leave: those that
// carry no text (pictures, media, fonts, page icons, pings, prefetches,
// violation reports). Documents, scripts, style sheets and the page's own
// fetches go through, since the text depends on them.
class RequestFilter {
public:
    // The Fetch.enable patterns: the requests the browser holds for a
    // decision. Everything else goes straight through.
    static QJsonArray patterns();
    // For a request held by those patterns, with its resource type and
    // request headers as Fetch.requestPaused reports them.
    static bool refuses(const QString &resourceType, const QJsonObject &headers);
};
