#include "ResourceBlocker.h"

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
    if (isBlocked(info.resourceType()))
        info.block(true);
}
