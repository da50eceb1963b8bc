#pragma once

// How long the engine tests wait, in ms.
namespace enginetimes {

// For what must come: a load from the local server ends in well under a
// second; the rest is room for a cold engine on a busy machine. Only a test
// that fails waits this long.
inline constexpr int kLoadTimeout = 15000;

// For what must not come: a second load, report or reset would have shown up
// by then.
inline constexpr int kSettle = 400;

// As kSettle, where a late read of the page, or a line from it, must not come
// either: it is one more round trip to the engine after the load ends.
inline constexpr int kLateSettle = 2 * kSettle;

} // namespace enginetimes
