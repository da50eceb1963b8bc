#include "Lookup.h"

#include "LookupStatus.h"

#include <utility>

namespace lookup {

Lookup::Lookup(LookupBrowser &browser, ResultsList &results, SameLine sameLine, StatusLine &status)
    : m_browser(browser)
    , m_capture(browser, results, std::move(sameLine))
    , m_status(status)
{
}

QueryOutcome Lookup::Query(std::u16string_view number)
{
    const QueryOutcome outcome = SubmitQuery(number, m_browser);
    if (outcome == QueryOutcome::Started) {
        m_number = std::u16string(number);
        m_address = SearchAddress(number);
        m_status.Show(LoadingStatus(number));
        m_status.OfferAddress({});
    }
    return outcome;
}

CaptureOutcome Lookup::StatusTextChange(std::u16string_view statusText)
{
    const CaptureOutcome outcome = Capture(statusText);
    if (!m_number || outcome == CaptureOutcome::NotFinished)
        return outcome;
    const std::optional<LoadFailure> failure = m_browser.PageLoadFailure();
    const bool lined = outcome == CaptureOutcome::Appended || outcome == CaptureOutcome::Repeat;
    // A line says no offline answer: the tables are asked only without one,
    // and need not even be loaded for a lookup that gives its line.
    const std::u16string place = lined ? std::u16string() : OfflineAnswer();
    m_status.Show(OutcomeStatus(outcome, m_capture.Candidate(), m_capture.DetourAddress(), failure, place));
    if (!lined)
        m_status.Abridge(ShortReason(outcome, failure), place);
    m_status.OfferAddress(lined ? std::string_view() : std::string_view(m_address));
    // After a line the browser goes to the blank page, which is no lookup.
    // Otherwise it stays on the page, and a later end of it may still add one.
    if (outcome == CaptureOutcome::Appended)
        m_number.reset();
    return outcome;
}

CaptureOutcome Lookup::Capture(std::u16string_view statusText)
{
    try {
        return m_capture.StatusTextChange(statusText);
    } catch (const PageTextError &error) {
        if (std::exchange(m_number, std::nullopt)) {
            m_status.Show(ReadErrorStatus(error));
            m_status.OfferAddress(m_address);
        }
        throw;
    }
}

void Lookup::Clear()
{
    m_capture.Clear();
}

std::u16string Lookup::OfflineAnswer() const
{
    return m_geocoder && m_number ? m_geocoder->Describe(*m_number) : std::u16string();
}

} // namespace lookup
