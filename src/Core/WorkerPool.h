#pragma once
// The pool of worker threads that runs slow background work: chunk loading and
// generation, meshing and saving. Each task goes to one worker, chosen round
// robin; each worker serves its own queues in a fixed preference order that
// still lets first-in first-out work through every fifth pick.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

enum class PriorityClass : int {
    Fifo = 0,       // first in, first out; the priority is ignored
    Primary = 1,    // 32 priority buckets, served before Secondary
    Secondary = 2,  // 32 priority buckets
};

using Task = std::function<void()>;

// The queues of one worker and its choice of the next task. Not thread-safe:
// its worker guards it with a mutex.
class WorkerQueues {
public:
    static constexpr int numBuckets = 32;

    // Bucket of a priority in [0, 1]: 32 × priority, capped at 31.
    static int bucketOf(float priority);

    void push(Task task, float priority, PriorityClass priorityClass);
    // Takes the next task, or returns an empty one when nothing waits.
    Task pickNext();
    bool empty() const;

private:
    static Task takeFrom(std::array<std::deque<Task>, numBuckets>& buckets);

    std::deque<Task> fifo;
    std::array<std::deque<Task>, numBuckets> primary;
    std::array<std::deque<Task>, numBuckets> secondary;
    int32_t fairnessCounter = 0;
};

class Worker {
public:
    explicit Worker(std::atomic<int32_t>& pendingTasks);
    ~Worker();  // stops and joins the thread (the program-wide pool never does)
    void push(Task task, float priority, PriorityClass priorityClass);
    // Odd while a task runs; counts up by two for every task.
    uint64_t activity() const { return runs.load(); }

private:
    void helperLoop();

    std::mutex mutex;
    std::condition_variable condition;
    WorkerQueues queues;
    bool stopping = false;
    std::atomic<int32_t>& pendingTasks;
    std::atomic<uint64_t> runs{0};
    std::thread thread;
};

// What the workers were doing at one moment: memory that tasks may still
// read without holding it (chunks and nodes taken out of a chunk tree) is
// freed once every task running at that moment has ended.
struct PoolMark {
    std::vector<uint64_t> activity;
};

class WorkerPool {
public:
    explicit WorkerPool(int numWorkers);
    void dispatch(Task task, float priority, PriorityClass priorityClass);
    int32_t pendingTasks() const { return numPendingTasks.load(); }
    int size() const { return static_cast<int>(workers.size()); }
    // Which worker the next dispatched task goes to (for tests of the rotation).
    void setNextTaskNum(uint32_t value) { nextTaskNum.store(value); }
    PoolMark mark() const;
    // Whether every task that ran when the mark was taken has ended.
    bool passed(const PoolMark& mark) const;

private:
    std::atomic<int32_t> numPendingTasks{0};
    std::atomic<uint32_t> nextTaskNum{0};
    std::vector<std::unique_ptr<Worker>> workers;
};

// How many workers the program-wide pool gets, and the message that says why.
struct PoolSize {
    int workers;
    std::string message;
    bool detectionFailed;
};
PoolSize choosePoolSize(const std::optional<int32_t>& configured, unsigned hardwareThreads);

// Creates the program-wide pool, sized by the numAsyncThreads setting or the
// hardware. Called once, after the configuration file has been loaded.
void initAsync();
void dispatchTask(Task task, float priority, PriorityClass priorityClass);
int getPendingTasks();
// The marks of the program-wide pool (an empty mark, always passed, before
// it is started). Take the mark after the memory was made unreachable.
PoolMark markPool();
bool poolPassed(const PoolMark& mark);
