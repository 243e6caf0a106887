#pragma once
// A value that one thread writes while others read it without a lock, where
// no ordering with other memory is needed (chunk cells: the tick thread edits
// them while meshing workers copy them). Relaxed loads and stores compile to
// plain moves, yet are not data races. Reads and writes look like those of a
// plain variable.
#include <atomic>

template <typename T>
class RelaxedAtomic {
public:
    RelaxedAtomic() = default;
    RelaxedAtomic(T initial) : value(initial) {}
    RelaxedAtomic(const RelaxedAtomic& other) : value(other.load()) {}
    RelaxedAtomic& operator=(const RelaxedAtomic& other) {
        store(other.load());
        return *this;
    }
    RelaxedAtomic& operator=(T newValue) {
        store(newValue);
        return *this;
    }

    operator T() const { return load(); }
    T load() const { return value.load(std::memory_order_relaxed); }
    void store(T newValue) { value.store(newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value{};
};
