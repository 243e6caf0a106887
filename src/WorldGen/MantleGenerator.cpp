/*
 * Closes off the world's bottom and places one crystal in each chunk below it. The chunk whose
 * origin is at layersOriginZ gets its lowest three layers set to ringwoodite, and chunks above it
 * are left alone. Lower chunks run the same candidate walk twice: once to count the empty interior
 * cells that touch a solid neighbour, once to stop at the candidate chosen by a hash of the
 * chunk's origin.
 */
#include "WorldGen/MantleGenerator.h"

#include "WorldGen/WorldGenerator.h"

namespace {
// Neighbour offsets by side: 0 −x, 1 +x, 2 −y, 3 +y, 4 −z, 5 +z.
constexpr int sideOffset[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
}

MantleGenerator::MantleGenerator(WorldGenerator& generator)
    : generator(generator),
      node(generator.getRootNode()[0x242e5b1a33be67f7ull]),
      ringwooditeId(generator.blockId("main:ringwoodite")),
      lapisId(generator.blockId("main:lapisCrystal")) {}

void MantleGenerator::generate(ChunkCells& chunk) {
    if (chunk.originZ == layersOriginZ) {
        for (int z = 0; z < 3; ++z) {
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) chunk.at(x, y, z) = ringwooditeId;
            }
        }
        return;
    }
    if (chunk.originZ > layersOriginZ) return;

    // Candidates are (empty interior cell, side of a solid neighbour) pairs in
    // z, y, x, side order; count them, then find the chosen one.
    auto forEachCandidate = [&](auto&& visit) {
        // Interior cells 1..14 only, so that every neighbour offset stays inside the chunk.
        for (int z = 1; z < 15; ++z) {
            for (int y = 1; y < 15; ++y) {
                for (int x = 1; x < 15; ++x) {
                    if (chunk.at(x, y, z) != 0) continue;
                    for (int k = 0; k < 6; ++k) {
                        if (chunk.at(x + sideOffset[k][0], y + sideOffset[k][1], z + sideOffset[k][2]) != 0) {
                            // A false result from visit ends all the loops at once.
                            if (!visit(x, y, z, k)) return;
                        }
                    }
                }
            }
        }
    };
    uint64_t count = 0;
    forEachCandidate([&](int, int, int, int) { return ++count, true; });
    // With no candidate there is no crystal, and the modulo below never divides by zero.
    if (count == 0) return;

    const HashNode c = HashNode(node.permute(pairKey(chunk.originX, chunk.originY)))(unsignedIndex(chunk.originZ));
    // For example, with 10 candidates and a seed of 37, chosen is 7, which is the eighth candidate
    // in walk order.
    uint64_t chosen = c.getSeed() % count;
    forEachCandidate([&](int x, int y, int z, int k) {
        // The decrement is postfix, so the candidate reached while chosen is 0 gets the crystal.
        if (chosen-- != 0) return true;
        chunk.at(x, y, z) = lapisId;
        // The meta holds the side of the solid neighbour, from 0 to 5 as in sideOffset.
        chunk.meta(x, y, z) = uint8_t(k);
        return false;
    });
}
