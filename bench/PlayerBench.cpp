/*
 * Measures three player costs in a world whose chunks load as air at once: a walking and sprinting
 * tick, a free-space test, and a dig tick. A player is placed on a stone floor and each loop is
 * timed with the steady clock. Afterwards the entities are cleared, the world is closed, its
 * background work is awaited and the temporary directory is removed.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "Bench.h"
#include "BenchWorld.h"
#include "Block/BlockRegistry.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "World/Chunk.h"
#include "World/Fluid.h"
#include "World/LocalWorld.h"
#include "World/Player.h"

// A player walking and sprinting over a stone floor: the cost of one player
// tick (chunk wait, physics, the move with its axis steps), of one free-space
// test, and of one dig tick with its ray.
KB_BENCH(player) {
    initAsync();
    fluidRegistry.registerAllFluids();
    blockRegistry.registerAllBlocks();
    settings.viewDistance = 2;
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("kettlebrim-player-bench-" + std::to_string(getpid()));
    {
        bench::BenchWorld world(directory.string(), true);
        auto player = std::make_shared<Player>(world, "main:player", world.allocEntityId(), "bench");
        world.entities[player->id] = player;
        const glm::dvec3 start(8.5, 8.5, 66.26);
        player->position = start;
        // The qualified call runs World's version directly, bypassing any override in LocalWorld.
        world.World::onPlayerUpdateBegins(*player);
        const int stone = world.getBlockId("main:stone");
        // The 48 × 48 floor at z = 63, from -16 to 31 on x and y, spans the start chunk and its
        // neighbours.
        for (int x = -16; x < 32; ++x) {
            for (int y = -16; y < 32; ++y) world.setBlockAt(x, y, 63, stone, 0, false);
        }

        player->controlFlags = ControlFlag::Forward | ControlFlag::Sprint;
        const int ticks = 200000;
        auto begin = std::chrono::steady_clock::now();
        for (int tick = 0; tick < ticks; ++tick) {
            // Every 50 ticks the player returns to the start, so each stretch of the walk covers
            // the same ground.
            if (tick % 50 == 0) player->position = start;
            player->update();
        }
        bench::report("player.walkTickMicros", bench::secondsSince(begin) * 1e6 / ticks);

        const int tests = 2000000;
        bool free = false;
        begin = std::chrono::steady_clock::now();
        // The z offset alternates between 0 and 0.01, and every answer is folded into free so keep
        // holds the calls' result.
        for (int i = 0; i < tests; ++i) free ^= player->canGoTo(start + glm::dvec3(0, 0, (i & 1) * 0.01));
        bench::keep(free);
        bench::report("player.canGoToNanos", bench::secondsSince(begin) * 1e9 / tests);

        player->position = start;
        // Pitch is fixed at about π/2 radians for all dig ticks, so every tick casts its ray in
        // the same direction.
        player->pitch = 1.5707964f;
        player->controlFlags = ControlFlag::Dig;
        begin = std::chrono::steady_clock::now();
        for (int tick = 0; tick < ticks; ++tick) player->updateDiggingState(world);
        bench::report("player.digTickMicros", bench::secondsSince(begin) * 1e6 / ticks);

        // The world's entry and the local pointer are both released before close, so no player is
        // held while the world shuts down.
        world.entities.clear();
        player.reset();
        world.close();
        while (world.isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::error_code ignored;
    // Removed only after the world's scope has ended; removal errors are ignored.
    std::filesystem::remove_all(directory, ignored);
}
