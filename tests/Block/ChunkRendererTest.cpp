// Cube face meshing and the chunk mesher: exact vertices of a lone cube,
// culling against neighbours (also across chunk borders), lights, sounds and
// the hand-over of a finished mesh from the worker pool.
#include <chrono>
#include <cmath>
#include <thread>

#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>
#include <gtest/gtest.h>

#include "Block/CubeBlock.h"
#include "Core/WorkerPool.h"
#include "Presentation/Sound.h"
#include "TestWorlds.h"
#include "World/ChunkRenderer.h"

namespace {

// Tile (side, 1) of the 32 × 32 atlas for each side, so that every face shows
// which texture it got.
BlockAtlas::Texture tileOf(int side) {
    BlockAtlas::Texture t;
    t.uMin = float(side) / 32;
    t.vMin = 1.0f / 32;
    t.uMax = float(side + 1) / 32;
    t.vMax = 2.0f / 32;
    t.assigned = true;
    return t;
}

class TestCube : public CubeBlock {
public:
    TestCube(std::string name, BoundingBox<double> box, glm::vec3 light = glm::vec3(0), Sound* sound = nullptr)
        : CubeBlock(std::move(name), "Test", 1), light(light), sound(sound) {
        setBounds(float(box.minX), float(box.minY), float(box.minZ), float(box.maxX), float(box.maxY),
                  float(box.maxZ));
    }
    void registerTextures(BlockAtlas&) override {}
    BlockAtlas::Texture getIcon() const override { return tileOf(0); }
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t) const override { return tileOf(side); }
    // Meta 1 puts the light and the sound out.
    glm::vec3 getLightColor(uint8_t meta) const override { return meta == 1 ? glm::vec3(0) : light; }
    Sound& getBackgroundSound(uint8_t meta) const override {
        return sound && meta != 1 ? *sound : Block::getBackgroundSound(meta);
    }

    glm::vec3 light;
    Sound* sound;
};

const BoundingBox<double> fullBox{0, 0, 0, 1, 1, 1};
const BoundingBox<double> torchBox{0.375, 0.375, 0, 0.625, 0.625, 0.75};
const BoundingBox<double> cactusBox{0.125, 0.125, 0, 0.875, 0.875, 1};

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        blockRegistry.registerAllBlocks();
        blockRegistry.registerBlock<TestCube>("test:cube", fullBox);
        blockRegistry.registerBlock<TestCube>("test:torch", torchBox, glm::vec3(0.9f, 0.7f, 0.1f), &Sound::fire);
        blockRegistry.registerBlock<TestCube>("test:cactus", cactusBox);
        holder = std::make_unique<test::WorldInTempDir>();
        world = &holder->world;
    }

    // A renderer of the chunk at the origin with the given cells; with
    // neighbours false it sees air around the chunk.
    std::shared_ptr<ChunkRenderer> mesh(const std::vector<std::tuple<int, int, int, std::string>>& cells,
                                        bool neighbours = false) {
        auto renderer = std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), neighbours);
        for (const auto& [x, y, z, name] : cells) renderer->blockIds[x + 16 * y + 256 * z] = world->getBlockId(name);
        renderer->generateRenderData();
        return renderer;
    }

    // The normals of the faces drawn, in mesh order.
    static std::vector<glm::vec3> faceNormals(const ChunkRenderer& r) {
        std::vector<glm::vec3> normals;
        for (size_t i = 0; i < r.vertices.size(); i += 4) normals.push_back(r.vertices[i].normal);
        return normals;
    }

    std::unique_ptr<test::WorldInTempDir> holder;
    test::TestLocalWorld* world = nullptr;
};

const glm::vec3 top(0, 0, 1), bottom(0, 0, -1), minusY(0, -1, 0), plusY(0, 1, 0), minusX(-1, 0, 0), plusX(1, 0, 0);

TEST_F(MeshTest, LoneCubeGivesTheExactVerticesAndIndices) {
    auto r = mesh({{3, 4, 5, "test:cube"}});
    // Per face: normal, uVec, vVec and the four corners relative to the cell.
    struct Face {
        glm::vec3 normal, u, v;
        glm::vec3 corners[4];
    };
    const Face faces[6] = {
        {top, {1, 0, 0}, {0, 1, 0}, {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}}},
        {bottom, {1, 0, 0}, {0, -1, 0}, {{1, 1, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
        {minusY, {1, 0, 0}, {0, 0, 1}, {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 1}}},
        {plusY, {-1, 0, 0}, {0, 0, 1}, {{0, 1, 0}, {1, 1, 1}, {1, 1, 0}, {0, 1, 1}}},
        {minusX, {0, -1, 0}, {0, 0, 1}, {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {0, 0, 1}}},
        {plusX, {0, 1, 0}, {0, 0, 1}, {{1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1}}},
    };
    const int sides[6] = {5, 4, 2, 3, 0, 1};
    ASSERT_EQ(r->vertices.size(), 24u);
    ASSERT_EQ(r->indices.size(), 36u);
    for (int f = 0; f < 6; ++f) {
        const BlockAtlas::Texture t = tileOf(sides[f]);
        // A whole tile: (uMax, vMax), (uMin, vMin), (uMin, vMax), (uMax, vMin).
        const glm::vec2 uv[4] = {{t.uMax, t.vMax}, {t.uMin, t.vMin}, {t.uMin, t.vMax}, {t.uMax, t.vMin}};
        for (int k = 0; k < 4; ++k) {
            const WorldVertex& v = r->vertices[4 * f + k];
            SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
            EXPECT_EQ(v.position, glm::vec3(3, 4, 5) + faces[f].corners[k]);
            EXPECT_EQ(v.normal, faces[f].normal);
            EXPECT_EQ(v.uVec, faces[f].u);
            EXPECT_EQ(v.vVec, faces[f].v);
            EXPECT_EQ(v.texCoords, uv[k]);
        }
        const uint32_t b = 4 * f;
        const std::vector<uint32_t> expected{b, b + 1, b + 2, b + 3, b + 1, b};
        EXPECT_EQ(std::vector<uint32_t>(r->indices.begin() + 6 * f, r->indices.begin() + 6 * f + 6), expected);
    }
}

TEST_F(MeshTest, TorchSideShowsTheLowerThreeQuartersOfItsTile) {
    auto r = mesh({{0, 0, 0, "test:torch"}});
    ASSERT_EQ(r->vertices.size(), 24u);  // nothing around it is opaque
    // Third face: side 2 (−y), corner (0.375, 0.375, 0), 0.25 wide, 0.75 high.
    const BlockAtlas::Texture t = tileOf(2);
    const float w = t.uMax - t.uMin, h = t.vMax - t.vMin;
    const float uA = float(t.uMin + 0.375 * w), uB = float(t.uMin + 0.625 * w);
    const float vLow = float(t.vMax - 0.75 * h);
    const glm::vec3 pos[4] = {{0.625f, 0.375f, 0}, {0.375f, 0.375f, 0.75f}, {0.375f, 0.375f, 0}, {0.625f, 0.375f, 0.75f}};
    const glm::vec2 uv[4] = {{uB, t.vMax}, {uA, vLow}, {uA, t.vMax}, {uB, vLow}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r->vertices[8 + k].position, pos[k]);
        EXPECT_EQ(r->vertices[8 + k].texCoords, uv[k]);
    }
}

TEST_F(MeshTest, FacesTouchingOpaqueNeighboursAreCulled) {
    // One neighbour per row; the faces that stay, in mesh order.
    struct Case {
        std::string block;
        glm::ivec3 neighbour;
        std::string neighbourBlock;
        std::vector<glm::vec3> drawn;
    };
    const std::vector<Case> cases = {
        {"test:cube", {0, 0, 1}, "test:cube", {bottom, minusY, plusY, minusX, plusX}},
        {"test:cube", {0, 0, -1}, "test:cube", {top, minusY, plusY, minusX, plusX}},
        {"test:cube", {0, -1, 0}, "test:cube", {top, bottom, plusY, minusX, plusX}},
        {"test:cube", {0, 1, 0}, "test:cube", {top, bottom, minusY, minusX, plusX}},
        {"test:cube", {-1, 0, 0}, "test:cube", {top, bottom, minusY, plusY, plusX}},
        {"test:cube", {1, 0, 0}, "test:cube", {top, bottom, minusY, plusY, minusX}},
        // Neighbours that do not fill their cell hide nothing.
        {"test:cube", {0, 0, 1}, "test:torch", {top, bottom, minusY, plusY, minusX, plusX}},
        {"test:cube", {1, 0, 0}, "test:cactus", {top, bottom, minusY, plusY, minusX, plusX}},
        // A torch loses only its bottom; a cactus only top and bottom.
        {"test:torch", {0, 0, -1}, "test:cube", {top, minusY, plusY, minusX, plusX}},
        {"test:torch", {0, 0, 1}, "test:cube", {top, bottom, minusY, plusY, minusX, plusX}},
        {"test:torch", {1, 0, 0}, "test:cube", {top, bottom, minusY, plusY, minusX, plusX}},
        {"test:cactus", {0, 0, 1}, "test:cube", {bottom, minusY, plusY, minusX, plusX}},
        {"test:cactus", {0, 0, -1}, "test:cube", {top, minusY, plusY, minusX, plusX}},
        {"test:cactus", {0, 1, 0}, "test:cube", {top, bottom, minusY, plusY, minusX, plusX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block + " beside " + c.neighbourBlock);
        auto r = mesh({{8, 8, 8, c.block}, {8 + c.neighbour.x, 8 + c.neighbour.y, 8 + c.neighbour.z, c.neighbourBlock}});
        // Only the faces of the block under test: it comes first in cell order
        // unless the neighbour lies before it.
        const int neighbourIndex = (8 + c.neighbour.x) + 16 * (8 + c.neighbour.y) + 256 * (8 + c.neighbour.z);
        const int ownIndex = 8 + 16 * 8 + 256 * 8;
        auto normals = faceNormals(*r);
        const size_t own = c.drawn.size();
        std::vector<glm::vec3> mine = neighbourIndex < ownIndex
                                          ? std::vector<glm::vec3>(normals.end() - own, normals.end())
                                          : std::vector<glm::vec3>(normals.begin(), normals.begin() + own);
        EXPECT_EQ(mine, c.drawn);
    }
}

TEST_F(MeshTest, SurroundedCubeAppendsNothingAndIndicesContinueAcrossFaces) {
    std::vector<std::tuple<int, int, int, std::string>> cells{{5, 5, 5, "test:cube"}};
    for (glm::ivec3 d : {glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0), glm::ivec3(0, 1, 0), glm::ivec3(0, -1, 0),
                         glm::ivec3(0, 0, 1), glm::ivec3(0, 0, -1)}) {
        cells.emplace_back(5 + d.x, 5 + d.y, 5 + d.z, "test:cube");
    }
    auto r = mesh(cells);
    // The six neighbours draw 5 faces each; the centre none.
    EXPECT_EQ(r->vertices.size(), 6u * 5 * 4);
    for (size_t f = 0; f < r->indices.size() / 6; ++f) EXPECT_EQ(r->indices[6 * f], 4 * f);
    for (const auto& v : r->vertices) {
        // No face lies on the centre cube's own faces from inside.
        bool onCentre = v.position.x >= 5 && v.position.x <= 6 && v.position.y >= 5 && v.position.y <= 6 &&
                        v.position.z >= 5 && v.position.z <= 6;
        bool facesCentre = glm::dot(v.normal, glm::vec3(5.5f) - v.position) > 0;
        EXPECT_FALSE(onCentre && facesCentre);
    }
}

// Boxes smaller than their cell keep the faces that do not touch its edge
// however they are buried; a buried cube keeps the faces next to a
// neighbour that is not opaque.
TEST_F(MeshTest, BuriedCellsDrawWhatTheirNeighboursLeaveOpen) {
    struct Case {
        std::string centre;
        std::string glassSide;  // one neighbour of another kind, or none
        std::vector<glm::vec3> drawn;
    };
    const std::vector<Case> cases = {
        {"test:torch", "", {top, minusY, plusY, minusX, plusX}},
        {"test:cactus", "", {minusY, plusY, minusX, plusX}},
        {"test:cube", "main:glass", {plusX}},
        {"test:cube", "test:torch", {plusX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre + " beside " + c.glassSide);
        std::vector<std::tuple<int, int, int, std::string>> cells{{5, 5, 5, c.centre}};
        for (glm::ivec3 d : {glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0), glm::ivec3(0, 1, 0), glm::ivec3(0, -1, 0),
                             glm::ivec3(0, 0, 1), glm::ivec3(0, 0, -1)}) {
            const bool open = d.x == 1 && !c.glassSide.empty();
            cells.emplace_back(5 + d.x, 5 + d.y, 5 + d.z, open ? c.glassSide : "test:cube");
        }
        auto r = mesh(cells);
        // The centre's faces are those whose middle lies in its cell and
        // which face outwards from the cell's middle.
        std::vector<glm::vec3> centre;
        for (size_t i = 0; i < r->vertices.size(); i += 4) {
            const glm::vec3 middle = (r->vertices[i].position + r->vertices[i + 1].position +
                                      r->vertices[i + 2].position + r->vertices[i + 3].position) / 4.0f;
            const bool inside = glm::all(glm::greaterThanEqual(middle, glm::vec3(5))) &&
                                glm::all(glm::lessThanEqual(middle, glm::vec3(6)));
            if (inside && glm::dot(r->vertices[i].normal, middle - glm::vec3(5.5f)) > 0) {
                centre.push_back(r->vertices[i].normal);
            }
        }
        EXPECT_EQ(centre, c.drawn);
    }
}

// Each of the six faces of the chunk culls against the facing border plane of
// its neighbour, at the very cell across the border (the cells are placed off
// the diagonal, so crossed axes would miss it).
TEST_F(MeshTest, BorderCellsCullAgainstTheNeighbouringChunk) {
    const int cubeId = world->getBlockId("test:cube");
    struct Case {
        glm::ivec3 own;        // our cube, on the border
        glm::ivec3 step;       // towards the neighbouring chunk
        glm::vec3 culled;      // the normal of the face it hides
    };
    const std::vector<Case> cases = {
        {{15, 2, 3}, {1, 0, 0}, plusX},  {{0, 2, 3}, {-1, 0, 0}, minusX}, {{2, 15, 3}, {0, 1, 0}, plusY},
        {{2, 0, 3}, {0, -1, 0}, minusY}, {{2, 3, 15}, {0, 0, 1}, top},    {{2, 3, 0}, {0, 0, -1}, bottom},
    };
    // Each neighbouring chunk holds a cube at the cell across from one case.
    world->fill = [cubeId, cases](Chunk& chunk) {
        for (const Case& c : cases) {
            const glm::ivec3 across = c.own + c.step;  // as cells of the world
            if (chunk.origin == (across & ~15)) chunk.at(across.x & 15, across.y & 15, across.z & 15) = cubeId;
        }
    };
    world->loadCells(-16, -16, -16, 16, 16, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.x + 2 * c.step.y + 4 * c.step.z);
        auto withNeighbours = mesh({{c.own.x, c.own.y, c.own.z, "test:cube"}}, true);
        std::vector<glm::vec3> expected;
        for (glm::vec3 n : {top, bottom, minusY, plusY, minusX, plusX}) {
            if (n != c.culled) expected.push_back(n);
        }
        EXPECT_EQ(faceNormals(*withNeighbours), expected);
        // Item drawing sees air beyond the chunk.
        auto alone = mesh({{c.own.x, c.own.y, c.own.z, "test:cube"}}, false);
        EXPECT_EQ(faceNormals(*alone).size(), 6u);
    }
}

TEST_F(MeshTest, LightsAndSoundsOfTheCells) {
    auto r = mesh({{1, 2, 3, "test:torch"}, {4, 0, 0, "test:cube"}});
    ASSERT_EQ(r->lights.size(), 1u);
    EXPECT_EQ(r->lights[0].position, glm::vec3(1.5f, 2.5f, 3.5f));
    EXPECT_EQ(r->lights[0].color, glm::vec3(0.9f, 0.7f, 0.1f));
    EXPECT_FLOAT_EQ(r->lights[0].radius, float(std::sqrt(double(0.9f) * 256 * 3.2) / 1.6));
    ASSERT_EQ(r->blockSounds.size(), 1u);
    EXPECT_EQ(r->blockSounds[0].cell, 1 + 16 * 2 + 256 * 3);
    EXPECT_EQ(r->blockSounds[0].sound, &Sound::fire);
    // A second run starts from empty lists.
    r->generateRenderData();
    EXPECT_EQ(r->lights.size(), 1u);
    EXPECT_EQ(r->vertices.size(), 48u);

    // Light and sound follow each cell's meta, also along a row of one block
    // whose meta changes and changes back, and for a buried cell.
    r = mesh({{1, 2, 3, "test:torch"}, {2, 2, 3, "test:torch"}, {3, 2, 3, "test:torch"}, {5, 5, 5, "test:torch"}});
    for (glm::ivec3 d : {glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0), glm::ivec3(0, 1, 0), glm::ivec3(0, -1, 0),
                         glm::ivec3(0, 0, 1), glm::ivec3(0, 0, -1)}) {
        r->blockIds[(5 + d.x) + 16 * (5 + d.y) + 256 * (5 + d.z)] = world->getBlockId("test:cube");
    }
    r->blockMeta[2 + 16 * 2 + 256 * 3] = 1;
    r->generateRenderData();
    std::vector<glm::vec3> lit;
    for (const LightSource& light : r->lights) lit.push_back(light.position);
    EXPECT_EQ(lit, (std::vector<glm::vec3>{{1.5f, 2.5f, 3.5f}, {3.5f, 2.5f, 3.5f}, {5.5f, 5.5f, 5.5f}}));
    std::vector<int> sounding;
    for (const auto& sound : r->blockSounds) sounding.push_back(sound.cell);
    EXPECT_EQ(sounding, (std::vector<int>{1 + 16 * 2 + 256 * 3, 3 + 16 * 2 + 256 * 3, 5 + 16 * 5 + 256 * 5}));
}

TEST_F(MeshTest, FinishedMeshIsHandedOverThroughTheState) {
    initAsync();
    auto renderer = std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), false);
    std::vector<int32_t> ids(4096, 0);
    std::vector<uint8_t> metas(4096, 0);
    ids[0] = world->getBlockId("test:cube");
    ASSERT_TRUE(renderer->beginRender(ids.data(), metas.data(), 0.5f));
    // A second run is refused until the first has been taken over.
    EXPECT_FALSE(renderer->beginRender(ids.data(), metas.data(), 0.5f));
    for (int i = 0; i < 30000 && renderer->state.load() != ChunkRenderer::Ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(renderer->state.load(), ChunkRenderer::Ready);
    EXPECT_EQ(renderer->vertices.size(), 24u);
    EXPECT_FALSE(renderer->beginRender(ids.data(), metas.data(), 0.5f));
    EXPECT_TRUE(renderer->takeFinishedMesh());
    EXPECT_FALSE(renderer->takeFinishedMesh());
    EXPECT_TRUE(renderer->beginRender(ids.data(), metas.data(), 0.5f));
    while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

namespace {

TEST_F(MeshTest, MeshingOnWorkersWhileTheTickThreadEditsBorders) {
    initAsync();
    const int cube = world->getBlockId("test:cube");
    world->loadCells(-16, -16, -16, 31, 31, 31);
    std::vector<std::shared_ptr<ChunkRenderer>> renderers;
    for (int i = 0; i < 4; ++i) renderers.push_back(std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), true));
    std::vector<int32_t> ids(4096, 0);
    std::vector<uint8_t> metas(4096, 0);
    for (int y = 0; y < 16; ++y) ids[15 + 16 * y] = cube;  // a column along the +x border
    for (int round = 0; round < 50; ++round) {
        for (auto& r : renderers) {
            r->takeFinishedMesh();
            r->beginRender(ids.data(), metas.data(), 0.5f);
        }
        // Meanwhile the neighbour's border beyond +x changes back and forth.
        for (int y = 0; y < 16; ++y) world->setBlockAt(16, y, 0, round % 2 == 0 ? cube : 0, 0, false);
    }
    while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Once quiet, a run sees the last state: the neighbour column is air, so
    // every +x face is drawn.
    auto& last = renderers.front();
    last->takeFinishedMesh();
    ASSERT_TRUE(last->beginRender(ids.data(), metas.data(), 0.5f));
    while (world->isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(last->state.load(), ChunkRenderer::Ready);
    int plusX = 0;
    for (size_t i = 0; i < last->vertices.size(); i += 4) plusX += last->vertices[i].normal == glm::vec3(1, 0, 0);
    EXPECT_EQ(plusX, 16);
}

}  // namespace
