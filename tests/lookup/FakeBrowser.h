#pragma once

#include "LookupBrowser.h"
#include "MemoryResults.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// Stand-ins for the window's browser and results box, recording what the
// core asks of them.
class FakeBrowser : public lookup::LookupBrowser {
public:
    static constexpr char kSearchPage[] = "https://www.baidu.com/s?wd=13800138000";

    std::optional<std::u16string> pageText = std::u16string();
    std::optional<lookup::LoadFailure> loadFailure;
    std::string pageAddress = kSearchPage; // where the page ended up
    std::exception_ptr readError; // thrown by PageText instead of any text, when set
    std::vector<std::string> calls;
    int pageReads = 0;

    void Navigate(std::string_view address) override
    {
        ++load;
        calls.push_back("Navigate " + std::string(address));
    }
    void Stop() override
    {
        ++load;
        calls.push_back("Stop");
    }
    const std::u16string &PageText() override
    {
        ++pageReads;
        if (readError)
            std::rethrow_exception(readError);
        if (!pageText)
            throw lookup::PageTextError(lookup::kNoBodyReason);
        return *pageText;
    }
    std::optional<lookup::LoadFailure> PageLoadFailure() const override { return loadFailure; }
    std::string PageAddress() const override { return pageAddress; }
    void SetStatusTextHandler(StatusTextHandler handler) override { this->handler = std::move(handler); }

    // The load going on now, to end later with EndLoad.
    std::uint64_t CurrentLoad() const { return load; }
    // Ends a load with its page as a real browser does: "完成" once the text
    // is kept. A load that a later Navigate or Stop overtook ends unreported.
    void EndLoad(std::uint64_t which, std::optional<std::u16string> text,
                 std::optional<lookup::LoadFailure> failure = std::nullopt, std::string address = kSearchPage)
    {
        if (which != load)
            return;
        pageText = std::move(text);
        loadFailure = failure;
        pageAddress = std::move(address);
        if (handler)
            handler(u"完成");
    }

    StatusTextHandler handler;

private:
    std::uint64_t load = 0; // counts Navigate and Stop calls
};

