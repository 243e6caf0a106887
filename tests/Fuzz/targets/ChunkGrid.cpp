// A chunk's "grid.dat" as a world's loading job reads it: any length is
// taken or ignored, the cells are classified against the block table, and a
// grid taken whole is written back unchanged.
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "World/ChunkTree.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    const std::string directory = fuzz::freshDirectory();
    {
        fuzz::FuzzLocalWorld world(directory, true);
        // The grid of the chunk at the origin, read by the world's own loading.
        world.planner.write("chunks/x0/y0/z0/grid.dat", Bytes(data, data + size));
        std::shared_ptr<Chunk> chunk = world.getChunk(0, 0, 0, true, false);
        for (int i = 0; i < 2000 && chunk->isLoading(); ++i) {
            world.waitIdle();
            world.update();
        }
        fuzz::check(!chunk->isLoading(), "a chunk never finished loading");
        Bytes again;
        chunk->toGridBytes(again);
        if (size == again.size()) fuzz::check(again == Bytes(data, data + size), "a grid changes when saved again");
        world.setBlockAt(0, 0, 0, 0, 0, true);
        world.setBlockAt(15, 15, 15, 0, 0, true);
    }
    fuzz::removeDirectory(directory);
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    const std::string directory = fuzz::freshDirectory();
    std::vector<Bytes> out;
    {
        fuzz::FuzzLocalWorld world(directory);
        world.getChunkTree()->retain(world, {0, 0, 0, 16, 16, 16});
        world.setBlockAt(3, 4, 5, "main:electricFurnace", 0, true);
        world.setBlockAt(15, 15, 15, "main:copperWire", 9, true);
        world.setBlockAt(0, 0, 0, "main:waterBlock", 200, true);
        Bytes grid;
        world.getChunk(0, 0, 0, false, true)->toGridBytes(grid);
        out.push_back(grid);
        grid[0] = 0xff;  // an id outside the block table
        grid[1] = 0xff;
        out.push_back(grid);
        out.push_back(Bytes(100, 1));
    }
    fuzz::removeDirectory(directory);
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
