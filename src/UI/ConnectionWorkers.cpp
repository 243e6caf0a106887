/*
 * Counts detached worker threads under a mutex; each thread decrements the count and wakes every
 * waiter once its work returns.
 */
#include "UI/ConnectionWorkers.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex mutex;
std::condition_variable ended;
int running = 0;
}  // namespace

void startConnectionWorker(std::function<void()> work) {
    {
        std::lock_guard lock(mutex);
        // Incremented before the thread exists, so a wait begun right after this call still counts
        // it.
        ++running;
    }
    std::thread([work = std::move(work)] {
        work();
        std::lock_guard lock(mutex);
        --running;
        ended.notify_all();
    }).detach();
}

bool waitForConnectionWorkers(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return ended.wait_for(lock, timeout, [] { return running == 0; });
}
