#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Which of a page's requests are refused before they leave: those for this
// machine or its network, and those that carry no text (pictures, media,
// fonts, page icons, pings, prefetches, violation reports). Documents,
// scripts, style sheets and the page's own fetches elsewhere go through,
// since the text depends on them.
class RequestFilter {
public:
    // The Fetch.enable patterns: the requests the browser holds for a
    // decision. Everything else goes straight through.
    static QJsonArray patterns();
    // The Network.emulateNetworkConditionsByRule rules that fail a page's
    // WebSockets before they connect: the Fetch domain never holds their
    // handshakes, and Chromium's own check of where a public page may reach
    // comes once it has connected.
    static QJsonArray offlineConditions();
    // For a request held by those patterns, with its address, resource type
    // and request headers as Fetch.requestPaused reports them.
    static bool refuses(const QString &url, const QString &resourceType, const QJsonObject &headers);
    // The rules of refuses() other than the local addresses, as data, for a
    // benchmark's script that drives the same browser: the resource types,
    // the headers that name a prefetch and the word they say, and what a
    // picture's Accept header starts with.
    static QJsonObject rules();
};
