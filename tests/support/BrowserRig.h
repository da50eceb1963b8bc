#pragma once

#include "EngineTestTimes.h"
#include "LookupBrowser.h"
#include "ResultCapture.h"
#include "ResultLines.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class BrowserFactory;
class TestServer;

// What every engine test drives: one lookup browser of the binding under
// test, loaded from its module as the program loads it, with a results
// list, the capture and a status handler that records what each status
// text led to. The binding is named by QUORVANE_TEST_BROWSER (chromium or
// webengine); without it, the first one built.
class BrowserRig : public QObject {
    Q_OBJECT

public:
    // A browser whose time limit no row meets unless it sets one: the
    // program's other clocks as they are.
    explicit BrowserRig(const lookup::BrowserTimes &times = enginetimes::kRoomyTimes);
    ~BrowserRig() override;

    static QString binding();
    // The module's factory; fails the process when it cannot be loaded.
    static BrowserFactory &factory();

    lookup::LookupBrowser &browser() { return *m_browser; }
    lookup::ResultCapture &capture() { return *m_capture; }
    // The binding's own object, for the checks only one binding can make.
    QObject *engineObject() const;

    void query(const QString &number);
    // Looks a page up until one gives its line, however long the browser
    // takes to start, so that the rows after it meet a running browser and
    // only their own lookups count against its time limit; then forgets it.
    // False when none did within the engine tests' waits.
    bool warmUp(TestServer &server);
    // Back to a rig with an empty list and no records, for the next row of a
    // file that shares one: the browser keeps whatever page it shows.
    void reset();
    // The page text the browser holds now, or the reason it cannot be read.
    QString pageText();
    // Run after every status text the capture took, with its outcome.
    void setAfterCapture(std::function<void(lookup::CaptureOutcome)> reaction);
    // Run after a page text that could not be read, with the reason.
    void setAfterError(std::function<void(const QString &)> reaction);

    ResultLines results;
    QStringList outcomes; // of every status-text change, in order
    QStringList errors;   // page texts that could not be read
    int finished = 0;     // status-text changes

private:
    void statusTextChange(std::u16string_view text);

    std::unique_ptr<lookup::LookupBrowser> m_browser;
    std::unique_ptr<lookup::ResultCapture> m_capture;
    std::function<void(lookup::CaptureOutcome)> m_afterCapture;
    std::function<void(const QString &)> m_afterError;
};

QString outcomeName(lookup::CaptureOutcome outcome);
QString failureName(const std::optional<lookup::LoadFailure> &failure);
