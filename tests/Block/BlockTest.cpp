/*
 * Tests the Block base class and the block registry using small local subclasses. PlainBlock is a
 * full opaque cube that can swap in its own collision boxes, and BlockItem is the stateful item
 * that carries a block in a stack. Two world subclasses fill the World& and LocalWorld arguments
 * with overrides that do nothing. registered() registers air, a gem item, the block item and two
 * plain blocks, and most tests call it before touching the registry. The cases cover name parsing,
 * stacks and their byte form, ray and box hits, defaults, id assignment, duplicate registration
 * and atlas tiles.
 */
#include <gtest/gtest.h>

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/Log.h"
#include "Item/BlockItemState.h"
#include "Item/ItemRegistry.h"
#include "Item/StatefulItem.h"
#include "Item/StatelessItem.h"
#include "Presentation/Sound.h"
#include "TestContent.h"
#include "TestSupport.h"
#include "World/LocalWorld.h"
#include "World/World.h"

namespace {

// Registered with display name "Plain" and hardness 200. With useOwnBoxes false it uses Block's
// default collision boxes; otherwise it uses ownBoxes, given relative to the cell as min x, y, z
// then max x, y, z.
class PlainBlock : public Block {
public:
    PlainBlock(std::string name, std::vector<BoundingBox<double>> ownBoxes = {}, bool useOwnBoxes = false)
        : Block(std::move(name), "Plain", 200), ownBoxes(std::move(ownBoxes)), useOwnBoxes(useOwnBoxes) {}
    void render(ChunkRenderer&, int, int, int, uint8_t) const override {}
    // Takes its tile from the atlas under the name without its namespace.
    void registerTextures(BlockAtlas& atlas) override { icon = atlas[getPureName()]; }
    BlockAtlas::Texture getIcon() const override { return icon; }
    bool isFullyOpaque() const override { return true; }
    void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const override {
        if (!useOwnBoxes) return Block::getCollisionBoxes(world, x, y, z, boxes);
        for (BoundingBox<double> box : ownBoxes) {
            // Moves the cell-relative box to world coordinates. The loop works on a copy, so
            // ownBoxes stay unchanged for later calls.
            box.minX += x, box.maxX += x, box.minY += y, box.maxY += y, box.minZ += z, box.maxZ += z;
            boxes.push_back(box);
        }
    }

    BlockAtlas::Texture icon;
    std::vector<BoundingBox<double>> ownBoxes;
    bool useOwnBoxes;
};

class BlockItem : public StatefulItem<BlockItemState> {
public:
    // Registered as main:block, the item that toItemStack puts blocks into.
    explicit BlockItem(std::string name) : StatefulItem(std::move(name)) { setMaxStackSize(256); }
    std::string getDisplayName(const ItemStack&) const override { return "Block"; }
};

// A world with no chunks: only the block tests' World& argument.
class EmptyWorld : public World {
public:
    void close() override {}
    void update() override {}
    void sendMessageToEntity(uint64_t, const uint8_t*, uint64_t) override {}
    bool isLocal() override { return false; }
    void beginChunkLoad(std::shared_ptr<Chunk>) override {}
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
    void onPlayerMessage(Player&, const uint8_t*, uint64_t) override {}
};

// A local world in a temporary directory, for the operations that take one.
class QuietLocalWorld : public LocalWorld {
public:
    explicit QuietLocalWorld(const std::string& directory) : LocalWorld(directory) {}
    void close() override {}
    void sendMessageToEntity(uint64_t, const uint8_t*, uint64_t) override {}
    void onPlayerUpdateOver(Player&) override {}
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
};

// References to what registered() created, so tests compare against the exact registered objects.
struct Registered {
    BlockItem& blockItem;
    PlainBlock& stoneBricks;
    PlainBlock& diamondOre;
};

// test:bricks and test:ore are both PlainBlocks; only the ore gets a grinding output, one
// test:gem.
const Registered& registered() {
    static test::PerTest<Registered> r;
    return r.get([] {
        // Air is registered first; later lookups of unknown names return it.
        blockRegistry.registerAir();
        itemRegistry.registerItem<StatelessItem>("test:gem", "Diamond");
        Registered made{
            itemRegistry.registerItem<BlockItem>("main:block"),
            blockRegistry.registerBlock<PlainBlock>("test:bricks"),
            blockRegistry.registerBlock<PlainBlock>("test:ore"),
        };
        made.diamondOre.grindsTo("test:gem");
        return made;
    });
}

TEST(BlockNames, PureNamePrefixAndSuffix) {
    // The pure name is everything after the first colon: main:a:b gives a:b, main: gives an empty
    // name, and a name without a colon is kept whole.
    PlainBlock bricks("main:stoneBricks"), bare("stone"), empty("main:"), twice("main:a:b");
    EXPECT_EQ(bricks.getPureName(), "stoneBricks");
    EXPECT_EQ(bare.getPureName(), "stone");
    EXPECT_EQ(empty.getPureName(), "");
    EXPECT_EQ(twice.getPureName(), "a:b");
    EXPECT_TRUE(bricks.isPrefixed("stone"));
    // Prefix and suffix checks look at the pure name, so the namespace is not a prefix. The empty
    // string counts as both a prefix and a suffix.
    EXPECT_FALSE(bricks.isPrefixed("main"));
    EXPECT_TRUE(bricks.isSuffixed("Bricks"));
    EXPECT_TRUE(bricks.isPrefixed(""));
    EXPECT_TRUE(empty.isSuffixed(""));
    EXPECT_FALSE(bricks.isSuffixed("xstoneBricks"));
    EXPECT_FALSE(bricks.isPrefixed("stoneBricksX"));
}

TEST(BlockItems, BlocksTravelAsBlockItemStacks) {
    const Registered& r = registered();
    EmptyWorld world;
    ItemStack three = r.stoneBricks.toItemStack(3);
    EXPECT_EQ(three.getCount(), 3);
    EXPECT_EQ(three.getItem(), &r.blockItem);
    EXPECT_EQ(r.blockItem.readState(three).block, &r.stoneBricks);
    EXPECT_NE(three, r.diamondOre.toItemStack(3));  // stacks of different blocks differ

    // The byte form names the block; decoding finds it again.
    Bytes bytes = serialize(three);
    // The byte form is the item name, a one-byte value and the block's name.
    EXPECT_EQ(bytes, serialize(std::string("main:block"), uint8_t(2), std::string("test:bricks")));
    ItemStack decoded;
    // Decoding reports that it used every byte.
    EXPECT_EQ(deserialize(bytes.data(), bytes.size(), decoded), bytes.size());
    EXPECT_EQ(decoded, three);

    // Harvesting appends to the list: the gem stack already there stays first, and one
    // stone-bricks stack follows.
    std::vector<ItemStack> stacks{ItemStack(*itemRegistry.getItemByName("test:gem"), 2)};
    test::TempDir dir;
    QuietLocalWorld local((dir.path() / "world").string());
    r.stoneBricks.getHarvestedStacks(local, 0, 0, 0, stacks);
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[1], r.stoneBricks.toItemStack(1));

    // Without a grindsTo call the output is an empty stack.
    EXPECT_TRUE(r.stoneBricks.getGrindingOutput().isEmpty());
    EXPECT_EQ(r.diamondOre.getGrindingOutput(), ItemStack(*itemRegistry.getItemByName("test:gem"), 1));
}

TEST(BlockItems, AStateNamingAnUnknownBlockReadsAsAir) {
    registered();
    BlockItemState state;
    // The state's byte form is just the block name. A name not in the registry still uses up all
    // the bytes and decodes to air.
    Bytes bytes = serialize(std::string("main:vanished"));
    EXPECT_EQ(SerialCodec<BlockItemState>::decode(bytes.data(), bytes.size(), state), bytes.size());
    EXPECT_EQ(state.block, blockRegistry.getAirBlock());
    // Two bytes with no end of string cannot be decoded, and decode reports 0 bytes used.
    Bytes unterminated = {'a', 'b'};
    EXPECT_EQ(SerialCodec<BlockItemState>::decode(unterminated.data(), unterminated.size(), state), 0u);
}

TEST(BlockRay, HitsTheFaceItEntersThrough) {
    EmptyWorld world;
    PlainBlock cube("main:cube");
    struct Case {
        glm::dvec3 origin;
        glm::vec3 direction;
        bool hit;
        int side;
    };
    // The side numbers, as these cases show: 0 is the -x face, 1 is +x, 2 is -y, 4 is -z and 5 is
    // +z. The direction's length does not matter: (0, 2, 0) and (0, 0, -0.5) both hit.
    const Case cases[] = {
        {{9.5, 20.5, 30.5}, {1, 0, 0}, true, 0},
        {{11.5, 20.5, 30.5}, {-1, 0, 0}, true, 1},
        {{10.5, 19.0, 30.5}, {0, 2, 0}, true, 2},
        {{10.5, 20.5, 32.0}, {0, 0, -0.5f}, true, 5},
        {{10.5, 20.5, 29.0}, {0.1f, 0.1f, 1}, true, 4},
        {{9.5, 22.5, 30.5}, {1, 0, 0}, false, -1},   // passes beside the cube
        {{10.5, 20.5, 30.9}, {0, 0, 1}, true, 4},    // from inside: the face behind
        {{9.0, 21.0, 30.5}, {1, 0, 0}, true, 0},     // along an edge: bounds count as inside
        // From a point in a face's plane, parallel to it (a player standing
        // on a cell boundary and looking straight ahead): the face entered.
        {{10.0, 20.5, 31.001}, {0, 0, -1}, true, 5},
        {{11.0, 20.5, 31.001}, {0, 0.766f, -0.643f}, true, 5},
        {{10.5, 20.0, 29.999}, {0.3f, 0, 1}, true, 4},
    };
    for (const Case& c : cases) {
        // side starts at a value no face has, so a hit that never set it fails the side check.
        int side = 77;
        EXPECT_EQ(cube.isIntersectedBy(world, 10, 20, 30, c.origin, c.direction, side), c.hit)
            << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        if (c.hit) {
            EXPECT_EQ(side, c.side) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        }
    }
}

TEST(BlockRay, TakesTheFirstBoxInListOrderThatIsHit) {
    EmptyWorld world;
    // The second box lies nearer the origin, yet the first one answers.
    PlainBlock twoBoxes("main:two", {{0.5, 0, 0, 1, 1, 1}, {0, 0, 0, 0.25, 1, 1}}, true);
    int side = -1;
    EXPECT_TRUE(twoBoxes.isIntersectedBy(world, 0, 0, 0, {-1, 0.5, 0.5}, {1, 0, 0}, side));
    EXPECT_EQ(side, 0);
    // With no boxes nothing hits, neither a ray nor a box that encloses the whole cell.
    PlainBlock noBoxes("main:none", {}, true);
    EXPECT_FALSE(noBoxes.isIntersectedBy(world, 0, 0, 0, {-1, 0.5, 0.5}, {1, 0, 0}, side));
    EXPECT_FALSE(noBoxes.isIntersectedBy(world, 0, 0, 0, BoundingBox<double>{-5, -5, -5, 5, 5, 5}));
}

TEST(BlockBox, TouchingBoxesIntersect) {
    EmptyWorld world;
    PlainBlock cube("main:cube");
    // A box ending exactly at x=3 touches the cube's -x face and counts; one ending at 2.999
    // leaves a gap and does not.
    EXPECT_TRUE(cube.isIntersectedBy(world, 3, 0, 0, BoundingBox<double>{2, 0.2, 0.2, 3, 0.8, 0.8}));
    EXPECT_FALSE(cube.isIntersectedBy(world, 3, 0, 0, BoundingBox<double>{2, 0.2, 0.2, 2.999, 0.8, 0.8}));
    EXPECT_TRUE(cube.isIntersectedBy(world, 3, 0, 0, BoundingBox<double>{3.2, 0.2, 0.2, 3.4, 0.4, 0.4}));
    // A box already in the list shows that getCollisionBoxes appends instead of clearing; the unit
    // cube lands at (-1, 2, -3) to (0, 3, -2).
    std::vector<BoundingBox<double>> boxes{{9, 9, 9, 9, 9, 9}};
    cube.getCollisionBoxes(world, -1, 2, -3, boxes);
    EXPECT_EQ(boxes.back(), (BoundingBox<double>{-1, 2, -3, 0, 3, -2}));
    EXPECT_EQ(boxes.size(), 2u);
}

TEST(BlockDefaults, AskNothingOfTheWorld) {
    PlainBlock cube("main:cube");
    EXPECT_FALSE(cube.canManuallyDig());
    EXPECT_EQ(cube.getLightColor(3), glm::vec3(0.0f));
    EXPECT_TRUE(cube.concealsFluidBelow());
    EXPECT_FALSE(cube.canReplaceWithPlacedBlock());
    EXPECT_TRUE(cube.getBackgroundSound(0).isNone());
    // Air is neither opaque nor hiding fluid, can be replaced when placing, and has no icon
    // assigned.
    AirBlock air("main:air");
    EXPECT_FALSE(air.isFullyOpaque());
    EXPECT_FALSE(air.concealsFluidBelow());
    EXPECT_TRUE(air.canReplaceWithPlacedBlock());
    EXPECT_FALSE(air.getIcon().assigned);
    EXPECT_EQ(air.displayName, "<AIR>");
    EmptyWorld world;
    int side = 0;
    EXPECT_FALSE(air.isIntersectedBy(world, 0, 0, 0, {-1, 0.5, 0.5}, {1, 0, 0}, side));
}

TEST(BlockRegistryLookups, NeverChangeTheRegistry) {
    // Nothing is registered yet in this test, so even main:air looks up as nullptr.
    EXPECT_EQ(blockRegistry.getAirBlock(), nullptr);
    EXPECT_EQ(blockRegistry.getBlockByName("main:air"), nullptr);
    const Registered& r = registered();
    size_t size = blockRegistry.size();
    EXPECT_EQ(blockRegistry.getBlockByName("test:bricks"), &r.stoneBricks);
    EXPECT_EQ(blockRegistry.getBlockByName("main:unknown"), blockRegistry.getAirBlock());
    EXPECT_FALSE(blockRegistry.isValidBlock("main:unknown"));
    EXPECT_EQ(blockRegistry.size(), size);
    EXPECT_EQ(blockRegistry.getAirBlock()->name, "main:air");
}

TEST(BlockRegistryIds, AppendMissingNamesAndKeepExistingOnes) {
    registered();
    std::vector<std::string> table{"main:air", "main:retired", "test:ore"};
    // Names already in the list keep their places, including main:retired, which is no longer
    // registered. Registered names that are missing are appended, so only test:bricks is added, at
    // index 3.
    blockRegistry.assignBlockIds(table);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1], "main:retired");
    EXPECT_EQ(table[2], "test:ore");
    EXPECT_EQ(table[3], "test:bricks");
    std::vector<std::string> again = table;
    // A second run on a complete list adds nothing.
    blockRegistry.assignBlockIds(again);
    EXPECT_EQ(again, table);
}

TEST(BlockRegistryDeathTest, ANameRegisteredTwiceStops) {
    registered();
    test::TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The child reinitialises the log inside the temporary directory, where the parent then finds
    // the message. The working directory is restored afterwards.
    EXPECT_DEATH(
        {
            Log::init();
            blockRegistry.registerBlock<PlainBlock>("test:bricks");
        },
        "");
    EXPECT_NE(test::readFile("kettlebrim-client.log").find("Block 'test:bricks' registered twice!"),
              std::string::npos);
    std::filesystem::current_path(previous);
}

TEST(BlockAtlasTiles, AreHandedOutInRequestOrder) {
    BlockAtlas atlas;
    // The first name asked for in a fresh atlas gets tile 0, whose u range is 0 to 1/32.
    BlockAtlas::Texture first = atlas["stone"];
    EXPECT_TRUE(first.assigned);
    EXPECT_EQ(first.uMin, 0.0f);
    EXPECT_EQ(first.uMax, 1.0f / 32);
    for (int i = 1; i < 33; ++i) atlas[std::to_string(i)];
    // This is the 34th name. At 32 tiles a row and 8 pixels a tile it is column 1 of row 1, pixel
    // (8, 8).
    BlockAtlas::Texture row1 = atlas["33"];
    EXPECT_EQ(row1.x, 8);
    EXPECT_EQ(row1.y, 8);
    EXPECT_EQ(row1.vMin, 1.0f / 32);
    EXPECT_EQ(atlas["stone"].x, 0);  // the same name keeps its tile
    // Asking for stone again added no tile: 34 names give 34 tiles.
    EXPECT_EQ(atlas.numTextures(), 34);
}

}  // namespace
