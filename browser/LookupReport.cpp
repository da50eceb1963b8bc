#include "LookupReport.h"

#include "ResultCapture.h"

#include <QMetaObject>
#include "OffThread.h"

#include <QObject>

#include <utility>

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
    if (request != m_request)
        return;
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
