/*
 * Implements the fixture: a block table that gives each name its position as its id, and one
 * static instance whose resolver every generator from makeGenerator uses. Through that shared
 * table, the ids placed by generation agree with those that filled and countOf work with. digestOf
 * hashes chunks into hex text, and findCell scans rings of column cells for a wanted biome.
 */
#include "WorldGenFixture.h"

#include <gtest/gtest.h>

#include "Core/SHA256.h"

namespace test {

// Id 0 is air; generatedBlockNames ends at a null pointer, and air is skipped there so that it
// keeps only id 0.
BlockTable::BlockTable(std::vector<std::string> extra) {
    names.push_back("main:air");
    for (const char* const* name = WorldGenerator::generatedBlockNames; *name; ++name) {
        if (std::string(*name) != "main:air") names.push_back(*name);
    }
    for (std::string& name : extra) names.push_back(std::move(name));
}

int BlockTable::id(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return int(i);
    }
    // A missing name gets the table's size, e.g. 20 for a table of 20 names. If a name is listed
    // twice, the first id wins.
    return int(names.size());
}

const std::string& BlockTable::name(int id) const {
    static const std::string unknown = "?";
    return id >= 0 && size_t(id) < names.size() ? names[size_t(id)] : unknown;
}

WorldGenerator::BlockResolver BlockTable::resolver() const {
    // The lambda holds this, so the table must outlive the generator; blockTable's static instance
    // does.
    return [this](const std::string& name) { return id(name); };
}

const BlockTable& blockTable() {
    static const BlockTable table;
    return table;
}

std::unique_ptr<WorldGenerator> makeGenerator(uint64_t seed, WorldGenCacheLimits limits) {
    return std::make_unique<WorldGenerator>(GeneratorNode(seed), blockTable().resolver(), limits);
}

ChunkCells generated(WorldGenerator& generator, int x, int y, int z) {
    ChunkCells chunk(x, y, z);
    generator.generate(chunk);
    return chunk;
}

ChunkCells filled(int x, int y, int z, const std::string& name) {
    ChunkCells chunk(x, y, z);
    chunk.ids.fill(blockTable().id(name));
    return chunk;
}

std::string digestOf(const std::vector<ChunkCells>& chunks) {
    SHA256 sha;
    for (const ChunkCells& chunk : chunks) {
        uint8_t bytes[4];
        for (int32_t v : {chunk.originX, chunk.originY, chunk.originZ}) {
            // Each origin and id is fed as 4 bytes, lowest first; −16 gives F0 FF FF FF.
            for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(v) >> (8 * i));
            sha.feed(bytes, 4);
        }
        for (int32_t id : chunk.ids) {
            for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(id) >> (8 * i));
            sha.feed(bytes, 4);
        }
        sha.feed(chunk.metas.data(), chunk.metas.size());
    }
    SHA256::Digest digest;
    sha.digest(digest);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        // Two hex digits per byte, high nibble first, give 64 characters.
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

Column findCell(WorldGenerator& generator, const std::function<bool(Biome*)>& wanted, int x, int y, int maxRadius) {
    for (int r = 0; r <= maxRadius; ++r) {
        for (int j = -r; j <= r; ++j) {
            for (int i = -r; i <= r; ++i) {
                // Only cells on the square ring at Chebyshev distance r are tested; inner ones
                // were checked before.
                if (std::max(std::abs(i), std::abs(j)) != r) continue;
                // x & ~15 rounds down to a multiple of 16, so x = −5 gives −16.
                int cx = (x & ~15) + 16 * i, cy = (y & ~15) + 16 * j;
                if (wanted(generator.biomes.at(cx, cy))) return {cx, cy};
            }
        }
    }
    // A non-fatal failure is recorded, and the unaligned start is returned.
    ADD_FAILURE() << "no wanted biome found near " << x << ", " << y;
    return {x, y};
}

int countOf(const ChunkCells& chunk, const std::string& name) {
    int id = blockTable().id(name), count = 0;
    for (int32_t cell : chunk.ids) count += cell == id;
    return count;
}

}  // namespace test
