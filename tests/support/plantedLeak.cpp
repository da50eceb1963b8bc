// Preloaded into the program by the sanitizer run's own check: a block
// allocated here as the library loads and never freed, a leak of ours that
// the run must report.
#include <cstdlib>
#include <new>

namespace {

[[gnu::noinline]] void *plant()
{
    // A call of the allocation function itself, which no compiler may elide.
    return ::operator new(64);
}

// Written and cleared again: nothing holds the block afterwards.
void *volatile g_block;

[[gnu::constructor]] void leak()
{
    // The browser the program starts is no part of the check.
    unsetenv("LD_PRELOAD");
    g_block = plant();
    g_block = nullptr;
}

} // namespace
