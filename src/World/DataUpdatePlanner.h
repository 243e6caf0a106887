#pragma once
// The new contents of a world's files between two saves, staged in memory by
// the tick thread. An empty content stands for a file to delete. A batch handed
// to a save stays readable here until the save reports it written, so loading
// jobs never find a file that is neither staged nor on disk.
//
// The buffers of contents that a save has written, or that a newer content
// replaced, are kept for the next stagings (takeBuffer): a tick that stages
// hundreds of chunk grids then writes into memory that is already present,
// since the first write to fresh pages costs far more than the encoding.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Serial.h"

class WorldDataManager;

using StagedFiles = std::unordered_map<std::string, Bytes>;

class DataUpdatePlanner {
public:
    // Staging takes whole contents: loading jobs read staged files from other
    // threads, so no caller may fill a staged buffer in place.
    void write(const std::string& name, const uint8_t* bytes, size_t count);
    void write(const std::string& name, Bytes bytes);
    // Stages the deletion of the file.
    void clear(const std::string& name);
    // The latest content of a file: staged, then handed to a running save,
    // then on disk. True when found (also for a staged deletion, with an empty
    // content). Any thread.
    bool read(const std::string& name, WorldDataManager& data, Bytes& out);
    // The same without the disk: true only for a staged file or one handed
    // to a save that has not yet reported it written.
    bool readStaged(const std::string& name, Bytes& out);
    // Takes the whole staged batch for a save; it stays readable until
    // saveFinished is called with it.
    std::shared_ptr<const StagedFiles> unpack();
    void saveFinished(const std::shared_ptr<const StagedFiles>& batch);
    // A save of the batch failed: its files are pending again, each unless a
    // newer content replaced it meanwhile. They go into the newest batch
    // handed to a later save that has not started (the final save waits for
    // a running one), else back to the staged files, so the next save writes
    // them all.
    void saveFailed(const std::shared_ptr<const StagedFiles>& batch);
    // Whether the file has a content not yet durably on disk: staged, or in a
    // batch whose save has not reported it written. A file the planner does
    // not hold is as the last successful save left it.
    bool holds(const std::string& name);

    bool empty();
    // An empty buffer, with room for `capacity` bytes when a kept one has it.
    Bytes takeBuffer(size_t capacity);
    // Makes `count` buffers of `capacity` bytes, writes each once and keeps
    // them (up to maxKeptBuffers). Any thread: a worker fills the reserve
    // before the tick needs it.
    void keepBuffers(size_t count, size_t capacity);

    // Buffers kept at most; those beyond, and any smaller than minKeptBytes
    // (small files gain nothing) or larger than maxKeptBytes, are freed.
    static constexpr size_t maxKeptBuffers = 1024;
    static constexpr size_t minKeptBytes = 4 * 1024;
    static constexpr size_t maxKeptBytes = 64 * 1024;

private:
    struct Recycler {
        std::mutex mutex;
        std::vector<Bytes> buffers;
        void give(Bytes&& bytes);
    };

    // Shared with the batches handed to saves, which give their buffers back
    // when the last of their holders lets go, on whatever thread that is.
    std::shared_ptr<Recycler> recycler = std::make_shared<Recycler>();
    std::mutex mutex;
    StagedFiles staged;
    // Oldest first. Kept writable: a failed save hands its files on to a
    // later batch that has not started.
    std::deque<std::shared_ptr<StagedFiles>> saving;
};
