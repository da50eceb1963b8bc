#pragma once

#include <QWebEngineUrlRequestInterceptor>

// Refuses every request for this machine or its network, and every one
// whose answer would only be looked at: the lookup reads the page's text,
// so pictures, sound, fonts and beacons are never fetched. Documents,
// scripts, style sheets and data requests elsewhere go through, because
// the text depends on them.
class ResourceBlocker : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    explicit ResourceBlocker(QObject *parent = nullptr);

    static bool isBlocked(QWebEngineUrlRequestInfo::ResourceType type);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};
