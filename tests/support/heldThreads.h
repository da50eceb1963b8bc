#pragma once

// What the preloaded libraries that hold a thread at its end have in common:
// the keys they watch Qt Core and the sanitizer make, the key whose last
// round of destructors marks the thread's end, their deadline and their
// marker file.
//
// Each library is one source file that includes this once; all of it has
// internal linkage, so a library exports only the functions it interposes.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The longest any wait here lasts; past it the thread is reported as not
// held rather than left hanging.
constexpr time_t holdSeconds = 60;

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;

// Under g_mutex. The keys Qt Core made with a destructor of its own, one of
// them the key of its thread data.
constexpr int maxQtKeys = 8;
pthread_key_t g_qtKeys[maxQtKeys];
int g_qtKeyCount = 0;
// The sanitizer's key of its thread records.
bool g_sanitizerKeyKnown = false;
pthread_key_t g_sanitizerKey;

pthread_key_t g_lastRound;
// Copied as the library loads: the environment may change, and no object
// with a destructor may be used from the exit handlers.
char g_marker[4096];
const char *g_markerMode = "w";

void mark(const char *format, ...)
{
    if (!g_marker[0])
        return;
    FILE *file = std::fopen(g_marker, g_markerMode);
    if (!file)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}

timespec deadline()
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += holdSeconds;
    return at;
}

// g_mutex held; false once the deadline has passed.
bool waitForChange(const timespec &until)
{
    return pthread_cond_clockwait(&g_changed, &g_mutex, CLOCK_MONOTONIC, &until) != ETIMEDOUT;
}

// Under g_mutex. The sanitizer's own key, made before any library's, counts
// down the same rounds of key destructors as g_lastRound and ends the
// thread's record in the last; the hold counts on that record being gone.
bool sanitizerKeyComesFirst()
{
    return g_sanitizerKeyKnown && g_sanitizerKey <= g_lastRound;
}

// In g_lastRound's destructor, which sets the key again to be called once per
// round: whether this is the last round, the sanitizer's record already gone.
bool lastRoundYet(int &round, void *value)
{
    if (++round < PTHREAD_DESTRUCTOR_ITERATIONS) {
        pthread_setspecific(g_lastRound, value);
        return false;
    }
    return true;
}

// As the library loads; the marker file is opened with markerMode at each mark.
void startHolding(void (*lastRound)(void *), const char *markerMode)
{
    g_markerMode = markerMode;
    const char *marker = std::getenv("HELD_THREAD_MARKER");
    if (marker)
        std::snprintf(g_marker, sizeof g_marker, "%s", marker);
    // A browser the checked process starts is no part of the check.
    unsetenv("LD_PRELOAD");
    pthread_key_create(&g_lastRound, lastRound);
}

bool madeIn(void (*function)(void *), const char *library)
{
    Dl_info info{};
    return function && dladdr(reinterpret_cast<void *>(function), &info) && info.dli_fname
        && std::strstr(info.dli_fname, library);
}

// The interposed pthread_key_create: notes the sanitizer's key and Qt Core's.
int createKeyNoting(pthread_key_t *key, void (*destructor)(void *))
{
    static const auto real = next<int (*)(pthread_key_t *, void (*)(void *))>("pthread_key_create");
    const int result = real(key, destructor);
    if (result != 0)
        return result;
    // The sanitizer's own, made as its runtime starts, comes through here too.
    const bool sanitizer = madeIn(destructor, "/libasan.so");
    const bool qtCore = madeIn(destructor, "/libQt6Core.so");
    pthread_mutex_lock(&g_mutex);
    if (sanitizer && !g_sanitizerKeyKnown) {
        g_sanitizerKey = *key;
        g_sanitizerKeyKnown = true;
    }
    if (qtCore && g_qtKeyCount < maxQtKeys)
        g_qtKeys[g_qtKeyCount++] = *key;
    pthread_mutex_unlock(&g_mutex);
    return result;
}

// The interposed pthread_key_delete: deletes the key, then calls deleted with
// it, g_mutex held.
int deleteKeyThen(pthread_key_t key, void (*deleted)(pthread_key_t))
{
    static const auto real = next<int (*)(pthread_key_t)>("pthread_key_delete");
    const int result = real(key);
    pthread_mutex_lock(&g_mutex);
    deleted(key);
    pthread_mutex_unlock(&g_mutex);
    return result;
}

} // namespace
