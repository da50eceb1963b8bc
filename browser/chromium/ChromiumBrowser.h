#pragma once

#include "DevToolsPipe.h"
#include "LookupBrowser.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

class ChromiumProcess;
class QTimer;

// The lookup browser on the system's Chromium, run headless as a child
// process and driven over the DevTools protocol through a pipe.
//
// It keeps one page in an off-the-record browser context. Each Navigate is
// one load, told apart from every other by the loader id the browser gives
// it: events and text reads of an older load, overtaken by a later Navigate
// or Stop, are dropped. When a load ends (its main frame's load event, a
// failure, or the time limit) the body text is read in a script world of
// its own, kept, and only then "完成" is reported, from a queued call.
//
// A lookup that reaches the time limit takes its page with it: the target is
// closed, which ends its renderer, however busy a page's script keeps it,
// and a fresh one is made in the same browser context for the next lookup.
//
// When the browser cannot be found or started, or goes away, a lookup under
// way ends with a BrowserError; the next Navigate starts a new browser. So
// does the first Navigate after the browser stood idle for the times' idle
// release, when it was let go: the whole browser, its folder with it.
class ChromiumBrowser : public QObject, public lookup::LookupBrowser {
    Q_OBJECT
    // For tests that reach the binding only as a QObject.
    Q_PROPERTY(qint64 browserProcessId READ browserProcessId)

public:
    // Starts the browser at once and warms it up with a blank page.
    explicit ChromiumBrowser(const lookup::BrowserTimes &times = {}, QObject *parent = nullptr);
    ~ChromiumBrowser() override;

    void Navigate(std::string_view address) override;
    void Stop() override;
    std::u16string PageText() override;
    std::optional<lookup::LoadFailure> PageLoadFailure() const override;
    std::string PageAddress() const override;
    void SetStatusTextHandler(StatusTextHandler handler) override;

    // The running browser's process id, 0 when none runs.
    qint64 browserProcessId() const;
    // The running browser's private folder, empty when none runs.
    QString dataFolder() const;
    // Whether the page is attached and takes loads at once.
    bool isReady() const { return m_ready; }

signals:
    // The page is attached; a held Navigate has just been issued.
    void ready();

private:
    using PageContent = std::variant<std::u16string, lookup::PageTextError, lookup::BrowserError>;

    enum class Phase {
        Idle,    // nothing under way
        Held,    // waits for the browser to be ready
        Loading, // asked for, its end not seen yet
        Reading, // ended; its text is being read
    };

    struct Load {
        std::uint64_t request = 0; // the Navigate it belongs to
        Phase phase = Phase::Idle;
        QString url;
        QString loaderId; // known once the browser has answered the navigation
    };

    void startBrowser();
    void browserFailed(const QString &message);
    void dropBrowser();
    void releaseWhenIdle();
    void send(const QString &method, const QJsonObject &params, const QString &sessionId,
              DevToolsPipe::Reply reply = {});
    void browserCommand(const QString &method, const QJsonObject &params = {}, DevToolsPipe::Reply reply = {});
    void pageCommand(const QString &method, const QJsonObject &params = {}, DevToolsPipe::Reply reply = {});
    DevToolsPipe::Reply unlessFailed(std::function<void(const QJsonObject &)> next);

    void makeContext();
    void makePage();
    void discardPage();
    void attachPage();
    void setUpPage();
    void setUpIdentity(const DevToolsPipe::Reply &done);
    void guardBrowser();
    void pageReady();

    void eventReceived(const QString &method, const QJsonObject &params, const QString &sessionId);
    void targetAttached(const QJsonObject &params);
    void requestPaused(const QJsonObject &params);
    void lifecycleEvent(const QJsonObject &params);
    void frameNavigated(const QJsonObject &params);
    void navigatedWithinDocument(const QJsonObject &params);
    void frameStoppedLoading(const QJsonObject &params);
    void responseReceived(const QJsonObject &params);
    void loadingFailed(const QJsonObject &params);
    void dialogOpening(const QJsonObject &params);

    void navigateNow();
    void navigated(std::uint64_t request, const QJsonObject &result, const QJsonObject &error);
    void readBodyText();
    bool isCurrentRead(std::uint64_t request, const QString &loaderId) const;
    void timeLimitReached();
    void blankPageShown();
    void collectGarbage();
    std::optional<lookup::LoadFailure> failureOf(const QString &loaderId, const QString &errorText) const;
    void finish(PageContent content, std::optional<lookup::LoadFailure> failure);
    void report(std::uint64_t request, const PageContent &content, const std::optional<lookup::LoadFailure> &failure,
                const std::string &address);

    ChromiumProcess *m_process = nullptr;
    QString m_contextId; // the browser context the page lives in
    QString m_targetId;  // the page, and its main frame
    QString m_sessionId; // the page's session
    bool m_ready = false;

    std::uint64_t m_request = 0; // counts Navigate and Stop calls
    Load m_load;
    QString m_lastLoaded;   // the main frame's loader that last reached its load event
    QString m_frameUrl;     // the main frame's document as last committed
    QString m_committed;    // the main frame's loader whose document it shows
    QHash<QString, QString> m_failedRequests; // request id to error, since the last navigation
    QString m_statusLoader; // the main document whose status is m_status
    int m_status = 0;
    QTimer *m_timeLimit = nullptr;
    QTimer *m_release = nullptr;  // from the end of a lookup to letting the browser go
    QTimer *m_idle = nullptr;     // from a blank page to its heaps' collection
    int m_uncollectedPages = 0;   // blank pages since the last collection

    StatusTextHandler m_statusTextHandler;
    PageContent m_content;
    std::optional<lookup::LoadFailure> m_failure;
    std::string m_address; // of the page that last finished
};
