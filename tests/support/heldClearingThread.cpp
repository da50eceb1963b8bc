// Preloaded into a test of the Chromium binding by the sanitizer run's own
// check: holds each thread that clears a let-go browser away at its end,
// before Qt Core's thread-exit destructor drops the thread's data, for as
// long as the program's end can be reached without it.
//
// A thread that is joined is let go as soon as the main thread waits to join
// it: nothing after that waits for the thread, so its end comes first and
// nothing is left. A thread that is only waited for to finish its work is
// never joined: it is let go only once Qt Core has deleted the key of its
// thread data at exit, so Qt's destructor is skipped, and the main thread
// waits there until the sanitizer has dropped the thread, so that Qt's data
// for it is a leak when the check runs.
//
// HELD_THREAD_MARKER names a file this adds a line to for each such thread:
// "held until joined: ...", "held past Qt Core's key: ..." or "not held: ..."
// with what went wrong.
#include "heldThreads.h"

namespace {

// The name the binding gives its clearing threads.
constexpr char threadName[] = "quorvane-clear";

// Under g_mutex, but for round, which only the thread's own end touches.
struct Clearing {
    pthread_t thread{};
    pid_t id = 0;
    int round = 0;
    bool used = false;
    bool hadData = false;  // Qt's thread data was set on it
    bool joining = false;  // the main thread waits to join it
    bool keyGone = false;  // let go once Qt Core's key was gone
    bool timedOut = false; // let go with neither
    bool ended = false;    // past the sanitizer's last record of it
};
// The program has a few at a time; no object here may have a destructor.
constexpr int maxClearings = 64;
Clearing g_clearings[maxClearings];

// Under g_mutex. Whether Qt Core's one key, that of its thread data, is gone.
bool g_qtKeyGone = false;

const char *data(const Clearing &clearing)
{
    return clearing.hadData ? "with Qt's thread data" : "without Qt's thread data";
}

// Thread-local destructors run after the thread's work and before any
// key's destructor, Qt Core's among them.
struct Hold {
    Clearing *clearing = nullptr;
    ~Hold()
    {
        if (!clearing)
            return;
        pthread_mutex_lock(&g_mutex);
        clearing->hadData = clearing->hadData || pthread_getspecific(g_qtKeys[0]);
        const timespec until = deadline();
        while (!clearing->joining && !g_qtKeyGone && !clearing->timedOut) {
            if (!waitForChange(until))
                clearing->timedOut = true;
        }
        clearing->keyGone = !clearing->joining && g_qtKeyGone;
        if (clearing->timedOut)
            mark("not held: clearing thread %d was neither joined nor outlived Qt Core's key in %d s",
                 clearing->id, int(holdSeconds));
        pthread_mutex_unlock(&g_mutex);
    }
};

// In the last round of key destructors the thread is past the sanitizer's
// record of it.
void lastRound(void *value)
{
    auto *clearing = static_cast<Clearing *>(value);
    if (!lastRoundYet(clearing->round, value))
        return;
    pthread_mutex_lock(&g_mutex);
    clearing->ended = true;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_mutex);
}

// On a clearing thread as it names itself.
void arm()
{
    static thread_local Hold hold;
    if (hold.clearing)
        return; // a thread that clears again
    pthread_mutex_lock(&g_mutex);
    Clearing *free = nullptr;
    for (Clearing &each : g_clearings) {
        if (!each.used) {
            free = &each;
            break;
        }
    }
    const char *problem = nullptr;
    if (g_qtKeyCount != 1)
        problem = "Qt Core did not make exactly one key with a destructor";
    else if (!sanitizerKeyComesFirst())
        problem = "the sanitizer's key of its thread records does not come before this library's";
    else if (!free)
        problem = "too many clearing threads at once";
    if (problem) {
        pthread_mutex_unlock(&g_mutex);
        mark("not held: %s", problem);
        return;
    }
    *free = Clearing{};
    free->used = true;
    free->thread = pthread_self();
    free->id = gettid();
    // Read again at its end: a thread Qt did not start has it only once it
    // calls on Qt; Qt's own may end after the key has gone.
    free->hadData = pthread_getspecific(g_qtKeys[0]);
    hold.clearing = free;
    pthread_setspecific(g_lastRound, free);
    pthread_mutex_unlock(&g_mutex);
}

Clearing *find(pthread_t thread)
{
    for (Clearing &each : g_clearings) {
        if (each.used && pthread_equal(each.thread, thread))
            return &each;
    }
    return nullptr;
}

// On the main thread, in Qt Core's exit handlers, g_mutex held: lets go the
// threads nobody joined, and waits for the sanitizer to drop them.
void outliveQtKey()
{
    g_qtKeyGone = true;
    pthread_cond_broadcast(&g_changed);
    const timespec until = deadline();
    for (Clearing &each : g_clearings) {
        while (each.used && !each.ended) {
            if (!waitForChange(until))
                break;
        }
        if (!each.used || each.timedOut)
            continue;
        if (each.ended && each.keyGone)
            mark("held past Qt Core's key: clearing thread %d, %s, ended only after Qt Core had deleted its key",
                 each.id, data(each));
        else
            mark("not held: clearing thread %d did not reach its last thread-exit destructor", each.id);
        each.used = false;
    }
}

// As each key is deleted, g_mutex held; Qt Core deletes its thread-data key
// in its exit handlers.
void keyDeleted(pthread_key_t key)
{
    if (g_qtKeyCount == 1 && key == g_qtKeys[0] && !g_qtKeyGone)
        outliveQtKey();
}

// The marker gains a line per thread.
[[gnu::constructor]] void load()
{
    startHolding(lastRound, "a");
}

} // namespace

extern "C" int pthread_key_create(pthread_key_t *key, void (*destructor)(void *)) noexcept
{
    return createKeyNoting(key, destructor);
}

extern "C" int pthread_key_delete(pthread_key_t key) noexcept
{
    return deleteKeyThen(key, keyDeleted);
}

extern "C" int pthread_setname_np(pthread_t thread, const char *name) noexcept
{
    static const auto real = next<int (*)(pthread_t, const char *)>("pthread_setname_np");
    const int result = real(thread, name);
    if (result == 0 && pthread_equal(thread, pthread_self()) && std::strcmp(name, threadName) == 0)
        arm();
    return result;
}

// The hold lets go as the main thread starts to wait: the join waits for the
// thread's whole end.
extern "C" int pthread_join(pthread_t thread, void **value)
{
    static const auto real = next<int (*)(pthread_t, void **)>("pthread_join");
    pthread_mutex_lock(&g_mutex);
    Clearing *clearing = find(thread);
    if (clearing) {
        clearing->joining = true;
        pthread_cond_broadcast(&g_changed);
    }
    pthread_mutex_unlock(&g_mutex);
    const int result = real(thread, value);
    if (!clearing)
        return result;
    pthread_mutex_lock(&g_mutex);
    if (result == 0 && clearing->ended && !clearing->keyGone && !clearing->timedOut)
        mark("held until joined: clearing thread %d, %s, ended only after the main thread was waiting to join it",
             clearing->id, data(*clearing));
    else if (!clearing->timedOut)
        mark("not held: clearing thread %d was joined (%d) without ending in its hold", clearing->id, result);
    clearing->used = false;
    pthread_mutex_unlock(&g_mutex);
    return result;
}
