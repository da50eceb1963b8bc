#include "WebEngineBrowser.h"

#include "EngineSetup.h"
#include "LookupPage.h"
#include "LookupProfile.h"
#include "PageScripts.h"
#include "ResultCapture.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

#include <cstring>
#include <type_traits>
#include <utility>

// Qt GUI's hook for the GL context the engine shares its frames through,
// exported but declared only in its private headers; Qt's own engine
// set-up calls the same.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// Qt 6.4's engine reads the shared GL context's format as it starts, even
// for a page that no view ever shows, and crashes when there is none; a
// program that links the engine gets it made at start-up, but one that
// loads it as a module must make it itself. Made here, it costs only the
// first lookup browser, not the window's start.
void EnsureShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext; // kept for the program's lifetime
    context->create();
    qt_gl_set_global_share_context(context);
}

// Chromium's net::ERR_ABORTED, as the engine gives it.
constexpr int kAborted = -3;

// What the engine says of a load that has only started.
constexpr int kStartedProgress = 10;

// No results page comes near this; the renderer that showed a text this
// long holds its memory (some 700 MB after 50 MB) long after the page has
// gone, so the page goes with it once its lookup has ended.
constexpr std::size_t kHugeText = std::size_t(1) << 22;

// The core's addresses are percent-encoded already.
QUrl AddressUrl(std::string_view address)
{
    return QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())));
}

// Chromium's end of a renderer it could not start, which Qt 6.4 passes on
// under none of its own names (as -1, exit code 1002): the others are of
// one that ran.
bool couldNotStart(std::underlying_type_t<QWebEnginePage::RenderProcessTerminationStatus> status)
{
    return status != QWebEnginePage::NormalTerminationStatus && status != QWebEnginePage::AbnormalTerminationStatus
        && status != QWebEnginePage::CrashedTerminationStatus && status != QWebEnginePage::KilledTerminationStatus;
}

// A load cancelled before it ended: by a Stop, another navigation, or for
// want of a document to show.
bool isStopped(const QWebEngineLoadingInfo &info)
{
    return info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
        || (info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain && info.errorCode() == kAborted);
}

// What a failed load tells the user. A page the server answered with an
// error status has still loaded, and its text is read.
std::optional<lookup::LoadFailure> LoadFailureOf(const QWebEngineLoadingInfo &info)
{
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::NoErrorDomain:
        return std::nullopt;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        // The engine names the status of every page here, 200 included.
        if (info.errorCode() < 400)
            return std::nullopt;
        return lookup::LoadFailure{lookup::LoadFailure::Kind::HttpStatus, info.errorCode()};
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return lookup::LoadFailure{lookup::LoadFailure::Kind::Certificate, 0};
    default:
        break;
    }
    // The engine names its network errors as Chromium does.
    if (auto failure = lookup::NetErrorFailure(info.errorString().toStdString()))
        return failure;
    return info.errorCode() == kAborted // a stop, no failure
        ? std::nullopt
        : std::optional(lookup::LoadFailure{lookup::LoadFailure::Kind::Network, 0});
}

} // namespace

WebEngineBrowser::WebEngineBrowser(const lookup::BrowserTimes &times, QObject *parent)
    : QObject(parent)
    , m_driver(this, *this, times)
{
    // Before the profile: it starts the engine.
    if (!EngineSetup::isPrepared()) {
        qWarning("EngineSetup::prepare() was not called before QApplication; "
                 "shader caches may be written to disk.");
        EngineSetup::requireSandboxOptOut();
    }
    EnsureShareContext();
    m_profile = new LookupProfile(this);
    makePage();

    QTimer::singleShot(0, this, &WebEngineBrowser::startRenderer);
}

WebEngineBrowser::~WebEngineBrowser()
{
    // A page must go before its profile.
    delete m_page;
}

void WebEngineBrowser::makePage()
{
    m_page = new LookupPage(m_profile, this);
    // Without a view a page counts as hidden, and the engine slows a hidden
    // page's timers to once a second; nobody sees it either way.
    m_page->setVisible(true);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineBrowser::loadingChanged);
    connect(m_page, &LookupPage::mainFrameNavigation, this, &WebEngineBrowser::mainFrameNavigation);
    // Handled from the event loop: the page goes in answer, which it must
    // not from its own signal. The status is taken by reference and read as
    // its number: a launch failure is none of the enum's values, and copying
    // or loading it as one would be undefined.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page = QPointer<LookupPage>(m_page)](const QWebEnginePage::RenderProcessTerminationStatus &status) {
                std::underlying_type_t<QWebEnginePage::RenderProcessTerminationStatus> number = 0;
                std::memcpy(&number, &status, sizeof number);
                QMetaObject::invokeMethod(this, [this, page, unstartable = couldNotStart(number)] {
                    if (page && page == m_page)
                        rendererGone(unstartable);
                }, Qt::QueuedConnection);
            });
    // Past its start the progress is the renderer's own report on the new document.
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (progress > kStartedProgress && m_started == m_driver.current())
            m_loadShown = m_started;
    });
}

QWebEnginePage *WebEngineBrowser::page() const
{
    return m_page;
}

void WebEngineBrowser::Navigate(std::string_view address)
{
    m_driver.navigate(address);
}

void WebEngineBrowser::load(std::uint64_t request, std::string_view address)
{
    m_requested = AddressUrl(address);
    if (!m_page)
        makePage();
    // Still loading after Stop: a page being committed, such as the blank
    // reset just after a line appears. A load asked for now would go
    // unreported, so it waits for that page's end.
    m_loadWhenIdle = m_page->isLoading();
    if (!m_loadWhenIdle)
        loadRequested();
    m_driver.loadIssued(request);
    settleAfter(request);
}

void WebEngineBrowser::Stop()
{
    m_driver.stop();
}

void WebEngineBrowser::stopLoading()
{
    m_requested.clear();
    m_loadWhenIdle = false;
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    settleAfter(m_driver.current());
}

const std::u16string &WebEngineBrowser::PageText()
{
    return m_driver.report().pageText();
}

std::optional<lookup::LoadFailure> WebEngineBrowser::PageLoadFailure() const
{
    return m_driver.report().failure();
}

std::string WebEngineBrowser::PageAddress() const
{
    return m_driver.report().address();
}

void WebEngineBrowser::SetStatusTextHandler(StatusTextHandler handler)
{
    m_driver.setStatusTextHandler(std::move(handler));
}

void WebEngineBrowser::loadRequested()
{
    m_shownBefore = shownEntry();
    m_page->load(m_requested);
}

// Every document the frame commits makes or renews its history entry, the
// same address loaded again included.
WebEngineBrowser::ShownEntry WebEngineBrowser::shownEntry() const
{
    const QWebEngineHistory *history = m_page->history();
    const QWebEngineHistoryItem item = history->currentItem();
    return {history->count(), history->currentItemIndex(), item.isValid() ? item.lastVisited() : QDateTime()};
}

// Loading a blank page makes the engine start its renderer now, while the
// window waits for input, instead of on the first query.
void WebEngineBrowser::startRenderer()
{
    if (m_driver.current() == 0)
        m_page->load(AddressUrl(lookup::kBlankAddress));
}

// The engine reports through events queued behind the calls that caused
// them. This marker is queued behind the call just made: a report that
// arrives before it was on its way already and belongs to an older load.
void WebEngineBrowser::settleAfter(std::uint64_t request)
{
    QTimer::singleShot(0, this, [this, request] { m_settled = request; });
}

void WebEngineBrowser::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // Under load an older load's end can arrive after the marker. An end
    // counts when it is of the address asked for, or (after a redirect)
    // once the load asked for has been seen to start. That start may come
    // before the marker, and none comes when a load replaces one still
    // going, so neither test alone will do.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (!m_requested.isEmpty() && info.url() == m_requested)
            m_started = m_driver.current();
        return;
    }
    if (m_loadWhenIdle) {
        if (!m_page->isLoading()) {
            m_loadWhenIdle = false;
            loadRequested();
        }
        return;
    }
    // The warm-up page reports nothing; neither does an overtaken load, nor
    // one whose lookup has ended.
    const std::uint64_t request = m_driver.current();
    if (!m_driver.isLive(request) || m_settled != request)
        return;
    if (m_started != request && (m_requested.isEmpty() || info.url() != m_requested))
        return;
    // Taken over by a navigation of the document shown before: this end is
    // that navigation's. A load that failed with no error at all was taken
    // down by one as it went out, which went nowhere either. Nothing else
    // will load the address; asked for again in the same page, the same
    // script could take it down again.
    const bool failedSilently = info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain;
    if (m_reloaded != request && (failedSilently || (m_takenOver == request && info.url() != m_requested))) {
        m_reloaded = request;
        reloadPastPage(request);
        return;
    }
    // Stopped with no document of its own (an answer without content, a
    // download): the frame still shows an earlier page, which answers
    // nothing of this query. A navigation of the page's own that stopped
    // ours has a load still going, whose end counts instead.
    if (isStopped(info) && !m_driver.isReading(request) && shownEntry() == m_shownBefore) {
        if (m_page->isLoading())
            return;
        m_driver.end(request, std::u16string(), lookup::LoadFailure{lookup::LoadFailure::Kind::Network, 0}, {});
        return;
    }
    const std::optional<lookup::LoadFailure> failure = LoadFailureOf(info);
    if (failure && failure->kind != lookup::LoadFailure::Kind::HttpStatus) {
        // No server page to read, only the engine's own error page, which
        // reports in turn: this request is over.
        m_driver.end(request, std::u16string(), failure, {});
        return;
    }
    m_loadFailure = failure;
    m_driver.readText(request);
}

// Until the request's document comes, the frame's only document is the one
// shown before: a main-frame navigation that is neither ours nor a server's
// redirect of ours is that document's own, and takes our load over.
void WebEngineBrowser::mainFrameNavigation(const QUrl &url, QWebEnginePage::NavigationType type)
{
    const std::uint64_t request = m_driver.current();
    if (!m_driver.isLive(request) || m_driver.isReading(request) || m_loadWhenIdle)
        return;
    if (url == m_requested || type == QWebEnginePage::NavigationTypeRedirect || shownEntry() != m_shownBefore)
        return;
    m_takenOver = request;
}

// Called from the page's own signal, which the page must not go inside:
// nothing more of it counts from here, and it goes from the event loop.
// Whatever was asked for by then loads in the fresh page.
void WebEngineBrowser::reloadPastPage(std::uint64_t request)
{
    m_page->disconnect(this);
    QTimer::singleShot(0, this, [this, request, page = QPointer<LookupPage>(m_page)] {
        if (!page || page != m_page) // replaced meanwhile
            return;
        if (m_driver.isLive(m_driver.current()) && !m_requested.isEmpty())
            reloadInFreshPage();
        else
            replacePage(request);
    });
}

// The page goes before the next is made, so the engine ends its renderer
// instead of handing the next page to it.
std::string WebEngineBrowser::abandonPage()
{
    replacePage(m_driver.current());
    return {};
}

// The lookup is over and its page, with the renderer that holds it, goes:
// the next lookup gets a fresh one.
void WebEngineBrowser::replacePage(std::uint64_t request)
{
    m_requested.clear();
    m_loadWhenIdle = false;
    dropPage();
    makePage();
    settleAfter(request);
}

// The renderer that showed the page crashed or was killed: no load of it
// will end, and the lookup under way says so at once. A fresh page serves
// the next one.
//
// One that could not be started says so. The engine starts every page's
// renderer, whatever its profile, through helpers of its own made once as
// it starts; once they are gone (killed, say) no new profile or page gets
// one, and only a new run of the program does. The next lookup tries
// again all the same, in case the start failed for a moment only.
void WebEngineBrowser::rendererGone(bool unstartable)
{
    if (!m_driver.underWay()) {
        dropPage();
        return;
    }
    const std::uint64_t request = m_driver.current();
    // Said at the address asked for: at none it would be taken for a detour.
    std::string address = m_requested.toEncoded().toStdString();
    replacePage(request);
    const char *reason = unstartable ? lookup::kRendererUnavailableReason : lookup::kRendererCrashedReason;
    m_driver.end(request, lookup::PageTextError(reason), std::nullopt, std::move(address));
}

bool WebEngineBrowser::loadShown() const
{
    return m_loadShown == m_driver.current();
}

// Run by the page's own thread, between its scripts; any answer will do.
void WebEngineBrowser::probeRenderer(std::function<void()> answered)
{
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [self, answered = std::move(answered)](const QVariant &) {
        if (self)
            answered();
    });
}

void WebEngineBrowser::reloadInFreshPage()
{
    m_loadWhenIdle = false;
    dropPage();
    makePage();
    loadRequested();
}

// The engine ends the page's renderer once no page is left in it; the next
// Navigate makes a page if there is none.
void WebEngineBrowser::dropPage()
{
    m_page->disconnect(this);
    delete m_page;
    m_page = nullptr;
}

// The driver lets it go only between lookups.
void WebEngineBrowser::letGo()
{
    if (m_page)
        dropPage();
}

void WebEngineBrowser::readText(std::uint64_t request)
{
    m_readText.clear();
    readSlice(request, m_loadFailure, 0);
}

// The engine converts each answer on the window's thread: a slice at a
// time keeps a huge page's text from holding the window.
void WebEngineBrowser::readSlice(std::uint64_t request, std::optional<lookup::LoadFailure> failure, qsizetype from)
{
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(pagescripts::readBodyTextFrom(from), QWebEngineScript::ApplicationWorld,
                          [self, request, failure, from](const QVariant &result) {
        // No answer at all, or the text gone: the document went away while
        // being read, and the load that replaced it reports in turn.
        if (!self || !result.isValid() || !self->m_driver.isLive(request))
            return;
        pagescripts::TextSlice slice = pagescripts::textSliceOf(result, from);
        switch (slice.kind) {
        case pagescripts::TextSlice::Kind::Gone:
            return;
        case pagescripts::TextSlice::Kind::Ended:
            self->endRead(request, std::move(slice.ended), failure);
            return;
        case pagescripts::TextSlice::Kind::Slice:
            break;
        }
        std::u16string &text = self->m_readText;
        if (from == 0) {
            text.reserve(std::size_t(slice.length));
            self->m_dropPage = std::size_t(slice.length) >= kHugeText;
        }
        text.append(reinterpret_cast<const char16_t *>(slice.text.utf16()), std::size_t(slice.text.size()));
        if (slice.next < slice.length)
            self->readSlice(request, failure, slice.next);
        else
            self->endRead(request, std::exchange(text, {}), failure);
    });
}

// Said at the document just read, after the server's redirects and its own navigations.
void WebEngineBrowser::endRead(std::uint64_t request, pagescripts::PageContent content,
                               std::optional<lookup::LoadFailure> failure)
{
    m_driver.end(request, std::move(content), failure, m_page->url().toEncoded().toStdString());
}

void WebEngineBrowser::lookupEnded()
{
    if (std::exchange(m_dropPage, false))
        dropPage();
}
