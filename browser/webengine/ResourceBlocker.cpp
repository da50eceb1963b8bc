#include "ResourceBlocker.h"

#include "QueryRules.h"

ResourceBlocker::ResourceBlocker(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

bool ResourceBlocker::isBlocked(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
    case QWebEngineUrlRequestInfo::ResourceTypePing:
    case QWebEngineUrlRequestInfo::ResourceTypePrefetch:
    // Plugin content and violation reports carry no text either.
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
    case QWebEngineUrlRequestInfo::ResourceTypeCspReport:
        return true;
    default:
        return false;
    }
}

void ResourceBlocker::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // The engine lets a public page read what this machine's own services
    // answer; refused here, nothing is even connected to.
    if (isBlocked(info.resourceType())
        || lookup::IsLocalNetworkAddress(info.requestUrl().toString(QUrl::FullyEncoded).toStdString()))
        info.block(true);
}
