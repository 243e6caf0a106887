// Sprite blocks (boxes in eighths), stairs and pots.
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/Pot.h"
#include "Block/SpriteBlock.h"
#include "Block/Stairs.h"
#include "BlockTestSupport.h"
#include "Presentation/Sound.h"
#include "World/ChunkRenderer.h"

namespace {

using test::GameWorld;

// Registers the game before each lookup, so tests calling this need no setup of their own. The
// cast is by reference, so a block that is not a SpriteBlock throws std::bad_cast and fails the
// test.
const SpriteBlock& sprite(const std::string& name) {
    test::registerGame();
    return dynamic_cast<const SpriteBlock&>(*blockRegistry.getBlockByName(name));
}

// Folds an atlas position into one int as x + 1000·y. Two tiles stay distinct as long as x stays
// below 1000.
int tile(const BlockAtlas::Texture& t) { return t.x + 1000 * t.y; }
int tile(const std::string& name) { return tile(blockRegistry.getAtlas()[name]); }

// Meshes one cell at (3, 4, 5) with optional blocks around it.
std::shared_ptr<ChunkRenderer> mesh(GameWorld& world, const std::string& name, uint8_t meta,
                                    const std::vector<std::pair<glm::ivec3, std::string>>& around = {}) {
    // The renderer covers the chunk at the origin, and a cell's index is x + 16·y + 256·z, so (3,
    // 4, 5) is 3 + 64 + 1280 = 1347. The offsets of neighbours are added before indexing, so they
    // must keep the cell inside the 16-cube.
    auto r = std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), false);
    r->blockIds[3 + 16 * 4 + 256 * 5] = world->getBlockId(name);
    r->blockMeta[3 + 16 * 4 + 256 * 5] = meta;
    for (const auto& [d, n] : around) r->blockIds[(3 + d.x) + 16 * (4 + d.y) + 256 * (5 + d.z)] = world->getBlockId(n);
    // Meshes every non-empty cell, so the result also holds the faces of any neighbour blocks.
    r->generateRenderData();
    return r;
}

// Meshes only the cell at (3, 4, 5), its neighbours given.
std::shared_ptr<ChunkRenderer> meshCell(GameWorld& world, const std::string& name, uint8_t meta,
                                        const std::vector<std::pair<glm::ivec3, std::string>>& around) {
    auto r = std::make_shared<ChunkRenderer>(*world, glm::ivec3(0), false);
    for (const auto& [d, n] : around) r->blockIds[(3 + d.x) + 16 * (4 + d.y) + 256 * (5 + d.z)] = world->getBlockId(n);
    // Calls only the block's own render for the one cell. Neighbours then affect which faces are
    // hidden but add no faces themselves.
    blockRegistry.getBlockByName(name)->render(*r, 3, 4, 5, meta);
    return r;
}

// The faces drawn, as (normal, height of the face's highest corner in the cell).
std::vector<std::pair<glm::vec3, float>> ownFaces(const ChunkRenderer& r) {
    std::vector<std::pair<glm::vec3, float>> faces;
    // Assumes each face is four consecutive vertices. A face's height is its highest corner minus
    // the cell base at z = 5, starting from 0.
    for (size_t i = 0; i < r.vertices.size(); i += 4) {
        float top = 0;
        for (int k = 0; k < 4; ++k) top = std::max(top, r.vertices[i + k].position.z - 5);
        faces.emplace_back(r.vertices[i].normal, top);
    }
    return faces;
}

// With six sprites, meta 6 picks sprite 6 mod 6 = 0 and meta 255 picks 255 mod 6 = 3. Boxes are
// moved by the cell position, so a sprite y of 0.125 becomes -3 + 0.125 = -2.875.
TEST(SpriteBlocks, MetaPicksTheSpriteModuloTheCount) {
    GameWorld world(0, -16, 64, 15, -1, 79);
    const SpriteBlock& crystal = sprite("main:lapisCrystal");
    ASSERT_EQ(crystal.spriteBoxes.size(), 6u);
    world->put(10, -3, 64, "main:lapisCrystal", 6);
    std::vector<BoundingBox<double>> boxes;
    crystal.getCollisionBoxes(*world, 10, -3, 64, boxes);
    // Sprite 0 moved to the cell, in the sprite's order.
    EXPECT_EQ(boxes, (std::vector<BoundingBox<double>>{{10, -2.875, 64.125, 10.75, -2.5, 64.5},
                                                       {10, -2.375, 64.375, 10.875, -2, 64.75},
                                                       {10, -3, 64.625, 11, -2.625, 65}}));
    world->setBlockMeta(10, -3, 64, 255, false);
    boxes.clear();
    crystal.getCollisionBoxes(*world, 10, -3, 64, boxes);
    EXPECT_EQ(boxes.front(), (BoundingBox<double>{10.125, -2.75, 64.125, 10.5, -2, 64.5}));  // sprite 3
}

TEST(SpriteBlocks, BoxesWithoutVolumeAreDroppedAndTheIconIsSpriteZerosMinusYFace) {
    const SpriteBlock& farmland = sprite("main:farmland");
    ASSERT_EQ(farmland.spriteBoxes.size(), 16u);
    // Boxes with zero width are left out when the sprite boxes are built. That is why the dry look
    // keeps 5 boxes and a wet look keeps 9.
    EXPECT_EQ(farmland.spriteBoxes[0].size(), 5u);   // dry: the water strips have no width
    EXPECT_EQ(farmland.spriteBoxes[12].size(), 9u);  // wet
    EXPECT_EQ(tile(farmland.getIcon()), tile("farmland/water0/fertility0"));
    // Meta 7: water 1, nutrition 3: strips 3/8 to 5/8 wide.
    EXPECT_EQ(farmland.spriteBoxes[7][5], (BoundingBox<double>{0.375, 0, 0.875, 0.625, 0.125, 1}));
    const auto& t = farmland.faceTextures[7];
    // The top, side 5, shows water level 1. Sides 2 and 4 show water0 and sides 0 and 1 the wet
    // side tile; side 3 is not checked.
    EXPECT_EQ(tile(t[0]), tile("farmland/wetSide/fertility3"));
    EXPECT_EQ(tile(t[1]), tile("farmland/wetSide/fertility3"));
    EXPECT_EQ(tile(t[2]), tile("farmland/water0/fertility3"));
    EXPECT_EQ(tile(t[4]), tile("farmland/water0/fertility3"));
    EXPECT_EQ(tile(t[5]), tile("farmland/water1/fertility3"));
    // A dry look uses the dry side.
    EXPECT_EQ(tile(farmland.faceTextures[2][0]), tile("farmland/water0/fertility2"));
}

TEST(SpriteBlocks, OnlyFacesReachingAnOpaqueNeighbourAreHidden) {
    GameWorld world;
    // A stair of look 0: slab up to 4/8, step (on +x) up to 8/8.
    const glm::vec3 top(0, 0, 1);
    // Meshes only the stair cell with one given block above it and keeps the heights of the faces
    // pointing up (+z). The slab top at 0.5 never touches the neighbour above, so it always stays.
    // The step top at 1.0 is hidden only by stone; glass and another stair are not fully opaque.
    auto topFaces = [&](const std::string& above) {
        auto r = meshCell(world, "main:stoneStairs", 0, {{{0, 0, 1}, above}});
        std::vector<float> heights;
        for (const auto& [normal, height] : ownFaces(*r)) {
            if (normal == top) heights.push_back(height);
        }
        return heights;
    };
    EXPECT_EQ(topFaces("main:air"), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(topFaces("main:stone"), (std::vector<float>{0.5f}));
    EXPECT_EQ(topFaces("main:glass"), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(topFaces("main:stoneStairs"), (std::vector<float>{0.5f, 1.0f}));
    // Both boxes draw the faces where they touch (the slab's top under the
    // step, the step's bottom): 6 + 6 faces in open air.
    auto open = mesh(world, "main:stoneStairs", 0);
    // 48 vertices make 12 faces of four. The loop checks that each face's u × v equals its normal,
    // which fixes the winding of every face.
    EXPECT_EQ(open->vertices.size(), 48u);
    for (size_t i = 0; i < open->vertices.size(); i += 4) {
        EXPECT_EQ(glm::cross(open->vertices[i].uVec, open->vertices[i].vVec), open->vertices[i].normal);
    }
    // Surrounded by stone: only the faces that stay inside the cell remain:
    // the slab's top half under the open step side and the step's side.
    std::vector<std::pair<glm::ivec3, std::string>> stone;
    for (glm::ivec3 d : {glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0), glm::ivec3(0, 1, 0), glm::ivec3(0, -1, 0),
                         glm::ivec3(0, 0, 1), glm::ivec3(0, 0, -1)}) {
        stone.emplace_back(d, "main:stone");
    }
    auto closed = meshCell(world, "main:stoneStairs", 0, stone);
    const auto inner = ownFaces(*closed);
    // Compared as a vector, so the faces must also come out in this order: the slab first, then
    // the step.
    EXPECT_EQ(inner, (std::vector<std::pair<glm::vec3, float>>{{top, 0.5f}, {glm::vec3(0, 0, -1), 0.5f},
                                                                {glm::vec3(-1, 0, 0), 1.0f}}));
}

TEST(SpriteBlocks, QuadShowsThePartOfTheTileUnderIt) {
    GameWorld world;
    // The tulip's stem: (4, 4, 0)-(5, 5, 4); its −y face first after top and bottom.
    auto r = mesh(world, "main:tulip", 0);
    const BlockAtlas::Texture t = blockRegistry.getAtlas()["tulipSide"];
    // Vertices 8 to 11 form the third face.
    const WorldVertex* face = &r->vertices[4 * 2];
    EXPECT_EQ(face[0].normal, glm::vec3(0, -1, 0));
    auto U = [&](float s) { return t.uMin + (t.uMax - t.uMin) * s; };
    auto V = [&](float s) { return t.vMax - (t.vMax - t.vMin) * s; };
    // The stem box runs from 4/8 to 5/8 in x and 0 to 4/8 in z, with its −y face at y = 4/8. In
    // the cell that gives x from 3.5 to 3.625, y = 4.5 and z from 5 to 5.5. The texture takes the
    // same fractions of the tile: u from the box's x and v counted down from vMax by its z.
    EXPECT_EQ(face[0].position, glm::vec3(3.625f, 4.5f, 5.0f));
    EXPECT_EQ(face[1].position, glm::vec3(3.5f, 4.5f, 5.5f));
    EXPECT_EQ(face[2].position, glm::vec3(3.5f, 4.5f, 5.0f));
    EXPECT_EQ(face[3].position, glm::vec3(3.625f, 4.5f, 5.5f));
    EXPECT_EQ(face[0].texCoords, glm::vec2(U(0.625f), V(0.0f)));
    EXPECT_EQ(face[1].texCoords, glm::vec2(U(0.5f), V(0.5f)));
    EXPECT_EQ(face[2].texCoords, glm::vec2(U(0.5f), V(0.0f)));
    EXPECT_EQ(face[3].texCoords, glm::vec2(U(0.625f), V(0.5f)));
    // The third face's six indices form two triangles, 8-9-10 and 11-9-8, which share the diagonal
    // from 8 to 9.
    EXPECT_EQ(std::vector<uint32_t>(r->indices.begin() + 12, r->indices.begin() + 18),
              (std::vector<uint32_t>{8, 9, 10, 11, 9, 8}));
}

TEST(Stairs, NamesLooksAndIcons) {
    test::registerGame();
    struct Row {
        const char* name;
        const char* displayName;
        float hardness;
        const char* texture;
    };
    for (const Row& row : {Row{"main:stoneStairs", "Stone Stairs", 200, "stone"},
                           Row{"main:stoneBricksStairs", "Stone Brick Stairs", 200, "stoneBricks"},
                           Row{"main:stoneBrownBricksStairs", "Brown Brick Stairs", 200, "brownBricks"},
                           Row{"main:stoneMarbleStairs", "Marble Stairs", 200, "marble"},
                           Row{"main:stoneMarbleBricksStairs", "Marble Brick Stairs", 200, "marbleBricks"},
                           Row{"main:stoneBasaltStairs", "Basalt Stairs", 200, "basalt"},
                           Row{"main:stoneBasaltBricksStairs", "Basalt Brick Stairs", 200, "basaltBricks"},
                           Row{"main:lapisStairs", "Lapis Lazuli Stairs", 500, "lapis"},
                           Row{"main:planksStairs", "Wooden Stairs", 90, "planks"}}) {
        SCOPED_TRACE(row.name);
        const auto& stairs = dynamic_cast<const Stairs&>(sprite(row.name));
        EXPECT_EQ(stairs.displayName, row.displayName);
        EXPECT_EQ(stairs.hardness, row.hardness);
        EXPECT_FALSE(stairs.isFullyOpaque());
        EXPECT_EQ(tile(stairs.getIcon()), tile(std::string(row.texture) + "StairsIcon"));
        // Every face of every look uses the plain material tile. Only the icon uses the separate
        // "<texture>StairsIcon" tile.
        for (const auto& faces : stairs.faceTextures) {
            for (const auto& face : faces) EXPECT_EQ(tile(face), tile(row.texture));
        }
    }
    // The slab, then the step of each look, scaled by 1/8.
    const SpriteBlock& stairs = sprite("main:stoneStairs");
    const BoundingBox<double> slab{0, 0, 0, 1, 1, 0.5};
    // Looks 0 to 3 put the step on the +x, −x, +y and −y half respectively, always above the same
    // half-height slab.
    EXPECT_EQ(stairs.spriteBoxes[0], (std::vector<BoundingBox<double>>{slab, {0.5, 0, 0.5, 1, 1, 1}}));
    EXPECT_EQ(stairs.spriteBoxes[1], (std::vector<BoundingBox<double>>{slab, {0, 0, 0.5, 0.5, 1, 1}}));
    EXPECT_EQ(stairs.spriteBoxes[2], (std::vector<BoundingBox<double>>{slab, {0, 0.5, 0.5, 1, 1, 1}}));
    EXPECT_EQ(stairs.spriteBoxes[3], (std::vector<BoundingBox<double>>{slab, {0, 0, 0.5, 1, 0.5, 1}}));
}

TEST(Stairs, PlacedFacingTheWayThePlayerLooks) {
    // Yaw 0 looks along +y; a quarter turn more looks along +x.
    struct Case {
        const char* looking;
        float yaw;
        int meta;
    };
    // Each facing maps to one meta: +y to 3, +x to 1, −y to 2 and −x to 0. 4.7124 lands on the
    // same look as −1.5708, so the yaw wraps around. 0.78 and 0.79 fall on either side of the
    // quarter-way point near 0.785.
    for (const Case& c : {Case{"towards +y", 0.0f, 3}, Case{"towards +x", 1.5708f, 1}, Case{"towards -y", 3.1416f, 2},
                          Case{"towards -x", -1.5708f, 0}, Case{"towards -x, the long way", 4.7124f, 0},
                          Case{"yaw 0.78 still +y", 0.78f, 3}, Case{"yaw 0.79 already +x", 0.79f, 1}}) {
        SCOPED_TRACE(c.looking);
        GameWorld world;
        world->put(0, 0, 0, "main:stone");
        Player& player = world.player(test::blockStack("main:stoneStairs", 2));
        player.yaw = c.yaw;
        // Clicking face 5 of the stone puts the stair one cell above it, at z + 1. Placing it uses
        // up one of the two items held.
        world.click(0, 0, 0, 5);  // the block item places the stair on top
        EXPECT_EQ(world->nameAt(0, 0, 1), "main:stoneStairs");
        EXPECT_EQ(world->getBlockMeta(0, 0, 1), c.meta);
        EXPECT_EQ(player.inventory[0].getCount(), 1);
    }
    // A yaw that is not a number still gives a look.
    GameWorld world;
    Player& player = world.player();
    player.yaw = std::numeric_limits<float>::quiet_NaN();
    // Starts at 9, outside the four looks, so the check below shows canPlace overwrote the meta
    // with a valid look.
    uint8_t meta = 9;
    EXPECT_TRUE(sprite("main:stoneStairs").canPlace(*world, player, 0, 0, 0, meta));
    EXPECT_LT(meta, 4);
}

TEST(Stairs, ScrewdriverTurnsAndTellsTheNeighbours) {
    GameWorld world;
    world->put(0, 0, 0, "main:stoneStairs", 0);
    world->put(1, 0, 0, "main:dirt");
    world.player(test::screwdriver());
    std::vector<int> metas;
    for (int i = 0; i < 4; ++i) {
        // Clearing the signals before each turn makes the single pending one come from that turn's
        // notice to the dirt.
        world->signals.clear();
        world.click(0, 0, 0, 5);
        metas.push_back(world->getBlockMeta(0, 0, 0));
        EXPECT_EQ(world->signals.size(), 1u);  // the dirt beside heard of it
    }
    EXPECT_EQ(metas, (std::vector<int>{1, 2, 3, 0}));
    // Without a screwdriver the held item is used: a block placed against it.
    world.player(test::blockStack("main:planks"));
    // Clicking face 3 with planks places them at (0, 1, 0) and leaves the stair's look at 0.
    world.click(0, 0, 0, 3);
    EXPECT_EQ(world->nameAt(0, 1, 0), "main:planks");
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 0);
}

TEST(Pots, LookLightAndSoundFollowTheMeta) {
    const auto& stone = dynamic_cast<const Pot&>(sprite("main:stonePot"));
    const auto& iron = dynamic_cast<const Pot&>(sprite("main:ironPot"));
    EXPECT_EQ(stone.displayName, "Stone Pot");
    EXPECT_EQ(iron.displayName, "Iron Pot");
    EXPECT_EQ(stone.hardness, 60);
    EXPECT_TRUE(stone.canManuallyDig());
    ASSERT_EQ(stone.faceTextures.size(), 8u);
    EXPECT_EQ(tile(stone.getIcon()), tile("stonePotSide0"));
    EXPECT_EQ(tile(iron.getIcon()), tile("ironPotSide0"));
    struct Case {
        int meta;
        int sprite;
        glm::vec3 light;
        bool fire;
    };
    // spriteIndex wraps meta 15 to sprite 7, the last of the eight looks. In both lit cases green
    // is 0.6 times red, and blue is always 0.
    for (const Case& c : {Case{0, 0, {0, 0, 0}, false}, Case{6, 6, {0.4f, 0.24f, 0}, true}, Case{4, 4, {0, 0, 0}, true},
                          Case{3, 3, {0.6f, 0.36f, 0}, false}, Case{15, 7, {0.6f, 0.36f, 0}, true}}) {
        SCOPED_TRACE(c.meta);
        EXPECT_EQ(stone.spriteIndex(uint8_t(c.meta)), size_t(c.sprite));
        const auto& faces = iron.faceTextures[c.sprite];
        // The four sides use the side tile of the chosen look. The bottom (face 4) is planks and
        // the top (face 5) is ironPotTop.
        for (int side = 0; side < 4; ++side) EXPECT_EQ(tile(faces[side]), tile("ironPotSide" + std::to_string(c.sprite)));
        EXPECT_EQ(tile(faces[4]), tile("planks"));
        EXPECT_EQ(tile(faces[5]), tile("ironPotTop"));
        const glm::vec3 light = stone.getLightColor(uint8_t(c.meta));
        EXPECT_NEAR(light.r, c.light.r, 1e-6);
        EXPECT_NEAR(light.g, c.light.g, 1e-6);
        EXPECT_EQ(light.b, 0);
        // Compares addresses, so the sound must be the shared Sound::fire or Sound::NONE object
        // itself, not a copy of one.
        EXPECT_EQ(&stone.getBackgroundSound(uint8_t(c.meta)), c.fire ? &Sound::fire : &Sound::NONE);
    }
    // Seven boxes: base, inset, floor and four walls; open above the floor.
    EXPECT_EQ(stone.spriteBoxes[0].size(), 7u);
}

TEST(Pots, StandAtSevenEighthsOpenTheirWindowAndDropThemselves) {
    GameWorld world;
    test::WindowLog windows(false);
    ASSERT_TRUE(world.place(0, 0, 0, "main:ironPot"));
    world->setBlockMeta(0, 0, 0, 6, false);
    std::vector<BoundingBox<double>> boxes;
    world->getBlockAt(0, 0, 0)->getCollisionBoxes(*world, 0, 0, 0, boxes);
    // With meta 6 the pot collides as one box 7/8 high, not as its seven sprite boxes.
    EXPECT_EQ(boxes, (std::vector<BoundingBox<double>>{{0, 0, 0, 1, 1, 0.875}}));
    world.player(test::screwdriver());  // just a held item for a pot
    world.click(0, 0, 0, 5);
    ASSERT_EQ(windows.entries.size(), 1u);
    EXPECT_EQ(windows.entries[0].name, "main:IronPotController");
    // The window must be given the very machine stored at the pot's cell, compared by pointer.
    EXPECT_EQ(windows.entries[0].machine, world->getMachine(0, 0, 0).get());
    ASSERT_TRUE(world.place(2, 0, 0, "main:stonePot"));
    world.click(2, 0, 0, 5);
    EXPECT_EQ(windows.entries.back().name, "main:StonePotController");
    world->breakBlock(0, 0, 0);
    // Breaking the pot drops the pot itself, even though its meta was set to 6.
    EXPECT_EQ(world.takeDrops(), std::vector<std::string>{"main:ironPot 1"});
}

}  // namespace
