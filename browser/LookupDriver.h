#pragma once

#include "BrowserTimes.h"
#include "LookupBrowser.h"
#include "LookupReport.h"
#include "PageScripts.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QObject;

// What an engine does for a lookup, called by the LookupDriver, which alone
// decides when. What the engine then finds it tells the driver: its load
// under way (loadIssued), ended with a document (readText), its text (end).
class LookupEngine {
public:
    virtual ~LookupEngine() = default;

    // The request's address, to load in the page; a page not set up yet
    // holds it.
    virtual void load(std::uint64_t request, std::string_view address) = 0;
    // A Stop: whatever the page still loads is of no lookup.
    virtual void stopLoading() = 0;
    // The request's load ended with a document: its text is read, and
    // given to the driver's end().
    virtual void readText(std::uint64_t request) = 0;
    // The lookup reached its time limit and is over: its page goes, and the
    // renderer with it, however busy a page's script keeps it. Returns the
    // address the lookup is said to have ended at.
    virtual std::string abandonPage() = 0;
    // Whether anything of the request's load has shown: the renderer took it.
    virtual bool loadShown() const = 0;
    // Asks the page's renderer for any answer at all, and calls answered on it.
    virtual void probeRenderer(std::function<void()> answered) = 0;
    // The renderer never answered: the same load, once more, in a fresh page.
    virtual void reloadInFreshPage() = 0;
    // The browser stood idle for the times' idle release: it goes, or its
    // page does, and the next load starts it again.
    virtual void letGo() = 0;
    // The end of a lookup has been reported.
    virtual void lookupEnded() {}

protected:
    LookupEngine() = default;
    LookupEngine(const LookupEngine &) = default;
    LookupEngine &operator=(const LookupEngine &) = default;
};

// One lookup's life, whatever the engine: each Navigate or Stop is a new
// request with a record of its own, and the driver's three clocks run
// against it: the time limit from the query to its end, the renderer check
// from the load to anything of it shown, and the idle let-go from the end
// (or a Stop) to the next query. An end is reported only for the request
// under way, once; any other is stale and dropped here, as is an engine's
// late word of it.
class LookupDriver {
public:
    LookupDriver(QObject *context, LookupEngine &engine, const lookup::BrowserTimes &times);

    // The query and its report, from the one to the other.
    void navigate(std::string_view address);
    void stop();
    // The engine has the request's load under way: the renderer check runs
    // from here.
    void loadIssued(std::uint64_t request);
    // The request's load ended with a document to read.
    void readText(std::uint64_t request);
    // A document of the page's own took the request over before its text
    // was read: its load is waited for again.
    void documentReplaced(std::uint64_t request);
    // The request's end: dropped unless it is still under way.
    void end(std::uint64_t request, pagescripts::PageContent content, std::optional<lookup::LoadFailure> failure,
             std::string address);
    // The same, with the content made off the window's thread.
    void end(std::uint64_t request, std::function<pagescripts::PageContent()> content,
             std::optional<lookup::LoadFailure> failure, std::string address);

    // The newest request, 0 before the first.
    std::uint64_t current() const { return m_lookup.request; }
    // Whether the request is the one under way: not overtaken, not ended.
    bool isLive(std::uint64_t request) const { return request == m_lookup.request && underWay(); }
    bool underWay() const { return m_lookup.stage != Stage::Idle; }
    // Whether the request's text is being read.
    bool isReading(std::uint64_t request) const { return request == m_lookup.request && m_lookup.stage == Stage::Reading; }

    const LookupReport &report() const { return m_report; }
    void setStatusTextHandler(lookup::LookupBrowser::StatusTextHandler handler);

private:
    enum class Stage {
        Idle,    // ended, stopped, or none yet
        Loading, // asked for, no text read yet
        Reading, // loaded; its text is being read
    };
    // The driver's record of one request.
    struct Lookup {
        std::uint64_t request = 0;
        Stage stage = Stage::Idle;
        bool rendererAsked = false; // its page's renderer was probed
        bool rendererStuck = false; // the probe went unanswered, and a fresh page took the load over
    };

    bool close(std::uint64_t request);
    void timeLimitReached();
    void checkRenderer();
    void ended();
    void letGoWhenIdle();

    LookupEngine &m_engine;
    LookupReport m_report;
    Lookup m_lookup;
    QTimer m_timeLimit; // from the query to its end
    QTimer m_rendererCheck; // from a load to probing its page's renderer, and on to the answer
    QTimer m_letGo; // from the end of a lookup to letting the browser go
};
