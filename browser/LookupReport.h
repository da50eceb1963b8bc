#pragma once

#include "LookupBrowser.h"
#include "PageScripts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QObject;

// What every binding reports the same way. Each Navigate and Stop is a new
// request, which makes the end of any older one stale; the end of the
// current one is kept for the core to read, and "完成" said of it from a
// queued call: the handler may call back into the browser, which must not
// happen from inside the engine's own callbacks.
class LookupReport {
public:
    // Calls ended as a request's end is kept, before the handler hears of it.
    LookupReport(QObject *context, std::function<void()> ended);

    // The one maker of request ids, as ends are checked against them here:
    // one for each Navigate and Stop.
    std::uint64_t newRequest() { return ++m_request; }
    // Dropped on delivery when another request came meanwhile.
    void end(std::uint64_t request, pagescripts::PageContent content, std::optional<lookup::LoadFailure> failure,
             std::string address);
    // The same, with the content made off the window's thread: the text of
    // a huge page takes a while to convert. The lookup has ended all the same.
    void end(std::uint64_t request, std::function<pagescripts::PageContent()> content,
             std::optional<lookup::LoadFailure> failure, std::string address);

    // As the lookup browser answers them.
    const std::u16string &pageText() const;
    std::optional<lookup::LoadFailure> failure() const { return m_failure; }
    std::string address() const { return m_address; }
    void setStatusTextHandler(lookup::LookupBrowser::StatusTextHandler handler);

private:
    void deliver(std::uint64_t request, pagescripts::PageContent content, std::optional<lookup::LoadFailure> failure,
                 std::string address);

    QObject *m_context;
    std::function<void()> m_ended;
    lookup::LookupBrowser::StatusTextHandler m_statusTextHandler;
    std::uint64_t m_request = 0;
    pagescripts::PageContent m_content;
    std::optional<lookup::LoadFailure> m_failure;
    std::string m_address; // of the page that last finished
};
