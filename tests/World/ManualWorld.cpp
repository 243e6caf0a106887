/*
 * Implements the test world whose chunk loads wait on the test: beginChunkLoad records each chunk
 * under the mutex, loads and loadOrigins read that record in order, and makeLoaded completes a
 * load at once.
 */
#include "ManualWorld.h"

#include "Core/Format.h"
#include "WorldFixtures.h"

namespace test {

ManualWorld::ManualWorld() {
    testBlocks();
    blockTable = {"main:air", "test:stone", "test:dirt", "main:testMachine"};
    init();
}

void ManualWorld::beginChunkLoad(std::shared_ptr<Chunk> chunk) {
    std::lock_guard lock(mutex);
    // Any chunk handed over without its loading flag set clears this for good; nothing sets it
    // back.
    if (!chunk->isLoading()) loadingFlagSetAtBegin = false;
    begun.push_back(std::move(chunk));
}

std::vector<std::shared_ptr<Chunk>> ManualWorld::loads() {
    std::lock_guard lock(mutex);
    // Returned by value, so callers read a copy outside the lock.
    return begun;
}

std::vector<std::string> ManualWorld::loadOrigins() {
    std::vector<std::string> origins;
    for (const auto& chunk : loads()) {
        origins.push_back(formatString("$+ $+ $+", chunk->origin.x, chunk->origin.y, chunk->origin.z));
    }
    return origins;
}

std::shared_ptr<Chunk> ManualWorld::makeLoaded(int x, int y, int z) {
    std::shared_ptr<Chunk> chunk = getChunk(x, y, z, true, false);
    chunk->markLoadingComplete(*this);
    return chunk;
}

}  // namespace test
