// Block items: placing, merging, and what they take from their block.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Block/Block.h"
#include "GameItems.h"
#include "Item/BlockItem.h"
#include "World/Entity.h"

using test::blockStack;
using test::item;

namespace {

// An entity that fills one cell.
class Statue : public Entity {
public:
    Statue(World& world, uint64_t id, glm::ivec3 cell) : Entity(world, "test:statue", id), cell(cell) {}
    void update() override {}
    void draw(GraphicsContext&, WorldRenderer&) override {}
    void onMessage(const uint8_t*, uint64_t) override {}
    void serializeState(Bytes&) override {}
    uint64_t deserializeState(const uint8_t*, uint64_t) override { return 0; }
    // True only for the statue's one cell, which is what lets it block block placement; the other
    // overrides do nothing.
    bool wouldCollideWith(int x, int y, int z) override { return glm::ivec3(x, y, z) == cell; }
    glm::ivec3 cell;
};

}  // namespace

// A stone at the origin has a full water cell above it (meta 255), glass at +x, and a stone column
// at x = 2. Face 5 aims at the cell above, face 1 at +x, and face 4 at -z.
TEST(BlockItems, PlaceTheirBlockInFrontOfTheUsedFace) {
    test::GameWorld world;
    world->put(0, 0, 0, "main:stone");
    world->put(0, 0, 1, "main:waterBlock", 255);
    world->put(1, 0, 0, "main:glass");
    world->put(2, 0, 0, "main:stone");
    world->put(2, 0, 1, "main:stone");

    world.player(blockStack("main:planks", 2));
    world.use(0, 0, 0, 5);  // into the water above the stone
    EXPECT_EQ(world->nameAt(0, 0, 1), "main:planks");
    EXPECT_EQ(test::describe(world.thePlayer->holdingStack()), "main:planks 1");
    world.use(0, 0, 0, 1);  // towards +x: the glass stays
    EXPECT_EQ(world->nameAt(1, 0, 0), "main:glass");
    world.use(2, 0, 0, 5);  // onto stone that has stone above
    EXPECT_EQ(world->nameAt(2, 0, 1), "main:stone");
    // Neither refused placement used a block, so one of the two blocks is still held.
    EXPECT_EQ(test::describe(world.thePlayer->holdingStack()), "main:planks 1");

    // An entity in the cell blocks placing.
    auto statue = std::make_shared<Statue>(*world, world->allocEntityId(), glm::ivec3(0, 0, -1));
    world->entities[statue->id] = statue;
    world.use(0, 0, 0, 4);
    EXPECT_EQ(world->nameAt(0, 0, -1), "main:air");
    EXPECT_EQ(world.thePlayer->holdingStack().getCount(), 1);
    world->entities.erase(statue->id);

    world.use(0, 0, 0, 4);
    EXPECT_EQ(world->nameAt(0, 0, -1), "main:planks");
    EXPECT_TRUE(world.thePlayer->holdingStack().isEmpty()) << "the last block empties the slot";
}

// A block item takes its display name from the block and stacks up to 256. It merges only with
// stacks of the same block, not with other blocks or plain items.
TEST(BlockItems, TakeNameGrindingAndGlowFromTheirBlock) {
    ItemStack stone = blockStack("main:stone", 3);
    Item& kind = *stone.getItem();
    EXPECT_EQ(kind.getDisplayName(stone), "Stone");
    EXPECT_EQ(kind.getMaxStackSize(), 256);
    EXPECT_TRUE(kind.canMerge(stone, blockStack("main:stone")));
    EXPECT_FALSE(kind.canMerge(stone, blockStack("main:planks")));
    EXPECT_FALSE(kind.canMerge(stone, item("main:stick")));

    ItemStack slot = blockStack("main:stone", 250);
    ItemStack held = blockStack("main:stone", 10);
    // 250 + 10 is capped at 256, so 6 move and 4 stay in held.
    slot.leftMergeFrom(held);
    EXPECT_EQ(slot.getCount(), 256);
    EXPECT_EQ(held.getCount(), 4);
    ItemStack planks = blockStack("main:planks", 5);
    slot.leftMergeFrom(planks);
    EXPECT_EQ(test::describe(slot), "main:planks 5") << "different blocks exchange";

    // Grinding gives one output item whatever the stack count, as 7 coal ore still give coal 1; a
    // block with no grinding result gives an empty stack.
    EXPECT_EQ(test::describe(kind.getGrindingOutput(blockStack("main:diamondOreX"))), "main:diamond 1");
    EXPECT_EQ(test::describe(kind.getGrindingOutput(blockStack("main:coalOre", 7))), "main:coal 1");
    EXPECT_TRUE(kind.getGrindingOutput(stone).isEmpty());
    EXPECT_EQ(kind.getGlowColor(blockStack("main:torch")), glm::vec3(0.9f, 0.7f, 0.1f));
    EXPECT_EQ(kind.getGlowColor(stone), glm::vec3(0.0f));

    // A reference dynamic_cast throws std::bad_cast if the item is not a BlockItem, which fails
    // the test.
    auto& blockItem = dynamic_cast<BlockItem&>(kind);
    EXPECT_EQ(blockItem.getBlockInStack(stone)->name, "main:stone");
    EXPECT_TRUE(blockItem.getIcon(stone).assigned);
}
