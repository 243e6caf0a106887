#include "World/DataUpdatePlanner.h"

#include <algorithm>

#include "World/WorldDataManager.h"

void DataUpdatePlanner::write(const std::string& name, const uint8_t* bytes, size_t count) {
    std::lock_guard lock(mutex);
    staged[name].assign(bytes, bytes + count);
}

void DataUpdatePlanner::write(const std::string& name, Bytes bytes) {
    std::lock_guard lock(mutex);
    Bytes& slot = staged[name];
    recycler->give(std::move(slot));
    slot = std::move(bytes);
}

void DataUpdatePlanner::clear(const std::string& name) {
    std::lock_guard lock(mutex);
    staged[name].clear();
}

bool DataUpdatePlanner::read(const std::string& name, WorldDataManager& data, Bytes& out) {
    return readStaged(name, out) || data.read(name, out);
}

bool DataUpdatePlanner::readStaged(const std::string& name, Bytes& out) {
    std::lock_guard lock(mutex);
    auto found = staged.find(name);
    if (found != staged.end()) {
        out = found->second;
        return true;
    }
    for (auto entry = saving.rbegin(); entry != saving.rend(); ++entry) {
        const StagedFiles& batch = *entry->batch;
        auto inBatch = batch.find(name);
        if (inBatch != batch.end()) {
            out = inBatch->second;
            return true;
        }
    }
    return false;
}

std::shared_ptr<const StagedFiles> DataUpdatePlanner::unpack() {
    std::lock_guard lock(mutex);
    // The map was made non-const: its buffers may be taken back when it goes.
    std::shared_ptr<const StagedFiles> batch(new StagedFiles(std::move(staged)),
                                             [recycler = recycler](const StagedFiles* files) {
                                                 auto* owned = const_cast<StagedFiles*>(files);
                                                 for (auto& [name, bytes] : *owned) recycler->give(std::move(bytes));
                                                 delete owned;
                                             });
    staged.clear();
    saving.push_back({batchNumber++, batch});
    return batch;
}

void DataUpdatePlanner::saveFinished(const std::shared_ptr<const StagedFiles>& batch) {
    std::lock_guard lock(mutex);
    std::erase_if(saving, [&](const Saving& entry) { return entry.batch == batch; });
}

uint64_t DataUpdatePlanner::nextBatch() {
    std::lock_guard lock(mutex);
    return batchNumber;
}

uint64_t DataUpdatePlanner::firstUnsavedBatch() {
    std::lock_guard lock(mutex);
    uint64_t first = batchNumber;
    for (const Saving& entry : saving) first = std::min(first, entry.number);
    return first;
}

bool DataUpdatePlanner::empty() {
    std::lock_guard lock(mutex);
    return staged.empty();
}

Bytes DataUpdatePlanner::takeBuffer(size_t capacity) {
    std::lock_guard lock(recycler->mutex);
    std::vector<Bytes>& buffers = recycler->buffers;
    if (buffers.empty() || buffers.back().capacity() < capacity) return Bytes();
    Bytes taken = std::move(buffers.back());
    buffers.pop_back();
    return taken;
}

void DataUpdatePlanner::Recycler::give(Bytes&& bytes) {
    const size_t capacity = bytes.capacity();
    if (capacity < minKeptBytes || capacity > maxKeptBytes) return;
    Bytes kept = std::move(bytes);
    kept.clear();
    std::lock_guard lock(mutex);
    if (buffers.size() < maxKeptBuffers) buffers.push_back(std::move(kept));
}

void DataUpdatePlanner::keepBuffers(size_t count, size_t capacity) {
    for (size_t i = 0; i < count; ++i) {
        Bytes buffer(capacity);  // zero-filled: every page written once
        {
            std::lock_guard lock(recycler->mutex);
            if (recycler->buffers.size() >= maxKeptBuffers) return;
        }
        recycler->give(std::move(buffer));
    }
}
