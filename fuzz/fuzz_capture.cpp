// Result capture over arbitrary pages and status texts, several per input, so
// repeats, clears and resets meet each other. Aborts when a line is appended
// that a lookup could not have produced, or the browser is left in the wrong
// state.
//
// Input: records separated by byte FF (never part of UTF-8). A record is
//   empty             the user clears the list
//   FC line           the user types a line into the list
//   status FE page    a status-text change while the page is loaded
//   page              the same with the status "完成"
// and a page of the single byte FD cannot be read. Texts are lenient UTF-8.
#include "FuzzText.h"
#include "MemoryResults.h"
#include "ResultCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// All four marker bytes lie above F7, the highest lead byte DecodeUnits knows, so none can be
// mistaken for the start of a character.
constexpr std::uint8_t kRecordEnd = 0xFF;
constexpr std::uint8_t kPageStart = 0xFE;
constexpr std::uint8_t kUnreadable = 0xFD;
constexpr std::uint8_t kUserLine = 0xFC;
// Counted in UTF-16 units and applied to each decoded text on its own; whatever lies beyond is
// dropped.
constexpr std::size_t kMaxUnits = 4096;

// Stands in for the engine: it serves a preset page and logs the calls that Finish compares.
// PageText hands out a reference to the page member, so the page is only replaced between status
// changes.
class Browser : public lookup::LookupBrowser {
public:
    std::u16string page;
    bool readable = true;
    bool read = false;
    std::vector<std::string> calls;

    void Navigate(std::string_view address) override { calls.push_back("Navigate " + std::string(address)); }
    void Stop() override { calls.emplace_back("Stop"); }
    const std::u16string &PageText() override
    {
        // Set before the throw, so that a failed attempt counts as a read too.
        read = true;
        if (!readable)
            throw lookup::PageTextError("no body");
        return page;
    }
    std::optional<lookup::LoadFailure> PageLoadFailure() const override { return std::nullopt; }
    std::string PageAddress() const override { return "https://www.baidu.com/s?wd=1"; }
    void SetStatusTextHandler(StatusTextHandler) override {}
};

char16_t FoldLatin(char16_t c)
{
    // Only A to Z are folded; full-width or accented letters compare as they are.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool SameIgnoringLatinCase(std::u16string_view a, std::u16string_view b)
{
    // With both ends given, texts of different length are unequal, and nothing is read past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return FoldLatin(x) == FoldLatin(y); });
}

bool IsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028'
        || c == u'\u2029';
}

[[noreturn]] void Fail(const char *what)
{
    // The abort makes the fuzzer keep the input as a crash, with this message to tell which rule
    // broke.
    std::fprintf(stderr, "capture fault: %s\n", what);
    std::abort();
}

void Check(bool ok, const char *what)
{
    if (!ok)
        Fail(what);
}

// Runs one status change and compares list and browser with their state before it. The outcome
// decides the checks: an error or anything but Appended must leave both untouched.
void Finish(lookup::ResultCapture &capture, Browser &browser, MemoryResults &list, std::u16string_view status)
{
    // A copy, since the capture changes the list itself. The call log and read flag are cleared so
    // that an earlier record's reset is not counted here.
    const std::vector<std::u16string> before = list.lines;
    browser.calls.clear();
    browser.read = false;

    lookup::CaptureOutcome outcome{};
    try {
        // Any exception other than PageTextError leaves the harness uncaught and ends the run as a
        // crash.
        outcome = capture.StatusTextChange(status);
    } catch (const lookup::PageTextError &) {
        Check(!browser.readable, "a readable page raised an error");
        Check(list.lines == before, "a failed read changed the list");
        Check(browser.calls.empty(), "a failed read touched the browser");
        return;
    }
    // Reached only when nothing was thrown. An unreadable page is fine under another status,
    // because then it must not be read at all.
    Check(browser.readable || status != lookup::kCompletedStatus, "an unreadable page gave no error");
    Check(browser.read == (status == lookup::kCompletedStatus), "page read on the wrong status");

    if (outcome != lookup::CaptureOutcome::Appended) {
        Check(list.lines == before, "list changed without an append");
        Check(browser.calls.empty(), "browser touched without an append");
        return;
    }

    // Must come first: the next comparison reads before.size() lines from the list, and back()
    // needs at least one.
    Check(list.lines.size() == before.size() + 1, "an append added other than one line");
    Check(std::equal(before.begin(), before.end(), list.lines.begin()), "an append changed earlier lines");
    const std::u16string &line = list.lines.back();
    Check(line.find(u"手机号码") != std::u16string::npos, "appended line lacks 手机号码");
    Check(std::none_of(line.begin(), line.end(), IsLineBreak), "appended line holds a line break");
    Check(line.find(lookup::kStopMarker) == std::u16string::npos, "appended line runs past 查");
    Check(browser.page.find(lookup::kLocationMarker) != std::u16string::npos, "appended without a location marker");
    // Searches the copy, as the list now holds the new line and would match itself. Lines the user
    // typed count as duplicates too.
    Check(std::none_of(before.begin(), before.end(),
                       [&](const std::u16string &old) { return SameIgnoringLatinCase(old, line); }),
          "appended a line already in the list");
    // Comparing whole vectors also catches a swapped order or a third call.
    const std::vector<std::string> reset = {"Stop", "Navigate about:blank"};
    Check(browser.calls == reset, "append not followed by exactly one reset");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Made anew for each input, so a crash replays from its input alone, while the records within
    // one share list and capture.
    Browser browser;
    MemoryResults list;
    lookup::ResultCapture capture(browser, list, SameIgnoringLatinCase);

    const fuzz::Bytes input(data, size);
    auto start = input.begin();
    // A trailing FF leaves one last empty record: 41 FF is page "A", then a clear. Empty input is
    // a single clear.
    while (true) {
        const auto end = std::find(start, input.end(), kRecordEnd);
        const fuzz::Bytes record(start, end);

        if (record.empty()) {
            capture.Clear();
            Check(list.lines.empty(), "clear left lines");
        } else if (record.front() == kUserLine) {
            // Goes into the list past the capture, so it may hold line breaks or repeats that an
            // appended line may not.
            list.lines.push_back(fuzz::DecodeUnits(record.subspan(1), kMaxUnits));
        } else {
            // The first FE splits; a later one belongs to the page and decodes to U+DCFE. A
            // leading FE gives an empty status, not the default one.
            const auto split = std::find(record.begin(), record.end(), kPageStart);
            const bool hasStatus = split != record.end();
            const fuzz::Bytes pageBytes = hasStatus ? fuzz::Bytes(split + 1, record.end()) : record;
            const std::u16string status
                = hasStatus ? fuzz::DecodeUnits(fuzz::Bytes(record.begin(), split), kMaxUnits)
                            : std::u16string(lookup::kCompletedStatus);
            browser.readable = !(pageBytes.size() == 1 && pageBytes.front() == kUnreadable);
            browser.page = fuzz::DecodeUnits(pageBytes, kMaxUnits);
            Finish(capture, browser, list, status);
        }

        // Tested before stepping on, since end + 1 would lie past the input after the last record.
        if (end == input.end())
            break;
        start = end + 1;
    }
    return 0;
}
