/*
 * Runs background tasks on a fixed set of threads, each with its own queues. dispatchTask hands a
 * task to the program-wide pool. The pool counts it as pending and gives it to the next worker in
 * turn. That worker's thread takes tasks under its mutex, runs each outside the lock, then lowers
 * the shared pending count. Each worker also counts task starts and ends in one number, which
 * mark() copies and passed() compares. initAsync must run before dispatchTask, and after
 * settings.load(), whose numAsyncThreads it reads.
 */
#include "Core/WorkerPool.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"

int WorkerQueues::bucketOf(float priority) {
    // Example: 0.5 gives bucket 16; 0.97 gives 31.04, so bucket 31; 1.0 and above also give 31.
    float scaled = 32.0f * priority;
    if (!(scaled < 31.0f)) return 31;
    if (!(scaled > 0.0f)) return 0;  // negative priorities (and NaN) run first
    return static_cast<int>(scaled);
}

void WorkerQueues::push(Task task, float priority, PriorityClass priorityClass) {
    switch (priorityClass) {
    case PriorityClass::Fifo: fifo.push_back(std::move(task)); break;
    case PriorityClass::Primary: primary[bucketOf(priority)].push_back(std::move(task)); break;
    case PriorityClass::Secondary: secondary[bucketOf(priority)].push_back(std::move(task)); break;
    default: crash("Invalid priority class!");
    }
}

Task WorkerQueues::takeFrom(std::array<std::deque<Task>, numBuckets>& buckets) {
    // Scans from bucket 0 upward, so a smaller priority value runs earlier; within a bucket, tasks
    // leave in arrival order.
    for (auto& bucket : buckets) {
        if (!bucket.empty()) {
            Task task = std::move(bucket.front());
            bucket.pop_front();
            return task;
        }
    }
    return {};
}

Task WorkerQueues::pickNext() {
    auto takeFifo = [&] {
        Task task = std::move(fifo.front());
        fifo.pop_front();
        fairnessCounter = 0;
        return task;
    };
    // While FIFO work waits, the counter goes 0, 1, 2, 3, 4 over four bucket picks, and the fifth
    // pick takes the FIFO task and resets it to 0. While the FIFO is empty the counter is held at
    // 1. When both bucket sets are empty, FIFO tasks are taken directly.
    if (!fifo.empty() && fairnessCounter > 3) return takeFifo();
    fairnessCounter = fifo.empty() ? 1 : fairnessCounter + 1;
    if (Task task = takeFrom(primary)) return task;
    if (Task task = takeFrom(secondary)) return task;
    if (!fifo.empty()) return takeFifo();
    return {};
}

bool WorkerQueues::empty() const {
    if (!fifo.empty()) return false;
    for (const auto& bucket : primary) if (!bucket.empty()) return false;
    for (const auto& bucket : secondary) if (!bucket.empty()) return false;
    return true;
}

// thread is declared last in Worker, so the mutex, condition, queues and counters it uses are
// built before it starts.
Worker::Worker(std::atomic<int32_t>& pendingTasks) : pendingTasks(pendingTasks), thread([this] { helperLoop(); }) {}

Worker::~Worker() {
    {
        // stopping is set under the mutex, so the thread cannot miss it between its check and its
        // wait.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    condition.notify_all();
    thread.join();
}

void Worker::push(Task task, float priority, PriorityClass priorityClass) {
    {
        std::lock_guard lock(mutex);
        queues.push(std::move(task), priority, priorityClass);
    }
    condition.notify_one();
}

void Worker::helperLoop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex);
            while (!(task = queues.pickNext())) {
                // stopping is checked only once nothing is left to pick, so tasks queued before
                // destruction still run before the thread ends.
                if (stopping) return;
                condition.wait(lock);
            }
        }
        runs.fetch_add(1);
        // Pairs with the fence of markPool: a task started after a mark
        // sees everything made unreachable before it.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        task();
        runs.fetch_add(1);
        // The pending count drops only after the task returns, so getPendingTasks also counts
        // running tasks.
        pendingTasks.fetch_sub(1);
    }
}

WorkerPool::WorkerPool(int numWorkers) {
    workers.reserve(numWorkers);
    // Workers are held by pointer, so each keeps the fixed address its thread uses through this;
    // all of them share numPendingTasks.
    for (int i = 0; i < numWorkers; ++i) workers.push_back(std::make_unique<Worker>(numPendingTasks));
}

void WorkerPool::dispatch(Task task, float priority, PriorityClass priorityClass) {
    if (priorityClass != PriorityClass::Fifo && priorityClass != PriorityClass::Primary &&
        priorityClass != PriorityClass::Secondary) {
        crash("Invalid priority class!");
    }
    // Counted before the push, so a worker that finishes the task at once never drives the count
    // below zero.
    numPendingTasks.fetch_add(1);
    uint32_t taskNum = nextTaskNum.fetch_add(1);
    // Round robin without regard to load: with 3 workers, task numbers 0, 1, 2, 3 go to workers 0,
    // 1, 2, 0.
    workers[taskNum % workers.size()]->push(std::move(task), priority, priorityClass);
}

PoolMark WorkerPool::mark() const {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    PoolMark mark;
    mark.activity.reserve(workers.size());
    for (const auto& worker : workers) mark.activity.push_back(worker->activity());
    return mark;
}

bool WorkerPool::passed(const PoolMark& mark) const {
    for (size_t i = 0; i < mark.activity.size() && i < workers.size(); ++i) {
        const uint64_t then = mark.activity[i];
        // A worker is still busy only if it was mid-task at the mark (odd count) and its count has
        // not moved since. A mark of 7 passes once the count reaches 8. An even count means the
        // worker was idle and is ignored. The loop stops at the shorter of mark and pool, so an
        // empty mark passes.
        if ((then & 1) != 0 && workers[i]->activity() == then) return false;
    }
    return true;
}

PoolSize choosePoolSize(const std::optional<int32_t>& configured, unsigned hardwareThreads) {
    // A configured count is used as given; Settings::set only stores values from 1 to 1024.
    if (configured) {
        return {*configured, formatString("Using $+ async threads, based on the 'numAsyncThreads' setting.", *configured),
                false};
    }
    if (hardwareThreads == 0) {
        return {2, "Failed to detect the number of hardware threads; will use 2 async threads as fallback.", true};
    }
    // 8 hardware threads give 7 workers and 1 gives 1; a hardware count of 0 gives 2, with
    // detectionFailed set so the message is logged as an error.
    int count = hardwareThreads == 1 ? 1 : static_cast<int>(hardwareThreads) - 1;
    return {count, formatString("Using $+ async threads, based on hardware.", count), false};
}

namespace {
// The program-wide pool lives until the process ends; it is never destroyed,
// so no task can outlive the workers that run it.
std::atomic<WorkerPool*> globalPool{nullptr};
}

void initAsync() {
    // A second call keeps the first pool and logs nothing.
    if (globalPool.load() != nullptr) return;
    PoolSize size = choosePoolSize(settings.numAsyncThreads, std::thread::hardware_concurrency());
    if (size.detectionFailed) Log::error(size.message);
    else Log::info(size.message);
    globalPool.store(new WorkerPool(size.workers));
}

void dispatchTask(Task task, float priority, PriorityClass priorityClass) {
    WorkerPool* pool = globalPool.load();
    if (pool == nullptr) crash("The worker pool is used before it was started!");
    pool->dispatch(std::move(task), priority, priorityClass);
}

PoolMark markPool() {
    WorkerPool* pool = globalPool.load();
    return pool == nullptr ? PoolMark{} : pool->mark();
}

bool poolPassed(const PoolMark& mark) {
    WorkerPool* pool = globalPool.load();
    return pool == nullptr || pool->passed(mark);
}

int getPendingTasks() {
    WorkerPool* pool = globalPool.load();
    // 0 before the pool exists.
    return pool == nullptr ? 0 : pool->pendingTasks();
}
