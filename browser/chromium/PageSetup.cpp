#include "PageSetup.h"

#include "ChromiumProcess.h"
#include "PageLanguages.h"
#include "PageScripts.h"
#include "RequestFilter.h"
#include "ResultCapture.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

namespace {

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

} // namespace

PageSetup::PageSetup(DevToolsConnection *connection)
    : QObject(connection)
    , m_connection(connection)
{
    connect(m_connection, &DevToolsConnection::eventReceived, this, &PageSetup::browserEvent);
}

QString PageSetup::worldName()
{
    return QStringLiteral("quorvane");
}

void PageSetup::command(const QString &method, const QJsonObject &params, DevToolsConnection::Reply reply)
{
    m_connection->send(method, params, std::move(reply));
}

// The set-up steps each need the answer of the one before; a browser that
// refuses one of them is no use.
DevToolsConnection::Reply PageSetup::unlessFailed(std::function<void(const QJsonObject &)> next)
{
    return [this, next = std::move(next)](const QJsonObject &result, const DevToolsError &error) {
        if (!error.failed())
            next(result);
        else
            emit failed(ChromiumProcess::oddAnswerMessage());
    };
}

void PageSetup::start()
{
    // Off the record, and gone with this session.
    command(QStringLiteral("Target.createBrowserContext"), {{"disposeOnDetach", true}},
            unlessFailed([this](const QJsonObject &result) {
        m_contextId = result.value("browserContextId").toString();
        command(QStringLiteral("Browser.setDownloadBehavior"), {{"behavior", "deny"}, {"browserContextId", m_contextId}});
        for (const QString &permission : kDeniedPermissions) {
            QJsonObject descriptor{{"name", permission}};
            if (permission == QLatin1String("push"))
                descriptor.insert("userVisibleOnly", true); // the only kind Chromium knows
            command(QStringLiteral("Browser.setPermission"),
                    {{"permission", descriptor}, {"setting", "denied"}, {"browserContextId", m_contextId}});
        }
        // For the whole browser: frames in processes of their own and
        // workers are covered too.
        command(QStringLiteral("Fetch.enable"), {{"patterns", RequestFilter::patterns()}},
                unlessFailed([this](const QJsonObject &) { makePage(); }));
    }));
}

void PageSetup::makePage()
{
    // The blank page warms the browser up: its renderer starts now, while
    // the window waits for input, instead of on the first query.
    const QString blank = QString::fromLatin1(lookup::kBlankAddress.data(), qsizetype(lookup::kBlankAddress.size()));
    command(QStringLiteral("Target.createTarget"), {{"url", blank}, {"browserContextId", m_contextId}},
            unlessFailed([this](const QJsonObject &result) {
        m_targetId = result.value("targetId").toString();
        attachPage();
    }));
}

void PageSetup::attachPage()
{
    command(QStringLiteral("Target.attachToTarget"), {{"targetId", m_targetId}, {"flatten", true}},
            unlessFailed([this](const QJsonObject &result) {
        m_page = m_connection->session(result.value("sessionId").toString());
        connect(m_page, &DevToolsSession::eventReceived, this, &PageSetup::pageEvent);
        setUpPage();
    }));
}

void PageSetup::setUpPage()
{
    const std::pair<QString, QJsonObject> setUp[] = {
        {QStringLiteral("Page.enable"), {}},
        {QStringLiteral("Page.setLifecycleEventsEnabled"), {{"enabled", true}}},
        // For the main document's status only; nothing is kept for reading back.
        {QStringLiteral("Network.enable"),
         {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 0}}},
        {QStringLiteral("Network.emulateNetworkConditionsByRule"),
         {{"matchedNetworkConditions", RequestFilter::offlineConditions()}}},
        {QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
         {{"source", QString::fromLatin1(pagescripts::kQuietMedia)},
          {"worldName", worldName()},
          {"runImmediately", true}}},
    };
    // These are carried out by the page's renderer, still starting (some
    // 130 ms), while a navigation is the browser's own: sent before they
    // are answered, it can commit before the page reports anything, and its
    // load would never be seen to end.
    // The identity too: the search request must already carry it.
    const auto pending = std::make_shared<std::size_t>(std::size(setUp) + 1);
    const DevToolsConnection::Reply answered = unlessFailed([this, pending](const QJsonObject &) {
        if (--*pending != 0)
            return;
        m_ready = true;
        emit ready();
    });
    for (const auto &[method, params] : setUp)
        m_page->send(method, params, answered);
    setUpIdentity(answered);
    guardBrowser();
}

// The page's session says what the browser is, as a visible one would: its
// own user agent without the headless token, client hints that agree, and
// Chinese first. A new browser after one died says the same.
void PageSetup::setUpIdentity(const DevToolsConnection::Reply &done)
{
    command(QStringLiteral("Browser.getVersion"), {}, unlessFailed([this, done](const QJsonObject &version) {
        const QString userAgent = version.value("userAgent").toString();
        m_page->send(QStringLiteral("Emulation.setUserAgentOverride"),
                     {{"userAgent", withoutHeadlessToken(userAgent)},
                      {"acceptLanguage", QString::fromLatin1(lookup::kPageLanguages)},
                      {"userAgentMetadata", clientHintsOf(userAgent)}},
                     done);
    }));
}

// Every other target is held before it runs: a window a page opens (also
// from a click, which gets past the popup blocker) is closed before its
// first request; anything else goes on unwatched.
void PageSetup::guardBrowser()
{
    command(QStringLiteral("Target.setAutoAttach"),
            {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
            unlessFailed([](const QJsonObject &) {}));
}

// Auto-attach is off meanwhile, or the new page, reported before its
// creation is answered, would be taken for a window the old one opened;
// setting the new page up turns it on again.
void PageSetup::replacePage()
{
    const QString old = m_targetId;
    m_ready = false;
    m_page->detach();
    m_page = nullptr;
    m_targetId.clear();
    command(QStringLiteral("Target.setAutoAttach"),
            {{"autoAttach", false}, {"waitForDebuggerOnStart", false}, {"flatten", true}});
    command(QStringLiteral("Target.closeTarget"), {{"targetId", old}});
    makePage();
}

void PageSetup::browserEvent(const QString &method, const QJsonObject &params)
{
    if (method == QLatin1String("Fetch.requestPaused"))
        requestPaused(params);
    else if (method == QLatin1String("Target.attachedToTarget"))
        targetAttached(params);
    else if (method == QLatin1String("Target.detachedFromTarget") && m_page
             && params.value("sessionId").toString() == m_page->id())
        emit failed(ChromiumProcess::quitMessage());
}

void PageSetup::targetAttached(const QJsonObject &params)
{
    const QString sessionId = params.value("sessionId").toString();
    const QJsonObject target = params.value("targetInfo").toObject();
    const QString targetId = target.value("targetId").toString();
    // Our own page: reported for attachToTarget before it answers, and
    // again by the auto-attach, whose session of it is left idle.
    if (targetId == m_targetId)
        return;
    if (target.value("type").toString() == QLatin1String("page")) {
        command(QStringLiteral("Target.closeTarget"), {{"targetId", targetId}});
        return;
    }
    // A worker or the browser's own UI: let it run, unwatched.
    if (params.value("waitingForDebugger").toBool())
        m_connection->sendTo(sessionId, QStringLiteral("Runtime.runIfWaitingForDebugger"));
    command(QStringLiteral("Target.detachFromTarget"), {{"sessionId", sessionId}});
}

void PageSetup::requestPaused(const QJsonObject &params)
{
    const QString requestId = params.value("requestId").toString();
    const QJsonObject request = params.value("request").toObject();
    if (RequestFilter::refuses(request.value("url").toString(), params.value("resourceType").toString(),
                               request.value("headers").toObject())) {
        command(QStringLiteral("Fetch.failRequest"), {{"requestId", requestId}, {"errorReason", "BlockedByClient"}});
    } else {
        command(QStringLiteral("Fetch.continueRequest"), {{"requestId", requestId}});
    }
}
