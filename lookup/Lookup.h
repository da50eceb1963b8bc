#pragma once

#include "LookupBrowser.h"
#include "OfflineGeocoder.h"
#include "QueryRules.h"
#include "ResultCapture.h"
#include "ResultsList.h"

#include <optional>
#include <string>
#include <string_view>

namespace lookup {

// The window's status bar: one line, replaced by the next.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void Show(std::u16string_view text) = 0;
    // After a lookup that ended without a line: the search address it sent,
    // for the user to open in their own browser. Empty: nothing to open
    // (a query loads, or the lookup found its line). Follows each Show.
    virtual void OfferAddress(std::string_view address) = 0;
    // After the line of a lookup without a line: what it comes down to, the
    // reason in a few words and the offline place (either may be empty),
    // for a bar too narrow for the whole line. Comes between the Show it
    // abridges and its OfferAddress.
    virtual void Abridge(std::u16string_view reason, std::u16string_view place) = 0;
};

// One lookup from the query to the line it adds, and the status line that
// says how it ended. Only the latest query reports: a page of an older one,
// or the blank page after a line, says nothing.
class Lookup {
public:
    Lookup(LookupBrowser &browser, ResultsList &results, SameLine sameLine, StatusLine &status);

    // The offline answer for pages without a location, asked for nothing
    // else; may come later than the first query, and may be null.
    void SetGeocoder(const OfflineGeocoder *geocoder) { m_geocoder = geocoder; }

    // The query command.
    QueryOutcome Query(std::u16string_view number);
    // Every status-text change of the browser. A page that cannot be read
    // is said on the status line, then thrown on for the error box.
    CaptureOutcome StatusTextChange(std::u16string_view statusText);
    // The clear command.
    void Clear();

private:
    CaptureOutcome Capture(std::u16string_view statusText);
    std::u16string OfflineAnswer() const;

    LookupBrowser &m_browser;
    ResultCapture m_capture;
    StatusLine &m_status;
    const OfflineGeocoder *m_geocoder = nullptr;
    std::optional<std::u16string> m_number; // of the query still to report
    std::string m_address;                  // the search address of the latest query
};

} // namespace lookup
