#pragma once

#include "DevToolsConnection.h"
#include "LookupBrowser.h"
#include "LookupDriver.h"
#include "Navigation.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class ChromiumProcess;
class PageSetup;
class QTimer;

// The lookup browser on the system's Chromium, run headless as a child
// process and driven over the DevTools protocol through a pipe.
//
// The process is launched and ended by ChromiumProcess, its pipe spoken
// over by a DevToolsConnection, and the one page, in an off-the-record
// browser context, brought to ready by a PageSetup and driven through its
// DevToolsSession. Each Navigate is one Navigation record: the page's
// events are written into it, and it alone decides whether the load goes
// on, failed, or ended with a document whose body text is then read in a
// script world of its own. The result is kept
// and "完成" said of it by the LookupDriver, which leads each lookup through
// its life and calls on this binding for what only Chromium does.
//
// A lookup that reaches the time limit takes its page with it: the target is
// closed, which ends its renderer, however busy a page's script keeps it,
// and a fresh one is made in the same browser context for the next lookup.
//
// When the browser cannot be found or started, or goes away, a lookup under
// way ends with a BrowserError; the next Navigate starts a new browser. The
// same for one that stays but has not answered a command of its own within
// the times' answer limit, or says what is no protocol message. So
// does the first Navigate after the browser stood idle for the times' idle
// release, when it was let go: the whole browser, its folder with it.
class ChromiumBrowser : public QObject, public lookup::LookupBrowser, private LookupEngine {
    Q_OBJECT
    // For tests that reach the binding only as a QObject.
    Q_PROPERTY(qint64 browserProcessId READ browserProcessId)

public:
    // Starts the browser at once and warms it up with a blank page.
    explicit ChromiumBrowser(const lookup::BrowserTimes &times = {}, QObject *parent = nullptr);
    ~ChromiumBrowser() override;

    void Navigate(std::string_view address) override;
    void Stop() override;
    const std::u16string &PageText() override;
    std::optional<lookup::LoadFailure> PageLoadFailure() const override;
    std::string PageAddress() const override;
    void SetStatusTextHandler(StatusTextHandler handler) override;

    // The running browser's process id, 0 when none runs.
    qint64 browserProcessId() const;
    // The running browser's private folder, empty when none runs.
    QString dataFolder() const;
    // Whether the page is attached and takes loads at once.
    bool isReady() const;

signals:
    // The page is attached; a held Navigate has just been issued.
    void ready();

private:
    void startBrowser();
    void browserFailed(const QString &message);
    void dropBrowser();
    void pageCommand(const QString &method, const QJsonObject &params = {}, DevToolsConnection::Reply reply = {});
    void pageReady();
    void discardPage();

    void pageEvent(const QString &method, const QJsonObject &params);
    QString mainFrame() const;
    bool isMainFrame(const QJsonObject &params) const;
    // One for each event of the page that counts, given its params.
    void lifecycleEvent(const QJsonObject &params);
    void frameNavigated(const QJsonObject &params);
    void navigatedWithinDocument(const QJsonObject &params);
    void frameStoppedLoading(const QJsonObject &params);
    void responseReceived(const QJsonObject &params);
    void loadingFailed(const QJsonObject &params);
    void dialogOpening(const QJsonObject &params);
    void targetCrashed(const QJsonObject &params);

    // What the driver asks of this engine.
    void load(std::uint64_t request, std::string_view address) override;
    void stopLoading() override;
    void readText(std::uint64_t request) override;
    std::string abandonPage() override;
    bool loadShown() const override { return m_navigation.arrived; }
    void probeRenderer(std::function<void()> answered) override;
    void reloadInFreshPage() override;
    void letGo() override;

    void navigateNow();
    void navigated(std::uint64_t request, const QJsonObject &result, const DevToolsError &error);
    void decideNext();
    bool isCurrentRead(std::uint64_t request, const QString &loaderId) const;
    // Content: the page's content, or what makes it off the window's thread.
    template <typename Content>
    void end(Content content, std::optional<lookup::LoadFailure> failure);
    void dropBrowserAndEnd(pagescripts::PageContent content);
    void blankPageShown();
    void collectGarbage();

    ChromiumProcess *m_process = nullptr;
    DevToolsConnection *m_connection = nullptr;
    PageSetup *m_setup = nullptr; // the connection's, and the page it made

    Navigation m_navigation; // the current lookup's
    LookupDriver m_driver;
    QTimer *m_collectWhenIdle = nullptr; // from a blank page to its heaps' collection
    int m_uncollectedPages = 0;          // blank pages since the last collection
    bool m_loadingStopped = false;       // a Stop reached the page, and nothing committed since
    std::chrono::milliseconds m_answerLimit;
};
