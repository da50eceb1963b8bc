#pragma once

#include "LookupBrowser.h"
#include "ResultsList.h"

#include <optional>
#include <string>
#include <vector>

// Stand-ins for the window's browser and results box, recording what the
// core asks of them.
class FakeBrowser : public lookup::LookupBrowser {
public:
    std::optional<std::u16string> pageText = std::u16string();
    std::optional<lookup::LoadFailure> loadFailure;
    std::vector<std::string> calls;
    int pageReads = 0;

    void Navigate(std::string_view address) override { calls.push_back("Navigate " + std::string(address)); }
    void Stop() override { calls.push_back("Stop"); }
    std::u16string PageText() override
    {
        ++pageReads;
        if (!pageText)
            throw lookup::PageTextError(lookup::kNoBodyReason);
        return *pageText;
    }
    std::optional<lookup::LoadFailure> PageLoadFailure() const override { return loadFailure; }
    void SetStatusTextHandler(StatusTextHandler handler) override { this->handler = std::move(handler); }

    StatusTextHandler handler;
};

class MemoryResults : public lookup::ResultsList {
public:
    std::vector<std::u16string> lines;

    std::vector<std::u16string> Lines() const override { return lines; }
    void Add(std::u16string_view line) override { lines.emplace_back(line); }
    void Clear() override { lines.clear(); }
};
