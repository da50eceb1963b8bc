#include "LookupProfile.h"

#include "LookupBrowser.h"
#include "PageScripts.h"
#include "ResourceBlocker.h"

#include <QRegularExpression>
#include <QWebEngineDownloadRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

LookupProfile::LookupProfile(QObject *parent)
    : QWebEngineProfile(parent) // no storage name: off the record
{
    setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    setSpellCheckEnabled(false);
    sayWhatItIs();
    setUrlRequestInterceptor(new ResourceBlocker(this));
    applySettings();
    quietMedia();

    connect(this, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });
}

// The engine's own user agent without the embedding's token: the page is
// shown by the browser engine the token names, nothing else. Chinese first.
void LookupProfile::sayWhatItIs()
{
    static const QRegularExpression embedding(QStringLiteral("QtWebEngine/\\S+ "));
    setHttpUserAgent(httpUserAgent().remove(embedding));
    setHttpAcceptLanguage(QString::fromLatin1(lookup::kAcceptLanguage));
}

void LookupProfile::applySettings()
{
    QWebEngineSettings *web = settings();
    // Pictures are never asked for, so their requests cost nothing at all;
    // the blocker refuses what still comes.
    web->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    web->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    web->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    web->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    web->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    web->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    web->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    web->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    web->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    web->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    web->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    web->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    web->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    // The view is out of sight: it must never take the keyboard from the window.
    web->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    web->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // mailto:, tel: and the like go to the desktop's handler, which would
    // open a program the user never asked for; the page refuses their
    // navigations as well.
    web->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

void LookupProfile::quietMedia()
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(pagescripts::kQuietMediaName));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromLatin1(pagescripts::kQuietMedia));
    scripts()->insert(script);
}
