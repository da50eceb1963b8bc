#include "RequestFilter.h"

#include "QueryRules.h"

#include <QStringList>

namespace {

// Never text.
const QStringList kRefusedTypes = {
    QStringLiteral("Image"), QStringLiteral("Media"), QStringLiteral("Font"),
    QStringLiteral("Ping"),  QStringLiteral("CSPViolationReport"),
};

// Chromium's filter knows no "Prefetch" (nor "TextTrack"): it reports a
// link prefetch as "Fetch", and the page icon, which it asks for itself
// after the load, as "Other" (as it does worker scripts, which go
// through); those are told by their headers. Plugin content is never
// requested: headless Chromium has no plugins. Subtitle tracks cannot be
// named; the media they belong to never loads.

QString header(const QJsonObject &headers, QLatin1String name)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return {};
}

} // namespace

QJsonArray RequestFilter::patterns()
{
    // Every kind: any of them may be sent to this machine. Chromium's own
    // check of where a public page may reach comes only once it has
    // connected.
    return {QJsonObject{{"urlPattern", "*"}, {"requestStage", "Request"}}};
}

QJsonArray RequestFilter::offlineConditions()
{
    // Every WebSocket: the rules' patterns cannot name an IPv4 address (they
    // read "127.*" as the address 0.0.0.127 followed by anything), and no
    // text of a results page depends on one.
    QJsonArray conditions;
    for (const char *scheme : {"ws", "wss"}) {
        conditions.append(QJsonObject{{"urlPattern", QStringLiteral("%1://*:*/*").arg(QLatin1String(scheme))},
                                      {"offline", true},
                                      {"latency", 0},
                                      {"downloadThroughput", -1},
                                      {"uploadThroughput", -1}});
    }
    return conditions;
}

bool RequestFilter::refuses(const QString &url, const QString &resourceType, const QJsonObject &headers)
{
    if (kRefusedTypes.contains(resourceType) || lookup::IsLocalNetworkAddress(url.toStdString()))
        return true;
    const bool prefetch = header(headers, QLatin1String("Sec-Purpose")).contains(QLatin1String("prefetch"))
        || header(headers, QLatin1String("Purpose")).contains(QLatin1String("prefetch"));
    const bool picture = header(headers, QLatin1String("Accept")).startsWith(QLatin1String("image/"));
    return prefetch || picture;
}
