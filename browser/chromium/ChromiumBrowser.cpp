#include "ChromiumBrowser.h"

#include "ChromiumProcess.h"
#include "PageScripts.h"
#include "PageSetup.h"
#include "ResultCapture.h"

#include <QHash>
#include <QJsonArray>
#include <QTimer>

#include <utility>

namespace {

// Lookups back to back never stand idle: after this many blank pages the
// next one waits for a collection instead.
constexpr int kPagesBetweenCollections = 16;

QString blankAddress()
{
    return QString::fromLatin1(lookup::kBlankAddress.data(), qsizetype(lookup::kBlankAddress.size()));
}

} // namespace

ChromiumBrowser::ChromiumBrowser(const lookup::BrowserTimes &times, QObject *parent)
    : QObject(parent)
    , m_driver(this, *this, times)
    , m_collectWhenIdle(new QTimer(this))
    , m_answerLimit(times.answerLimit)
{
    m_collectWhenIdle->setSingleShot(true);
    m_collectWhenIdle->setInterval(times.idleCollection);
    connect(m_collectWhenIdle, &QTimer::timeout, this, [this] {
        if (isReady() && !m_driver.underWay())
            collectGarbage();
    });
    startBrowser();
}

// The program's end waits for the browser to close, and kills it if it must.
ChromiumBrowser::~ChromiumBrowser()
{
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->closeBrowser(ChromiumProcess::kCloseWaitMs);
        delete m_connection;
    }
    if (m_process) {
        m_process->disconnect(this);
        delete m_process;
    }
}

// --- One lookup, from the query to its report --------------------------------

void ChromiumBrowser::Navigate(std::string_view address)
{
    m_driver.navigate(address);
}

// A new record for every query: nothing of an older load counts for it. It
// is held until the page is set up, in a browser started again if it was
// let go or went away.
void ChromiumBrowser::load(std::uint64_t request, std::string_view address)
{
    const QString url = QString::fromUtf8(address.data(), qsizetype(address.size()));
    m_navigation = m_navigation.next(request, Navigation::Stage::Held, url);
    m_collectWhenIdle->stop();
    if (!m_process)
        startBrowser();
    if (isReady())
        navigateNow();
}

// The answer names the loader of the document that ends the lookup; its
// events may come before the answer or after it.
void ChromiumBrowser::navigateNow()
{
    m_navigation.stage = Navigation::Stage::Loading;
    const std::uint64_t request = m_navigation.request;
    if (m_navigation.url == blankAddress() && m_uncollectedPages >= kPagesBetweenCollections)
        collectGarbage();
    // The query's Stop has usually just stopped the page.
    if (!std::exchange(m_loadingStopped, false))
        pageCommand(QStringLiteral("Page.stopLoading"));
    pageCommand(QStringLiteral("Page.navigate"), {{"url", m_navigation.url}},
                [this, request](const QJsonObject &result, const DevToolsError &error) {
        navigated(request, result, error);
    });
    m_driver.loadIssued(request);
}

void ChromiumBrowser::navigated(std::uint64_t request, const QJsonObject &result, const DevToolsError &error)
{
    if (request != m_navigation.request || m_navigation.stage != Navigation::Stage::Loading)
        return; // overtaken, or followed by the page's own navigation
    const QString loaderId = result.value("loaderId").toString();
    if (error.failed())
        m_navigation.refused = true;
    else if (const QString errorText = result.value("errorText").toString(); !errorText.isEmpty())
        m_navigation.answerError = errorText;
    else if (loaderId.isEmpty())
        m_navigation.sameDocument = true;
    m_navigation.loaderId = loaderId;
    decideNext();
}

// Each event of the page is only written into the lookup's record; those
// that may end the load then have it decide. One handler an event; any
// other event is ignored.
void ChromiumBrowser::pageEvent(const QString &method, const QJsonObject &params)
{
    using Handler = void (ChromiumBrowser::*)(const QJsonObject &);
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("Page.lifecycleEvent"), &ChromiumBrowser::lifecycleEvent},
        {QStringLiteral("Page.frameNavigated"), &ChromiumBrowser::frameNavigated},
        {QStringLiteral("Page.navigatedWithinDocument"), &ChromiumBrowser::navigatedWithinDocument},
        {QStringLiteral("Page.frameStoppedLoading"), &ChromiumBrowser::frameStoppedLoading},
        {QStringLiteral("Network.responseReceived"), &ChromiumBrowser::responseReceived},
        {QStringLiteral("Network.loadingFailed"), &ChromiumBrowser::loadingFailed},
        {QStringLiteral("Page.javascriptDialogOpening"), &ChromiumBrowser::dialogOpening},
        {QStringLiteral("Inspector.targetCrashed"), &ChromiumBrowser::targetCrashed},
    };
    if (const Handler handler = handlers.value(method))
        (this->*handler)(params);
}

bool ChromiumBrowser::isMainFrame(const QJsonObject &params) const
{
    return params.value("frameId").toString() == mainFrame();
}

QString ChromiumBrowser::mainFrame() const
{
    return m_setup ? m_setup->targetId() : QString();
}

void ChromiumBrowser::lifecycleEvent(const QJsonObject &params)
{
    if (isMainFrame(params) && params.value("name").toString() == QLatin1String("load"))
        m_navigation.loaded.insert(params.value("loaderId").toString());
    decideNext();
}

void ChromiumBrowser::frameNavigated(const QJsonObject &params)
{
    const QJsonObject frame = params.value("frame").toObject();
    if (frame.contains("parentId"))
        return;
    // The page's address after the server's redirects; an error page's
    // is the address that failed.
    const QString unreachable = frame.value("unreachableUrl").toString();
    const bool reading = m_navigation.stage == Navigation::Stage::Reading;
    m_loadingStopped = false;
    m_navigation.commit(frame.value("loaderId").toString(),
                        unreachable.isEmpty() ? frame.value("url").toString() : unreachable);
    if (reading && m_navigation.stage == Navigation::Stage::Loading)
        m_driver.documentReplaced(m_navigation.request);
    decideNext();
}

// history.pushState: it cannot leave its origin that way.
void ChromiumBrowser::navigatedWithinDocument(const QJsonObject &params)
{
    if (isMainFrame(params))
        m_navigation.address = params.value("url").toString();
}

void ChromiumBrowser::frameStoppedLoading(const QJsonObject &params)
{
    if (isMainFrame(params))
        m_navigation.stopped = m_navigation.committed;
    decideNext();
}

// The main document's status comes from the network, not from the page: a
// server's error status with an empty body gets Chromium's own error page,
// which has no navigation timing of the server's answer to read.
void ChromiumBrowser::responseReceived(const QJsonObject &params)
{
    if (isMainFrame(params) && params.value("type").toString() == QLatin1String("Document"))
        m_navigation.statuses.insert(params.value("loaderId").toString(),
                                     params.value("response").toObject().value("status").toInt());
}

// A navigation's request id is its loader id; its resource type is not to
// be trusted here (a body that fails early is reported as "Other").
void ChromiumBrowser::loadingFailed(const QJsonObject &params)
{
    if (!params.value("canceled").toBool())
        m_navigation.failures.insert(params.value("requestId").toString(), params.value("errorText").toString());
    decideNext();
}

// Only the page's renderer went; the browser goes all the same, and the
// next query gets a fresh one, as after any failure of it.
void ChromiumBrowser::targetCrashed(const QJsonObject &)
{
    dropBrowserAndEnd(lookup::PageTextError(lookup::kRendererCrashedReason));
}

// The one place that says what comes after an event or an answer.
void ChromiumBrowser::decideNext()
{
    switch (m_navigation.decide()) {
    case Navigation::Verdict::Failed:
        end(std::u16string(), m_navigation.failure());
        break;
    case Navigation::Verdict::ReadText:
        m_driver.readText(m_navigation.request);
        break;
    case Navigation::Verdict::StillLoading:
    case Navigation::Verdict::Stale:
        break;
    }
}

// A read is stale once a later document commits or another query comes.
void ChromiumBrowser::readText(std::uint64_t request)
{
    m_navigation.stage = Navigation::Stage::Reading;
    const QString loaderId = m_navigation.loaderId;
    const auto unreadable = [this] {
        end(lookup::PageTextError(lookup::kUnreadableReason), m_navigation.statusFailure());
    };
    pageCommand(QStringLiteral("Page.createIsolatedWorld"),
                {{"frameId", mainFrame()}, {"worldName", PageSetup::worldName()}},
                [this, request, loaderId, unreadable](const QJsonObject &world, const DevToolsError &worldError) {
        if (!isCurrentRead(request, loaderId))
            return;
        if (worldError.failed()) {
            unreadable();
            return;
        }
        pageCommand(QStringLiteral("Runtime.evaluate"),
                    {{"expression", QString::fromLatin1(pagescripts::kReadBodyText)},
                     {"contextId", world.value("executionContextId")},
                     {"returnByValue", true}},
                    [this, request, loaderId, unreadable](const QJsonObject &result, const DevToolsError &error) {
            if (!isCurrentRead(request, loaderId))
                return;
            if (error.failed() || result.contains("exceptionDetails")) {
                unreadable();
                return;
            }
            const QJsonArray answer = result.value("result").toObject().value("value").toArray();
            end(std::function([answer] { return pagescripts::bodyTextOf(answer.toVariantList()); }),
                m_navigation.statusFailure());
            if (m_navigation.url == blankAddress())
                blankPageShown();
        });
    });
}

bool ChromiumBrowser::isCurrentRead(std::uint64_t request, const QString &loaderId) const
{
    return request == m_navigation.request && m_navigation.stage == Navigation::Stage::Reading
        && loaderId == m_navigation.loaderId;
}

// Said at the document the frame last committed: the one just read, or the
// error page of the address that failed.
template <typename Content>
void ChromiumBrowser::end(Content content, std::optional<lookup::LoadFailure> failure)
{
    m_navigation.stage = Navigation::Stage::Idle;
    m_driver.end(m_navigation.request, std::move(content), failure, m_navigation.address.toStdString());
}

void ChromiumBrowser::Stop()
{
    m_driver.stop();
}

void ChromiumBrowser::stopLoading()
{
    m_navigation = m_navigation.next(m_driver.current(), Navigation::Stage::Idle, {});
    if (isReady()) {
        pageCommand(QStringLiteral("Page.stopLoading"));
        m_loadingStopped = true;
    }
}

// The target is closed, which ends its renderer, and a fresh one made for
// the next lookup. Said at the document the frame last committed.
std::string ChromiumBrowser::abandonPage()
{
    m_navigation.stage = Navigation::Stage::Idle;
    discardPage();
    return m_navigation.address.toStdString();
}

// Taken by the page's own thread, between its scripts; any answer will do.
void ChromiumBrowser::probeRenderer(std::function<void()> answered)
{
    pageCommand(QStringLiteral("Runtime.evaluate"), {{"expression", "0"}, {"silent", true}},
                [answered = std::move(answered)](const QJsonObject &, const DevToolsError &) { answered(); });
}

// Held until the fresh page is set up.
void ChromiumBrowser::reloadInFreshPage()
{
    discardPage();
    m_navigation.stage = Navigation::Stage::Held;
}

// Answered at once so the page never blocks: alert closed, confirm false,
// prompt null. Leaving a page is always allowed, or a new query would wait.
void ChromiumBrowser::dialogOpening(const QJsonObject &params)
{
    const bool leaving = params.value("type").toString() == QLatin1String("beforeunload");
    pageCommand(QStringLiteral("Page.handleJavaScriptDialog"), {{"accept", leaving}});
}

// --- What the core reads -----------------------------------------------------

const std::u16string &ChromiumBrowser::PageText()
{
    return m_driver.report().pageText();
}

std::optional<lookup::LoadFailure> ChromiumBrowser::PageLoadFailure() const
{
    return m_driver.report().failure();
}

std::string ChromiumBrowser::PageAddress() const
{
    return m_driver.report().address();
}

void ChromiumBrowser::SetStatusTextHandler(StatusTextHandler handler)
{
    m_driver.setStatusTextHandler(std::move(handler));
}

qint64 ChromiumBrowser::browserProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

QString ChromiumBrowser::dataFolder() const
{
    return m_process ? m_process->dataFolder() : QString();
}

bool ChromiumBrowser::isReady() const
{
    return m_setup && m_setup->isReady();
}

// --- The browser's life ------------------------------------------------------

void ChromiumBrowser::startBrowser()
{
    m_process = new ChromiumProcess(this);
    connect(m_process, &ChromiumProcess::failed, this, &ChromiumBrowser::browserFailed);
    const std::optional<ChromiumProcess::PipeEnds> ends = m_process->start();
    if (!ends)
        return; // failed() is on its way
    m_connection = new DevToolsConnection(ends->answers, ends->commands, this);
    connect(m_process, &ChromiumProcess::failed, m_connection, &DevToolsConnection::lose);
    connect(m_connection, &DevToolsConnection::disconnected, this,
            [this] { browserFailed(ChromiumProcess::quitMessage()); });
    // Alive but of no use, it goes as one that died.
    m_connection->setAnswerLimit(m_answerLimit);
    connect(m_connection, &DevToolsConnection::unanswered, this,
            [this] { browserFailed(ChromiumProcess::noAnswerMessage()); });
    connect(m_connection, &DevToolsConnection::garbled, this,
            [this] { browserFailed(ChromiumProcess::oddAnswerMessage()); });
    m_setup = new PageSetup(m_connection);
    connect(m_setup, &PageSetup::pageEvent, this, &ChromiumBrowser::pageEvent);
    connect(m_setup, &PageSetup::ready, this, &ChromiumBrowser::pageReady);
    connect(m_setup, &PageSetup::failed, this, &ChromiumBrowser::browserFailed);
    m_setup->start();
}

void ChromiumBrowser::browserFailed(const QString &message)
{
    dropBrowserAndEnd(lookup::BrowserError(message.toStdString()));
}

void ChromiumBrowser::dropBrowserAndEnd(pagescripts::PageContent content)
{
    if (!m_process)
        return;
    dropBrowser();
    if (m_navigation.stage == Navigation::Stage::Idle)
        return;
    // No page was shown: said at the address asked for, not at none, which
    // would be taken for a detour and the error never read.
    m_navigation.address = m_navigation.url;
    end(std::move(content), std::nullopt);
}

// Ends the browser as the program's end does; nothing of it is kept, and the
// next Navigate starts another. Both go later: either may be the sender.
void ChromiumBrowser::dropBrowser()
{
    m_process->disconnect(this);
    if (m_connection) {
        m_connection->disconnect(this);
        m_setup->disconnect(this);
        m_connection->closeBrowser();
    }
    m_process->end();
    m_process = nullptr;
    m_connection = nullptr;
    m_setup = nullptr;
    m_navigation.committed.clear();
    m_navigation.address.clear();
    m_collectWhenIdle->stop();
    m_loadingStopped = false;
}

// The driver lets it go only between lookups.
void ChromiumBrowser::letGo()
{
    if (m_process)
        dropBrowser();
}

void ChromiumBrowser::pageCommand(const QString &method, const QJsonObject &params, DevToolsConnection::Reply reply)
{
    // Between a discarded page and its successor there is none.
    if (DevToolsSession *page = m_setup ? m_setup->page() : nullptr)
        page->send(method, params, std::move(reply));
}

// --- The page ----------------------------------------------------------------

void ChromiumBrowser::pageReady()
{
    if (m_navigation.stage == Navigation::Stage::Held)
        navigateNow();
    emit ready();
}

// The page stopped answering, or never got to the end of its load: its
// renderer may be stuck in a script for good. The lookups after it get a
// fresh page, held until it is set up.
void ChromiumBrowser::discardPage()
{
    if (!isReady())
        return; // still being made: nothing ran in it yet
    m_navigation.committed.clear();
    m_setup->replacePage();
}

// --- The renderer's heaps ----------------------------------------------------

// One renderer serves every lookup, and what the pages left behind stays
// in its heaps until a full collection, which it rarely makes by itself
// (some 0.6 MB a lookup). A navigation sent while it runs waits for it, so
// it never goes just before a query's: it is made once the blank page after
// a line has stood idle, or, in a row without a pause, as the line is given
// and before the blank page that follows, whose end the next query comes
// after.
void ChromiumBrowser::blankPageShown()
{
    ++m_uncollectedPages;
    m_collectWhenIdle->start();
}

void ChromiumBrowser::collectGarbage()
{
    pageCommand(QStringLiteral("HeapProfiler.collectGarbage"));
    m_uncollectedPages = 0;
}
