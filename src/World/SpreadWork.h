#pragma once
// Runs one job per index on the calling thread and, optionally, on helper jobs
// of the worker pool that join in. The calling thread never waits for a helper
// that has not begun: a save running on a worker cannot wait for work stuck in
// that worker's own queue, and without a running pool the caller does it all.
#include <cstddef>
#include <functional>
#include <memory>

class SpreadWork {
public:
    // Starts the helpers; `job` runs once for every index in [0, count).
    SpreadWork(size_t count, std::function<void(size_t)> job, bool helpers);
    SpreadWork(const SpreadWork&) = delete;
    SpreadWork& operator=(const SpreadWork&) = delete;
    // Waits for any helper still running a job (they may use the caller's data).
    ~SpreadWork();

    // Runs what is left on this thread and waits until every job has ended.
    void finish();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
};
