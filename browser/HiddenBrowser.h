#pragma once

#include "LookupBrowser.h"

#include <QWebEngineView>

#include <cstdint>
#include <string>
#include <variant>

class LookupPage;
class LookupProfile;
class QWebEngineLoadingInfo;

// The lookup browser: a live web view that loads pages like a visible one
// while the window keeps it out of sight. Implements the core's browser.
//
// When a load ends, successfully or not, the view reads the body's text in a
// script world of its own, keeps it, and only then reports the status text
// "完成". Loads and reads overtaken by a later Navigate or Stop are dropped.
// The status handler runs from a queued call of the event loop, never from
// inside the engine, so an exception it lets out reaches
// QApplication::notify and nothing of the engine's.
class HiddenBrowser : public QWebEngineView, public lookup::LookupBrowser {
    Q_OBJECT

public:
    explicit HiddenBrowser(QWidget *parent = nullptr);
    ~HiddenBrowser() override;

    void Navigate(std::string_view address) override;
    void Stop() override;
    std::u16string PageText() override;
    void SetStatusTextHandler(StatusTextHandler handler) override;

private:
    using PageContent = std::variant<std::u16string, lookup::PageTextError>;

    void startRenderer();
    void settleAfter(std::uint64_t request);
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void readPageText(std::uint64_t request);
    void finish(std::uint64_t request, PageContent content);

    LookupProfile *m_profile = nullptr;
    LookupPage *m_page = nullptr;
    StatusTextHandler m_statusTextHandler;
    PageContent m_content;
    std::uint64_t m_request = 0; // counts Navigate and Stop calls
    std::uint64_t m_settled = 0; // the request whose engine signals now arrive
    std::uint64_t m_started = 0; // the request whose own load has started
    QUrl m_requested;            // what the current request loads
    bool m_loadWhenIdle = false; // m_requested waits for the engine's current load to end
};
