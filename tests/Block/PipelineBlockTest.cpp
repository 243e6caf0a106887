// Pipes and wires: which neighbours they join, as the metas after placing and
// breaking blocks; their boxes; and their mesh.
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/PipelineBlock.h"
#include "BlockTestSupport.h"
#include "World/ChunkRenderer.h"

namespace {

using test::GameWorld;

// Checks pipes and wires in a test world. `metasAfter` places blocks as a player would, optionally
// writes a casing's meta afterwards, and reads back metas in which bit 1 << side marks a joined
// neighbour. As the expected values show, sides 0..5 are −x, +x, −y, +y, −z, +z. Further tests
// check that breaking or placing recomputes only direct neighbours, along with the collision boxes
// and ray hits of core and arms, the chunk mesh ChunkRenderer builds for a single pipe, and the
// registered properties.
struct Placement {
    glm::ivec3 cell;
    std::string name;
    uint8_t meta = 0;  // written directly after placing (casings)
};

// Places the blocks in order as a player would, then reads the metas.
std::vector<int> metasAfter(const std::vector<Placement>& placements, const std::vector<glm::ivec3>& read) {
    GameWorld world;
    for (const Placement& p : placements) {
        EXPECT_TRUE(world.place(p.cell.x, p.cell.y, p.cell.z, p.name)) << p.name;
        // Meta 0 is never written, so a connector-less casing keeps the meta it was placed with.
        // In the last case this write is what makes the already placed wire join.
        if (p.meta != 0) world->setBlockMeta(p.cell.x, p.cell.y, p.cell.z, p.meta, true);
    }
    std::vector<int> metas;
    for (const glm::ivec3& c : read) metas.push_back(world->getBlockMeta(c.x, c.y, c.z));
    return metas;
}

TEST(Pipelines, JoinTheirOwnKindAndCasingConnectorsFacingThem) {
    // East is +x, north +y and up +z.
    const glm::ivec3 o(0, 0, 0), east(1, 0, 0), north(0, 1, 0), up(0, 0, 1);
    struct Case {
        const char* what;
        std::vector<Placement> placements;
        std::vector<glm::ivec3> read;
        std::vector<int> metas;
    };
    // Worked: with pipes east, north and above, the centre gets 2 (+x), 8 (+y) and 32 (+z). Each
    // neighbour gets only its bit back toward the centre: 1, 4 or 16.
    const std::vector<Case> cases = {
        {"pipe, then pipe to the east: both join", {{o, "main:fluidPipe"}, {east, "main:fluidPipe"}}, {o, east}, {2, 1}},
        {"pipe with pipes east, north and above",
         {{o, "main:fluidPipe"}, {east, "main:fluidPipe"}, {north, "main:fluidPipe"}, {up, "main:fluidPipe"}},
         {o, east, north, up},
         {2 | 8 | 32, 1, 4, 16}},
        {"pipe beside water, a wire and stone: nothing",
         {{east, "main:waterBlock"}, {north, "main:copperWire"}, {up, "main:stone"}, {o, "main:fluidPipe"}},
         {o, north},
         {0, 0}},
        {"wire, then wire", {{o, "main:copperWire"}, {east, "main:copperWire"}}, {o, east}, {2, 1}},
        {"wire beside a casing whose input connector faces it (side 0 of the casing)",
         {{east, "main:tinCasing", 0x01}, {o, "main:copperWire"}},
         {o},
         {2}},
        {"wire beside a casing whose output connector faces it",
         {{east, "main:steelCasing", 0x02}, {o, "main:copperWire"}},
         {o},
         {2}},
        {"wire beside a casing connector facing elsewhere", {{east, "main:tinCasing", 0x11}, {o, "main:copperWire"}}, {o}, {0}},
        {"wire beside a casing without connector", {{east, "main:tinCasing", 0x00}, {o, "main:copperWire"}}, {o}, {0}},
        {"a casing turning its connector towards a placed wire joins it",
         {{o, "main:copperWire"}, {east, "main:tinCasing", 0x01}},
         {o},
         {2}},
    };
    // Casing meta 0x01 is an input on side 0 (−x), facing the wire at the origin, so the wire sets
    // bit 2. Meta 0x11 puts the connector on side 1 (+x), facing away, and the wire stays 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(metasAfter(c.placements, c.read), c.metas);
    }
}

TEST(Pipelines, BreakingANeighbourClearsOnlyItsBit) {
    GameWorld world;
    for (glm::ivec3 c : {glm::ivec3(0, 0, 0), glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0), glm::ivec3(0, 0, 1)}) {
        ASSERT_TRUE(world.place(c.x, c.y, c.z, "main:fluidPipe"));
    }
    // The centre's neighbours are at +x (2), −x (1) and +z (32).
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 1 | 2 | 32);
    world->breakBlock(1, 0, 0);
    // Only the +x bit goes, and the others are kept.
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 1 | 32);
    EXPECT_EQ(world.takeDrops(), std::vector<std::string>{"main:fluidPipe 1"});
    // Recomputing the bits tells no neighbour: no chain of updates.
    // The pipe at (0, 0, 1) learns of the new pipe above and tells nobody.
    world->gridUpdates.clear();
    ASSERT_TRUE(world.place(0, 0, 2, "main:fluidPipe"));
    const int pipe = world->getBlockId("main:fluidPipe");
    // The new pipe is written with 0, then gets 16 for the pipe below, and that pipe goes from 16
    // to 16 | 32. The origin pipe gets no update.
    EXPECT_EQ(world->gridUpdates,
              (std::vector<test::TestLocalWorld::GridUpdate>{{0, 0, 2, pipe, 0}, {0, 0, 2, pipe, 16}, {0, 0, 1, pipe, 16 | 32}}));
}

TEST(Pipelines, CollideWithTheCoreAndOneArmPerBit) {
    GameWorld world;
    world->put(10, -3, 7, "main:copperWire", 0);
    std::vector<BoundingBox<double>> boxes;
    const Block* wire = world->getBlockAt(10, -3, 7);
    wire->getCollisionBoxes(*world, 10, -3, 7, boxes);
    // Wire inset 0.375 makes the core span 0.375..0.625 along each axis of the cell, so y runs
    // from −3 + 0.375 = −2.625 to −2.375.
    EXPECT_EQ(boxes, (std::vector<BoundingBox<double>>{{10.375, -2.625, 7.375, 10.625, -2.375, 7.625}}));
    world->setBlockMeta(10, -3, 7, 1 | 8 | 32, false);
    boxes.clear();
    wire->getCollisionBoxes(*world, 10, -3, 7, boxes);
    // Arms follow the core in bit order, each keeping the core's cross-section: bit 1 reaches the
    // −x face, 8 the +y face and 32 the +z face.
    EXPECT_EQ(boxes, (std::vector<BoundingBox<double>>{{10.375, -2.625, 7.375, 10.625, -2.375, 7.625},
                                                       {10, -2.625, 7.375, 10.375, -2.375, 7.625},
                                                       {10.375, -2.375, 7.375, 10.625, -2, 7.625},
                                                       {10.375, -2.625, 7.625, 10.625, -2.375, 8}}));
    // Rays meet only the core and the arms.
    int side = -1;
    // No box covers both x = 10.1 and z = 7.1, since the core and the +y and +z arms need x ≥
    // 10.375 and the −x arm needs z ≥ 7.375. So the upward ray misses even though it crosses the
    // cell.
    EXPECT_FALSE(wire->isIntersectedBy(*world, 10, -3, 7, glm::dvec3(10.1, -3.5, 7.1), glm::vec3(0, 1, 0), side));
    EXPECT_TRUE(wire->isIntersectedBy(*world, 10, -3, 7, glm::dvec3(10.5, -3.5, 7.5), glm::vec3(0, 1, 0), side));
    // The ray enters the core from below, through its −y face, which is side 2.
    EXPECT_EQ(side, 2);
}

std::shared_ptr<ChunkRenderer> meshPipe(GameWorld& world, const std::string& name, uint8_t meta) {
    auto r = std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), false);
    // Index x + 16y + 256z puts the block at cell (3, 4, 5) of the chunk at the origin.
    r->blockIds[3 + 16 * 4 + 256 * 5] = world->getBlockId(name);
    r->blockMeta[3 + 16 * 4 + 256 * 5] = meta;
    r->generateRenderData();
    return r;
}

TEST(Pipelines, MeshOfCapsAndArms) {
    GameWorld world;
    const BlockAtlas::Texture t = blockRegistry.getBlockByName("main:fluidPipe")->getIcon();
    const float w = t.uMax - t.uMin, h = t.vMax - t.vMin;
    for (int meta : {0, 1, 2, 4, 8, 16, 32, 63, 0x15, 0x2a}) {
        SCOPED_TRACE(meta);
        auto r = meshPipe(world, "main:fluidPipe", uint8_t(meta));
        // Six caps, or four faces per arm in place of its cap.
        const int arms = __builtin_popcount(unsigned(meta));
        // Worked: meta 0x15 has three bits, so 6 − 3 caps plus 3 × 4 arm faces make 15 quads, or
        // 60 vertices.
        ASSERT_EQ(r->vertices.size(), size_t(4 * (6 - arms + 4 * arms)));
        for (size_t f = 0; f < r->vertices.size() / 4; ++f) {
            const auto& v = r->vertices[4 * f];
            // Counter-clockwise seen from outside, inside the cell.
            EXPECT_EQ(glm::cross(v.uVec, v.vVec), v.normal);
            for (int k = 0; k < 4; ++k) {
                // Every vertex must stay within the unit cell at (3, 4, 5).
                const glm::vec3 p = r->vertices[4 * f + k].position - glm::vec3(3, 4, 5);
                EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1 && p.z >= 0 && p.z <= 1);
            }
        }
    }
    // The top cap of a lone pipe: corner (0.25, 0.25, 0.75), the tile's middle half.
    auto lone = meshPipe(world, "main:fluidPipe", 0);
    // A lone pipe has one cap per side in side order, so face 5 is the cap of side 5, +z.
    const WorldVertex* top = &lone->vertices[4 * 5];
    EXPECT_EQ(top[0].normal, glm::vec3(0, 0, 1));
    // Inset 0.25 puts the cap at z = 0.75, spanning 0.25..0.75 in x and y, and the texture
    // coordinates take the same middle span of the tile.
    EXPECT_EQ(top[2].position, glm::vec3(3.25f, 4.25f, 5.75f));
    EXPECT_EQ(top[0].position, glm::vec3(3.75f, 4.25f, 5.75f));
    EXPECT_EQ(top[1].position, glm::vec3(3.25f, 4.75f, 5.75f));
    EXPECT_EQ(top[3].position, glm::vec3(3.75f, 4.75f, 5.75f));
    EXPECT_EQ(top[2].texCoords, glm::vec2(float(t.uMin + 0.25 * w), float(t.vMin + 0.75 * h)));
    // The arm towards +x: its −z face first, from the core face x = 0.75 out
    // to the cell face, showing the tile's last quarter along u.
    auto east = meshPipe(world, "main:fluidPipe", 2);
    // With meta 2, side 1's cap is replaced by its arm, whose faces follow side 0's cap.
    const WorldVertex* arm = &east->vertices[4 * 1];  // after the cap of side 0
    EXPECT_EQ(arm[0].normal, glm::vec3(0, 0, -1));
    EXPECT_EQ(arm[0].uVec, glm::vec3(1, 0, 0));
    EXPECT_EQ(arm[0].vVec, glm::vec3(0, -1, 0));
    // The −z face sits at z = 0.25, the core's bottom, and runs from x = 0.75 to 1.
    EXPECT_EQ(arm[2].position, glm::vec3(3.75f, 4.75f, 5.25f));
    EXPECT_EQ(arm[3].position, glm::vec3(4.0f, 4.25f, 5.25f));
    EXPECT_EQ(arm[2].texCoords, glm::vec2(float(t.uMin + 0.75 * w), float(t.vMin + 0.75 * h)));
    EXPECT_EQ(arm[3].texCoords, glm::vec2(float(t.uMin + 1.0 * w), float(t.vMin + 0.25 * h)));
}

TEST(Pipelines, Identity) {
    test::registerGame();
    const auto* pipe = dynamic_cast<const PipelineBlock*>(blockRegistry.getBlockByName("main:fluidPipe"));
    const auto* wire = dynamic_cast<const PipelineBlock*>(blockRegistry.getBlockByName("main:copperWire"));
    ASSERT_NE(pipe, nullptr);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(pipe->displayName, "Fluid pipe");
    EXPECT_EQ(wire->displayName, "Copper wire");
    // Worked: the pipe's core is 1 − 2 × 0.25 = 0.5 wide and the wire's 1 − 2 × 0.375 = 0.25 wide.
    EXPECT_EQ(pipe->inset, 0.25f);
    EXPECT_EQ(wire->inset, 0.375f);
    EXPECT_EQ(pipe->hardness, 90);
    EXPECT_TRUE(pipe->canManuallyDig());
    EXPECT_FALSE(wire->isFullyOpaque());
}

}  // namespace
