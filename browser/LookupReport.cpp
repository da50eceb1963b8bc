#include "LookupReport.h"

#include "ResultCapture.h"

#include <QMetaObject>
#include "JoinedThreads.h"
#include "OffThread.h"

#include <QObject>

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A text this long has been through several buffers of its size (the
// message, its parse, its conversion) on more than one thread.
constexpr std::size_t kLargeText = std::size_t(1) << 20;

std::size_t textLength(const pagescripts::PageContent &content)
{
    const auto *text = std::get_if<std::u16string>(&content);
    return text ? text->size() : 0;
}

// glibc keeps what such buffers freed in each thread's arena for later use,
// and the program would hold a huge page's memory for the rest of the run:
// it is handed back, off the window's thread.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    runJoined("quorvane-trim", [] { ::malloc_trim(0); });
#endif
}

} // namespace

LookupReport::LookupReport(QObject *context, std::function<void()> ended)
    : m_context(context)
    , m_ended(std::move(ended))
    , m_content(lookup::PageTextError(lookup::kNoPageYetReason))
{
}

void LookupReport::end(std::uint64_t request, pagescripts::PageContent content,
                       std::optional<lookup::LoadFailure> failure, std::string address)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, request, content = std::move(content), failure, address = std::move(address)]() mutable {
            deliver(request, std::move(content), failure, std::move(address));
        },
        Qt::QueuedConnection);
}

void LookupReport::end(std::uint64_t request, std::function<pagescripts::PageContent()> content,
                       std::optional<lookup::LoadFailure> failure, std::string address)
{
    runOffThread<pagescripts::PageContent>(
        m_context, std::move(content),
        [this, request, failure, address = std::move(address)](pagescripts::PageContent made) mutable {
            deliver(request, std::move(made), failure, std::move(address));
        });
}

void LookupReport::deliver(std::uint64_t request, pagescripts::PageContent content,
                           std::optional<lookup::LoadFailure> failure, std::string address)
{
    if (request != m_request) {
        if (textLength(content) >= kLargeText) {
            content = std::u16string();
            releaseFreedMemory();
        }
        return;
    }
    // Once the handler is done with it too: what the capture made of the
    // text is freed by then, also when it throws.
    struct ReleaseAfter {
        bool large;
        ~ReleaseAfter()
        {
            if (large)
                releaseFreedMemory();
        }
    } release{textLength(content) >= kLargeText || textLength(m_content) >= kLargeText};
    m_content = std::move(content);
    m_failure = failure;
    m_address = std::move(address);
    if (m_ended)
        m_ended();
    if (m_statusTextHandler)
        m_statusTextHandler(lookup::kCompletedStatus);
}

const std::u16string &LookupReport::pageText() const
{
    if (const auto *text = std::get_if<std::u16string>(&m_content))
        return *text;
    if (const auto *error = std::get_if<lookup::BrowserError>(&m_content))
        throw *error;
    throw std::get<lookup::PageTextError>(m_content);
}

void LookupReport::setStatusTextHandler(lookup::LookupBrowser::StatusTextHandler handler)
{
    m_statusTextHandler = std::move(handler);
}
