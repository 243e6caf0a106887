/*
 * Stages world file contents under one mutex and hands them out in batches to saves. A batch taken
 * by unpack sits in `saving` and stays readable until saveFinished drops it, and saveFailed puts
 * its files back as pending. Every buffer that leaves the planner goes to the shared Recycler:
 * when replaced, when a batch's last holder drops it, or when made by keepBuffers. takeBuffer
 * hands those buffers back out for new contents.
 */
#include "World/DataUpdatePlanner.h"

#include <algorithm>

#include "World/WorldDataManager.h"

void DataUpdatePlanner::write(const std::string& name, const uint8_t* bytes, size_t count) {
    std::lock_guard lock(mutex);
    // assign copies into the slot's existing buffer, keeping its capacity; a new name first gets
    // an empty entry.
    staged[name].assign(bytes, bytes + count);
}

void DataUpdatePlanner::write(const std::string& name, Bytes bytes) {
    std::lock_guard lock(mutex);
    Bytes& slot = staged[name];
    // For a new name the slot is a fresh empty buffer, which give frees because its capacity is
    // below minKeptBytes.
    recycler->give(std::move(slot));
    slot = std::move(bytes);
}

void DataUpdatePlanner::clear(const std::string& name) {
    std::lock_guard lock(mutex);
    // Keeps the entry with an empty content, which stands for a deletion, not for an absent file.
    staged[name].clear();
}

bool DataUpdatePlanner::read(const std::string& name, WorldDataManager& data, Bytes& out) {
    // The disk is read only when neither the staged files nor a pending batch hold the name.
    return readStaged(name, out) || data.read(name, out);
}

bool DataUpdatePlanner::readStaged(const std::string& name, Bytes& out) {
    std::lock_guard lock(mutex);
    auto found = staged.find(name);
    if (found != staged.end()) {
        out = found->second;
        return true;
    }
    // Newest batch first, so the latest pending content wins.
    for (auto batch = saving.rbegin(); batch != saving.rend(); ++batch) {
        auto inBatch = (*batch)->find(name);
        if (inBatch != (*batch)->end()) {
            out = inBatch->second;
            return true;
        }
    }
    return false;
}

std::shared_ptr<const StagedFiles> DataUpdatePlanner::unpack() {
    std::lock_guard lock(mutex);
    // The map was made non-const: its buffers may be taken back when it goes.
    std::shared_ptr<StagedFiles> batch(new StagedFiles(std::move(staged)),
                                       [recycler = recycler](StagedFiles* files) {
                                           for (auto& [name, bytes] : *files) recycler->give(std::move(bytes));
                                           delete files;
                                       });
    // A moved-from map has no guaranteed state, so it is emptied explicitly.
    staged.clear();
    saving.push_back(batch);
    return batch;
}

void DataUpdatePlanner::saveFinished(const std::shared_ptr<const StagedFiles>& batch) {
    std::lock_guard lock(mutex);
    saving.erase(std::remove(saving.begin(), saving.end(), batch), saving.end());
}

void DataUpdatePlanner::saveFailed(const std::shared_ptr<const StagedFiles>& batch) {
    std::lock_guard lock(mutex);
    auto position = std::find(saving.begin(), saving.end(), batch);
    // An unknown batch, or one already finished, changes nothing.
    if (position == saving.end()) return;
    const std::shared_ptr<StagedFiles> failed = *position;
    // With saving [A, B, C] and A failing, B and C are newer and C is the target; a name that B
    // holds is skipped.
    const bool newerWaits = position + 1 != saving.end();
    saving.erase(position);
    // Batches after the failed one are newer: the newest takes what none of
    // them (nor the staged files) replaced.
    StagedFiles& target = newerWaits ? *saving.back() : staged;
    for (auto& [name, content] : *failed) {
        // A staged content is newer than anything in the failed batch.
        if (staged.count(name) != 0) continue;
        bool replaced = false;
        for (auto later = saving.begin(); later != saving.end() && !replaced; ++later) {
            replaced = (*later)->count(name) != 0;
        }
        // Copied: the caller may still hold the failed batch.
        if (!replaced) target[name] = content;
    }
}

bool DataUpdatePlanner::holds(const std::string& name) {
    std::lock_guard lock(mutex);
    if (staged.count(name) != 0) return true;
    for (const auto& batch : saving) {
        if (batch->count(name) != 0) return true;
    }
    return false;
}

bool DataUpdatePlanner::empty() {
    std::lock_guard lock(mutex);
    // Only the staged files count; batches handed to saves are ignored.
    return staged.empty();
}

Bytes DataUpdatePlanner::takeBuffer(size_t capacity) {
    std::lock_guard lock(recycler->mutex);
    std::vector<Bytes>& buffers = recycler->buffers;
    // Only the last kept buffer is looked at; when it is missing or too small, a buffer with no
    // capacity comes back.
    if (buffers.empty() || buffers.back().capacity() < capacity) return Bytes();
    Bytes taken = std::move(buffers.back());
    buffers.pop_back();
    return taken;
}

void DataUpdatePlanner::Recycler::give(Bytes&& bytes) {
    const size_t capacity = bytes.capacity();
    // With the 4 KiB to 64 KiB bounds, a 2 KiB or a 100 KiB buffer is freed here.
    if (capacity < minKeptBytes || capacity > maxKeptBytes) return;
    Bytes kept = std::move(bytes);
    kept.clear();
    std::lock_guard lock(mutex);
    // When the recycler is full, kept is freed on return.
    if (buffers.size() < maxKeptBuffers) buffers.push_back(std::move(kept));
}

void DataUpdatePlanner::keepBuffers(size_t count, size_t capacity) {
    for (size_t i = 0; i < count; ++i) {
        Bytes buffer(capacity);  // zero-filled: every page written once
        {
            std::lock_guard lock(recycler->mutex);
            // The check and give lock separately, so another thread may fill the recycler in
            // between; give then frees the buffer.
            if (recycler->buffers.size() >= maxKeptBuffers) return;
        }
        recycler->give(std::move(buffer));
    }
}
