/*
 * Keeps the newest address and the status handler until Attach supplies a browser. Until then
 * there is no page: reading its text throws, while the failure and the address come back empty.
 * Afterwards calls are forwarded.
 */
#include "DeferredBrowser.h"

namespace lookup {

void DeferredBrowser::Attach(LookupBrowser &target)
{
    m_target = &target;
    // Set before the navigation, so the held query's first status changes are heard.
    m_target->SetStatusTextHandler(std::move(m_handler));
    if (m_pending) {
        m_target->Stop();
        m_target->Navigate(*m_pending);
        m_pending.reset();
    }
}

void DeferredBrowser::Navigate(std::string_view address)
{
    if (m_target)
        m_target->Navigate(address);
    else
        m_pending = std::string(address);
}

void DeferredBrowser::Stop()
{
    // Before Attach, a stop simply forgets the held query.
    if (m_target)
        m_target->Stop();
    else
        m_pending.reset();
}

const std::u16string &DeferredBrowser::PageText()
{
    if (!m_target)
        throw PageTextError(kNoPageYetReason);
    return m_target->PageText();
}

std::optional<LoadFailure> DeferredBrowser::PageLoadFailure() const
{
    return m_target ? m_target->PageLoadFailure() : std::nullopt;
}

std::string DeferredBrowser::PageAddress() const
{
    return m_target ? m_target->PageAddress() : std::string();
}

void DeferredBrowser::SetStatusTextHandler(StatusTextHandler handler)
{
    if (m_target)
        m_target->SetStatusTextHandler(std::move(handler));
    else
        m_handler = std::move(handler);
}

} // namespace lookup
