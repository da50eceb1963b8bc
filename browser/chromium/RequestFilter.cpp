#include "RequestFilter.h"

#include <QStringList>

namespace {

// Never text.
const QStringList kRefusedTypes = {
    QStringLiteral("Image"), QStringLiteral("Media"), QStringLiteral("Font"),
    QStringLiteral("Ping"),  QStringLiteral("CSPViolationReport"),
};

// Types that mix requests of both kinds. Chromium's filter knows no
// "Prefetch" (nor "TextTrack"): it reports a link prefetch as "Fetch", and
// the page icon, which it asks for itself after the load, as "Other" (as
// it does worker scripts, which go through). Plugin content is never
// requested: headless Chromium has no plugins. Subtitle tracks cannot be
// named; the media they belong to never loads.
const QStringList kMixedTypes = {QStringLiteral("Fetch"), QStringLiteral("Other")};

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
    QJsonArray patterns;
    for (const QStringList &types : {kRefusedTypes, kMixedTypes}) {
        for (const QString &type : types)
            patterns.append(QJsonObject{{"urlPattern", "*"}, {"resourceType", type}, {"requestStage", "Request"}});
    }
    return patterns;
}

bool RequestFilter::refuses(const QString &resourceType, const QJsonObject &headers)
{
    if (kRefusedTypes.contains(resourceType))
        return true;
    const bool prefetch = header(headers, QLatin1String("Sec-Purpose")).contains(QLatin1String("prefetch"))
        || header(headers, QLatin1String("Purpose")).contains(QLatin1String("prefetch"));
    const bool picture = header(headers, QLatin1String("Accept")).startsWith(QLatin1String("image/"));
    return prefetch || picture;
}
