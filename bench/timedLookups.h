#pragma once

// The binding alone, timed through the test rig: one lookup at a time,
// from the query to its line, and then on to the blank page the capture
// sends the browser to, so the next query starts where a user's would.
// A lookup that gives no line ends the process: a benchmark has no figure
// for it.

#include "BrowserRig.h"
#include "TestServer.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

class TimedLookups {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLookupTimeoutMs = 60000;

    // With a server, it says when the page was asked for, which splits the
    // time into the browser's way to the request and what follows it.
    explicit TimedLookups(const lookup::BrowserTimes &times = {}, TestServer *server = nullptr)
        : m_rig(times)
    {
        if (server) {
            QObject::connect(server, &TestServer::requestReceived, &m_rig, [this](const TestServer::Request &request) {
                if (request.path() == "/s" && !m_requested)
                    m_requested = Clock::now();
            });
        }
        m_rig.setAfterCapture([this](lookup::CaptureOutcome outcome) {
            if (outcome == lookup::CaptureOutcome::Appended)
                m_appended = Clock::now();
            else if (m_appended)
                m_loop.quit();
        });
        m_rig.setAfterError([](const QString &error) {
            std::fprintf(stderr, "the page text could not be read: %s\n", qPrintable(error));
            std::exit(EXIT_FAILURE);
        });
    }

    BrowserRig &rig() { return m_rig; }
    // Of the last run: milliseconds from the query to the page's request.
    double toRequest() const { return m_toRequest; }

    // Milliseconds from the query to the line; the blank page after it is not counted.
    double run(const QString &number)
    {
        m_rig.capture().Clear();
        m_appended.reset();
        m_requested.reset();
        const Clock::time_point start = Clock::now();
        m_rig.query(number);
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
        timeout.start(kLookupTimeoutMs);
        if (m_loop.exec() != 0 || !m_appended) {
            std::fprintf(stderr, "%s: the lookup of %s gave no line in time\n", qPrintable(BrowserRig::binding()),
                         qPrintable(number));
            std::exit(EXIT_FAILURE);
        }
        m_toRequest = m_requested ? std::chrono::duration<double, std::milli>(*m_requested - start).count() : 0;
        return std::chrono::duration<double, std::milli>(*m_appended - start).count();
    }

private:
    BrowserRig m_rig;
    std::optional<Clock::time_point> m_appended;
    std::optional<Clock::time_point> m_requested;
    double m_toRequest = 0;
    QEventLoop m_loop;
};
