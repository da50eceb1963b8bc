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

// A speculative fetch says so in either of these headers; a picture asked
// for under another type, by what it accepts first.
const QStringList kPurposeHeaders = {QStringLiteral("Sec-Purpose"), QStringLiteral("Purpose")};
const QString kPrefetchPurpose = QStringLiteral("prefetch");
const QString kPictureAccept = QStringLiteral("image/");

QString header(const QJsonObject &headers, const QString &name)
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
    for (const QString &name : kPurposeHeaders) {
        if (header(headers, name).contains(kPrefetchPurpose))
            return true;
    }
    return header(headers, QStringLiteral("Accept")).startsWith(kPictureAccept);
}

QJsonObject RequestFilter::rules()
{
    return {{"refusedTypes", QJsonArray::fromStringList(kRefusedTypes)},
            {"purposeHeaders", QJsonArray::fromStringList(kPurposeHeaders)},
            {"prefetchPurpose", kPrefetchPurpose},
            {"pictureAccept", kPictureAccept}};
}
