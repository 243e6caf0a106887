#include "World/SpreadWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Core/WorkerPool.h"

struct SpreadWork::Shared {
    size_t count = 0;
    std::function<void(size_t)> job;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    size_t done = 0;        // guarded by mutex
    int activeHelpers = 0;  // guarded by mutex

    // Takes indices until none is left. A helper that starts late finds
    // nothing and never touches the job.
    void work(bool helper) {
        if (helper) {
            std::lock_guard lock(mutex);
            if (next.load() >= count) return;
            ++activeHelpers;
        }
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            job(i);
            std::lock_guard lock(mutex);
            if (++done == count) changed.notify_all();
        }
        if (helper) {
            std::lock_guard lock(mutex);
            --activeHelpers;
            changed.notify_all();
        }
    }
};

SpreadWork::SpreadWork(size_t count, std::function<void(size_t)> job, bool helpers)
    : shared(std::make_shared<Shared>()) {
    shared->count = count;
    shared->job = std::move(job);
    if (!helpers || count < 2) return;
    size_t numHelpers = std::min<size_t>(count - 1, std::max(1u, std::thread::hardware_concurrency()));
    for (size_t i = 0; i < numHelpers; ++i) {
        // After meshing, before chunk loading.
        dispatchTask([work = shared] { work->work(true); }, 1.0f, PriorityClass::Primary);
    }
}

SpreadWork::~SpreadWork() {
    // Nothing new starts once `next` is past the end; wait for the rest.
    shared->next.store(shared->count);
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->activeHelpers == 0; });
}

void SpreadWork::finish() {
    shared->work(false);
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->done == shared->count; });
}
