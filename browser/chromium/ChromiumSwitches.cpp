#include "ChromiumSwitches.h"

#include <QCoreApplication>
#include <QStorageInfo>

#include <unistd.h>

namespace {

// The browser's own services each reach for the network at start or later:
// updates, sync, safe browsing lists, hints, field trials, crash reports.
// None of them serves a lookup, and on a network that refuses them each
// start would log their failures.
const QStringList kQuietServices = {
    QStringLiteral("--disable-background-networking"),
    QStringLiteral("--disable-component-update"),
    QStringLiteral("--disable-sync"),
    QStringLiteral("--disable-extensions"),
    QStringLiteral("--disable-default-apps"),
    QStringLiteral("--disable-component-extensions-with-background-pages"),
    QStringLiteral("--disable-domain-reliability"),
    QStringLiteral("--disable-client-side-phishing-detection"),
    QStringLiteral("--disable-field-trial-config"),
    QStringLiteral("--disable-breakpad"),
    QStringLiteral("--no-pings"),
    QStringLiteral("--no-service-autorun"),
    QStringLiteral("--metrics-recording-only"),
    QStringLiteral("--safebrowsing-disable-auto-update"),
    QStringLiteral("--password-store=basic"),
    QStringLiteral("--disable-features=Translate,OptimizationHints,OptimizationGuideModelDownloading,"
                   "MediaRouter,DialMediaRouteProvider,CertificateTransparencyComponentUpdater,"
                   "AutofillServerCommunication,InterestFeedContentSuggestions,PrivacySandboxSettings4,"
                   "NetworkTimeServiceQuerying,SafeBrowsingEnhancedProtection,"
                   // A renderer kept warm for the next site: one page needs none (about 13 MB).
                   "SpareRendererForSitePerProcess,"
                   // Each page left for the blank one was kept, in a renderer of its own
                   // (up to eight, 30 MB each), and every lookup started a new one.
                   "BackForwardCache,"
                   // The address bar's suggestion list, drawn as a page: a renderer of its
                   // own (55-80 MB) for a window nobody sees.
                   "WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup"),
    // The sign-in service asks the accounts server which accounts the
    // browser is signed in with at every start and again after each
    // failure, with nobody signed in; no switch or feature turns that off.
    // Its address is the browser's own setting: one that loads without the
    // network answers it at once.
    QStringLiteral(R"(--gaia-config-contents={"urls":{"list_accounts_url":{"url":"data:,"}}})"),
};

} // namespace

QStringList ChromiumSwitches::arguments(const QString &userDataDir, const QString &modelManifest)
{
    QStringList arguments = {
        QStringLiteral("--headless"),
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--user-data-dir=") + userDataDir,
        // Without a window of its own the browser opens no start tab; the
        // binding makes the one page it needs.
        QStringLiteral("--no-startup-window"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--mute-audio"),
        // Pictures and web fonts are never asked for; the request filter
        // refuses what still comes. A font the page waits for holds its
        // load event back: a page with four ends some 20 ms later.
        QStringLiteral("--blink-settings=imagesEnabled=false"),
        QStringLiteral("--disable-remote-fonts"),
        // Nothing is drawn for anyone: without the renderer's compositor
        // thread a long page is parsed in far fewer frames (a 20 MB page in
        // 4 s instead of 11), and a lookup ends some 15 ms sooner.
        QStringLiteral("--disable-threaded-compositing"),
        // No GL in the GPU process, and no software GL (SwiftShader) in its
        // place: it composites in software what nobody sees, with 10 MB less.
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-software-rasterizer"),
    };
    arguments += kQuietServices;
    // The manifest of the on-device models is asked of the update server at
    // every start, the component update switch or not; read from a file,
    // one that lists nothing, it is not asked for at all.
    arguments += QStringLiteral("--optimization-guide-manifest-override=") + modelManifest;
    // As Debian's launcher decides, which the binding passes by: a small
    // /dev/shm (a container's) would fail the renderer's shared memory.
    if (const QStorageInfo shm(QStringLiteral("/dev/shm")); !shm.isValid() || shm.bytesAvailable() < 4080218931)
        arguments += QStringLiteral("--disable-dev-shm-usage");
    if (needsNoSandbox())
        arguments += QStringLiteral("--no-sandbox");
    arguments += userSwitches();
    return arguments;
}

QStringList ChromiumSwitches::userSwitches()
{
    QStringList switches = splitWords(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (QCoreApplication::instance()) {
        const QStringList arguments = QCoreApplication::arguments();
        const qsizetype marker = arguments.indexOf(QStringLiteral("--webEngineArgs"));
        if (marker >= 0)
            switches += arguments.mid(marker + 1);
    }
    return switches;
}

QStringList ChromiumSwitches::splitWords(const QString &flags)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : flags) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

bool ChromiumSwitches::needsNoSandbox()
{
    return ::geteuid() == 0 && qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1");
}
