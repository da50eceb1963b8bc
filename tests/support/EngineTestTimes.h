#pragma once

#include "LookupBrowser.h"

#include <chrono>

// How long the engine tests wait, in ms.
namespace enginetimes {

// The clocks of the browsers whose rows must not meet them: a load from the
// local server ends in well under a second, but a page of 20 MB takes 12 s
// on four quiet cores and several times that on loaded ones, and a renderer
// that busy may not answer the program's 2 s check in time.
inline constexpr std::chrono::milliseconds kRoomyTimeLimit{120000};
inline constexpr lookup::BrowserTimes kRoomyTimes{.loadTimeLimit = kRoomyTimeLimit,
                                                  .rendererCheck = std::chrono::seconds(15),
                                                  .answerLimit = kRoomyTimeLimit};

// The answer limit of the rows that test a browser that does not answer.
// The real one started after it must give its first answer within it: that
// took 0.8 s on two cores each kept busy by another process, 3 s with three
// on each.
inline constexpr std::chrono::milliseconds kShortAnswerLimit{30000};

// The time limit of the rows that test what happens at it. After a lookup
// that met it the next one starts a fresh renderer, and on two loaded cores
// under the sanitizers that and its load may take several seconds: they
// must end well within this.
inline constexpr std::chrono::milliseconds kShortTimeLimit{15000};

// The window whose rows wait out the limit as pages loop or open dialogs
// without end: the window must answer throughout the wait, whatever its
// length, and a 50 MB page may end by it as well as by its load.
inline constexpr lookup::BrowserTimes kStallTimes{.loadTimeLimit = std::chrono::seconds(10)};

// For what must come: longer than any lookup may take. Only a test that
// fails waits this long.
inline constexpr int kLoadTimeout = int(kRoomyTimeLimit.count()) + 15000;

// For what must not come: a second load, report or reset would have shown up
// by then.
inline constexpr int kSettle = 400;

// As kSettle, where a late read of the page, or a line from it, must not come
// either: it is one more round trip to the engine after the load ends.
inline constexpr int kLateSettle = 2 * kSettle;

} // namespace enginetimes
