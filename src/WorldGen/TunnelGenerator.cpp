/*
 * Carves tunnels into per-slab bit grids and copies the carving into chunks. A chunk asks gridAt,
 * which through withSlabOf and the grid cache runs computeGridAt once per slab. That gathers, from
 * hashes, the tunnels of the region and its 26 neighbours that can reach the slab (appendTunnels),
 * walks each into balls (appendBalls), then carves those balls layer by layer (carveSphere,
 * setRun). generate then clears carved cells: every one in deep chunks, and near the surface only
 * where the lowest nearby column top allows it. Probe keeps up to four recent grids for repeated
 * single-cell tests.
 */
#include "WorldGen/TunnelGenerator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "WorldGen/WorldGenerator.h"

namespace {
// Picked by three bits of a segment's byte and added at half weight to the current heading: six
// axis directions and two horizontal diagonals.
const glm::dvec3 segmentDirections[8] = {
    {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 1, 0}, {-1, -1, 0},
};

// Difference of two coordinates, wrapping like the unsigned coordinates do.
int32_t wrappedDifference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// The cells floor(c − r) .. floor(c + r) of one axis, clipped to the grid.
bool axisRange(double c, double r, int& lo, int& hi) {
    // Both ends are floored: c = 10.5, r = 4 gives cells 6 .. 14.
    double a = std::floor(c - r), b = std::floor(c + r);
    // Written as negations so that a NaN end also rejects the ball. A box wholly below 0 or above
    // 255 also returns false.
    if (!(b >= 0) || !(a <= TunnelGenerator::regionSize - 1)) return false;
    // Clipping: c = −2, r = 5 gives a = −7, b = 3, so cells 0 .. 3.
    lo = a < 0 ? 0 : int(a);
    hi = b > TunnelGenerator::regionSize - 1 ? TunnelGenerator::regionSize - 1 : int(b);
    return true;
}

// How far from its start a tunnel of `count` balls can carve on one axis:
// each step moves 2 along a unit vector, a ball adds at most 9, and one more
// for the floor and rounding.
int reachOf(int count) { return 2 * count + 10; }
}  // namespace

// allocate without a pool, then every kept layer cleared, so all flags read as zero.
void TunnelGenerator::CaveGrid::reset(int first, int layerCount) {
    allocate(first, layerCount);
    for (int z = first; z < first + layerCount; ++z) clearLayer(z);
}

// Only records the layer range and takes the words; their contents are indeterminate until
// clearLayer runs on each layer.
void TunnelGenerator::CaveGrid::allocate(int first, int layerCount, const std::shared_ptr<GridMemory>& pool) {
    firstLayer = first;
    layers = layerCount;
    words = GridMemory::allocate<uint32_t>(pool, wordsPerLayer * size_t(layerCount));
}

// z is region-local; a layer outside the kept range is ignored.
void TunnelGenerator::CaveGrid::clearLayer(int z) {
    if (!holds(z)) return;
    std::fill_n(&words[wordsPerLayer * size_t(z - firstLayer)], wordsPerLayer, 0u);
}

// 64-bit so that a far region origin cannot overflow. Region 0 with firstLayer 0 gives 32. With
// firstLayer 32 it gives 0. Region −256 with firstLayer 224 (cells −32 .. −1) gives 64, clamped to
// min(32, 256 − 224) = 32.
int TunnelGenerator::layersOfSlab(int regionZ, int firstLayer) {
    int64_t layers = int64_t(highestCarvedZ) - (int64_t(regionZ) + firstLayer) + 1;
    return int(std::clamp<int64_t>(layers, 0, std::min(slabLayers, regionSize - firstLayer)));
}

// Writes to layers that are not kept are dropped, like reads of them.
void TunnelGenerator::CaveGrid::set(int x, int y, int z, bool value) {
    if (!holds(z)) return;
    size_t i = indexOf(x, y, z - firstLayer);
    if (value) {
        words[i >> 5] |= 1u << (i & 31);
    } else {
        words[i >> 5] &= ~(1u << (i & 31));
    }
}

// Clips the ball's bounding box to the grid and the kept and requested layers, then sets one run
// of cells per row.
void TunnelGenerator::CaveGrid::carveSphere(const glm::dvec3& c, double r, int zFrom, int zTo) {
    int x0, x1, y0, y1, z0, z1;
    if (!axisRange(c.x, r, x0, x1) || !axisRange(c.y, r, y0, y1) || !axisRange(c.z, r, z0, z1)) return;
    z0 = std::max({z0, firstLayer, zFrom});
    z1 = std::min({z1, firstLayer + layers - 1, zTo});
    // Nothing is left after clipping to the kept layers.
    if (z0 > z1) return;
    const double r2 = r * r;
    // The cells nearest the centre's x on either side, within the clipped
    // range: when both fail the ball test the whole row does.
    const double below = std::floor(c.x), above = std::ceil(c.x);
    // floor and ceil of the centre's x, each clamped into x0 .. x1; for an integral x both are the
    // same cell.
    const int left = below < x0 ? x0 : below > x1 ? x1 : int(below);
    const int right = above < x0 ? x0 : above > x1 ? x1 : int(above);
    for (int z = z0; z <= z1; ++z) {
        const double dz = double(z) - c.z;
        const double sz = dz * dz;
        for (int y = y0; y <= y1; ++y) {
            const double dy = double(y) - c.y;
            const double syz = sz + dy * dy;
            // The exact test of one cell; along a row it holds on one run of
            // cells around the centre, since every rounding step is monotonic.
            auto inside = [&](int x) {
                const double dx = double(x) - c.x;
                return syz + dx * dx <= r2;
            };
            int middle = left;
            if (!inside(middle)) {
                middle = right;
                // Neither cell next to the centre passes, so no cell in this row does.
                if (!inside(middle)) continue;
            }
            // Start from the analytic ends of the run and settle them with
            // the exact test.
            const double half = std::sqrt(r2 - syz);
            const double estimateLo = std::ceil(c.x - half), estimateHi = std::floor(c.x + half);
            // Clamped so that lo ≤ middle ≤ hi inside x0 .. x1. middle passed the test, so the
            // inward loops below stop at middle at the latest.
            int lo = estimateLo < x0 ? x0 : estimateLo > middle ? middle : int(estimateLo);
            int hi = estimateHi > x1 ? x1 : estimateHi < middle ? middle : int(estimateHi);
            while (lo > x0 && inside(lo - 1)) --lo;
            while (!inside(lo)) ++lo;
            while (hi < x1 && inside(hi + 1)) ++hi;
            while (!inside(hi)) --hi;
            // The layer index is relative to the kept layers, as indexOf expects.
            setRun(y, z - firstLayer, lo, hi);
        }
    }
}

// ORs in the flags of x0 .. x1 of one row. The row starts at word 8y + 2048·layer. For x0 = 30, x1
// = 40, word 0 gets bits 30..31 and word 1 gets bits 0..8 (x 32..40).
void TunnelGenerator::CaveGrid::setRun(int y, int layer, int x0, int x1) {
    uint32_t* row = &words[indexOf(0, y, layer) >> 5];
    for (int word = x0 >> 5; word <= x1 >> 5; ++word) {
        const int from = std::max(x0, word * 32) & 31, to = std::min(x1, word * 32 + 31) & 31;
        row[word] |= (~0u >> (31 - to)) & (~0u << from);
    }
}

// The constructor argument, not the member, feeds grids, which is initialised first. The hash node
// comes from the root node with a constant key.
TunnelGenerator::TunnelGenerator(WorldGenerator& generator, size_t maxCachedSlabs)
    : grids(maxCachedSlabs, &generator.sharedSteps()), generator(generator), node(generator.getRootNode()[0x9afd3b72b3555719ull]) {}

// Segment k is read at byte k of v. Its radius is 4..9, as reachOf assumes. Its direction index is
// bits 3..5 of that byte: byte 0x2B gives (0x2B >> 3) & 7 = 5, so {0, 0, −1}.
void TunnelGenerator::decodeSegments(TunnelSegment* out, uint64_t v) {
    for (int k = 0; k < 8; ++k) {
        out[k].radius = double((v >> (8 * k)) % 6 + 4);
        out[k].direction = segmentDirections[(v >> (8 * k + 3)) & 7];
    }
}

// Every tunnel of that region, with no reach filter.
void TunnelGenerator::computeTunnelsAt(std::vector<Tunnel>& out, glm::ivec3 cell) {
    appendTunnels(out, cell, nullptr, 0, 0);
}

// The region's hash comes from its x and y origins, the tunnel list from its z origin. Each
// tunnel's seed gives its start, its segment count and its heading.
void TunnelGenerator::appendTunnels(std::vector<Tunnel>& out, glm::ivec3 cell, const glm::ivec3* near, int firstLayer,
                                    int layers, int firstTunnel, int endTunnel) {
    const uint32_t rx = regionOf(uint32_t(cell.x)), ry = regionOf(uint32_t(cell.y)), rz = regionOf(uint32_t(cell.z));
    const HashNode region(node.permute(uint64_t(rx) << 32 | ry));
    const HashNode list = region(rz);
    // The low seven bits give 0..127 tunnels, capped at endTunnel; a firstTunnel at or above the
    // count appends nothing.
    const int count = std::min(int(list.getSeed() & 0x7f), endTunnel);
    for (int i = firstTunnel; i < count; ++i) {
        const HashNode t = list(uint64_t(i));
        const uint64_t o = t.getSeed();
        // The start is one of the 256³ cells of the region; unsigned adds wrap like the
        // coordinates.
        const glm::ivec3 start(int32_t(rx + uint32_t(o & 0xff)), int32_t(ry + uint32_t((o >> 8) & 0xff)),
                               int32_t(rz + uint32_t((o >> 16) & 0xff)));
        // 64..109 segments. The decode loop below fills ceil(count / 8)·8 ≤ 112 entries, within
        // maxSegments.
        const int segments = int((o >> 24) % 46) + 64;
        if (near) {
            const int reach = reachOf(segments);
            // Differences wrap, so a neighbour across the end of the range still compares as
            // adjacent. With 64 segments the reach is 138, so for layers 0..31 a local start z
            // must lie within −138 .. 169.
            auto outside = [&](int32_t s, int32_t origin, int first, int size) {
                int32_t local = wrappedDifference(s, origin);
                return local < first - reach || local > first + size - 1 + reach;
            };
            if (outside(start.x, near->x, 0, regionSize) || outside(start.y, near->y, 0, regionSize) ||
                outside(start.z, near->z, firstLayer, layers)) {
                continue;
            }
        }
        Tunnel& tunnel = out.emplace_back();
        tunnel.start = start;
        tunnel.count = segments;
        // Bits 32..36 choose one of 32 horizontal headings.
        const double angle = double((o >> 32) & 31) * 3.14 * 2 * 0.03125;
        tunnel.direction = glm::dvec3(std::sin(angle), std::cos(angle), 0.0);
        // One child hash holds eight segments.
        for (int j = 0; 8 * j < segments; ++j) decodeSegments(&tunnel.segments[size_t(8 * j)], t[uint64_t(8 * j)]);
    }
}

// Each step moves the centre 2 along the heading, then turns the heading by half the segment's
// direction and renormalises it.
void TunnelGenerator::appendBalls(std::vector<Ball>& out, const CaveGrid& grid, const Tunnel& tunnel,
                                  glm::ivec3 origin) {
    glm::dvec3 p(double(wrappedDifference(tunnel.start.x, origin.x)), double(wrappedDifference(tunnel.start.y, origin.y)),
                 double(wrappedDifference(tunnel.start.z, origin.z)));
    glm::dvec3 d = tunnel.direction;
    for (int s = 0; s < tunnel.count; ++s) {
        const TunnelSegment& segment = tunnel.segments[size_t(s)];
        // Only balls of which carveSphere would keep a cell.
        int lo, hi;
        // lo and hi are overwritten by each call. The x and y calls only require the ball to reach
        // the region's columns; the z range survives for the kept-layers test.
        if (axisRange(p.x, segment.radius, lo, hi) && axisRange(p.y, segment.radius, lo, hi) &&
            axisRange(p.z, segment.radius, lo, hi) && hi >= grid.firstLayer && lo <= grid.firstLayer + grid.layers - 1) {
            out.push_back({p, segment.radius});
        }
        // The last ball needs no further step.
        if (s + 1 < tunnel.count) {
            p.x = p.x + 2.0 * d.x;
            p.y = p.y + 2.0 * d.y;
            p.z = p.z + 2.0 * d.z;
            // d has unit length and the added half-direction has length at most 0.5·√2, so the
            // length below is well above zero.
            glm::dvec3 v(d.x + 0.5 * segment.direction.x, d.y + 0.5 * segment.direction.y,
                         d.z + 0.5 * segment.direction.z);
            const double length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
            d = glm::dvec3(v.x / length, v.y / length, v.z / length);
        }
    }
}

// The two forEach phases run in order; the second reads every ball list written by the first.
void TunnelGenerator::computeGridAt(CaveGrid& grid, int regionX, int regionY, int regionZ, int firstLayer,
                                    int layers, SharedSteps* steps) {
    const glm::ivec3 origin(regionX, regionY, regionZ);
    grid.allocate(firstLayer, layers, generator.gridMemory());
    // A slab above z 31 keeps no layers and stays empty.
    if (layers == 0) return;
    // Without steps every item runs on this thread in order.
    auto forEach = [steps](int count, const std::function<void(int)>& item) {
        if (steps != nullptr) {
            steps->forEach(count, item);
        } else {
            for (int i = 0; i < count; ++i) item(i);
        }
    };
    // First the balls of the 27 regions' tunnels that touch the kept layers
    // (the hashing and the tunnels' paths), each region's tunnels in parts,
    // then the carving layer by layer, which write disjoint words. The
    // carving only sets flags, so the order of the balls does not matter.
    constexpr int parts = 4, tunnelsPerPart = (maxTunnels + parts - 1) / parts;
    // Nearest regions first: most of their tunnels reach the slab, so their
    // items are the longest, and a long item taken last would keep the
    // others waiting for it.
    static constexpr auto nearestFirst = [] {
        // The order is the centre, then 6 faces, 12 edges and 8 corners: 27 entries.
        std::array<int, 27> order{};
        int n = 0;
        for (int distance = 0; distance <= 3; ++distance) {
            for (int k = 0; k < 27; ++k) {
                const int dx = k % 3 - 1, dy = k / 3 % 3 - 1, dz = k / 9 - 1;
                if ((dx != 0) + (dy != 0) + (dz != 0) == distance) order[size_t(n++)] = k;
            }
        }
        return order;
    }();
    // One ball list per item, so items never share a list.
    std::vector<Ball> balls[27 * parts];
    forEach(27 * parts, [&](int item) {
        const int k = nearestFirst[size_t(item / parts)], part = item % parts;
        const int dx = k % 3 - 1, dy = k / 3 % 3 - 1, dz = k / 9 - 1;
        glm::ivec3 neighbour(int32_t(uint32_t(regionX) + uint32_t(dx * regionSize)),
                             int32_t(uint32_t(regionY) + uint32_t(dy * regionSize)),
                             int32_t(uint32_t(regionZ) + uint32_t(dz * regionSize)));
        // Part of one region's tunnels; the list keeps its room between
        // grids of one thread.
        thread_local std::vector<Tunnel> tunnels;
        // Parts are 32 tunnels each ((127 + 3) / 4), covering indices 0..127.
        tunnels.reserve(tunnelsPerPart);
        tunnels.clear();
        appendTunnels(tunnels, neighbour, &origin, firstLayer, layers, part * tunnelsPerPart,
                      (part + 1) * tunnelsPerPart);
        for (const Tunnel& tunnel : tunnels) appendBalls(balls[item], grid, tunnel, origin);
    });
    // Each layer is cleared by the item that carves it: the fresh memory is
    // touched by all helpers, not by this thread alone.
    forEach(layers, [&](int layer) {
        const int z = firstLayer + layer;
        grid.clearLayer(z);
        for (const std::vector<Ball>& list : balls) {
            for (const Ball& ball : list) {
                // A quick reject with one layer of margin; carveSphere still makes the exact test.
                if (ball.centre.z + ball.radius < z - 1 || ball.centre.z - ball.radius > z + 1) continue;
                // zFrom = zTo = z, so this item only writes the words of layer z.
                grid.carveSphere(ball.centre, ball.radius, z, z);
            }
        }
    });
}

// Cells −5 and −20 both map to region −256 and slab −32 at firstLayer 224. Keying on the slab
// gives each slab its own cache entry.
template <typename Lookup>
auto TunnelGenerator::withSlabOf(int x, int y, int z, const Lookup& lookup) {
    const uint32_t rx = regionOf(uint32_t(x)), ry = regionOf(uint32_t(y)), rz = regionOf(uint32_t(z));
    const uint32_t slabZ = uint32_t(z) & ~uint32_t(slabLayers - 1);
    const int firstLayer = int(slabZ - rz);
    return lookup(RegionCache<CaveGrid>::Key{int(rx), int(ry), int(slabZ)}, [=, this](CaveGrid& grid, SharedSteps& steps) {
        computeGridAt(grid, int(rx), int(ry), int(rz), firstLayer, layersOfSlab(int(rz), firstLayer), &steps);
    });
}

std::shared_ptr<const TunnelGenerator::CaveGrid> TunnelGenerator::gridAt(int x, int y, int z) {
    return withSlabOf(x, y, z, [&](auto key, auto compute) { return grids.get(key, compute); });
}

// gridAt has no such check; there it yields a grid with no layers.
void TunnelGenerator::prefetchGridAt(int x, int y, int z) {
    if (z > highestCarvedZ) return;
    withSlabOf(x, y, z, [&](auto key, auto compute) { grids.prefetch(key, compute); });
}

// Layers a grid does not keep read as clear.
bool TunnelGenerator::isInsideTunnel(int x, int y, int z) {
    if (z > highestCarvedZ) return false;
    return gridAt(x, y, z)->get(x & 255, y & 255, z & 255);
}

// Held grids stay alive through their shared pointers even if the cache drops them. Empty slots
// have a null grid and are skipped.
bool TunnelGenerator::Probe::isInsideTunnel(int x, int y, int z) {
    if (z > highestCarvedZ) return false;
    const uint32_t rx = regionOf(uint32_t(x)), ry = regionOf(uint32_t(y));
    const uint32_t sz = uint32_t(z) & ~uint32_t(slabLayers - 1);
    for (const Held& h : held) {
        if (h.grid && h.regionX == rx && h.regionY == ry && h.slabZ == sz) return h.grid->get(x & 255, y & 255, z & 255);
    }
    // On a miss, slots are replaced in turn.
    Held& h = held[nextSlot++ % std::size(held)];
    h = {tunnels.gridAt(x, y, z), rx, ry, sz};
    return h.grid->get(x & 255, y & 255, z & 255);
}

// Chunks above origin 16 are left alone. Nearer the surface, the tops of an 18 × 18 box reach one
// column past the chunk on each side.
void TunnelGenerator::generate(ChunkCells& chunk) {
    if (chunk.originZ > highestCarvedChunkZ) return;
    if (chunk.originZ < -16) {
        carveDeep(chunk);
        return;
    }
    generate(chunk, ColumnTops(generator.terrain, int(uint32_t(chunk.originX) - 1), int(uint32_t(chunk.originY) - 1), 18, 18));
}

// Clears every carved cell of the chunk, whatever the surface.
void TunnelGenerator::carveDeep(ChunkCells& chunk) {
    auto grid = gridAt(chunk.originX, chunk.originY, chunk.originZ);
    const int gx = chunk.originX & 255, gy = chunk.originY & 255, gz = chunk.originZ & 255;
    for (int lz = 0; lz < 16; ++lz) {
        for (int ly = 0; ly < 16; ++ly) {
            uint32_t flags = grid->row16(gx, gy + ly, gz + lz);
            // Visits the set flags lowest first, each clearing one cell.
            for (; flags; flags &= flags - 1) chunk.at(std::countr_zero(flags), ly, lz) = 0;
        }
    }
}

void TunnelGenerator::generate(ChunkCells& chunk, const ColumnTops& tops) {
    if (chunk.originZ > highestCarvedChunkZ) return;
    if (chunk.originZ < -16) {
        carveDeep(chunk);
        return;
    }
    auto grid = gridAt(chunk.originX, chunk.originY, chunk.originZ);
    const int gx = chunk.originX & 255, gy = chunk.originY & 255, gz = chunk.originZ & 255;
    // Near the surface: the lowest top among each column and its eight
    // neighbours decides whether tunnels may open there.
    for (int ly = 0; ly < 16; ++ly) {
        for (int lx = 0; lx < 16; ++lx) {
            const int x = int(uint32_t(chunk.originX) + uint32_t(lx)), y = int(uint32_t(chunk.originY) + uint32_t(ly));
            int f = surfaceCarvingCap;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) f = std::min(f, tops.at(int(uint32_t(x) + uint32_t(i)), int(uint32_t(y) + uint32_t(j))));
            }
            for (int lz = 0; lz < 16; ++lz) {
                if (!grid->get(gx + lx, gy + ly, gz + lz)) continue;
                // If all nine tops are above 0 the whole carved column is cleared. Otherwise only
                // cells below the lowest top are: with a lowest top of −3, z −4 is cleared and z
                // −3 kept.
                if (f > 0 || chunk.originZ + lz < f) chunk.at(lx, ly, lz) = 0;
            }
        }
    }
}
