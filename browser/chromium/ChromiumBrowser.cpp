#include "ChromiumBrowser.h"

#include "ChromiumProcess.h"
#include "PageScripts.h"
#include "RequestFilter.h"
#include "ResultCapture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimer>

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// The script world the program's own scripts run in, apart from the page's.
const QString kWorldName = QStringLiteral("quorvane");

// A full collection of the renderer's heaps takes tens of ms, which a
// query arriving meanwhile would wait for: it is made once the page has
// stood blank this long, or after this many lookups without a pause.
constexpr int kIdleBeforeCollectionMs = 1000;
constexpr int kPagesBetweenCollections = 16;

// Asked for by pages, granted to none. Names Chromium does not know are
// refused by it and change nothing.
const QStringList kDeniedPermissions = {
    QStringLiteral("geolocation"),       QStringLiteral("notifications"),    QStringLiteral("camera"),
    QStringLiteral("microphone"),        QStringLiteral("midi"),             QStringLiteral("push"),
    QStringLiteral("clipboard-read"),    QStringLiteral("clipboard-write"),  QStringLiteral("background-sync"),
    QStringLiteral("persistent-storage"), QStringLiteral("screen-wake-lock"), QStringLiteral("idle-detection"),
    QStringLiteral("display-capture"),   QStringLiteral("window-management"), QStringLiteral("local-fonts"),
    QStringLiteral("storage-access"),    QStringLiteral("nfc"),              QStringLiteral("payment-handler"),
    QStringLiteral("keyboard-lock"),     QStringLiteral("pointer-lock"),     QStringLiteral("local-network-access"),
};

const QString kHeadlessProduct = QStringLiteral("HeadlessChrome/");

// The browser as it is, without the word that it runs headless: an
// ordinary browser showing a page to its user.
QString withoutHeadlessToken(QString userAgent)
{
    return userAgent.replace(kHeadlessProduct, QStringLiteral("Chrome/"));
}

// An override without client hints drops them all, and the platform's
// must then be given. They are what this browser on Linux says of itself
// (its blank page is no secure context, where it would tell them): the
// platform and machine of its user agent, no platform version, no model,
// not mobile. Brands, full versions and form factors are left out, and the
// browser fills in its own.
QJsonObject clientHintsOf(const QString &userAgent)
{
    const QRegularExpression platformToken(QStringLiteral(R"(\(X11; Linux ([^;)]+)\))"));
    const QString machine = platformToken.match(userAgent).captured(1);
    const bool arm = machine.startsWith(QLatin1String("arm")) || machine.startsWith(QLatin1String("aarch"));
    const bool wide = machine.contains(QLatin1String("64"));
    return {{"platform", "Linux"},
            {"platformVersion", ""},
            {"architecture", arm ? "arm" : "x86"},
            {"bitness", wide ? "64" : "32"},
            {"model", ""},
            {"mobile", false},
            {"wow64", false}};
}

QString blankAddress()
{
    return QString::fromLatin1(lookup::kBlankAddress.data(), qsizetype(lookup::kBlankAddress.size()));
}

QString browserSpeaksOddlyMessage()
{
    return QStringLiteral("Chromium 浏览器没有按预期应答。请再查询一次，程序会重新启动它。");
}

} // namespace

ChromiumBrowser::ChromiumBrowser(const lookup::BrowserTimes &times, QObject *parent)
    : QObject(parent)
    , m_timeLimit(new QTimer(this))
    , m_release(new QTimer(this))
    , m_idle(new QTimer(this))
    , m_content(lookup::PageTextError(lookup::kNoPageYetReason))
{
    m_timeLimit->setSingleShot(true);
    m_timeLimit->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early
    m_timeLimit->setInterval(times.loadTimeLimit);
    connect(m_timeLimit, &QTimer::timeout, this, &ChromiumBrowser::timeLimitReached);
    m_release->setSingleShot(true);
    m_release->setInterval(times.idleRelease);
    connect(m_release, &QTimer::timeout, this, &ChromiumBrowser::releaseWhenIdle);
    m_idle->setSingleShot(true);
    m_idle->setInterval(kIdleBeforeCollectionMs);
    connect(m_idle, &QTimer::timeout, this, &ChromiumBrowser::collectGarbage);
    startBrowser();
    m_release->start(); // a window that is never asked anything lets it go too
}

ChromiumBrowser::~ChromiumBrowser()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->pipe())
            m_process->pipe()->disconnect(this);
        delete m_process;
    }
}

void ChromiumBrowser::Navigate(std::string_view address)
{
    m_load = Load{++m_request, Phase::Held, QString::fromUtf8(address.data(), qsizetype(address.size())), {}};
    m_timeLimit->start();
    m_release->stop();
    m_idle->stop();
    if (!m_process)
        startBrowser();
    if (m_ready)
        navigateNow();
}

void ChromiumBrowser::Stop()
{
    m_load = Load{++m_request, Phase::Idle, {}, {}};
    m_timeLimit->stop();
    m_release->start();
    if (m_ready)
        pageCommand(QStringLiteral("Page.stopLoading"));
}

std::u16string ChromiumBrowser::PageText()
{
    if (const auto *text = std::get_if<std::u16string>(&m_content))
        return *text;
    if (const auto *error = std::get_if<lookup::BrowserError>(&m_content))
        throw *error;
    throw std::get<lookup::PageTextError>(m_content);
}

std::optional<lookup::LoadFailure> ChromiumBrowser::PageLoadFailure() const
{
    return m_failure;
}

std::string ChromiumBrowser::PageAddress() const
{
    return m_address;
}

void ChromiumBrowser::SetStatusTextHandler(StatusTextHandler handler)
{
    m_statusTextHandler = std::move(handler);
}

qint64 ChromiumBrowser::browserProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

QString ChromiumBrowser::dataFolder() const
{
    return m_process ? m_process->dataFolder() : QString();
}

// --- The browser's life ---------------------------------------------------

void ChromiumBrowser::startBrowser()
{
    m_process = new ChromiumProcess(this);
    connect(m_process, &ChromiumProcess::failed, this, &ChromiumBrowser::browserFailed);
    m_process->start();
    if (!m_process->pipe())
        return; // failed() is on its way
    connect(m_process->pipe(), &DevToolsPipe::eventReceived, this, &ChromiumBrowser::eventReceived);
    makeContext();
}

void ChromiumBrowser::browserFailed(const QString &message)
{
    if (!m_process)
        return;
    dropBrowser();
    if (m_load.phase == Phase::Idle)
        return;
    // No page was shown: said at the address asked for, not at none, which
    // would be taken for a detour and the error never read.
    m_frameUrl = m_load.url;
    finish(lookup::BrowserError(message.toStdString()), std::nullopt);
}

// Ends the browser as the program's end does; nothing of it is kept, and the
// next Navigate starts another.
void ChromiumBrowser::dropBrowser()
{
    m_process->disconnect(this);
    if (m_process->pipe())
        m_process->pipe()->disconnect(this);
    m_process->end(); // goes later: it may be the sender
    m_process = nullptr;
    m_ready = false;
    m_contextId.clear();
    m_targetId.clear();
    m_sessionId.clear();
    m_lastLoaded.clear();
    m_frameUrl.clear();
    m_committed.clear();
    m_failedRequests.clear();
    m_release->stop();
    m_idle->stop();
}

// A lookup under way is never cut off: the clock runs only from the end of
// one (or a Stop) to the next Navigate.
void ChromiumBrowser::releaseWhenIdle()
{
    if (m_process && m_load.phase == Phase::Idle)
        dropBrowser();
}

void ChromiumBrowser::send(const QString &method, const QJsonObject &params, const QString &sessionId,
                           DevToolsPipe::Reply reply)
{
    if (!m_process || !m_process->pipe())
        return;
    // An answer from a browser that was dropped meanwhile concerns nothing here.
    DevToolsPipe::Reply guarded;
    if (reply) {
        guarded = [this, process = m_process, reply = std::move(reply)](const QJsonObject &result,
                                                                         const QJsonObject &error) {
            if (process == m_process)
                reply(result, error);
        };
    }
    m_process->pipe()->send(method, params, sessionId, guarded);
}

void ChromiumBrowser::browserCommand(const QString &method, const QJsonObject &params, DevToolsPipe::Reply reply)
{
    send(method, params, {}, std::move(reply));
}

void ChromiumBrowser::pageCommand(const QString &method, const QJsonObject &params, DevToolsPipe::Reply reply)
{
    // Between a discarded page and its successor there is none: without a
    // session the command would go to the browser itself.
    if (!m_sessionId.isEmpty())
        send(method, params, m_sessionId, std::move(reply));
}

// The set-up steps each need the answer of the one before; a browser that
// refuses one of them is no use.
DevToolsPipe::Reply ChromiumBrowser::unlessFailed(std::function<void(const QJsonObject &)> next)
{
    return [this, next = std::move(next)](const QJsonObject &result, const QJsonObject &error) {
        if (error.isEmpty())
            next(result);
        else
            browserFailed(browserSpeaksOddlyMessage());
    };
}

void ChromiumBrowser::makeContext()
{
    // Off the record, and gone with this session.
    browserCommand(QStringLiteral("Target.createBrowserContext"), {{"disposeOnDetach", true}},
                   unlessFailed([this](const QJsonObject &result) {
        m_contextId = result.value("browserContextId").toString();
        browserCommand(QStringLiteral("Browser.setDownloadBehavior"),
                       {{"behavior", "deny"}, {"browserContextId", m_contextId}});
        for (const QString &permission : kDeniedPermissions) {
            QJsonObject descriptor{{"name", permission}};
            if (permission == QLatin1String("push"))
                descriptor.insert("userVisibleOnly", true); // the only kind Chromium knows
            browserCommand(QStringLiteral("Browser.setPermission"),
                           {{"permission", descriptor},
                            {"setting", "denied"},
                            {"browserContextId", m_contextId}});
        }
        // For the whole browser: frames in processes of their own and
        // workers are covered too.
        browserCommand(QStringLiteral("Fetch.enable"), {{"patterns", RequestFilter::patterns()}},
                       unlessFailed([this](const QJsonObject &) { makePage(); }));
    }));
}

void ChromiumBrowser::makePage()
{
    // The blank page warms the browser up: its renderer starts now, while
    // the window waits for input, instead of on the first query.
    browserCommand(QStringLiteral("Target.createTarget"),
                   {{"url", blankAddress()},
                    {"browserContextId", m_contextId}},
                   unlessFailed([this](const QJsonObject &result) {
        m_targetId = result.value("targetId").toString();
        attachPage();
    }));
}

// The page stopped answering, or never got to the end of its load: its
// renderer may be stuck in a script for good. The lookups after it get a
// fresh page, held until it is set up. Auto-attach is off meanwhile, or the
// new page, reported before its creation is answered, would be taken for a
// window the old one opened; setting the page up turns it on again.
void ChromiumBrowser::discardPage()
{
    if (!m_ready)
        return; // still being made: nothing ran in it yet
    const QString old = m_targetId;
    m_ready = false;
    m_targetId.clear();
    m_sessionId.clear();
    m_lastLoaded.clear();
    m_committed.clear();
    m_failedRequests.clear();
    m_statusLoader.clear();
    m_status = 0;
    browserCommand(QStringLiteral("Target.setAutoAttach"),
                   {{"autoAttach", false}, {"waitForDebuggerOnStart", false}, {"flatten", true}});
    browserCommand(QStringLiteral("Target.closeTarget"), {{"targetId", old}});
    makePage();
}

void ChromiumBrowser::attachPage()
{
    browserCommand(QStringLiteral("Target.attachToTarget"), {{"targetId", m_targetId}, {"flatten", true}},
                   unlessFailed([this](const QJsonObject &result) {
        m_sessionId = result.value("sessionId").toString();
        setUpPage();
    }));
}

void ChromiumBrowser::setUpPage()
{
    const std::pair<QString, QJsonObject> setUp[] = {
        {QStringLiteral("Page.enable"), {}},
        {QStringLiteral("Page.setLifecycleEventsEnabled"), {{"enabled", true}}},
        // For the main document's status only; nothing is kept for reading back.
        {QStringLiteral("Network.enable"),
         {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 0}}},
        {QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
         {{"source", QString::fromLatin1(pagescripts::kQuietMedia)},
          {"worldName", kWorldName},
          {"runImmediately", true}}},
    };
    // These are carried out by the page's renderer, still starting (some
    // 130 ms), while a navigation is the browser's own: sent before they
    // are answered, it can commit before the page reports anything, and its
    // load would never be seen to end.
    // The identity too: the search request must already carry it.
    const auto pending = std::make_shared<std::size_t>(std::size(setUp) + 1);
    const DevToolsPipe::Reply answered = unlessFailed([this, pending](const QJsonObject &) {
        if (--*pending == 0)
            pageReady();
    });
    for (const auto &[method, params] : setUp)
        pageCommand(method, params, answered);
    setUpIdentity(answered);
    guardBrowser();
}

// The page's session says what the browser is, as a visible one would: its
// own user agent without the headless token, client hints that agree, and
// Chinese first. A new browser after one died says the same.
void ChromiumBrowser::setUpIdentity(const DevToolsPipe::Reply &done)
{
    browserCommand(QStringLiteral("Browser.getVersion"), {}, unlessFailed([this, done](const QJsonObject &version) {
        const QString userAgent = version.value("userAgent").toString();
        pageCommand(QStringLiteral("Emulation.setUserAgentOverride"),
                    {{"userAgent", withoutHeadlessToken(userAgent)},
                     {"acceptLanguage", QString::fromLatin1(lookup::kPageLanguages)},
                     {"userAgentMetadata", clientHintsOf(userAgent)}},
                    done);
    }));
}

// Every other target is held before it runs: a window a page opens (also
// from a click, which gets past the popup blocker) is closed before its
// first request; anything else goes on unwatched.
void ChromiumBrowser::guardBrowser()
{
    browserCommand(QStringLiteral("Target.setAutoAttach"),
                   {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
                   unlessFailed([](const QJsonObject &) {}));
}

void ChromiumBrowser::pageReady()
{
    m_ready = true;
    if (m_load.phase == Phase::Held)
        navigateNow();
    emit ready();
}

// --- Events ------------------------------------------------------------------

void ChromiumBrowser::eventReceived(const QString &method, const QJsonObject &params, const QString &sessionId)
{
    if (sessionId.isEmpty()) {
        if (method == QLatin1String("Fetch.requestPaused"))
            requestPaused(params);
        else if (method == QLatin1String("Target.attachedToTarget"))
            targetAttached(params);
        else if (method == QLatin1String("Target.detachedFromTarget") && !m_sessionId.isEmpty()
                 && params.value("sessionId").toString() == m_sessionId)
            browserFailed(ChromiumProcess::quitMessage());
        return;
    }
    if (sessionId != m_sessionId)
        return;
    if (method == QLatin1String("Page.lifecycleEvent"))
        lifecycleEvent(params);
    else if (method == QLatin1String("Network.responseReceived"))
        responseReceived(params);
    else if (method == QLatin1String("Network.loadingFailed"))
        loadingFailed(params);
    else if (method == QLatin1String("Page.frameNavigated"))
        frameNavigated(params);
    else if (method == QLatin1String("Page.navigatedWithinDocument"))
        navigatedWithinDocument(params);
    else if (method == QLatin1String("Page.frameStoppedLoading"))
        frameStoppedLoading(params);
    else if (method == QLatin1String("Page.javascriptDialogOpening"))
        dialogOpening(params);
    else if (method == QLatin1String("Inspector.targetCrashed"))
        browserFailed(ChromiumProcess::quitMessage());
}

void ChromiumBrowser::targetAttached(const QJsonObject &params)
{
    const QString sessionId = params.value("sessionId").toString();
    const QJsonObject target = params.value("targetInfo").toObject();
    const QString targetId = target.value("targetId").toString();
    // Our own page: reported for attachToTarget before it answers, and
    // again by the auto-attach, whose session of it is left idle.
    if (targetId == m_targetId)
        return;
    if (target.value("type").toString() == QLatin1String("page")) {
        browserCommand(QStringLiteral("Target.closeTarget"), {{"targetId", targetId}});
        return;
    }
    // A worker or the browser's own UI: let it run, unwatched.
    if (params.value("waitingForDebugger").toBool())
        send(QStringLiteral("Runtime.runIfWaitingForDebugger"), {}, sessionId);
    browserCommand(QStringLiteral("Target.detachFromTarget"), {{"sessionId", sessionId}});
}

void ChromiumBrowser::requestPaused(const QJsonObject &params)
{
    const QString requestId = params.value("requestId").toString();
    const QJsonObject headers = params.value("request").toObject().value("headers").toObject();
    if (RequestFilter::refuses(params.value("resourceType").toString(), headers)) {
        browserCommand(QStringLiteral("Fetch.failRequest"),
                       {{"requestId", requestId}, {"errorReason", "BlockedByClient"}});
    } else {
        browserCommand(QStringLiteral("Fetch.continueRequest"), {{"requestId", requestId}});
    }
}

void ChromiumBrowser::lifecycleEvent(const QJsonObject &params)
{
    if (params.value("name").toString() != QLatin1String("load")
        || params.value("frameId").toString() != m_targetId)
        return;
    // The answer to the navigation may come after its load event.
    m_lastLoaded = params.value("loaderId").toString();
    if (m_load.phase == Phase::Loading && !m_load.loaderId.isEmpty() && m_lastLoaded == m_load.loaderId)
        readBodyText();
}

// A page may navigate itself (a script's location.replace, a meta refresh;
// a server's redirect stays inside the load). The lookup follows it: a new
// document committed in the main frame after ours, before its text was
// read, becomes the load that ends the lookup, so the text read is that of
// the document a visible browser would show. One that keeps navigating
// ends at the time limit. A document committed after the read is left alone.
void ChromiumBrowser::frameNavigated(const QJsonObject &params)
{
    const QJsonObject frame = params.value("frame").toObject();
    // The page's address after the server's redirects; an error page's is
    // the address that failed.
    if (!frame.contains("parentId")) {
        const QString unreachable = frame.value("unreachableUrl").toString();
        m_frameUrl = unreachable.isEmpty() ? frame.value("url").toString() : unreachable;
        m_committed = frame.value("loaderId").toString();
    }
    if (frame.contains("parentId") || m_load.loaderId.isEmpty()
        || (m_load.phase != Phase::Loading && m_load.phase != Phase::Reading))
        return;
    const QString loaderId = frame.value("loaderId").toString();
    if (loaderId.isEmpty() || loaderId == m_load.loaderId)
        return;
    m_load.loaderId = loaderId;
    m_load.phase = Phase::Loading; // a read under way is now stale
    if (m_lastLoaded == loaderId)
        readBodyText();
}

// The page changed its own address without loading (history.pushState);
// it cannot leave its origin that way.
void ChromiumBrowser::navigatedWithinDocument(const QJsonObject &params)
{
    if (params.value("frameId").toString() == m_targetId)
        m_frameUrl = params.value("url").toString();
}

// A navigation the page starts while it is still being parsed (to a
// mailto: address, say, which goes nowhere) stops the parser, and the
// document never gets its load event; a visible browser shows what was
// parsed, and that is the text.
void ChromiumBrowser::frameStoppedLoading(const QJsonObject &params)
{
    if (params.value("frameId").toString() == m_targetId && m_load.phase == Phase::Loading
        && !m_load.loaderId.isEmpty() && m_committed == m_load.loaderId)
        readBodyText();
}

// The main document's status comes from the network, not from the page: a
// server's error status with an empty body gets Chromium's own error page,
// which has no navigation timing of the server's answer to read.
void ChromiumBrowser::responseReceived(const QJsonObject &params)
{
    if (params.value("type").toString() != QLatin1String("Document")
        || params.value("frameId").toString() != m_targetId)
        return;
    m_statusLoader = params.value("loaderId").toString();
    m_status = params.value("response").toObject().value("status").toInt();
}

// The main document failed after its answer began, such as a connection
// reset mid-body: Chromium then never reports the load's end. A
// navigation's request id is its loader id; its resource type is not to be
// trusted here (a body that fails early is reported as "Other").
void ChromiumBrowser::loadingFailed(const QJsonObject &params)
{
    if (params.value("canceled").toBool())
        return;
    const QString requestId = params.value("requestId").toString();
    const QString errorText = params.value("errorText").toString();
    // It may come before the navigation's answer names its loader.
    m_failedRequests.insert(requestId, errorText);
    if (m_load.phase == Phase::Loading && !m_load.loaderId.isEmpty() && requestId == m_load.loaderId)
        finish(std::u16string(), failureOf(requestId, errorText));
}

// Answered at once so the page never blocks: alert closed, confirm false,
// prompt null. Leaving a page is always allowed, or a new query would wait.
void ChromiumBrowser::dialogOpening(const QJsonObject &params)
{
    const bool leaving = params.value("type").toString() == QLatin1String("beforeunload");
    pageCommand(QStringLiteral("Page.handleJavaScriptDialog"), {{"accept", leaving}});
}

// --- Loads -------------------------------------------------------------------

void ChromiumBrowser::navigateNow()
{
    m_load.phase = Phase::Loading;
    m_failedRequests.clear();
    const std::uint64_t request = m_load.request;
    pageCommand(QStringLiteral("Page.stopLoading"));
    pageCommand(QStringLiteral("Page.navigate"), {{"url", m_load.url}},
                [this, request](const QJsonObject &result, const QJsonObject &error) {
        navigated(request, result, error);
    });
}

void ChromiumBrowser::navigated(std::uint64_t request, const QJsonObject &result, const QJsonObject &error)
{
    if (request != m_load.request || m_load.phase != Phase::Loading)
        return; // overtaken, or followed by the page's own navigation
    if (!error.isEmpty()) {
        // An address the browser will not load at all.
        finish(std::u16string(), lookup::LoadFailure{lookup::LoadFailure::Kind::Network, 0});
        return;
    }
    const QString loaderId = result.value("loaderId").toString();
    const QString errorText = result.value("errorText").toString();
    if (!errorText.isEmpty()) {
        finish(std::u16string(), failureOf(loaderId, errorText));
        return;
    }
    if (loaderId.isEmpty()) {
        readBodyText(); // within the same document: nothing loads
        return;
    }
    m_load.loaderId = loaderId;
    if (const auto failed = m_failedRequests.constFind(loaderId); failed != m_failedRequests.cend())
        finish(std::u16string(), failureOf(loaderId, *failed));
    else if (m_lastLoaded == loaderId)
        readBodyText();
}

void ChromiumBrowser::readBodyText()
{
    m_load.phase = Phase::Reading;
    const std::uint64_t request = m_load.request;
    const QString loaderId = m_load.loaderId;
    const auto unreadable = [this, loaderId] {
        finish(lookup::PageTextError(lookup::kUnreadableReason), failureOf(loaderId, {}));
    };
    pageCommand(QStringLiteral("Page.createIsolatedWorld"), {{"frameId", m_targetId}, {"worldName", kWorldName}},
                [this, request, loaderId, unreadable](const QJsonObject &world, const QJsonObject &worldError) {
        if (!isCurrentRead(request, loaderId))
            return;
        if (!worldError.isEmpty()) {
            unreadable();
            return;
        }
        pageCommand(QStringLiteral("Runtime.evaluate"),
                    {{"expression", QString::fromLatin1(pagescripts::kReadBodyText)},
                     {"contextId", world.value("executionContextId")},
                     {"returnByValue", true}},
                    [this, request, loaderId, unreadable](const QJsonObject &result, const QJsonObject &error) {
            if (!isCurrentRead(request, loaderId))
                return;
            if (!error.isEmpty() || result.contains("exceptionDetails")) {
                unreadable();
                return;
            }
            const QJsonArray parts = result.value("result").toObject().value("value").toArray();
            const QString kind = parts.at(0).toString();
            PageContent content = lookup::PageTextError(lookup::kUnreadableReason);
            if (kind == QLatin1String("text"))
                content = parts.at(1).toString().toStdU16String();
            else if (kind == QLatin1String("no body"))
                content = lookup::PageTextError(lookup::kNoBodyReason);
            else if (kind == QLatin1String("not text"))
                content = lookup::PageTextError(lookup::kNotTextReason);
            finish(std::move(content), failureOf(loaderId, {}));
            if (m_load.url == blankAddress())
                blankPageShown();
        });
    });
}

bool ChromiumBrowser::isCurrentRead(std::uint64_t request, const QString &loaderId) const
{
    return request == m_load.request && m_load.phase == Phase::Reading && loaderId == m_load.loaderId;
}

// A page that loaded and then gave no text has a renderer that does not
// answer: a script that never ends, or one that opens dialog after dialog.
void ChromiumBrowser::timeLimitReached()
{
    if (m_load.phase == Phase::Idle)
        return;
    using Kind = lookup::LoadFailure::Kind;
    const Kind kind = m_load.phase == Phase::Reading ? Kind::Unresponsive : Kind::TimedOut;
    discardPage();
    finish(std::u16string(), lookup::LoadFailure{kind, 0});
}

// One renderer serves every lookup, and what the pages left behind stays
// in its heaps until a full collection, which it rarely makes by itself
// (some 0.6 MB a lookup). On the blank page after a line it has nothing
// else to do.
void ChromiumBrowser::blankPageShown()
{
    if (++m_uncollectedPages >= kPagesBetweenCollections)
        collectGarbage();
    else
        m_idle->start();
}

void ChromiumBrowser::collectGarbage()
{
    m_idle->stop();
    m_uncollectedPages = 0;
    if (m_ready)
        pageCommand(QStringLiteral("HeapProfiler.collectGarbage"));
}

std::optional<lookup::LoadFailure> ChromiumBrowser::failureOf(const QString &loaderId, const QString &errorText) const
{
    if (loaderId == m_statusLoader && m_status >= 400)
        return lookup::LoadFailure{lookup::LoadFailure::Kind::HttpStatus, m_status};
    if (errorText.isEmpty())
        return std::nullopt;
    // Any error that is no network failure (a download refused, a load
    // cancelled by the page) still leaves nothing to read.
    return lookup::NetErrorFailure(errorText.toStdString())
        .value_or(lookup::LoadFailure{lookup::LoadFailure::Kind::Network, 0});
}

void ChromiumBrowser::finish(PageContent content, std::optional<lookup::LoadFailure> failure)
{
    const std::uint64_t request = m_load.request;
    m_load.phase = Phase::Idle;
    m_timeLimit->stop();
    // A read is of the document last committed: a later one makes it stale.
    std::string address = m_frameUrl.toStdString();
    // Through the event loop: the handler may call back into this browser,
    // which must not happen from inside one of its pipe's callbacks.
    QMetaObject::invokeMethod(
        this,
        [this, request, content = std::move(content), failure, address = std::move(address)] {
            report(request, content, failure, address);
        },
        Qt::QueuedConnection);
}

void ChromiumBrowser::report(std::uint64_t request, const PageContent &content,
                             const std::optional<lookup::LoadFailure> &failure, const std::string &address)
{
    if (request != m_request)
        return; // a Navigate or Stop came after this load ended
    m_content = content;
    m_failure = failure;
    m_address = address;
    m_release->start();
    if (m_statusTextHandler)
        m_statusTextHandler(lookup::kCompletedStatus);
}
