#pragma once

#include <chrono>

namespace lookup {

// A lookup that has not ended by then is stopped: a load as timed out, a
// page that loaded but gave no text as unresponsive. Either way the page,
// and the renderer that holds it, are discarded, and the next lookup gets
// fresh ones.
inline constexpr std::chrono::seconds kLoadTimeLimit{20};

// A tool like this is asked a few numbers and then left open for hours: after
// this long without a lookup the browser is let go, its processes ended, and
// the next query starts it again as the first query of a run does.
inline constexpr std::chrono::minutes kIdleRelease{5};

// A navigation whose page has shown nothing new this long after it was
// asked for has its page's renderer asked for a trivial answer; one that
// gives none in as long again is stuck in a script (one that loops as its
// page is left, say), and the navigation goes to a fresh page, once. A
// renderer that answers is only waiting for the server.
inline constexpr std::chrono::seconds kRendererCheck{2};

// A browser driven over a pipe answers its own commands (contexts, pages,
// the request filter) from its main process in milliseconds; the longest
// wait is its start, under a second even on two loaded cores. One that owes
// such an answer this long, with nothing on its pipe meanwhile, will not
// give it: it is ended like one that died, and the next lookup starts a
// fresh one. Half the load's limit, so that a lookup waiting for it is told
// why, not that the page timed out.
inline constexpr std::chrono::seconds kBrowserAnswerLimit{10};

// A full collection of a renderer's heaps takes tens of milliseconds, which
// a navigation sent meanwhile waits for. It is made once the page has stood
// blank this long with no query waiting (lookups back to back get theirs
// before a blank page instead).
inline constexpr std::chrono::seconds kIdleCollection{1};

// How long a browser waits, for its own tests to shorten.
struct BrowserTimes {
    std::chrono::milliseconds loadTimeLimit = kLoadTimeLimit;
    std::chrono::milliseconds idleRelease = kIdleRelease;
    std::chrono::milliseconds rendererCheck = kRendererCheck;
    std::chrono::milliseconds answerLimit = kBrowserAnswerLimit;
    std::chrono::milliseconds idleCollection = kIdleCollection;
};

} // namespace lookup
