// Preloaded into a test of the Chromium binding by the sanitizer run's own
// check: holds each thread the binding starts for work off the window's
// thread (clearing a let-go browser away, reading a page's text), and each
// of Qt's pooled threads, at its end, before Qt Core's thread-exit
// destructor drops the thread's data, for as long as the program's end can
// be reached without it.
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

#include <sys/prctl.h>

namespace {

// The names the binding gives its own threads start so; Qt names its pooled
// threads as the other.
constexpr char ourPrefix[] = "quorvane-";
constexpr char qtPooled[] = "Thread (pooled)";

bool heldByName(const char *name)
{
    return name && (std::strncmp(name, ourPrefix, sizeof ourPrefix - 1) == 0 || std::strcmp(name, qtPooled) == 0);
}

// Under g_mutex, but for round, which only the thread's own end touches.
struct Held {
    pthread_t thread{};
    pid_t id = 0;
    char name[16] = {};
    int round = 0;
    bool used = false;
    bool hadData = false;  // Qt's thread data was set on it
    bool joining = false;  // the main thread waits to join it
    bool keyGone = false;  // let go once Qt Core's key was gone
    bool timedOut = false; // let go with neither
    bool ended = false;    // past the sanitizer's last record of it
};
// The program has a few at a time; no object here may have a destructor.
constexpr int maxHeld = 64;
Held g_held[maxHeld];

// Under g_mutex. Whether Qt Core's one key, that of its thread data, is gone.
bool g_qtKeyGone = false;

const char *data(const Held &held)
{
    return held.hadData ? "with Qt's thread data" : "without Qt's thread data";
}

// Thread-local destructors run after the thread's work and before any
// key's destructor, Qt Core's among them.
struct Hold {
    Held *held = nullptr;
    ~Hold()
    {
        if (!held)
            return;
        pthread_mutex_lock(&g_mutex);
        held->hadData = held->hadData || pthread_getspecific(g_qtKeys[0]);
        const timespec until = deadline();
        while (!held->joining && !g_qtKeyGone && !held->timedOut) {
            if (!waitForChange(until))
                held->timedOut = true;
        }
        held->keyGone = !held->joining && g_qtKeyGone;
        if (held->timedOut)
            mark("not held: thread %d (%s) was neither joined nor outlived Qt Core's key in %d s",
                 held->id, held->name, int(holdSeconds));
        pthread_mutex_unlock(&g_mutex);
    }
};

// In the last round of key destructors the thread is past the sanitizer's
// record of it.
void lastRound(void *value)
{
    auto *held = static_cast<Held *>(value);
    if (!lastRoundYet(held->round, value))
        return;
    pthread_mutex_lock(&g_mutex);
    held->ended = true;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_mutex);
}

// On a held thread as it names itself.
void arm(const char *name)
{
    static thread_local Hold hold;
    if (hold.held)
        return; // named again
    pthread_mutex_lock(&g_mutex);
    Held *free = nullptr;
    for (Held &each : g_held) {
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
        problem = "too many held threads at once";
    if (problem) {
        pthread_mutex_unlock(&g_mutex);
        mark("not held: %s", problem);
        return;
    }
    *free = Held{};
    free->used = true;
    free->thread = pthread_self();
    free->id = gettid();
    std::snprintf(free->name, sizeof free->name, "%s", name);
    // Read again at its end: a thread Qt did not start has it only once it
    // calls on Qt; Qt's own may end after the key has gone.
    free->hadData = pthread_getspecific(g_qtKeys[0]);
    hold.held = free;
    pthread_setspecific(g_lastRound, free);
    pthread_mutex_unlock(&g_mutex);
}

Held *find(pthread_t thread)
{
    for (Held &each : g_held) {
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
    for (Held &each : g_held) {
        while (each.used && !each.ended) {
            if (!waitForChange(until))
                break;
        }
        if (!each.used || each.timedOut)
            continue;
        if (each.ended && each.keyGone)
            mark("held past Qt Core's key: thread %d (%s), %s, ended only after Qt Core had deleted its key",
                 each.id, each.name, data(each));
        else
            mark("not held: thread %d (%s) did not reach its last thread-exit destructor", each.id, each.name);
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
    if (result == 0 && pthread_equal(thread, pthread_self()) && heldByName(name))
        arm(name);
    return result;
}

// Qt names its own threads through prctl.
extern "C" int prctl(int option, ...) noexcept
{
    static const auto real = next<int (*)(int, ...)>("prctl");
    va_list arguments;
    va_start(arguments, option);
    const unsigned long second = va_arg(arguments, unsigned long);
    const unsigned long third = va_arg(arguments, unsigned long);
    const unsigned long fourth = va_arg(arguments, unsigned long);
    const unsigned long fifth = va_arg(arguments, unsigned long);
    va_end(arguments);
    const int result = real(option, second, third, fourth, fifth);
    if (result == 0 && option == PR_SET_NAME) {
        // The name's address, passed as a number.
        const char *name = nullptr;
        static_assert(sizeof name == sizeof second);
        std::memcpy(&name, &second, sizeof name);
        if (heldByName(name))
            arm(name);
    }
    return result;
}

// The hold lets go as the main thread starts to wait: the join waits for the
// thread's whole end.
extern "C" int pthread_join(pthread_t thread, void **value)
{
    static const auto real = next<int (*)(pthread_t, void **)>("pthread_join");
    pthread_mutex_lock(&g_mutex);
    Held *held = find(thread);
    if (held) {
        held->joining = true;
        pthread_cond_broadcast(&g_changed);
    }
    pthread_mutex_unlock(&g_mutex);
    const int result = real(thread, value);
    if (!held)
        return result;
    pthread_mutex_lock(&g_mutex);
    if (result == 0 && held->ended && !held->keyGone && !held->timedOut)
        mark("held until joined: thread %d (%s), %s, ended only after the main thread was waiting to join it",
             held->id, held->name, data(*held));
    else if (!held->timedOut)
        mark("not held: thread %d (%s) was joined (%d) without ending in its hold", held->id, held->name, result);
    held->used = false;
    pthread_mutex_unlock(&g_mutex);
    return result;
}
