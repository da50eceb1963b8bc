#include "LookupProfile.h"

#include "ResourceBlocker.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// A media element told to preload nothing makes no request and does not
// hold up the page's load; one whose request is refused still starts a
// player and waits for it to fail. Set as the parser inserts each element,
// before the engine starts loading it. Runs in the program's own script
// world, which shares the document but not the page's scripts.
constexpr char kQuietMedia[] = R"(
(() => {
    const quiet = (media) => { media.preload = 'none'; media.autoplay = false; };
    new MutationObserver((records) => {
        for (const record of records) {
            for (const node of record.addedNodes) {
                if (node instanceof HTMLMediaElement)
                    quiet(node);
                else if (node.querySelectorAll)
                    node.querySelectorAll('audio, video').forEach(quiet);
            }
        }
    }).observe(document, {childList: true, subtree: true});
})();
)";

} // namespace

const QString LookupProfile::quietMediaScriptName = QStringLiteral("quorvane-quiet-media");

LookupProfile::LookupProfile(QObject *parent)
    : QWebEngineProfile(parent) // no storage name: off the record
{
    setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    setSpellCheckEnabled(false);
    setUrlRequestInterceptor(new ResourceBlocker(this));
    applySettings();
    quietMedia();

    connect(this, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });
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
}

void LookupProfile::quietMedia()
{
    QWebEngineScript script;
    script.setName(quietMediaScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromLatin1(kQuietMedia));
    scripts()->insert(script);
}
