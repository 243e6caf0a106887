// The cube-shaped machine blocks: screwdriver turns as metas, faces by side
// and meta, light and sound, the windows they open, what wires and pipes
// beside them join, and what breaking them drops.
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/CubeBlock.h"
#include "Block/FluidMachineBlocks.h"
#include "Block/MachineCube.h"
#include "BlockTestSupport.h"
#include "Item/IInventory.h"
#include "Presentation/Sound.h"

namespace {

using test::GameWorld;

// A machine that holds items, behind a test block, for the drop rule.
class Chest : public Machine, public IInventory {
public:
    // Starts with three empty slots; the saved bytes and their size are ignored.
    Chest(LocalWorld& world, int x, int y, int z, const uint8_t*, uint64_t) : Machine(world, x, y, z), slots(3) {}
    // Writes nothing, so a chest's contents are not part of its saved state.
    void serializeState(Bytes&) override {}
    int getNumSlots() const override { return int(slots.size()); }
    // Slots are numbered 0 to getNumSlots() - 1; the index is used as given.
    ItemStack getStackInSlot(int slot) const override { return slots[slot]; }
    void setStackInSlot(int slot, ItemStack stack) override { slots[slot] = std::move(stack); }
    // Any stack fits any slot.
    bool isAllowedStackInSlot(int, const ItemStack&) const override { return true; }
    // Public so the drop test can fill slots directly.
    std::vector<ItemStack> slots;
};

// A test block whose machine is a Chest; every side and the icon use its first texture, crateSide.
class ChestBlock : public MachineCube<Chest> {
public:
    explicit ChestBlock(std::string name) : MachineCube(std::move(name), "Chest", 15, {"crateSide"}) {}
    BlockAtlas::Texture getIcon() const override { return textures[0]; }
    BlockAtlas::Texture getTextureOnSide(int, uint8_t) const override { return textures[0]; }
    // dropWithContents is expected to add the block itself and then what its machine holds; the
    // breaking test checks that order.
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override {
        dropWithContents(world, x, y, z, stacks);
    }
};

// Registers the game first, then the chest, only once however many tests call this.
void registerChest() {
    test::registerGame();
    if (!blockRegistry.isValidBlock("test:chest")) blockRegistry.registerBlock<ChestBlock>("test:chest");
}

// Folds a tile's atlas x and y into one number, y weighted by 1000, so a texture name and a
// Texture can be compared by tile.
int tileX(const std::string& name) { return blockRegistry.getAtlas()[name].x + 1000 * blockRegistry.getAtlas()[name].y; }
// The same key taken straight from a Texture, so both overloads agree for the same tile.
int tileX(const BlockAtlas::Texture& t) { return t.x + 1000 * t.y; }

TEST(MachineBlocks, NamesHardnessAndShape) {
    test::registerGame();
    struct Row {
        const char* name;
        const char* displayName;
        float hardness;
        bool opaque;
    };
    for (const Row& row : {Row{"main:accumulator", "Accumulator", 30, true},
                           Row{"main:woodenBarrel", "Wooden barrel", 15, false},
                           Row{"main:steelBarrel", "Steel barrel", 90, false},
                           Row{"main:combustionGenerator", "Combustion generator", 90, true},
                           Row{"main:constructTable", "Construction Table", 15, true},
                           Row{"main:crate", "Crate", 90, true},
                           Row{"main:electricLamp", "Electric Lamp", 15, true},
                           Row{"main:engineeringTable", "Engineering Table", 90, true},
                           Row{"main:grindingBowl", "Grinding bowl", 60, false},
                           Row{"main:oilRefinery", "Oil refinery", 30, true},
                           Row{"main:pump", "Pump", 90, true},
                           Row{"main:steamGenerator", "Steam generator", 90, true}}) {
        SCOPED_TRACE(row.name);
        const Block* block = blockRegistry.getBlockByName(row.name);
        EXPECT_EQ(block->displayName, row.displayName);
        EXPECT_EQ(block->hardness, row.hardness);
        // Every machine block listed can be dug by hand.
        EXPECT_TRUE(block->canManuallyDig());
        // The barrels and the grinding bowl are not fully opaque; the rest are.
        EXPECT_EQ(block->isFullyOpaque(), row.opaque);
        // Every one but the construction table owns a machine.
        EXPECT_EQ(dynamic_cast<const IMachineBlock*>(block) != nullptr, std::string(row.name) != "main:constructTable");
    }
    GameWorld world;
    std::vector<BoundingBox<double>> boxes;
    // Both calls append to the same vector for cell (2, 3, 4).
    blockRegistry.getBlockByName("main:grindingBowl")->getCollisionBoxes(*world, 2, 3, 4, boxes);
    blockRegistry.getBlockByName("main:steelBarrel")->getCollisionBoxes(*world, 2, 3, 4, boxes);
    // Both boxes are inset by 0.125 on x and y; the bowl is half a block tall, the barrel a full
    // block.
    EXPECT_EQ(boxes, (std::vector<BoundingBox<double>>{{2.125, 3.125, 4, 2.875, 3.875, 4.5},
                                                       {2.125, 3.125, 4, 2.875, 3.875, 5}}));
    EXPECT_EQ(dynamic_cast<const Barrel*>(blockRegistry.getBlockByName("main:steelBarrel"))->tier, BarrelTier::Steel);
    // getTexName gives the tier word that appears in texture names such as barrelWoodenSide.
    EXPECT_EQ(Barrel::getTexName(BarrelTier::Wooden), "Wooden");
    EXPECT_EQ(Barrel::getTexName(BarrelTier(7)), "Lead");
}

TEST(MachineBlocks, ScrewdriverTurns) {
    struct Case {
        const char* name;
        int start;                 // -1: as placed
        std::vector<int> metas;    // after each screwdriver use
    };
    // Worked turns: accumulator and pump metas run 0 to 5 and wrap to 0. The combustion generator
    // turns its two low bits and keeps bit 4, so 6 (4 + 2) goes 7, 4, 5. The oil refinery from 6
    // turns its low bits from 2 to 3 and drops the rest. The lamp cycles its colour 1 to 7 in the
    // low three bits and keeps bit 8, so 15 (8 + 7) goes 9, 10, and colour 0 (meta 8) turns to 1.
    const std::vector<Case> cases = {
        {"main:accumulator", -1, {1, 2, 3, 4, 5, 0, 1}},
        {"main:pump", -1, {1, 2, 3, 4, 5, 0}},
        {"main:pump", 5, {0}},
        {"main:combustionGenerator", -1, {1, 2, 3, 0}},
        {"main:combustionGenerator", 6, {7, 4, 5}},  // the running bit stays
        {"main:steamGenerator", 7, {4, 5}},
        {"main:engineeringTable", -1, {1, 2, 3, 0}},
        {"main:oilRefinery", 3, {0, 1}},
        {"main:oilRefinery", 6, {3}},            // other bits cleared
        {"main:electricLamp", -1, {1, 2, 3, 4, 5, 6, 7}},  // placed white: 7
        {"main:electricLamp", 15, {9, 10}},      // lit bit kept
        {"main:electricLamp", 8, {9}},           // colour 0 turns to 1
        {"main:woodenBarrel", -1, {0, 0}},       // no facing: the window opens
        {"main:crate", -1, {0}},
        {"main:grindingBowl", -1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.start));
        // Each case gets its own world and window log.
        GameWorld world;
        // Records every window opened during the case.
        test::WindowLog windows(false);
        ASSERT_TRUE(world.place(0, 0, 0, c.name));
        // A start meta is set without notifying neighbours.
        if (c.start >= 0) world->setBlockMeta(0, 0, 0, uint8_t(c.start), false);
        world.player(test::screwdriver());
        std::vector<int> metas;
        for (size_t i = 0; i < c.metas.size(); ++i) {
            // Each click with the screwdriver is one turn, and the meta after it is recorded.
            world.click(0, 0, 0, 3);
            metas.push_back(world->getBlockMeta(0, 0, 0));
        }
        EXPECT_EQ(metas, c.metas);
        // Barrels, the crate and the grinding bowl have no facing: each click leaves meta 0 and
        // opens a window instead.
        const bool turns = std::string(c.name).find("Barrel") == std::string::npos && std::string(c.name) != "main:crate" &&
                           std::string(c.name) != "main:grindingBowl";
        EXPECT_EQ(windows.entries.size(), turns ? 0u : c.metas.size());
        // The screwdriver is not used up.
        EXPECT_EQ(test::describe(world.thePlayer->inventory[0]), "main:screwdriver 1");
    }
}

TEST(MachineBlocks, TurningNotifiesExceptTheLamp) {
    GameWorld world;
    world.player(test::screwdriver());
    // A wire east of an engineering table joins once the energy input faces it.
    ASSERT_TRUE(world.place(0, 0, 0, "main:engineeringTable"));
    ASSERT_TRUE(world.place(1, 0, 0, "main:copperWire"));
    // Placed while the table's energy input faces elsewhere, the wire joins nothing.
    EXPECT_EQ(world->getBlockMeta(1, 0, 0), 0);
    world.click(0, 0, 0, 5);  // meta 1: input on +x
    // Bit 0 is the wire's -x side, towards the table at x 0, so the wire joined once the turn
    // moved the input to +x.
    EXPECT_EQ(world->getBlockMeta(1, 0, 0), 1);
    world.click(0, 0, 0, 5);
    // The next turn, to meta 2, moves the input away and the wire drops the bit, which shows that
    // turning told the neighbours.
    EXPECT_EQ(world->getBlockMeta(1, 0, 0), 0);
    // The lamp's colour changes tell nobody.
    ASSERT_TRUE(world.place(5, 0, 0, "main:electricLamp"));
    world->gridUpdates.clear();
    world->signals.clear();
    world->put(5, 0, 1, "main:dirt");
    world.click(5, 0, 0, 5);
    EXPECT_TRUE(world->signals.empty());  // the dirt above heard nothing
    // The lamp's colour still turned, from 7 to 1.
    EXPECT_EQ(world->getBlockMeta(5, 0, 0), 1);
}

TEST(MachineBlocks, FacesFollowSideAndMeta) {
    test::registerGame();
    struct Case {
        const char* name;
        int meta;
        std::array<const char*, 6> sides;
        const char* icon;
    };
    // Tile names reused across the generator's sides.
    const char* cgOut = "combustionGeneratorOutput";
    const char* cgIn = "combustionGeneratorInput";
    const char* cgSide = "combustionGeneratorSide";
    // Side order here is -x, +x, -y, +y, -z, +z, the same numbering the wire test derives from
    // offsets. Meta 0 puts the combustion generator's output on -x and its front on +x; meta 6 has
    // facing 2 and shows the lit front; the accumulator's meta picks its one input side, and 200
    // shows none; the lamp's icon is always the unlit white lamp.
    const std::vector<Case> cases = {
        {"main:combustionGenerator", 0, {cgOut, "combustionGeneratorFront", cgSide, cgSide, cgSide, cgIn}, "combustionGeneratorFront"},
        {"main:combustionGenerator", 1, {"combustionGeneratorFront", cgOut, cgSide, cgSide, cgSide, cgIn}, "combustionGeneratorFront"},
        {"main:combustionGenerator", 6, {cgSide, cgSide, cgOut, "combustionGeneratorFrontOn", cgSide, cgIn}, "combustionGeneratorFront"},
        {"main:steamGenerator", 3, {"brownBricks", "brownBricks", "steamGeneratorFront", "steamGeneratorOutput", "brownBricks",
                                    "steamGeneratorTop"}, "steamGeneratorFront"},
        {"main:steamGenerator", 7, {"brownBricks", "brownBricks", "steamGeneratorFrontOn", "steamGeneratorOutput", "brownBricks",
                                    "steamGeneratorTop"}, "steamGeneratorFront"},
        {"main:accumulator", 4, {"accumulatorOutput", "accumulatorOutput", "accumulatorOutput", "accumulatorOutput",
                                 "accumulatorInput", "accumulatorOutput"}, "accumulatorOutput"},
        {"main:accumulator", 200, {"accumulatorOutput", "accumulatorOutput", "accumulatorOutput", "accumulatorOutput",
                                   "accumulatorOutput", "accumulatorOutput"}, "accumulatorOutput"},
        {"main:pump", 0, {"pumpBlankSide", "pumpBlankSide", "pumpBlankSide", "pumpElectricInput", "pumpInput", "pumpOutput"},
         "pumpBlankSide"},
        {"main:pump", 3, {"pumpOutput", "pumpInput", "pumpBlankSide", "pumpBlankSide", "pumpElectricInput", "pumpBlankSide"},
         "pumpBlankSide"},
        {"main:oilRefinery", 2, {"oilRefinerySide", "oilRefinerySide", "oilRefineryInput", "oilRefineryOutput",
                                 "oilRefineryEnergyInput", "oilRefineryTop"}, "oilRefinerySide"},
        {"main:engineeringTable", 1, {"engineeringTableSide", "engineeringTableEnergyInput", "engineeringTableSide",
                                      "engineeringTableSide", "engineeringTableBottom", "engineeringTableTop"},
         "engineeringTableTop"},
        {"main:steelBarrel", 0, {"barrelSteelSide", "barrelSteelSide", "barrelSteelSide", "barrelSteelSide",
                                 "barrelSteelBottom", "barrelSteelTop"}, "barrelSteelSide"},
        {"main:woodenBarrel", 0, {"barrelWoodenSide", "barrelWoodenSide", "barrelWoodenSide", "barrelWoodenSide",
                                  "barrelWoodenBottom", "barrelWoodenTop"}, "barrelWoodenSide"},
        {"main:crate", 0, {"crateSide", "crateSide", "crateSide", "crateSide", "crateTopBottom", "crateTopBottom"}, "crateSide"},
        {"main:grindingBowl", 0, {"grindingBowlSide", "grindingBowlSide", "grindingBowlSide", "grindingBowlSide", "clay",
                                  "grindingBowlTop"}, "grindingBowlSide"},
        {"main:constructTable", 0, {"constructTableSide", "constructTableSide", "constructTableSide", "constructTableSide",
                                    "constructTableBottom", "constructTableTop"}, "constructTableTop"},
        {"main:electricLamp", 7, {"whiteLamp", "whiteLamp", "whiteLamp", "whiteLamp", "whiteLamp", "whiteLamp"}, "whiteLamp"},
        {"main:electricLamp", 11, {"yellowLampOn", "yellowLampOn", "yellowLampOn", "yellowLampOn", "yellowLampOn",
                                   "yellowLampOn"}, "whiteLamp"},
        {"main:electricLamp", 8, {"redLampOn", "redLampOn", "redLampOn", "redLampOn", "redLampOn", "redLampOn"}, "whiteLamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " meta " + std::to_string(c.meta));
        // A reference cast throws std::bad_cast if the block is not a CubeBlock, which fails the
        // test.
        const auto& block = dynamic_cast<const CubeBlock&>(*blockRegistry.getBlockByName(c.name));
        for (int side = 0; side < 6; ++side) {
            // Compared as tile keys, so only the atlas position matters.
            EXPECT_EQ(tileX(block.getTextureOnSide(side, uint8_t(c.meta))), tileX(c.sides[side])) << "side " << side;
        }
        // getIcon takes no meta, so one tile stands for every state.
        EXPECT_EQ(tileX(block.getIcon()), tileX(c.icon));
    }
}

// Generators light only with bit 4 set. A lit lamp gives 1 for each set colour bit and 0.15 for
// each clear one: 9 (colour 1) is (1, 0.15, 0.15), 14 (colour 6) is (0.15, 1, 1), and colour 0
// gives 0.15 on all three.
TEST(MachineBlocks, LightAndSoundFromTheMeta) {
    test::registerGame();
    struct Case {
        const char* name;
        int meta;
        glm::vec3 light;
        Sound* sound;
    };
    const glm::vec3 dark(0);
    for (const Case& c : std::vector<Case>{
             {"main:combustionGenerator", 3, dark, &Sound::NONE},
             {"main:combustionGenerator", 4, {0, 0.2f, 0.5f}, &Sound::combustion},
             {"main:steamGenerator", 6, {0.5f, 0.2f, 0}, &Sound::fire},
             {"main:steamGenerator", 2, dark, &Sound::NONE},
             {"main:electricLamp", 7, dark, &Sound::NONE},
             {"main:electricLamp", 15, {1, 1, 1}, &Sound::NONE},
             {"main:electricLamp", 9, {1, 0.15f, 0.15f}, &Sound::NONE},
             {"main:electricLamp", 14, {0.15f, 1, 1}, &Sound::NONE},
             {"main:electricLamp", 8, {0.15f, 0.15f, 0.15f}, &Sound::NONE},
             {"main:accumulator", 4, dark, &Sound::NONE},
             {"main:pump", 4, dark, &Sound::NONE},
         }) {
        SCOPED_TRACE(std::string(c.name) + " meta " + std::to_string(c.meta));
        const Block* block = blockRegistry.getBlockByName(c.name);
        EXPECT_EQ(block->getLightColor(uint8_t(c.meta)), c.light);
        // Sounds are compared by address, so the block must return the shared Sound object itself.
        EXPECT_EQ(&block->getBackgroundSound(uint8_t(c.meta)), c.sound);
    }
}

TEST(MachineBlocks, UseOpensTheWindowOfTheCellsMachine) {
    // Each block paired with the controller name its window must carry.
    const std::vector<std::pair<const char*, const char*>> windows = {
        {"main:accumulator", "main:AccumulatorController"},
        {"main:woodenBarrel", "main:BarrelController"},
        {"main:combustionGenerator", "main:CombustionGeneratorController"},
        {"main:crate", "main:CrateController"},
        {"main:engineeringTable", "main:EngineeringTableController"},
        {"main:grindingBowl", "main:GrindingBowlController"},
        {"main:oilRefinery", "main:OilRefineryController"},
        {"main:pump", "main:PumpController"},
        {"main:steamGenerator", "main:SteamGeneratorController"},
    };
    for (const auto& [name, controllerName] : windows) {
        SCOPED_TRACE(name);
        GameWorld world;
        test::WindowLog log;
        ASSERT_TRUE(world.place(0, 0, 0, name));
        world.player(test::blockStack("main:stone"));  // the held item is not used
        // A use on side 5 while holding a non-tool item opens the machine's window.
        world.click(0, 0, 0, 5);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].name, controllerName);
        ASSERT_NE(log.entries[0].machine, nullptr);
        // The window is bound to the same machine object the world holds for the cell.
        EXPECT_EQ(log.entries[0].machine, world->getMachine(0, 0, 0).get());
        EXPECT_EQ(world->nameAt(0, 0, 1), "main:air");
        // A window is open now: a use of another machine opens nothing, yet
        // makes sure that cell's machine exists.
        ASSERT_TRUE(world.place(3, 0, 0, name));
        // Searching the chunk's machine list leaves the cell untouched, so the checks see only
        // what place and click did.
        std::shared_ptr<Chunk> chunk = world->getChunk(0, 0, 0, false, false);
        auto hasMachineAt3 = [&] {
            for (const auto& m : chunk->machines) {
                if (m->x == 3) return true;
            }
            return false;
        };
        // Placing the block alone leaves no machine at x 3.
        EXPECT_FALSE(hasMachineAt3());
        world.click(3, 0, 0, 5);
        EXPECT_EQ(log.entries.size(), 1u);
        EXPECT_TRUE(hasMachineAt3());
    }
}

TEST(MachineBlocks, LampAndConstructionTableWindows) {
    GameWorld world;
    test::WindowLog log;
    ASSERT_TRUE(world.place(0, 0, 0, "main:electricLamp"));
    // A lamp is placed as meta 7, unlit white.
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 7);
    world.player();
    world.click(0, 0, 0, 5);  // without a screwdriver a lamp does nothing
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 7);

    ASSERT_TRUE(world.place(2, 0, 0, "main:constructTable"));
    world.click(2, 0, 0, 5);
    ASSERT_EQ(log.entries.size(), 1u);
    // The construction table opens its window with no machine behind it.
    EXPECT_EQ(log.entries[0].kind, int(ControllerKind::ConstructionTable));
    EXPECT_EQ(log.entries[0].name, "main:ConstructionTableController");
    EXPECT_EQ(log.entries[0].machine, nullptr);
    EXPECT_EQ(world->getMachine(2, 0, 0), nullptr);
    world.click(2, 0, 0, 5);  // a window is open: nothing
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(MachineBlocks, WiresAndPipesJoinTheMachineSides) {
    struct Case {
        const char* machine;
        int meta;
        glm::ivec3 at;  // relative to the machine
        const char* link;
        bool joins;
    };
    // Worked sides: the pump at meta 0 takes pipes below and above and a wire on +y; at meta 2 its
    // pipe input is on -x and its energy input below; the oil refinery at meta 0 takes pipes on
    // both x sides and a wire below; the crate joins neither kind of link.
    const std::vector<Case> cases = {
        {"main:combustionGenerator", 0, {-1, 0, 0}, "main:copperWire", true},  // its output side 0
        {"main:combustionGenerator", 0, {1, 0, 0}, "main:copperWire", false},
        {"main:combustionGenerator", 2, {0, -1, 0}, "main:copperWire", true},
        {"main:combustionGenerator", 0, {0, 0, 1}, "main:fluidPipe", true},
        {"main:combustionGenerator", 0, {0, 1, 0}, "main:fluidPipe", false},
        {"main:steamGenerator", 1, {1, 0, 0}, "main:copperWire", true},
        {"main:steamGenerator", 1, {0, 0, 1}, "main:fluidPipe", true},
        {"main:pump", 0, {0, 0, -1}, "main:fluidPipe", true},  // input below
        {"main:pump", 0, {0, 0, 1}, "main:fluidPipe", true},   // output above
        {"main:pump", 0, {0, 1, 0}, "main:copperWire", true},  // energy on +y
        {"main:pump", 0, {0, 0, -1}, "main:copperWire", false},
        {"main:pump", 2, {-1, 0, 0}, "main:fluidPipe", true},
        {"main:pump", 2, {0, 0, -1}, "main:copperWire", true},
        {"main:pump", 2, {0, 1, 0}, "main:copperWire", false},
        {"main:oilRefinery", 0, {-1, 0, 0}, "main:fluidPipe", true},
        {"main:oilRefinery", 0, {1, 0, 0}, "main:fluidPipe", true},
        {"main:oilRefinery", 0, {0, 1, 0}, "main:fluidPipe", false},
        {"main:oilRefinery", 0, {0, 0, -1}, "main:copperWire", true},
        {"main:oilRefinery", 0, {0, 0, 1}, "main:copperWire", false},
        {"main:accumulator", 3, {0, 0, 1}, "main:copperWire", true},
        {"main:electricLamp", 7, {0, 0, 1}, "main:copperWire", true},
        {"main:electricLamp", 7, {1, 0, 0}, "main:copperWire", false},
        {"main:engineeringTable", 2, {0, -1, 0}, "main:copperWire", true},
        {"main:engineeringTable", 2, {0, 1, 0}, "main:copperWire", false},
        {"main:steelBarrel", 0, {0, 0, 1}, "main:fluidPipe", true},
        {"main:steelBarrel", 0, {1, 0, 0}, "main:fluidPipe", false},
        {"main:crate", 0, {0, 0, 1}, "main:copperWire", false},
        {"main:crate", 0, {0, 0, 1}, "main:fluidPipe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " beside " + c.machine + " meta " + std::to_string(c.meta));
        GameWorld world;
        ASSERT_TRUE(world.place(0, 0, 0, c.machine));
        // The meta is set without notifying before the link is placed, so the link's own placement
        // is what reads the machine's sides.
        world->setBlockMeta(0, 0, 0, uint8_t(c.meta), false);
        ASSERT_TRUE(world.place(c.at.x, c.at.y, c.at.z, c.link));
        // The link's bit towards the machine: the side opposite its offset.
        int side = c.at.x < 0 ? 1 : c.at.x > 0 ? 0 : c.at.y < 0 ? 3 : c.at.y > 0 ? 2 : c.at.z < 0 ? 5 : 4;
        // For a link at (-1, 0, 0) the side is 1, its +x face, so bit 1 of the link's meta shows
        // whether it joined.
        EXPECT_EQ((world->getBlockMeta(c.at.x, c.at.y, c.at.z) >> side) & 1, c.joins ? 1 : 0);
    }
}

TEST(MachineBlocks, BreakingDropsTheBlockThenTheMachineContents) {
    registerChest();
    GameWorld world;
    ASSERT_TRUE(world.place(0, 0, 0, "test:chest"));
    auto* chest = dynamic_cast<Chest*>(world->getMachine(0, 0, 0).get());
    ASSERT_NE(chest, nullptr);
    // Slot 1 stays empty, so it adds nothing to the drops.
    chest->slots[0] = test::blockStack("main:stone", 3);
    chest->slots[2] = ItemStack("main:coal", 2);
    // Drops come out as the block first, then each non-empty slot in order.
    world->breakBlock(0, 0, 0);
    EXPECT_EQ(world.takeDrops(), (std::vector<std::string>{"test:chest 1", "main:stone 3", "main:coal 2"}));
    // The old machine is gone once the machines ticked: a new chest is empty.
    world->runTicks(1);
    // A fresh chest at the same cell starts with three empty slots.
    ASSERT_TRUE(world.place(0, 0, 0, "test:chest"));
    world->breakBlock(0, 0, 0);
    EXPECT_EQ(world.takeDrops(), std::vector<std::string>{"test:chest 1"});
    // Blocks whose machines hold nothing (yet) drop just themselves.
    for (const char* name : {"main:pump", "main:electricLamp", "main:constructTable", "main:crate", "main:steelBarrel"}) {
        // The same cell is reused for each block; takeDrops hands over the drops collected so far.
        ASSERT_TRUE(world.place(1, 0, 0, name));
        world->breakBlock(1, 0, 0);
        EXPECT_EQ(world.takeDrops(), std::vector<std::string>{std::string(name) + " 1"});
    }
}

}  // namespace
