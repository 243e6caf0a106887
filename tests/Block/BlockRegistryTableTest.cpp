// The game's block table: every block under its name with its display name
// and hardness, ids of a new world, and atlas tiles in registration order.
#include <set>

#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "BlockTestSupport.h"
#include "World/Fluid.h"
#include "World/WorldDataManager.h"

namespace {

// Expected values for one block; hand is what canManuallyDig must return.
struct Row {
    const char* name;
    const char* displayName;
    float hardness;
    bool hand;
};

// In registration order.
const std::vector<Row>& table() {
    // Built once as a function-local static. Its order matters: apart from air, each block's atlas
    // tile below follows its position here.
    static const std::vector<Row> rows = {
        {"main:air", "<AIR>", 1, false},
        {"main:sand", "Sand", 30, true},
        {"main:clay", "Clay", 30, true},
        {"main:stone", "Stone", 200, false},
        {"main:stoneBasalt", "Basalt", 200, false},
        {"main:stoneMarble", "Marble", 200, false},
        {"main:stoneIronOre", "Iron ore", 300, false},
        {"main:copperOre", "Copper ore", 400, false},
        {"main:leadOre", "Lead ore", 400, false},
        {"main:tinOre", "Tin ore", 400, false},
        {"main:silverOre", "Silver ore", 400, false},
        {"main:uraniumOreX", "Uranium ore", 400, false},
        {"main:nickelOre", "Nickel ore", 400, false},
        {"main:diamondOreX", "Diamond ore", 800, false},
        {"main:goldOre", "Gold ore", 400, false},
        {"main:coalOre", "Coal ore", 400, false},
        {"main:copper", "Copper block", 400, false},
        {"main:ruby", "Ruby block", 400, false},
        {"main:emerald", "Emerald block", 400, false},
        {"main:bronze", "Bronze block", 400, false},
        {"main:gold", "Gold block", 400, false},
        {"main:silver", "Silver block", 400, false},
        {"main:platinum", "Platinum block", 400, false},
        {"main:diamond", "Diamond block", 400, false},
        {"main:planks", "Wooden planks", 90, false},
        {"main:redBricks", "Red bricks", 200, false},
        {"main:blueBricks", "Blue bricks", 200, false},
        {"main:greenBricks", "Green bricks", 200, false},
        {"main:yellowBricks", "Yellow bricks", 200, false},
        {"main:cyanBricks", "Cyan bricks", 200, false},
        {"main:magentaBricks", "Magenta bricks", 200, false},
        {"main:brownBricks", "Brown bricks", 200, false},
        {"main:stoneBricks", "Stone bricks", 200, false},
        {"main:stoneMarbleBricks", "Marble bricks", 200, false},
        {"main:stoneBasaltBricks", "Basalt bricks", 200, false},
        {"main:steelBricks", "Steel bricks", 400, false},
        {"main:lapis", "Lapis Lazuli", 200, false},
        {"main:ringwoodite", "Ringwoodite", 8000, false},
        {"main:glass", "Glass", 15, true},
        {"main:dirt", "Dirt", 90, true},
        {"main:yellowWool", "Yellow wool", 15, false},
        {"main:tinCasing", "Tin casing", 60, true},
        {"main:steelCasing", "Steel casing", 60, true},
        {"main:grass", "Grass", 90, true},
        {"main:oakLog", "Oak Log", 200, false},
        {"main:birchLog", "Birch Log", 200, false},
        {"main:accumulator", "Accumulator", 30, true},
        {"main:engineeringTable", "Engineering Table", 90, true},
        {"main:blob", "Blob", 60, true},
        {"main:leaves", "Leaves", 15, true},
        {"main:constructTable", "Construction Table", 15, true},
        {"main:crate", "Crate", 90, true},
        {"main:stonePot", "Stone Pot", 60, true},
        {"main:ironPot", "Iron Pot", 60, true},
        {"main:waterBlock", "<FLUID BLOCK>", 0, false},
        {"main:oilBlock", "<FLUID BLOCK>", 0, false},
        {"main:woodenBarrel", "Wooden barrel", 15, true},
        {"main:steelBarrel", "Steel barrel", 90, true},
        {"main:grindingBowl", "Grinding bowl", 60, true},
        {"main:fluidPipe", "Fluid pipe", 90, true},
        {"main:copperWire", "Copper wire", 90, true},
        {"main:pump", "Pump", 90, true},
        {"main:steamGenerator", "Steam generator", 90, true},
        {"main:cactusLog", "Cactus", 200, false},
        {"main:chemicalReactor", "Chemical reactor", 90, true},
        {"main:torch", "Torch", 30, true},
        {"main:oilRefinery", "Oil refinery", 30, true},
        {"main:combustionGenerator", "Combustion generator", 90, true},
        {"main:macerator", "Macerator", 90, true},
        {"main:electricFurnace", "Electric furnace", 90, true},
        {"main:electricLamp", "Electric Lamp", 15, true},
        {"main:tallGrass", "Tall grass", 1, true},
        {"main:oysterMushroom", "King Oyster Mushroom", 1, true},
        {"main:agaricMushroom", "Fly Agaric Mushroom", 1, true},
        {"main:wheatSeeds", "Wheat seeds", 4, true},
        {"main:farmland", "Farm land", 90, true},
        {"main:tulip", "Tulip", 1, true},
        {"main:lapisCrystal", "Lapis Lazuli Crystal", 500, false},
        {"main:stoneStairs", "Stone Stairs", 200, false},
        {"main:stoneBricksStairs", "Stone Brick Stairs", 200, false},
        {"main:stoneBrownBricksStairs", "Brown Brick Stairs", 200, false},
        {"main:stoneMarbleStairs", "Marble Stairs", 200, false},
        {"main:stoneMarbleBricksStairs", "Marble Brick Stairs", 200, false},
        {"main:stoneBasaltStairs", "Basalt Stairs", 200, false},
        {"main:stoneBasaltBricksStairs", "Basalt Brick Stairs", 200, false},
        {"main:lapisStairs", "Lapis Lazuli Stairs", 500, false},
        {"main:planksStairs", "Wooden Stairs", 90, false},
    };
    return rows;
}

// registerGame registers every game block. Both the table and the registry must hold 87 entries,
// so neither side can have extras.
TEST(GameBlocks, EveryBlockUnderItsNameWithItsNameHardnessAndDigging) {
    test::registerGame();
    ASSERT_EQ(table().size(), 87u);
    EXPECT_EQ(blockRegistry.size(), 87u);
    for (const Row& row : table()) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(blockRegistry.isValidBlock(row.name));
        const Block* block = blockRegistry.getBlockByName(row.name);
        EXPECT_EQ(block->name, row.name);
        EXPECT_EQ(block->displayName, row.displayName);
        // An exact float comparison holds here because every hardness is a small whole number.
        EXPECT_EQ(block->hardness, row.hardness);
        // The bare hand digs exactly the blocks that answer true.
        EXPECT_EQ(block->canManuallyDig(), row.hand);
    }
    EXPECT_EQ(blockRegistry.getAirBlock(), blockRegistry.getBlockByName("main:air"));
    // Unknown names read as air and add nothing.
    EXPECT_EQ(blockRegistry.getBlockByName("main:diamondOre"), blockRegistry.getAirBlock());
    EXPECT_FALSE(blockRegistry.isValidBlock("main:diamondOre"));
    // The size is unchanged: looking up an unknown name registered nothing.
    EXPECT_EQ(blockRegistry.size(), 87u);
}

TEST(GameBlocks, ANewWorldListsAirFirstThenTheOtherEightySix) {
    test::registerGame();
    test::TempDir dir;
    {
        // The world lives only inside this block, so it is closed before WorldDataManager reads
        // the same directory.
        test::TestLocalWorld world(dir.path().string());
    }  // closed and saved
    WorldDataManager data(dir.path().string());
    Bytes file;
    // kettlebrim.dat holds the seed and then the block names. The return value must equal the file
    // size, so no bytes are left unread.
    ASSERT_TRUE(data.read("kettlebrim.dat", file));
    // The seed starts at 1, so seeing 0 afterwards proves it was read from the file.
    uint64_t seed = 1;
    std::vector<std::string> names;
    ASSERT_EQ(deserialize(file.data(), file.size(), seed, names), file.size());
    EXPECT_EQ(seed, 0u);
    ASSERT_EQ(names.size(), 87u);
    EXPECT_EQ(names[0], "main:air");
    // A set removes duplicates, so 87 distinct names together with the loop below means each table
    // name appears exactly once.
    std::set<std::string> listed(names.begin(), names.end());
    EXPECT_EQ(listed.size(), 87u);
    for (const Row& row : table()) EXPECT_TRUE(listed.contains(row.name)) << row.name;
    // Opened again, the table stays as it was.
    test::TestLocalWorld again(dir.path().string());
    // Reopening must keep the saved name order rather than assigning new ids.
    EXPECT_EQ(again.getBlockTable(), names);
}

TEST(GameBlocks, AtlasTilesInRegistrationOrderWithFluidsLast) {
    test::registerGame();
    // Turns a tile's pixel corner into its running number. Tiles are 8 pixels square with 32 to a
    // row, so x=16, y=8 gives 2 + 32 = 34.
    auto tileOf = [](const BlockAtlas::Texture& t) { return t.x / 8 + 32 * (t.y / 8); };
    auto icon = [](const char* name) { return blockRegistry.getBlockByName(name)->getIcon(); };
    // Air takes no tile, so each block up to dirt sits one tile before its row in the table: sand,
    // row 1, is tile 0, and ringwoodite, row 37, is tile 36.
    EXPECT_EQ(tileOf(icon("main:sand")), 0);
    EXPECT_EQ(tileOf(icon("main:clay")), 1);
    EXPECT_EQ(tileOf(icon("main:stone")), 2);
    EXPECT_EQ(tileOf(icon("main:stoneBasalt")), 3);
    EXPECT_EQ(tileOf(icon("main:ringwoodite")), 36);
    EXPECT_EQ(tileOf(icon("main:glass")), 37);
    EXPECT_EQ(tileOf(icon("main:dirt")), 38);
    // The uv rectangle of tile 33: column 1, row 1.
    const BlockAtlas::Texture row1 = blockRegistry.getAtlas()["dirt"];
    EXPECT_EQ(row1.uMin, 6 / 32.0f);
    EXPECT_EQ(row1.vMin, 1 / 32.0f);
    EXPECT_EQ(row1.uMax, 7 / 32.0f);
    EXPECT_EQ(row1.vMax, 2 / 32.0f);
    // Fluids took their tiles after every block texture (registerGame ran
    // the loading step after registering the blocks).
    const int water = tileOf(fluidRegistry.getFluidTexture("main:water"));
    EXPECT_EQ(tileOf(fluidRegistry.getFluidTexture("main:oil")), water + 1);
    EXPECT_EQ(tileOf(fluidRegistry.getFluidTexture("main:petrol")), water + 2);
    // numTextures counts every tile handed out, so the three fluid tiles are the last ones.
    EXPECT_EQ(blockRegistry.getAtlas().numTextures(), water + 3);
    // planksStairs, the last row of the table, takes the tile just before the first fluid.
    EXPECT_EQ(tileOf(blockRegistry.getBlockByName("main:planksStairs")->getIcon()), water - 1);
    // The water block shows water's fluid tile instead of a tile of its own.
    EXPECT_EQ(tileOf(icon("main:waterBlock")), water);
}

}  // namespace
