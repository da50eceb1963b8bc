#include "LookupDriver.h"

#include <utility>

LookupDriver::LookupDriver(QObject *context, LookupEngine &engine, const lookup::BrowserTimes &times)
    : m_engine(engine)
    , m_report(context, [this] { ended(); })
{
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to a twentieth early
    m_timeLimit.setInterval(times.loadTimeLimit);
    QObject::connect(&m_timeLimit, &QTimer::timeout, context, [this] { timeLimitReached(); });
    m_rendererCheck.setSingleShot(true);
    m_rendererCheck.setInterval(times.rendererCheck);
    QObject::connect(&m_rendererCheck, &QTimer::timeout, context, [this] { checkRenderer(); });
    m_letGo.setSingleShot(true);
    m_letGo.setInterval(times.idleRelease);
    QObject::connect(&m_letGo, &QTimer::timeout, context, [this] { letGoWhenIdle(); });
    m_letGo.start(); // a window that is never asked anything lets it go too
}

// --- One lookup, from the query to its report --------------------------------

// A new record for every query: nothing of an older request counts for it.
void LookupDriver::navigate(std::string_view address)
{
    m_lookup = Lookup{.request = m_report.newRequest(), .stage = Stage::Loading};
    m_timeLimit.start();
    m_rendererCheck.stop();
    m_letGo.stop();
    m_engine.load(m_lookup.request, address);
}

void LookupDriver::stop()
{
    m_lookup = Lookup{.request = m_report.newRequest(), .stage = Stage::Idle};
    m_timeLimit.stop();
    m_rendererCheck.stop();
    m_letGo.start();
    m_engine.stopLoading();
}

void LookupDriver::loadIssued(std::uint64_t request)
{
    if (isLive(request))
        m_rendererCheck.start();
}

// Nothing of the load has shown yet: the server is slow, or the renderer of
// the page it leaves is stuck in a script (one that loops as the page is
// left, or ever since its text was read) and cannot take the new document,
// which then never comes. Only the first is worth waiting for. The clock
// runs on before the probe: an answer stops it, however soon it comes.
void LookupDriver::checkRenderer()
{
    if (m_lookup.stage != Stage::Loading || m_lookup.rendererStuck || m_engine.loadShown())
        return;
    if (!m_lookup.rendererAsked) {
        m_lookup.rendererAsked = true;
        const std::uint64_t request = m_lookup.request;
        m_rendererCheck.start();
        m_engine.probeRenderer([this, request] {
            if (request == m_lookup.request)
                m_rendererCheck.stop();
        });
        return;
    }
    m_lookup.rendererStuck = true;
    m_engine.reloadInFreshPage();
}

void LookupDriver::readText(std::uint64_t request)
{
    if (!isLive(request))
        return;
    m_lookup.stage = Stage::Reading;
    m_engine.readText(request);
}

void LookupDriver::documentReplaced(std::uint64_t request)
{
    if (isLive(request))
        m_lookup.stage = Stage::Loading;
}

// A load that never ends (the server or the network went silent, or a
// script holds the parser) timed out. A page that loaded and then gave no
// text has a renderer that does not answer: a script that never ends, or
// one that opens dialog after dialog. Either way that renderer may be stuck
// for good, and the page goes with it.
void LookupDriver::timeLimitReached()
{
    if (!underWay())
        return;
    using Kind = lookup::LoadFailure::Kind;
    const Kind kind = m_lookup.stage == Stage::Reading ? Kind::Unresponsive : Kind::TimedOut;
    const std::uint64_t request = m_lookup.request;
    std::string address = m_engine.abandonPage();
    end(request, std::u16string(), lookup::LoadFailure{kind, 0}, std::move(address));
}

void LookupDriver::end(std::uint64_t request, pagescripts::PageContent content,
                       std::optional<lookup::LoadFailure> failure, std::string address)
{
    if (close(request))
        m_report.end(request, std::move(content), failure, std::move(address));
}

void LookupDriver::end(std::uint64_t request, std::function<pagescripts::PageContent()> content,
                       std::optional<lookup::LoadFailure> failure, std::string address)
{
    if (close(request))
        m_report.end(request, std::move(content), failure, std::move(address));
}

// The one place that says whether an end still counts.
bool LookupDriver::close(std::uint64_t request)
{
    if (!isLive(request))
        return false;
    m_lookup.stage = Stage::Idle;
    m_timeLimit.stop();
    m_rendererCheck.stop();
    return true;
}

// The end was reported: the idle clock runs from here to the next query.
void LookupDriver::ended()
{
    m_letGo.start();
    m_engine.lookupEnded();
}

// --- The browser's idle ------------------------------------------------------

// A lookup under way is never cut off: the clock runs only from the end of
// one (or a Stop) to the next query.
void LookupDriver::letGoWhenIdle()
{
    if (!underWay())
        m_engine.letGo();
}

void LookupDriver::setStatusTextHandler(lookup::LookupBrowser::StatusTextHandler handler)
{
    m_report.setStatusTextHandler(std::move(handler));
}
