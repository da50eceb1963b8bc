#include "HiddenBrowser.h"

#include "EngineSetup.h"
#include "LookupPage.h"
#include "LookupProfile.h"
#include "ResultCapture.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

#include <utility>

// Qt GUI's hook for the GL context the engine shares its frames through,
// exported but declared only in its private headers; Qt's own engine
// set-up calls the same.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// Run in a script world of its own: page scripts can neither see it nor
// replace what it reads.
constexpr char kReadBodyText[] = R"(
(() => {
    const body = document.body;
    // An XML document without a style sheet is shown in the engine's own
    // tree view, whose body repeats the source as text: the page has none.
    const treeView = document.contentType !== 'text/html'
        && document.getElementById('webkit-xml-viewer-source-xml') !== null;
    if (!body || treeView)
        return ['no body'];
    const text = body.innerText;
    return typeof text === 'string' ? ['text', text] : ['not text'];
})()
)";

// The context the engine shares its frames through. AA_ShareOpenGLContexts
// would make it when the application starts, loading a GL driver before the
// window can appear; made here, it costs only the first lookup browser.
void EnsureShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext; // kept for the program's lifetime
    context->create();
    qt_gl_set_global_share_context(context);
}

// The core's addresses are percent-encoded already.
QUrl AddressUrl(std::string_view address)
{
    return QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())));
}

} // namespace

HiddenBrowser::HiddenBrowser(QWidget *parent)
    : QWebEngineView(parent)
    , m_content(lookup::PageTextError("No page has finished loading yet."))
{
    // Before the profile: it starts the engine.
    if (!EngineSetup::isPrepared()) {
        qWarning("EngineSetup::prepare() was not called before QApplication; "
                 "shader caches may be written to disk.");
        EngineSetup::requireSandboxOptOut();
    }
    EnsureShareContext();
    m_profile = new LookupProfile(this);
    m_page = new LookupPage(m_profile, this);

    resize(300, 150);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setPage(m_page);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &HiddenBrowser::loadingChanged);
    QTimer::singleShot(0, this, &HiddenBrowser::startRenderer);
}

HiddenBrowser::~HiddenBrowser()
{
    // A page must go before its profile.
    delete m_page;
}

void HiddenBrowser::Navigate(std::string_view address)
{
    ++m_request;
    m_requested = AddressUrl(address);
    // Still loading after Stop: a page being committed, such as the blank
    // reset just after a line appears. A load asked for now would go
    // unreported, so it waits for that page's end.
    m_loadWhenIdle = m_page->isLoading();
    if (!m_loadWhenIdle)
        m_page->load(m_requested);
    settleAfter(m_request);
}

void HiddenBrowser::Stop()
{
    ++m_request;
    m_requested.clear();
    m_loadWhenIdle = false;
    m_page->triggerAction(QWebEnginePage::Stop);
    settleAfter(m_request);
}

std::u16string HiddenBrowser::PageText()
{
    if (const auto *text = std::get_if<std::u16string>(&m_content))
        return *text;
    throw std::get<lookup::PageTextError>(m_content);
}

void HiddenBrowser::SetStatusTextHandler(StatusTextHandler handler)
{
    m_statusTextHandler = std::move(handler);
}

// Loading a blank page makes the engine start its renderer now, while the
// window waits for input, instead of on the first query.
void HiddenBrowser::startRenderer()
{
    if (m_request == 0)
        m_page->load(AddressUrl(lookup::kBlankAddress));
}

// The engine reports through events queued behind the calls that caused
// them. This marker is queued behind the call just made: a report that
// arrives before it was on its way already and belongs to an older load.
void HiddenBrowser::settleAfter(std::uint64_t request)
{
    QTimer::singleShot(0, this, [this, request] { m_settled = request; });
}

void HiddenBrowser::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // Under load an older load's end can arrive after the marker. An end
    // counts when it is of the address asked for, or (after a redirect)
    // once the load asked for has been seen to start. That start may come
    // before the marker, and none comes when a load replaces one still
    // going, so neither test alone will do.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (!m_requested.isEmpty() && info.url() == m_requested)
            m_started = m_request;
        return;
    }
    if (m_loadWhenIdle) {
        if (!m_page->isLoading()) {
            m_loadWhenIdle = false;
            m_page->load(m_requested);
        }
        return;
    }
    // The warm-up page reports nothing; neither does an overtaken load.
    if (m_request == 0 || m_settled != m_request)
        return;
    if (m_started != m_request && (m_requested.isEmpty() || info.url() != m_requested))
        return;
    readPageText(m_request);
}

void HiddenBrowser::readPageText(std::uint64_t request)
{
    QPointer<HiddenBrowser> self(this);
    m_page->runJavaScript(QString::fromLatin1(kReadBodyText), QWebEngineScript::ApplicationWorld,
                          [self, request](const QVariant &result) {
        // No answer at all: the document went away while being read, and
        // the load that replaced it reports in turn.
        if (!self || !result.isValid())
            return;
        const QVariantList parts = result.toList();
        const QString kind = parts.value(0).toString();
        PageContent content = lookup::PageTextError("The page's text could not be read.");
        if (kind == QLatin1String("text"))
            content = parts.value(1).toString().toStdU16String();
        else if (kind == QLatin1String("no body"))
            content = lookup::PageTextError("The page has no body to read its text from.");
        else if (kind == QLatin1String("not text"))
            content = lookup::PageTextError("The page's body text is not a string.");
        // Through the event loop: the handler may call back into the engine,
        // which must not happen from inside one of its own callbacks.
        QMetaObject::invokeMethod(
            self.data(), [self, request, content] { self->finish(request, content); },
            Qt::QueuedConnection);
    });
}

void HiddenBrowser::finish(std::uint64_t request, PageContent content)
{
    if (request != m_request)
        return; // a Navigate or Stop came after this load ended
    m_content = std::move(content);
    if (m_statusTextHandler)
        m_statusTextHandler(lookup::kCompletedStatus);
}
