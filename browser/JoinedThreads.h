#pragma once

#include <functional>

// Runs work on a thread of its own, named name (15 characters at most: top,
// gdb and the sanitizer run's check know it by it), so that nothing a lookup
// waits for queues behind other work. Each thread is joined whole, its own
// end included, by the program's end at the latest: a pooled thread that is
// only waited for may still be ending after Qt has torn its per-thread data
// down, and that data is never freed.
// From the window's thread only.
void runJoined(const char *name, std::function<void()> work);

// For a test that must hold work back to force an order: each thread
// started from now on calls it before its work; empty for none.
void setBeforeWork(std::function<void()> wait);
