/*
 * Writes decorations into one chunk's private cells. Builder::place turns a world cell into local
 * coordinates by unsigned subtraction and drops any cell outside the chunk. touches lets a
 * decoration skip a chunk that its bounding box misses. Tree::build derives radius and trunk
 * length from the node's seed, tests its whole box once, then writes a sphere of leaves, a trunk
 * through it and, when rooted, one cell below its base. The Tree constructor refuses shapes whose
 * reach exceeds maxRise or maxSpread, which the decoration generator uses to skip cells.
 */
#include "WorldGen/Decoration.h"

#include <algorithm>
#include <cstdint>

#include "Core/Format.h"
#include "Core/Log.h"
#include "WorldGen/WorldGenerator.h"

namespace {
// Local coordinate of a world coordinate, computed without signed overflow;
// out-of-chunk values come out as 16 or more.
uint32_t localOf(int world, int origin) { return uint32_t(world) - uint32_t(origin); }

// A coordinate plus an offset, wrapping around the 32-bit range like the
// regions of the generator do.
int offset(int coordinate, int delta) { return int(uint32_t(coordinate) + uint32_t(delta)); }

// A box bound computed in 64 bits, held to the 32-bit range.
int bound(int64_t value) { return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }
}

void Decoration::Builder::place(int x, int y, int z, int blockId, unsigned char meta) {
    // With origin 32, x = 30 gives 4294967294 as unsigned, so the single ≥ 16 test rejects cells
    // below the chunk as well as x = 48 above it.
    uint32_t lx = localOf(x, chunk.originX), ly = localOf(y, chunk.originY), lz = localOf(z, chunk.originZ);
    if (lx >= 16 || ly >= 16 || lz >= 16) return;
    chunk.at(int(lx), int(ly), int(lz)) = blockId;
    chunk.meta(int(lx), int(ly), int(lz)) = meta;
}

void Decoration::Builder::place(int x, int y, int z, const std::string& blockName, unsigned char meta) {
    // The cell is tested before the name is resolved, so only cells that land in this chunk pay
    // for the lookup.
    if (!touches(x, y, z, x, y, z)) return;
    place(x, y, z, generator.blockId(blockName), meta);
}

bool Decoration::Builder::touches(int x0, int y0, int z0, int x1, int y1, int z1) const {
    // In 64 bits so that boxes near the ends of the coordinate range compare
    // without overflow.
    auto overlaps = [](int a0, int a1, int origin) {
        // In int, origin + 15 would overflow for an origin such as INT32_MAX − 15.
        return int64_t(a1) >= int64_t(origin) && int64_t(a0) <= int64_t(origin) + 15;
    };
    return overlaps(x0, x1, chunk.originX) && overlaps(y0, y1, chunk.originY) && overlaps(z0, z1, chunk.originZ);
}

void SingleBlockDecoration::build(Builder& builder, HashNode, int x, int y, int z) {
    builder.place(x, y, z, blockName, meta);
}

Tree::Tree(int minTrunk, int maxTrunk, std::string trunkBlock, int minRadius, int maxRadius, std::string leavesBlock,
           bool rooted)
    : minTrunk(minTrunk),
      maxTrunk(maxTrunk),
      trunkBlock(std::move(trunkBlock)),
      minRadius(minRadius),
      maxRadius(maxRadius),
      leavesBlock(std::move(leavesBlock)),
      rooted(rooted) {
    // Radius and extra trunk are later taken modulo maxRadius − minRadius and maxTrunk − minTrunk,
    // so both differences must be positive.
    if (maxTrunk <= minTrunk || maxRadius <= minRadius || minTrunk < 1 || minRadius < 0) {
        crash(formatString("Bad tree shape: trunk $+..$+, radius $+..$+", minTrunk, maxTrunk, minRadius, maxRadius));
    }
    // Highest leaf: top − 1 + radius with top = base + trunk + radius.
    if ((maxTrunk - 1) + 2 * (maxRadius - 1) - 1 > maxRise || maxRadius - 1 > maxSpread) {
        // The highest leaf lies trunk + 2·radius − 1 above the base. For the birch forest, the
        // largest trunk 24 and radius 3 give 24 + 6 − 1 = 29 ≤ 31; the radius is also the sideways
        // reach.
        crash(formatString("Tree too large for the decoration reach: trunk $+, radius $+", maxTrunk, maxRadius));
    }
}

void Tree::build(Builder& builder, HashNode node, int x, int y, int z) {
    uint64_t s = node.getSeed();
    // Example: extra trunk 3 and radius 2 at base z 10 give top 15. The leaves are then centred on
    // 14 and reach 16, and the trunk fills 10..14.
    int radius = minRadius + int((s >> 32) % uint64_t(maxRadius - minRadius));
    int top = minTrunk + int((s >> 16) % uint64_t(maxTrunk - minTrunk)) + radius + z;
    // A single box test covers the whole tree, with the side bounds computed in 64 bits and
    // clamped; a rooted tree reaches one cell below its base.
    if (!builder.touches(bound(int64_t(x) - radius), bound(int64_t(y) - radius), rooted ? z - 1 : z,
                         bound(int64_t(x) + radius), bound(int64_t(y) + radius), top - 1 + radius)) {
        return;
    }
    // Leaves go first and the trunk after, so trunk cells inside the sphere end as log, since
    // place overwrites.
    buildLeaves(builder, x, y, top - 1, radius);
    buildTrunk(builder, x, y, z, top - 1);
    // The root is one trunk cell at z − 1, the surface cell under the base.
    if (rooted) buildTrunk(builder, x, y, z - 1, z - 1);
}

void Tree::buildLeaves(Builder& builder, int x, int y, int z, int radius) {
    // The block id is resolved once per tree rather than once per cell.
    int leaves = builder.generator.blockId(leavesBlock);
    for (int dz = -radius; dz <= radius; ++dz) {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                if (dx * dx + dy * dy + dz * dz <= radius * radius) {
                    // Cells within the radius of the centre; radius 2 gives 33 cells.
                    builder.place(offset(x, dx), offset(y, dy), z + dz, leaves, 0);
                }
            }
        }
    }
}

void Tree::buildTrunk(Builder& builder, int x, int y, int fromZ, int toZ) {
    int trunk = builder.generator.blockId(trunkBlock);
    // Inclusive of toZ, and every trunk cell carries grownTrunkMeta.
    for (int z = fromZ; z <= toZ; ++z) builder.place(x, y, z, trunk, grownTrunkMeta);
}
