#pragma once
// Hands work from other threads to an owner that must do it on its own thread.
// Producers add closures; the owner drains them (or a consumer thread waits for
// them) and runs each with a reference to itself. No closure runs under the lock.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

template <typename T>
class CommandQueue {
public:
    using Job = std::function<void(T&)>;

    CommandQueue() = default;
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    void add(Job job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        condition.notify_one();
    }

    // Runs every queued closure with `owner`, including those added meanwhile.
    void drain(T& owner) {
        while (Job job = takeFront()) job(owner);
    }

    // Runs the oldest queued closure, if any; whether one ran.
    bool runOne(T& owner) {
        Job job = takeFront();
        if (!job) return false;
        job(owner);
        return true;
    }

    // Waits for closures and runs them until `stop` is called; then returns.
    void runUntilStopped(T& owner) {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                condition.wait(lock, [&] { return !jobs.empty() || !active; });
                if (!active) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job(owner);
        }
    }

    // Clears `active` and wakes every waiting consumer for good.
    void stop() {
        {
            std::lock_guard lock(mutex);
            active = false;
        }
        condition.notify_all();
    }

    bool isActive() {
        std::lock_guard lock(mutex);
        return active;
    }

    size_t size() {
        std::lock_guard lock(mutex);
        return jobs.size();
    }

    // Moves the front closure out, or returns an empty one when none waits.
    Job takeFront() {
        std::lock_guard lock(mutex);
        if (jobs.empty()) return {};
        Job job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }

private:
    std::mutex mutex;
    std::deque<Job> jobs;
    std::condition_variable condition;
    bool active = true;
};
