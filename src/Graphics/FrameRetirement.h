#pragma once
// GPU objects that a recorded frame may still read are never released when
// their owner lets go of them: they are retired here with the number of
// frames begun so far, and the frame loop releases them once every one of
// those frames has completed on the GPU (its frame slot's fence signalled).
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class FrameRetirement {
public:
    // Keeps the object until every frame begun so far has completed. Any thread.
    void retire(std::shared_ptr<void> object, uint64_t framesBegun);
    // Releases what was retired while at most `completedFrames` frames had
    // begun: those frames are all done.
    void releaseCompleted(uint64_t completedFrames);
    // Releases everything (after the device went idle).
    void releaseAll();
    size_t pending() const;

private:
    struct Retired {
        std::shared_ptr<void> object;
        uint64_t framesBegun;
    };
    mutable std::mutex m_mutex;
    std::deque<Retired> m_retired;  // in retirement order, so by framesBegun
};
