#pragma once

#include "LookupBrowser.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

// What is known of one lookup's navigation in the page's main frame, from
// the Navigate that asks for it to its end. Every event of the page is
// written in here and then decide() alone says what comes next; a new
// Navigate or Stop starts a new record, so nothing of an older load can
// be taken for this one's.
//
// Events may come before the answer to the navigation names its loader, so
// they are kept by loader (a navigation's request id is its loader id).
struct Navigation {
    enum class Stage {
        Idle,    // nothing under way
        Held,    // waits for the page to be ready
        Loading, // asked for, its end not seen yet
        Reading, // ended; its text is being read
    };
    enum class Verdict {
        StillLoading,
        Failed,   // failure() says why
        ReadText, // ended with a document to read
        Stale,    // not loading: nothing to decide
    };

    std::uint64_t request = 0; // the Navigate or Stop it belongs to
    Stage stage = Stage::Idle;
    QString url; // asked for

    QString loaderId;          // the document that ends it: from the answer, or the page's own navigation
    bool refused = false;      // the browser will not load the address at all
    QString answerError;       // the answer's own error: the load failed before any document
    bool sameDocument = false; // answered without a loader: nothing loads
    bool arrived = false;      // a document committed in the frame since it was asked for
    QSet<QString> loaded;              // loaders whose load event was seen
    QHash<QString, QString> failures;  // request id to the network's error
    QHash<QString, int> statuses;      // the main document's HTTP status, by loader

    // What the frame shows, carried over from the record before: the
    // committed document's loader and its address after redirects.
    QString committed;
    QString address;
    QString stopped; // the committed loader whose frame stopped loading without a load event

    // The next record of the same page.
    Navigation next(std::uint64_t nextRequest, Stage nextStage, const QString &nextUrl) const;

    // A main-frame document committed: the page's address, and, once ours
    // is known, a document of the page's own navigation takes its place.
    void commit(const QString &loader, const QString &committedAddress);

    Verdict decide() const;
    // Why it failed, for the verdict Failed.
    std::optional<lookup::LoadFailure> failure() const;
    // The HTTP error status its document came with, if any: a page that
    // was still loaded and read.
    std::optional<lookup::LoadFailure> statusFailure() const;
};
