#include "Navigation.h"

Navigation Navigation::next(std::uint64_t nextRequest, Stage nextStage, const QString &nextUrl) const
{
    Navigation record;
    record.request = nextRequest;
    record.stage = nextStage;
    record.url = nextUrl;
    record.committed = committed;
    record.address = address;
    return record;
}

// A page may navigate itself (a script's location.replace, a meta refresh;
// a server's redirect stays inside the load). The lookup follows it: a new
// document committed after ours, before its text was read, becomes the one
// that ends the lookup, so the text read is that of the document a visible
// browser would show. One that keeps navigating ends at the time limit. A
// document committed after the read is left alone.
void Navigation::commit(const QString &loader, const QString &committedAddress)
{
    committed = loader;
    address = committedAddress;
    arrived = true;
    if ((stage == Stage::Loading || stage == Stage::Reading) && !loaderId.isEmpty() && !loader.isEmpty()
        && loader != loaderId) {
        loaderId = loader;
        stage = Stage::Loading; // a read under way is now stale
    }
}

Navigation::Verdict Navigation::decide() const
{
    if (stage != Stage::Loading)
        return Verdict::Stale;
    if (refused || !answerError.isEmpty())
        return Verdict::Failed;
    if (sameDocument)
        return Verdict::ReadText;
    if (loaderId.isEmpty())
        return Verdict::StillLoading;
    // A body that fails after its answer began (a connection reset) never
    // gets to a load event.
    if (failures.contains(loaderId))
        return Verdict::Failed;
    if (loaded.contains(loaderId))
        return Verdict::ReadText;
    // A navigation the page starts while it is still being parsed (to a
    // mailto: address, say, which goes nowhere) stops the parser, and the
    // document never gets its load event; a visible browser shows what was
    // parsed, and that is the text.
    if (stopped == loaderId && committed == loaderId)
        return Verdict::ReadText;
    return Verdict::StillLoading;
}

std::optional<lookup::LoadFailure> Navigation::statusFailure() const
{
    if (const int status = statuses.value(loaderId); status >= 400)
        return lookup::LoadFailure{lookup::LoadFailure::Kind::HttpStatus, status};
    return std::nullopt;
}

std::optional<lookup::LoadFailure> Navigation::failure() const
{
    using Kind = lookup::LoadFailure::Kind;
    if (refused)
        return lookup::LoadFailure{Kind::Network, 0};
    if (auto status = statusFailure())
        return status;
    const QString error = answerError.isEmpty() ? failures.value(loaderId) : answerError;
    if (error.isEmpty())
        return std::nullopt;
    // Any error that is no network failure (a download refused, a load
    // cancelled by the page) still leaves nothing to read.
    return lookup::NetErrorFailure(error.toStdString()).value_or(lookup::LoadFailure{Kind::Network, 0});
}
