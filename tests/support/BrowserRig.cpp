/*
 * Drives one lookup browser for the engine tests and records what each status text leads to. The
 * browser comes from a factory in a plugin, loaded once per process, and its status handler feeds
 * the capture. The outcome or the read error goes into the public records, which tests wait on
 * while the event loop runs. Tests that share a rig call warmUp() first and reset() between rows.
 */
#include "BrowserRig.h"

#include "BrowserFactory.h"
#include "BrowserModules.h"
#include "EngineTestTimes.h"
#include "FixturePages.h"
#include "QueryRules.h"
#include "TestServer.h"

#include <QDir>
#include <QCoreApplication>
#include <QPluginLoader>
#include <QTest>

#include <cstdio>
#include <cstdlib>

BrowserRig::BrowserRig(const lookup::BrowserTimes &times)
    : m_browser(factory().Create(times))
    , m_capture(std::make_unique<lookup::ResultCapture>(*m_browser, results, ResultLines::sameLine))
{
    // Set last, because the handler uses m_capture. It holds a bare this, so the browser must not
    // outlive the rig.
    m_browser->SetStatusTextHandler([this](std::u16string_view text) { statusTextChange(text); });
}

BrowserRig::~BrowserRig()
{
    // The capture works on the browser, so it goes first; both go while the records and reactions
    // still exist.
    m_capture.reset();
    m_browser.reset();
}

QString BrowserRig::binding()
{
    // An empty variable counts as unset. The default is the first entry of the comma-separated
    // list, without the part up to its first hyphen: "quorvane-chromium" would give "chromium".
    const QString named = qEnvironmentVariable("QUORVANE_TEST_BROWSER");
    return named.isEmpty() ? QString::fromLatin1(kBrowserModules).split(u',').first().section(u'-', 1) : named;
}

BrowserFactory &BrowserRig::factory()
{
    // Runs on the first call only, so changing the variable later has no effect. The loader may go
    // out of scope here: its destructor does not unload the plugin.
    static BrowserFactory *loaded = [] {
        QPluginLoader loader(QDir(QStringLiteral(QUORVANE_RUNTIME_DIR)).filePath("quorvane-" + binding()));
        auto *factory = qobject_cast<BrowserFactory *>(loader.instance());
        if (!factory) {
            std::fprintf(stderr, "cannot load the %s browser module: %s\n", qPrintable(binding()),
                         qPrintable(loader.errorString()));
            std::exit(EXIT_FAILURE);
        }
        return factory;
    }();
    return *loaded;
}

QObject *BrowserRig::engineObject() const
{
    // Null when the binding's browser class is not a QObject.
    return dynamic_cast<QObject *>(m_browser.get());
}

void BrowserRig::query(const QString &number)
{
    lookup::SubmitQuery(number.toStdU16String(), *m_browser);
}

bool BrowserRig::warmUp(TestServer &server)
{
    const QString number = QStringLiteral("19999999999");
    server.route(fixture::target(number), TestServer::Reply::html(fixture::blockPage(number)));
    // A cold browser on a loaded machine may take longer to start than a
    // short time limit: such a lookup ends timed out, and the next one
    // meets the browser it started.
    for (int attempt = 0; attempt < 4 && results.lines.empty(); ++attempt) {
        // Each attempt waits for a report of its own, not for one counted earlier.
        const int before = finished;
        query(number);
        if (!QTest::qWaitFor([&] { return finished > before; }, enginetimes::kLoadTimeout))
            break;
    }
    const bool listed = !results.lines.empty();
    // The blank page the capture goes to after a line reports too.
    if (listed)
        (void)QTest::qWaitFor([&] { return outcomes.size() >= 2 && outcomes.last() == QLatin1String("NoCandidate"); },
                        enginetimes::kLoadTimeout);
    // Without the wait above, the blank page's report could arrive after this and count towards
    // the next row.
    reset();
    return listed;
}

void BrowserRig::reset()
{
    // Reports already on their way belong to the row that is ending.
    QCoreApplication::processEvents();
    m_capture->Clear();
    // Reactions may refer to locals of the row that set them, so they must not last into the next.
    m_afterCapture = nullptr;
    m_afterError = nullptr;
    outcomes.clear();
    errors.clear();
    finished = 0;
}

QString BrowserRig::pageText()
{
    try {
        return QString::fromStdU16String(m_browser->PageText());
    } catch (const lookup::PageTextError &error) {
        return QString::fromUtf8(error.what());
    }
}

void BrowserRig::setAfterCapture(std::function<void(lookup::CaptureOutcome)> reaction)
{
    m_afterCapture = std::move(reaction);
}

void BrowserRig::setAfterError(std::function<void(const QString &)> reaction)
{
    m_afterError = std::move(reaction);
}

void BrowserRig::statusTextChange(std::u16string_view text)
{
    // Counted before the page is read, so a failed read counts too and a wait on finished still
    // ends.
    ++finished;
    try {
        // The reaction runs inside the try as well: if it throws a PageTextError, that lands in
        // errors although the outcome is already recorded.
        const lookup::CaptureOutcome outcome = m_capture->StatusTextChange(text);
        outcomes.append(outcomeName(outcome));
        if (m_afterCapture)
            m_afterCapture(outcome);
    } catch (const lookup::PageTextError &error) {
        errors.append(QString::fromUtf8(error.what()));
        if (m_afterError)
            m_afterError(errors.last());
    }
}

QString outcomeName(lookup::CaptureOutcome outcome)
{
    using lookup::CaptureOutcome;
    // No default label, so compilers can warn when an enumerator is missing. warmUp() compares
    // with "NoCandidate", so that spelling must match there.
    switch (outcome) {
    case CaptureOutcome::NotFinished: return "NotFinished";
    case CaptureOutcome::NoCandidate: return "NoCandidate";
    case CaptureOutcome::Rejected: return "Rejected";
    case CaptureOutcome::Detour: return "Detour";
    case CaptureOutcome::Repeat: return "Repeat";
    case CaptureOutcome::Appended: return "Appended";
    }
    return "?";
}

QString failureName(const std::optional<lookup::LoadFailure> &failure)
{
    using Kind = lookup::LoadFailure::Kind;
    if (!failure)
        return "loaded";
    switch (failure->kind) {
    case Kind::Refused: return "refused";
    case Kind::HostNotFound: return "host not found";
    case Kind::TimedOut: return "timed out";
    case Kind::Unresponsive: return "not responding";
    case Kind::Certificate: return "certificate";
    case Kind::HttpStatus: return "HTTP " + QString::number(failure->httpStatus);
    case Kind::Network: return "network";
    }
    return "?";
}
