/*
 * Tests the tunnel step against plain recomputations. carveDirectly tests each cell of a ball's
 * bounding box with the distance sum. computeDirectly walks every tunnel of a region and its 26
 * neighbours, carving a ball at each segment, moving 2 cells, then turning by half of the
 * segment's direction. The tests compare several things with these references: sphere carving, the
 * 32-layer slabs from gridAt, the build order of neighbouring grids, the inside test and the
 * carved chunks.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "WorldGenFixture.h"

namespace {

using CaveGrid = TunnelGenerator::CaveGrid;

// The ball test cell by cell, as documented: ((dz² + dy²) + dx²) ≤ r².
void carveDirectly(CaveGrid& grid, const glm::dvec3& c, double r) {
    // The box runs from floor(c − r) to floor(c + r) on each axis; for c.x 10.5 and r 4 that is x
    // 6..14.
    for (int z = int(std::floor(c.z - r)); z <= int(std::floor(c.z + r)); ++z)
        for (int y = int(std::floor(c.y - r)); y <= int(std::floor(c.y + r)); ++y)
            for (int x = int(std::floor(c.x - r)); x <= int(std::floor(c.x + r)); ++x) {
                // Cells outside the 256 × 256 region, or in layers grid.holds rejects, are
                // skipped, so a ball may overhang the edges.
                if (x < 0 || y < 0 || x > 255 || y > 255 || !grid.holds(z)) continue;
                double dx = x - c.x, dy = y - c.y, dz = z - c.z;
                // The float additions keep this grouping because another order can round
                // differently on cells right at the boundary, and the fast carve is compared with
                // this result exactly.
                if ((dz * dz + dy * dy) + dx * dx <= r * r) grid.set(x, y, z, true);
            }
}

// A region's grid carved from every tunnel of the 27 regions, without the
// reach filter and without the run search.
void computeDirectly(TunnelGenerator& tunnels, CaveGrid& grid, glm::ivec3 origin) {
    // Layers run from 0 up to highestCarvedZ in region terms. With origin z 0 and the limit at 31
    // that is 32 layers; with origin −256 it is 288, clamped to 256.
    grid.reset(0, std::clamp(TunnelGenerator::highestCarvedZ - origin.z + 1, 0, 256));
    // The region and its 26 neighbours, 256 apart, since tunnels that start next door can reach
    // into this region.
    for (int dz = -256; dz <= 256; dz += 256)
        for (int dy = -256; dy <= 256; dy += 256)
            for (int dx = -256; dx <= 256; dx += 256) {
                std::vector<TunnelGenerator::Tunnel> list;
                tunnels.computeTunnelsAt(list, origin + glm::ivec3(dx, dy, dz));
                for (const auto& tunnel : list) {
                    // Positions are made relative to the region origin, which is where the grid's
                    // cells are indexed from.
                    glm::dvec3 p(tunnel.start - origin), d = tunnel.direction;
                    for (int s = 0; s < tunnel.count; ++s) {
                        carveDirectly(grid, p, tunnel.segments[s].radius);
                        // The ball is carved at the current point before moving 2 cells along the
                        // direction. The new direction is the old one plus half the segment's
                        // direction, renormalised.
                        p = glm::dvec3(p.x + 2.0 * d.x, p.y + 2.0 * d.y, p.z + 2.0 * d.z);
                        glm::dvec3 v = d + 0.5 * tunnel.segments[s].direction;
                        double length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
                        d = glm::dvec3(v.x / length, v.y / length, v.z / length);
                    }
                }
            }
}

}  // namespace

TEST(TunnelGenerator, SegmentsDecodeFromWholeShiftedValues) {
    TunnelGenerator::TunnelSegment segments[8];
    // Byte 0 is 0 but the whole value 0x100 mod 6 is 4; direction bits
    // (v >> 3) & 7 = 0. Byte 1 onwards: 1 mod 6.
    TunnelGenerator::decodeSegments(segments, 0x100);
    // The expected radii fit 4 + (v >> 8k) mod 6 for segment k: 0x100 mod 6 = 4 gives 8, 1 gives 5
    // and 0 gives 4.
    EXPECT_EQ(segments[0].radius, 8.0);
    EXPECT_EQ(segments[0].direction, glm::dvec3(1, 0, 0));
    EXPECT_EQ(segments[1].radius, 5.0);
    EXPECT_EQ(segments[2].radius, 4.0);
    const glm::dvec3 directions[8] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 1, 0}, {-1, -1, 0}};
    for (uint64_t index = 0; index < 8; ++index) {
        // index << 3 sets segment 0's direction bits and index << 19 those of segment 2 (bits 3..5
        // of v >> 16). Segment 1's bits stay 0, giving the first direction.
        TunnelGenerator::decodeSegments(segments, index << 3 | index << 19);
        EXPECT_EQ(segments[0].direction, directions[index]);
        EXPECT_EQ(segments[2].direction, directions[index]);
        EXPECT_EQ(segments[1].direction, directions[0]);
    }
}

TEST(TunnelGenerator, TunnelsOfARegion) {
    auto generator = test::makeGenerator(4);
    TunnelGenerator& tunnels = generator->tunnels;
    std::vector<TunnelGenerator::Tunnel> list;
    // (300, −5, 600) lies in the region with origin (256, −256, 512), and the expected nodes use
    // those origin values.
    tunnels.computeTunnelsAt(list, {300, -5, 600});
    // 256 in the high half and −256 as 0xffffff00 in the low half form the pair key, and the child
    // at 512 holds the tunnel list.
    HashNode region(tunnels.node.permute(uint64_t(256) << 32 | 0xffffff00u));
    HashNode tunnelList = region(512);
    // The low 7 bits give the tunnel count, 0..127.
    ASSERT_EQ(list.size(), tunnelList.getSeed() & 0x7f);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& t = list[i];
        uint64_t o = tunnelList(i).getSeed();
        // Bytes 0..2 of each tunnel's value offset the start inside the region.
        EXPECT_EQ(t.start, glm::ivec3(256 + int(o & 0xff), -256 + int((o >> 8) & 0xff), 512 + int((o >> 16) & 0xff)));
        // Segment count is 64 + (o >> 24) mod 46, so 64..109.
        EXPECT_EQ(t.count, int((o >> 24) % 46) + 64);
        // Five bits pick one of 32 headings in the xy plane, 2π·k/32 with π taken as 3.14.
        double angle = double((o >> 32) & 31) * 3.14 * 2 * 0.03125;
        EXPECT_EQ(t.direction, glm::dvec3(std::sin(angle), std::cos(angle), 0));
        TunnelGenerator::TunnelSegment last[8];
        // block is the group of 8 holding the last segment; its eighth entry is compared with a
        // fresh decode of the value at index 8·block.
        int block = (t.count - 1) / 8;
        TunnelGenerator::decodeSegments(last, tunnelList(i)[uint64_t(8 * block)]);
        EXPECT_EQ(t.segments[8 * block + 7].radius, last[7].radius);
        EXPECT_EQ(t.segments[8 * block + 7].direction, last[7].direction);
    }
}

TEST(TunnelGenerator, BallsMatchTheCellTest) {
    std::mt19937_64 random(7);
    // Centres reach 12 cells past each side of the region so some balls are clipped. z is divided
    // by 4 to keep most balls near the layers held.
    std::uniform_real_distribution<double> position(-12, 268), radius(4, 9.5);
    CaveGrid fast, direct, fastSlab, directSlab;
    // One grid holds layers 0..39 and the slab layers 32..63, so balls are clipped at layer limits
    // as well.
    fast.reset(0, 40);
    direct.reset(0, 40);
    fastSlab.reset(32, 32);
    directSlab.reset(32, 32);
    for (int i = 0; i < 3000; ++i) {
        glm::dvec3 c(position(random), position(random), position(random) / 4);
        // Every third radius is whole and every fifth centre sits at a half cell, giving exact
        // ties between r² and the distance that both carvers must decide alike.
        double r = i % 3 == 0 ? std::floor(radius(random)) : radius(random);
        if (i % 5 == 0) c = glm::dvec3(std::floor(c.x), std::floor(c.y), std::floor(c.z)) + 0.5;  // ties at half cells
        fast.carveSphere(c, r);
        carveDirectly(direct, c, r);
        fastSlab.carveSphere(c, r);
        carveDirectly(directSlab, c, r);
    }
    EXPECT_TRUE(std::ranges::equal(fast.flags(), direct.flags()));
    EXPECT_TRUE(std::ranges::equal(fastSlab.flags(), directSlab.flags()));
    // Shows the slab and the full grid were really carved, not matched while empty.
    EXPECT_TRUE(std::ranges::any_of(fastSlab.flags(), [](uint32_t w) { return w != 0; }));
    EXPECT_GT(std::ranges::count_if(fast.flags(), [](uint32_t w) { return w != 0; }), 1000);
}

TEST(TunnelGenerator, SlabsHoldEveryTunnelThatReachesTheirRegion) {
    auto generator = test::makeGenerator(4);
    for (glm::ivec3 origin : {glm::ivec3(0, 0, 0), glm::ivec3(-256, 256, -256)}) {
        CaveGrid direct;
        computeDirectly(generator->tunnels, direct, origin);
        // Each 32-layer slab must equal the matching layers of the direct grid. The query point
        // lies inside the slab, off its corner, and firstLayer must still name the slab.
        for (int first = 0; first < 256; first += 32) {
            auto slab = generator->tunnels.gridAt(origin.x + 5, origin.y + 7, origin.z + first + 9);
            EXPECT_EQ(slab->firstLayer, first);
            // At origin z 0 only the first slab has layers (0..31, up to the carving limit) and
            // later ones are empty. Regions at −256 keep all 32 in every slab.
            EXPECT_EQ(slab->layers, origin.z == 0 ? (first == 0 ? 32 : 0) : 32);
            const auto all = direct.flags();
            // The min clamps keep both iterators inside the direct grid's words when it holds
            // fewer layers than the slab range.
            std::vector<uint32_t> expected(all.begin() + std::min(all.size(), first * CaveGrid::wordsPerLayer),
                                           all.begin() + std::min(all.size(), (first + slab->layers) * CaveGrid::wordsPerLayer));
            EXPECT_TRUE(std::ranges::equal(slab->flags(), expected)) << origin.z << " " << first;
        }
    }
}

TEST(TunnelGenerator, NeighbourGridsAgreeWhicheverComesFirst) {
    // Two generators with the same seed build the grids of regions (0, 0) and (256, 0) in opposite
    // orders; what one region's grid holds must not depend on which was built first.
    auto first = test::makeGenerator(4), second = test::makeGenerator(4);
    int crossing = 0;
    // z steps through the eight slabs of the regions at −256, and z & 255 is each slab's first
    // layer (32 for z = −224).
    for (int z = -256; z < 0; z += 32) {
        auto a1 = first->tunnels.gridAt(0, 0, z);
        auto b1 = first->tunnels.gridAt(256, 0, z);
        auto b2 = second->tunnels.gridAt(256, 0, z);
        auto a2 = second->tunnels.gridAt(0, 0, z);
        EXPECT_TRUE(std::ranges::equal(a1->flags(), a2->flags()));
        EXPECT_TRUE(std::ranges::equal(b1->flags(), b2->flags()));
        // Tunnels cross the border between regions (0, 0) and (256, 0): the
        // facing layers of both grids hold carved cells.
        for (int lz = z & 255; lz < (z & 255) + 32; ++lz)
            for (int y = 0; y < 256; ++y) crossing += a1->get(255, y, lz) && b1->get(0, y, lz);
    }
    EXPECT_GT(crossing, 0);
}

TEST(TunnelGenerator, RegionsWithoutTunnelsStillHoldTheirNeighbours) {
    auto generator = test::makeGenerator(4);
    TunnelGenerator& tunnels = generator->tunnels;
    // Walks regions along x, then down in y, until one whose own count (the low 7 bits) is 0;
    // ASSERT_LT ends the search after 5000 tries.
    for (int i = 0;; ++i) {
        ASSERT_LT(i, 5000) << "no region without tunnels";
        glm::ivec3 region(256 * (i % 70), -256 * (i / 70), -512);
        // The same node path as computeTunnelsAt: a permute by the packed x and y, then the child
        // at unsigned z.
        if ((HashNode(tunnels.node.permute(pairKey(region.x, region.y)))(unsignedIndex(region.z)).getSeed() & 0x7f) != 0) {
            continue;
        }
        std::vector<TunnelGenerator::Tunnel> own;
        tunnels.computeTunnelsAt(own, region);
        EXPECT_TRUE(own.empty());
        bool carved = false;
        for (int z = region.z; z < region.z + 256; z += 32) {
            auto grid = tunnels.gridAt(region.x, region.y, z);
            carved |= std::ranges::any_of(grid->flags(), [](uint32_t w) { return w != 0; });
        }
        // Carved cells in a region with no tunnels of its own can only come from its neighbours'
        // tunnels.
        EXPECT_TRUE(carved);
        break;
    }
}

TEST(TunnelGenerator, InsideTestCoversEveryCarvableCell) {
    auto generator = test::makeGenerator(4);
    TunnelGenerator& tunnels = generator->tunnels;
    // Carved without the height limit, the tunnels of region (0, 0, 0) reach
    // above z 31; the inside test reads the grid up to 31 (the top of the
    // highest carved chunk) and is false above.
    CaveGrid unlimited;
    // 256 layers from 0, so nothing is cut at the carving limit.
    unlimited.reset(0, 256);
    for (int dz = -256; dz <= 256; dz += 256)
        for (int dy = -256; dy <= 256; dy += 256)
            for (int dx = -256; dx <= 256; dx += 256) {
                std::vector<TunnelGenerator::Tunnel> list;
                tunnels.computeTunnelsAt(list, {dx, dy, dz});
                for (const auto& tunnel : list) {
                    // The start needs no origin subtracted because this region's origin is (0, 0,
                    // 0).
                    glm::dvec3 p(tunnel.start), d = tunnel.direction;
                    for (int s = 0; s < tunnel.count; ++s) {
                        unlimited.carveSphere(p, tunnel.segments[s].radius);
                        p = glm::dvec3(p.x + 2.0 * d.x, p.y + 2.0 * d.y, p.z + 2.0 * d.z);
                        glm::dvec3 v = d + 0.5 * tunnel.segments[s].direction;
                        double length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
                        d = glm::dvec3(v.x / length, v.y / length, v.z / length);
                    }
                }
            }
    int between17And31 = 0, above = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Up to z 31 the inside test must equal the unlimited grid cell for cell.
            for (int z = 0; z <= 31; ++z) {
                ASSERT_EQ(tunnels.isInsideTunnel(x, y, z), unlimited.get(x, y, z)) << x << " " << y << " " << z;
                between17And31 += z > 16 && unlimited.get(x, y, z);
            }
            // Above 31 the unlimited grid may be carved, but the inside test must say false.
            for (int z = 32; z < 48; ++z) {
                if (!unlimited.get(x, y, z)) continue;
                ++above;
                EXPECT_FALSE(tunnels.isInsideTunnel(x, y, z));
            }
        }
    EXPECT_GT(between17And31, 0);
    EXPECT_GT(above, 0);
}

TEST(TunnelGenerator, CarvingAgreesWithTheInsideTest) {
    auto generator = test::makeGenerator(4);
    TunnelGenerator& tunnels = generator->tunnels;
    TerrainGenerator& terrain = generator->terrain;
    const int stone = test::blockTable().id("main:stone");
    int carved = 0, keptUnderLakes = 0;
    for (int cy = 0; cy < 256; cy += 32) {
        for (int cx = 0; cx < 256; cx += 32) {
            // Chunks at −48 and −16 lie below the surface; 0 and 16 reach up to the tops.
            for (int cz : {-48, -16, 0, 16}) {
                ChunkCells chunk = test::filled(cx, cy, cz, "main:stone");
                tunnels.generate(chunk);
                for (int lz = 0; lz < 16; ++lz)
                    for (int ly = 0; ly < 16; ++ly)
                        for (int lx = 0; lx < 16; ++lx) {
                            int x = cx + lx, y = cy + ly, z = cz + lz;
                            bool inside = tunnels.isInsideTunnel(x, y, z);
                            bool empty = chunk.at(lx, ly, lz) == 0;
                            carved += empty;
                            // In the chunk at −48, or wherever no tunnel runs, a cell must be
                            // empty exactly when it is inside.
                            if (cz < -16 || !inside) {
                                ASSERT_EQ(empty, inside) << x << " " << y << " " << z;
                                continue;
                            }
                            // f is the lowest top among the 3 × 3 columns around the cell, capped
                            // at 16.
                            int f = 16;
                            for (int j = -1; j <= 1; ++j)
                                for (int i = -1; i <= 1; ++i) f = std::min(f, terrain.getTopZ(x + i, y + j));
                            // An inside cell is carved if every nearby top is above 0 or the cell
                            // lies below the lowest top; otherwise it stays stone. For f = −2 and
                            // z = −1, neither holds and the cell is kept.
                            ASSERT_EQ(empty, f > 0 || z < f) << x << " " << y << " " << z;
                            keptUnderLakes += !empty;
                            if (!empty) {
                                EXPECT_EQ(chunk.at(lx, ly, lz), stone);
                            }
                        }
            }
        }
    }
    EXPECT_GT(carved, 0);
    // The origin region is steppe, tops 0..1: lake edges keep some cells.
    EXPECT_GT(keptUnderLakes, 0);
    // A chunk at z 32 lies above the carving limit of 31 and comes out unchanged.
    ChunkCells high = test::filled(0, 0, 32, "main:stone");
    tunnels.generate(high);
    EXPECT_EQ(test::countOf(high, "main:stone"), ChunkCells::numCells);
}
