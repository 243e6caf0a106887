#pragma once
// Generators and chunks for the world generation tests: a small block-name
// table in place of a world's, and helpers that find places of a wanted
// biome for a seed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/WorldGenerator.h"

namespace test {

// "main:air" first, then every name the generator places, then `extra`.
class BlockTable {
public:
    explicit BlockTable(std::vector<std::string> extra = {});
    int id(const std::string& name) const;  // the table's size for a missing name
    const std::string& name(int id) const;
    WorldGenerator::BlockResolver resolver() const;
    size_t size() const { return names.size(); }

private:
    std::vector<std::string> names;
};

const BlockTable& blockTable();

std::unique_ptr<WorldGenerator> makeGenerator(uint64_t seed, WorldGenCacheLimits limits = {});

// A chunk at that origin after the whole generation.
ChunkCells generated(WorldGenerator& generator, int x, int y, int z);
// A chunk at that origin with every cell set to one block.
ChunkCells filled(int x, int y, int z, const std::string& name);

// SHA-256 of the chunks' origins, ids and metas, in list order, as hex.
std::string digestOf(const std::vector<ChunkCells>& chunks);

// The first 16×16 column cell origin, scanning outwards in rings of cells
// from (x, y), whose biome satisfies the test; crashes the test if none is
// found within `maxRadius` cells.
struct Column {
    int x, y;
};
Column findCell(WorldGenerator& generator, const std::function<bool(Biome*)>& wanted, int x = 0, int y = 0,
                int maxRadius = 512);

int countOf(const ChunkCells& chunk, const std::string& name);

}  // namespace test
