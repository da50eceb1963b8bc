#pragma once

#include "LookupBrowser.h"

#include <optional>
#include <string>

namespace lookup {

// Stands in for the lookup browser until the engine is up, so the window can
// appear first. A query made before then is held and started on Attach;
// afterwards every call goes straight through.
class DeferredBrowser : public LookupBrowser {
public:
    // The target must outlive this object.
    void Attach(LookupBrowser &target);

    void Navigate(std::string_view address) override;
    void Stop() override;
    const std::u16string &PageText() override;
    std::optional<LoadFailure> PageLoadFailure() const override;
    std::string PageAddress() const override;
    void SetStatusTextHandler(StatusTextHandler handler) override;

private:
    LookupBrowser *m_target = nullptr;
    std::optional<std::string> m_pending;
    StatusTextHandler m_handler;
};

} // namespace lookup
