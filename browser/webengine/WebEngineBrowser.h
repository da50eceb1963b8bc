#pragma once

#include "LookupBrowser.h"
#include "LookupDriver.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class LookupPage;
class LookupProfile;
class QWebEngineLoadingInfo;

// The lookup browser on Qt WebEngine: a page with no view, so nothing of the
// engine is ever part of the window. The page counts as visible to its
// scripts, so their timers run at full speed.
//
// When a load ends, successfully or not, the browser reads the body's text
// in a script world of its own, keeps it, and only then reports the status
// text "完成". Loads and reads overtaken by a later Navigate or Stop are
// dropped. The LookupDriver leads each lookup through its life and says
// "完成" from a queued call of the event loop, never from inside the
// engine, so an exception the handler lets out reaches
// QApplication::notify and nothing of the engine's.
//
// A page a lookup ended on without its line keeps its document, and that
// document's scripts run on. One that navigates as the next lookup's load
// goes out can take that load over; the load is then asked for once more,
// in a fresh page, so that no script of the old document is left to take
// it down again.
//
// A lookup that reaches the time limit takes its page with it: a fresh page
// serves the next one, and the engine ends the renderer of the old, however
// busy a page's script keeps it. After the times' idle release without a
// lookup the page goes too, and with it the renderer; the next Navigate
// makes another.
class WebEngineBrowser : public QObject, public lookup::LookupBrowser, private LookupEngine {
    Q_OBJECT

public:
    explicit WebEngineBrowser(const lookup::BrowserTimes &times = {}, QObject *parent = nullptr);
    ~WebEngineBrowser() override;

    void Navigate(std::string_view address) override;
    void Stop() override;
    const std::u16string &PageText() override;
    std::optional<lookup::LoadFailure> PageLoadFailure() const override;
    std::string PageAddress() const override;
    void SetStatusTextHandler(StatusTextHandler handler) override;

    // The engine's page, for tests that look at what it holds; null while
    // the browser stands idle.
    QWebEnginePage *page() const;

private:
    // What the frame shows, as its history has it.
    struct ShownEntry {
        int count = 0;
        int index = -1;
        QDateTime visited;
        bool operator==(const ShownEntry &) const = default;
    };

    // What the driver asks of this engine.
    void load(std::uint64_t request, std::string_view address) override;
    void stopLoading() override;
    void readText(std::uint64_t request) override;
    std::string abandonPage() override;
    bool loadShown() const override;
    void probeRenderer(std::function<void()> answered) override;
    void reloadInFreshPage() override;
    void letGo() override;
    void lookupEnded() override;

    void makePage();
    void loadRequested();
    ShownEntry shownEntry() const;
    void startRenderer();
    void settleAfter(std::uint64_t request);
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void mainFrameNavigation(const QUrl &url, QWebEnginePage::NavigationType type);
    void reloadPastPage(std::uint64_t request);
    // Unstartable: no renderer could be started for the page.
    void rendererGone(bool unstartable);
    void dropPage();
    void replacePage(std::uint64_t request);
    void readSlice(std::uint64_t request, std::optional<lookup::LoadFailure> failure, qsizetype from);
    void endRead(std::uint64_t request, pagescripts::PageContent content, std::optional<lookup::LoadFailure> failure);

    LookupProfile *m_profile = nullptr;
    LookupPage *m_page = nullptr;
    LookupDriver m_driver;
    std::uint64_t m_settled = 0;  // the request whose engine signals now arrive
    std::uint64_t m_started = 0;  // the request whose own load has started
    std::uint64_t m_reloaded = 0; // the request whose load was asked for again, in a fresh page
    std::uint64_t m_takenOver = 0; // the request whose load the document shown before took over
    std::optional<lookup::LoadFailure> m_loadFailure; // what the load of the text being read ended with
    std::u16string m_readText;    // its slices so far
    bool m_dropPage = false;      // the page read held a huge text: it goes once the lookup has ended
    QUrl m_requested;             // what the current request loads
    bool m_loadWhenIdle = false;  // m_requested waits for the engine's current load to end
    ShownEntry m_shownBefore;     // what the frame showed as m_requested was asked for
    std::uint64_t m_loadShown = 0;     // the request whose load has shown progress
};
