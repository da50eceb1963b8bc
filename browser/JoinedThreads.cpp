#include "JoinedThreads.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace {

std::function<void()> beforeWork;

class JoinedThreads {
public:
    JoinedThreads() = default;
    JoinedThreads(const JoinedThreads &) = delete;
    JoinedThreads &operator=(const JoinedThreads &) = delete;
    ~JoinedThreads()
    {
        for (const std::unique_ptr<Worker> &each : m_threads)
            each->thread.join();
    }

    void start(const char *name, std::function<void()> work)
    {
        joinFinished();
        // Its flag stays where it is until the thread has been joined.
        auto &worker = *m_threads.emplace_back(std::make_unique<Worker>());
        worker.thread = std::thread([name, wait = beforeWork, work = std::move(work), &done = worker.done] {
            pthread_setname_np(pthread_self(), name);
            if (wait)
                wait();
            work();
            done.store(true);
        });
    }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done = false;
    };

    void joinFinished()
    {
        std::erase_if(m_threads, [](const std::unique_ptr<Worker> &each) {
            if (!each->done.load())
                return false;
            each->thread.join();
            return true;
        });
    }

    std::vector<std::unique_ptr<Worker>> m_threads;
};

} // namespace

void runJoined(const char *name, std::function<void()> work)
{
    // Made at first use, after Qt Core's own exit handlers were set: so it
    // is torn down, and its threads joined, before them.
    static JoinedThreads threads;
    threads.start(name, std::move(work));
}

void setBeforeWork(std::function<void()> wait)
{
    beforeWork = std::move(wait);
}
