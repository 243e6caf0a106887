#include "Graphics/FrameRetirement.h"

#include <vector>

void FrameRetirement::retire(std::shared_ptr<void> object, uint64_t framesBegun) {
    if (!object) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Callers on other threads may read the counter a little late; keeping
    // the order by frame makes the release a scan from the front.
    if (!m_retired.empty() && m_retired.back().framesBegun > framesBegun) framesBegun = m_retired.back().framesBegun;
    m_retired.push_back({std::move(object), framesBegun});
}

void FrameRetirement::releaseCompleted(uint64_t completedFrames) {
    // Released outside the lock: a destructor may retire something again.
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_retired.empty() && m_retired.front().framesBegun <= completedFrames) {
            released.push_back(std::move(m_retired.front().object));
            m_retired.pop_front();
        }
    }
}

void FrameRetirement::releaseAll() {
    std::deque<Retired> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released.swap(m_retired);
    }
}

size_t FrameRetirement::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_retired.size();
}
