// Preloaded into the program by the sanitizer run's own check: holds Qt
// D-Bus's connection thread at its end, in the order in which Qt Core's data
// for that thread is left to LeakSanitizer as a leak, and keeps the thread
// alive until the process is gone.
//
// At exit the main thread stops the thread and waits for it to finish its
// run, but not for its thread-exit destructors. Among them is Qt Core's,
// which drops the thread's own reference to that data; Qt Core deletes its
// key in its own exit handlers. Here the thread waits until that key is gone, so
// Qt's destructor is skipped, then passes the sanitizer's destructor, which
// takes it off the sanitizer's thread list (LeakSanitizer no longer reads its
// thread-local storage), and stays. The main thread waits for that before it
// goes on to the leak check.
//
// HELD_THREAD_MARKER names a file this writes to: "held: ..." once the thread
// is held so, or "not held: ..." with what went wrong.
#include "heldThreads.h"

#include <sys/prctl.h>

namespace {

// The name the thread gives itself is its class's, cut to the kernel's 15 bytes.
constexpr char threadName[] = "QDBusConnection";

// Under g_mutex.
bool g_armed = false;
pid_t g_threadId = 0;
pthread_key_t g_threadDataKey;
bool g_keyGone = false;
bool g_heldBeforeKeys = false;
bool g_held = false;

// Only Qt D-Bus's thread reads and writes it, at its end.
int g_round = 0;

void waitUntilKeyGone()
{
    pthread_mutex_lock(&g_mutex);
    g_heldBeforeKeys = true;
    while (!g_keyGone)
        pthread_cond_wait(&g_changed, &g_mutex);
    pthread_mutex_unlock(&g_mutex);
}

// Thread-local destructors run after the thread's run and before any key's
// destructor, whatever the keys' order.
struct HoldBeforeKeys {
    bool armed = false;
    ~HoldBeforeKeys()
    {
        if (armed)
            waitUntilKeyGone();
    }
};

// In the last round of key destructors, past the sanitizer's record of the
// thread, the thread stays for good.
void lastRound(void *value)
{
    if (!lastRoundYet(g_round, value))
        return;
    pthread_mutex_lock(&g_mutex);
    g_held = true;
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_mutex);
    for (;;)
        pause();
}

// On Qt D-Bus's thread as it starts, its thread data already set.
void arm()
{
    pthread_mutex_lock(&g_mutex);
    int found = 0;
    for (int i = 0; i < g_qtKeyCount; ++i) {
        if (pthread_getspecific(g_qtKeys[i])) {
            g_threadDataKey = g_qtKeys[i];
            ++found;
        }
    }
    if (found != 1) {
        pthread_mutex_unlock(&g_mutex);
        mark("not held: %d of Qt Core's %d keys hold a value on Qt D-Bus's thread, not 1", found, g_qtKeyCount);
        return;
    }
    if (!sanitizerKeyComesFirst()) {
        pthread_mutex_unlock(&g_mutex);
        mark("not held: the sanitizer's key of its thread records does not come before this library's");
        return;
    }
    g_armed = true;
    g_threadId = gettid();
    pthread_mutex_unlock(&g_mutex);

    static thread_local HoldBeforeKeys hold;
    hold.armed = true;
    pthread_setspecific(g_lastRound, &g_round);
}

// On the main thread, in Qt Core's exit handlers, g_mutex held.
void holdThreadThroughExit()
{
    g_keyGone = true;
    pthread_cond_broadcast(&g_changed);
    const timespec until = deadline();
    while (!g_held) {
        if (!waitForChange(until))
            break;
    }
    if (!g_held) {
        mark("not held: Qt D-Bus's thread %d did not reach its last thread-exit destructor", g_threadId);
        return;
    }
    if (!g_heldBeforeKeys) {
        mark("not held: Qt D-Bus's thread %d ran its key destructors without waiting for Qt Core's key to go",
             g_threadId);
        return;
    }
    char task[64];
    std::snprintf(task, sizeof task, "/proc/self/task/%d", g_threadId);
    if (access(task, F_OK) != 0) {
        mark("not held: Qt D-Bus's thread %d is gone", g_threadId);
        return;
    }
    mark("held: Qt D-Bus's thread %d outlived Qt Core's thread-data key and the sanitizer's record of it, "
         "and is alive at exit",
         g_threadId);
}

// As each key is deleted, g_mutex held; Qt Core deletes its thread-data key
// in its exit handlers.
void keyDeleted(pthread_key_t key)
{
    if (g_armed && !g_keyGone && key == g_threadDataKey)
        holdThreadThroughExit();
}

// The marker is one line, written anew by each mark.
[[gnu::constructor]] void load()
{
    startHolding(lastRound, "w");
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

// Qt names each thread it starts once its thread data is set.
extern "C" int prctl(int option, ...) noexcept
{
    static const auto real = next<int (*)(int, ...)>("prctl");
    va_list arguments;
    va_start(arguments, option);
    const auto second = va_arg(arguments, unsigned long);
    const auto third = va_arg(arguments, unsigned long);
    const auto fourth = va_arg(arguments, unsigned long);
    const auto fifth = va_arg(arguments, unsigned long);
    va_end(arguments);
    const int result = real(option, second, third, fourth, fifth);
    // The name comes as the address in an unsigned long, as prctl takes it.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto *name = reinterpret_cast<const char *>(second);
    if (option == PR_SET_NAME && std::strncmp(name, threadName, sizeof threadName - 1) == 0)
        arm();
    return result;
}
