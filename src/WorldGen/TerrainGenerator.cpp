#include "WorldGen/TerrainGenerator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/MathUtil.h"
#include "WorldGen/WorldGenerator.h"

namespace {
constexpr int noiseOctaves = 4;
constexpr double noiseScaleFactor = 2.0;
constexpr double noiseAmplitudeFactor = 0.5;

// The gradients of the lattice points one octave needs for a region: a square
// of lattice points from `base`, 16 apart.
struct OctaveLattice {
    uint32_t baseX = 0, baseY = 0;
    int count = 0;
    std::vector<Perlin2D::Gradient> gradients;

    const Perlin2D::Gradient& at(int i, int j) const { return gradients[size_t(j) * size_t(count) + size_t(i)]; }
    float sample(int sx, int sy) const {
        int i = int((uint32_t(sx) - baseX) >> 4), j = int((uint32_t(sy) - baseY) >> 4);
        return Perlin2D::sampleWith(sx, sy, at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
    }
};
}  // namespace

ColumnTops::ColumnTops(TerrainGenerator& terrain, int x0, int y0, int width, int height)
    : x0(x0), y0(y0), width(width), height(height), tops(size_t(width) * size_t(height)) {
    terrain.getTopZArea(x0, y0, width, height, tops.data());
}

ColumnTops ColumnTops::aroundCell(TerrainGenerator& terrain, int x, int y) {
    return ColumnTops(terrain, int((uint32_t(x) & ~15u) - 16), int((uint32_t(y) & ~15u) - 16), 48, 48);
}

TerrainGenerator::TerrainGenerator(WorldGenerator& generator, size_t maxCachedRegions)
    : generator(generator),
      node(generator.getRootNode()[0x4245f12429374a80ull]),
      noise(node),
      grids(maxCachedRegions, &generator.sharedSteps()) {}

std::shared_ptr<const TerrainGenerator::TerrainGrid> TerrainGenerator::gridAt(int regionX, int regionY) {
    return grids.get({regionX, regionY, 0},
                     [&](TerrainGrid& grid, SharedSteps& steps) { computeGridAt(grid, regionX, regionY, &steps); });
}

void TerrainGenerator::prefetchGridAt(int regionX, int regionY) {
    grids.prefetch({regionX, regionY, 0},
                   [&](TerrainGrid& grid, SharedSteps& steps) { computeGridAt(grid, regionX, regionY, &steps); });
}

int TerrainGenerator::getTopZ(int x, int y) {
    auto grid = gridAt(int(regionOf(uint32_t(x))), int(regionOf(uint32_t(y))));
    return grid->heights[size_t(y & 255) * regionSize + size_t(x & 255)];
}

template <typename Visit>
void TerrainGenerator::forEachRegion(int x0, int y0, int w, int h, const Visit& visit) {
    for (int j = 0; j < h;) {
        const uint32_t y = uint32_t(y0) + uint32_t(j);
        const int rows = std::min(h - j, int(regionSize - (y & 255)));
        for (int i = 0; i < w;) {
            const uint32_t x = uint32_t(x0) + uint32_t(i);
            const int columns = std::min(w - i, int(regionSize - (x & 255)));
            visit(i, j, columns, rows);
            i += columns;
        }
        j += rows;
    }
}

void TerrainGenerator::getTopZArea(int x0, int y0, int w, int h, int32_t* out) {
    // Enter every missing region first, so that other threads wanting this
    // box compute the others meanwhile.
    forEachRegion(x0, y0, w, h, [&](int i, int j, int, int) {
        prefetchGridAt(int(regionOf(uint32_t(x0) + uint32_t(i))), int(regionOf(uint32_t(y0) + uint32_t(j))));
    });
    // One lookup per region touched.
    forEachRegion(x0, y0, w, h, [&](int i, int j, int columns, int rows) {
        const uint32_t x = uint32_t(x0) + uint32_t(i), y = uint32_t(y0) + uint32_t(j);
        auto grid = gridAt(int(regionOf(x)), int(regionOf(y)));
        for (int b = 0; b < rows; ++b) {
            const int32_t* row = &grid->heights[size_t((y + uint32_t(b)) & 255) * regionSize + (x & 255)];
            std::copy(row, row + columns, out + size_t(j + b) * size_t(w) + size_t(i));
        }
    });
}

float TerrainGenerator::blendWeight(int x) {
    if ((x & 8) == 0) return float(x & 15) * 0.5f * 0.125f + 0.5f;
    return float((x & 15) - 8) * 0.5f * 0.125f;
}

int TerrainGenerator::computeTopZ(int x, int y) {
    float n;
    {
        std::lock_guard guard(noiseLock);
        n = noise.sampleFractal(x, y, noiseOctaves, noiseScaleFactor, noiseAmplitudeFactor);
    }
    uint32_t ox = (uint32_t(x) - 8) & ~15u, oy = (uint32_t(y) - 8) & ~15u;
    BiomeAllocator& biomes = generator.biomes;
    Biome* b00 = biomes.at(int(ox), int(oy));
    Biome* b10 = biomes.at(int(ox + 16), int(oy));
    Biome* b01 = biomes.at(int(ox), int(oy + 16));
    Biome* b11 = biomes.at(int(ox + 16), int(oy + 16));
    float tx = blendWeight(x), ty = blendWeight(y);
    float lo = interpolate2DSmooth(b00->getMinHeight(), b10->getMinHeight(), b01->getMinHeight(), b11->getMinHeight(),
                                   tx, ty);
    float hi = interpolate2DSmooth(b00->getMaxHeight(), b10->getMaxHeight(), b01->getMaxHeight(), b11->getMaxHeight(),
                                   tx, ty);
    float h = (hi - lo) * n + lo;
    return int(std::floor(h));
}

void TerrainGenerator::computeGridAt(TerrainGrid& grid, int regionX, int regionY, SharedSteps* steps) {
    const uint32_t rx = uint32_t(regionX), ry = uint32_t(regionY);
    grid.heights = GridMemory::allocate<int32_t>(generator.gridMemory(), TerrainGrid::columns);
    // The samples and the columns are computed in bands of rows that waiting
    // threads share, in one step; each band writes its own rows (and touches
    // the fresh memory of its own rows first, so that no thread faults in the
    // pages of the whole grid alone).
    auto forEachBand = [steps](int bands, const std::function<void(int)>& band) {
        if (steps != nullptr) {
            steps->forEach(bands, band);
        } else {
            for (int b = 0; b < bands; ++b) band(b);
        }
    };

    // Height ranges of the 18 × 18 biome cells whose centres surround the
    // region's columns, from the cell at (rx − 16, ry − 16).
    constexpr int cells = regionSize / 16 + 2;
    struct Range {
        float min, max;
    };
    std::array<Range, cells * cells> ranges;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            Biome* biome = generator.biomes.at(int(rx - 16 + uint32_t(16 * i)), int(ry - 16 + uint32_t(16 * j)));
            ranges[size_t(j * cells + i)] = {biome->getMinHeight(), biome->getMaxHeight()};
        }
    }

    // Octave k samples column (x, y) at (x >> k, y >> k), the floor of the
    // division by its scale 2^k.
    std::array<OctaveLattice, noiseOctaves> lattices;
    {
        std::lock_guard guard(noiseLock);
        for (int k = 0; k < noiseOctaves; ++k) {
            OctaveLattice& lattice = lattices[size_t(k)];
            lattice.baseX = uint32_t(regionX >> k) & ~15u;
            lattice.baseY = uint32_t(regionY >> k) & ~15u;
            lattice.count = ((regionSize >> k) + 15) / 16 + 1;
            lattice.gradients.resize(size_t(lattice.count) * size_t(lattice.count));
            for (int j = 0; j < lattice.count; ++j) {
                for (int i = 0; i < lattice.count; ++i) {
                    lattice.gradients[size_t(j * lattice.count + i)] =
                        noise.getGradientAt(lattice.baseX + uint32_t(16 * i), lattice.baseY + uint32_t(16 * j));
                }
            }
        }
    }

    // The blend weights depend on the column's position in its cell only.
    std::array<float, regionSize> weights;
    for (int l = 0; l < regionSize; ++l) weights[size_t(l)] = smoothstep(blendWeight(l));

    // Octave k ≥ 1 has one sample per 2^k × 2^k columns: sample each once.
    // Octave 0 has one per column, taken where the column is computed. A
    // band of rows samples the coarse rows under it first: a band is a whole
    // number of the coarsest octave's rows, so no two bands share one.
    constexpr int rowBands = 32, bandRows = regionSize / rowBands;
    static_assert(bandRows % (1 << (noiseOctaves - 1)) == 0);
    forEachBand(rowBands, [&](int band) {
        const int firstRow = band * bandRows;
        // Octave k's rows under the band, (bandRows >> k) × (regionSize >> k).
        std::array<std::array<float, (bandRows >> 1) * (regionSize >> 1)>, noiseOctaves> coarse;
        for (int k = 1; k < noiseOctaves; ++k) {
            const int n = regionSize >> k;
            const int sx0 = regionX >> k, sy0 = (regionY + firstRow) >> k;
            for (int j = 0; j < bandRows >> k; ++j) {
                for (int i = 0; i < n; ++i) coarse[size_t(k)][size_t(j * n + i)] = lattices[size_t(k)].sample(sx0 + i, sy0 + j);
            }
        }
        for (int ly = firstRow; ly < firstRow + bandRows; ++ly) {
            const int y = int(ry + uint32_t(ly));
            const int cj = int(((uint32_t(y) - 8) & ~15u) - (ry - 16)) >> 4;
            for (int lx = 0; lx < regionSize; ++lx) {
                const int x = int(rx + uint32_t(lx));
                const int ci = int(((uint32_t(x) - 8) & ~15u) - (rx - 16)) >> 4;
                // The fractal sum exactly as Perlin2D::sampleFractal forms it.
                float amplitude = 1, sum = 0;
                for (int k = 0; k < noiseOctaves; ++k) {
                    const int n = regionSize >> k;
                    const float sample = k == 0 ? lattices[0].sample(regionX + lx, regionY + ly)
                                                : coarse[size_t(k)][size_t(((ly - firstRow) >> k) * n + (lx >> k))];
                    sum += sample * amplitude;
                    amplitude = float(amplitude * noiseAmplitudeFactor);
                }
                const float n = 0.5f * (sum + 1);

                const Range& r00 = ranges[size_t(cj * cells + ci)];
                const Range& r10 = ranges[size_t(cj * cells + ci + 1)];
                const Range& r01 = ranges[size_t((cj + 1) * cells + ci)];
                const Range& r11 = ranges[size_t((cj + 1) * cells + ci + 1)];
                // interpolate2DSmooth with the weights' fades taken from the table.
                const float sx = weights[size_t(lx)], sy = weights[size_t(ly)];
                float lo = interpolate2D(r00.min, r10.min, r01.min, r11.min, sx, sy);
                float hi = interpolate2D(r00.max, r10.max, r01.max, r11.max, sx, sy);
                float h = (hi - lo) * n + lo;
                grid.heights[size_t(ly) * regionSize + size_t(lx)] = int(std::floor(h));
            }
        }
    });
}

void TerrainGenerator::generate(ChunkCells& chunk) {
    if (chunk.originZ < -16) return;
    Biome* biome = generator.biomes.at(chunk.originX, chunk.originY);
    const int top = generator.blockId(biome->getGroundTopBlock());
    const int ground = generator.blockId(biome->getGroundBlock());
    const int lakeBed = generator.blockId(biome->getUnderLakeBlock());
    const int fluid = generator.blockId(biome->getFluidBlock());
    const int stone = generator.blockId("main:stone");

    auto grid = gridAt(int(regionOf(uint32_t(chunk.originX))), int(regionOf(uint32_t(chunk.originY))));
    for (int ly = 0; ly < 16; ++ly) {
        for (int lx = 0; lx < 16; ++lx) {
            const int t = grid->heights[size_t((chunk.originY + ly) & 255) * regionSize + size_t((chunk.originX + lx) & 255)];
            for (int lz = 0; lz < 16; ++lz) {
                const int z = chunk.originZ + lz;
                if (z == t) {
                    chunk.at(lx, ly, lz) = t < -1 ? lakeBed : top;
                } else if (z < t) {
                    chunk.at(lx, ly, lz) = z < 0 ? stone : ground;
                } else if (z < 0) {
                    chunk.at(lx, ly, lz) = fluid;
                    chunk.meta(lx, ly, lz) = 255;
                }
            }
        }
    }
}

size_t TerrainGenerator::cacheBytes() const {
    size_t bytes = grids.bytes();
    {
        std::lock_guard guard(noiseLock);
        bytes += noise.cacheBytes();
    }
    return bytes;
}
