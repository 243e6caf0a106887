// Multi-block structures: controllers accepted only into complete shells,
// the connectors they take over, casings that protect their structure and
// set up connectors with the screwdriver, and the multi-block machines'
// looks and windows.
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/Casing.h"
#include "Block/MultiBlockMachines.h"
#include "BlockTestSupport.h"
#include "Core/Log.h"
#include "Presentation/Sound.h"

namespace {

using test::GameWorld;
using Connector = Machine::CasingConnector;

// Checks multi-block structures by building their shells in a test world and placing controllers
// into them. `controller` registers the game before each registry lookup and casts the named block
// to MultiBlock. `buildShell` writes every structure element at the cell that Structure::cellOf
// gives for a controller cell and orientation, and can swap one element for another block. The
// tests cover orientation maths, shell geometry, placement rules, how a placed machine collects
// and saves casing connectors, casing break protection, screwdriver connector cycling, clicks
// passed on to the controller, casing textures and the machines' running bit.
const MultiBlock& controller(const std::string& name) {
    test::registerGame();
    return dynamic_cast<const MultiBlock&>(*blockRegistry.getBlockByName(name));
}

// Puts the shell of `block` for a controller at c in that orientation; the
// element at `wrongIndex` (if any) gets `wrongCasing` instead.
void buildShell(test::TestLocalWorld& world, const MultiBlock& block, glm::ivec3 c, int orientation,
                int wrongIndex = -1, const std::string& wrongCasing = "") {
    const auto& elements = block.structure.elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        // Element offsets run along the orientation's right, into and up vectors, so the same
        // element lands on a different cell for each orientation.
        const glm::ivec3 p = MultiBlock::Structure::cellOf(elements[i], c, orientation);
        // Element names carry no namespace, so "main:" is prefixed. The default wrongIndex of −1
        // matches no element, so every element then gets its own casing.
        world.put(p.x, p.y, p.z, int(i) == wrongIndex ? wrongCasing : "main:" + elements[i].name);
    }
}

TEST(MultiBlockStructure, OrientationVectorsAndElementCells) {
    const glm::ivec3 c(10, 20, 30);
    const MultiBlock::Structure::Element e{1, 2, 0, "tinCasing"};
    // With offsets right 1, into 2, up 0, orientation 0 has right +x and into +y. Each step turns
    // both a quarter turn about z, so orientation 1 has right −y and into +x, giving (2, −1, 0).
    // Up stays +z throughout.
    EXPECT_EQ(MultiBlock::Structure::cellOf(e, c, 0), c + glm::ivec3(1, 2, 0));
    EXPECT_EQ(MultiBlock::Structure::cellOf(e, c, 1), c + glm::ivec3(2, -1, 0));
    EXPECT_EQ(MultiBlock::Structure::cellOf(e, c, 2), c + glm::ivec3(-1, -2, 0));
    EXPECT_EQ(MultiBlock::Structure::cellOf(e, c, 3), c + glm::ivec3(-2, 1, 0));
}

TEST(MultiBlockStructureDeathTest, AnOrientationOutsideZeroToThreeStops) {
    // The log file goes to the current directory, so switching to a temporary one keeps it apart
    // and lets the parent read what the dying child wrote.
    test::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Log::init runs inside the death statement, so the child process opens the log itself. The
    // empty pattern accepts any stderr output, and the message is checked in the file instead.
    EXPECT_DEATH(
        {
            Log::init();
            MultiBlock::Structure::getRightVector(4);
        },
        "");
    EXPECT_NE(test::readFile("kettlebrim-client.log").find("Invalid multi-block structure orientation 4"),
              std::string::npos);
    // EXPECT_NE does not return on failure, so the working directory is always restored here.
    std::filesystem::current_path(previous);
}

TEST(MultiBlockStructure, ShellsOfTheMachines) {
    const auto& macerator = controller("main:macerator").structure.elements;
    const auto& furnace = controller("main:electricFurnace").structure.elements;
    const auto& reactor = controller("main:chemicalReactor").structure.elements;
    // Worked: a 3×3×3 cube has 27 cells, and removing the one inside cell and the controller's
    // cell leaves 25. The reactor's 5×5×5 cube has 125, minus the 3×3×3 inside (27) and the
    // controller, which leaves 97.
    EXPECT_EQ(macerator.size(), 25u);
    EXPECT_EQ(furnace.size(), 25u);
    EXPECT_EQ(reactor.size(), 97u);
    EXPECT_EQ(macerator.front().name, "steelCasing");
    EXPECT_EQ(furnace.front().name, "tinCasing");
    EXPECT_EQ(reactor.back().name, "tinCasing");
    // Shells are the cube's surface without the controller's cell: every
    // cell of the cube except (0, 0, 0) and the inside appears once.
    auto covers = [](const std::vector<MultiBlock::Structure::Element>& elements, int r, int depth) {
        std::set<std::tuple<int, int, int>> cells;
        for (const auto& e : elements) cells.emplace(e.right, e.into, e.up);
        // A repeated offset collapses in the set, so a size mismatch means duplicates.
        if (cells.size() != elements.size()) return false;
        for (int right = -r; right <= r; ++right)
            for (int into = 0; into <= depth; ++into)
                for (int up = -r; up <= r; ++up) {
                    // The cube spans right and up in −r..r and into in 0..depth, with the
                    // controller on the front face at into 0. Inside cells lie strictly between
                    // the faces on all three axes.
                    const bool inside = std::abs(right) < r && into > 0 && into < depth && std::abs(up) < r;
                    const bool own = right == 0 && into == 0 && up == 0;
                    // Each shell cell must be listed exactly once, and no inside cell or
                    // controller cell may be listed.
                    if (cells.count({right, into, up}) != (!inside && !own ? 1u : 0u)) return false;
                }
        return true;
    };
    EXPECT_TRUE(covers(macerator, 1, 2));
    EXPECT_TRUE(covers(reactor, 2, 4));
}

TEST(MultiBlockPlacement, OnlyIntoACompleteShellInTheFirstCompleteOrientation) {
    const MultiBlock& macerator = controller("main:macerator");
    const glm::ivec3 c(0, 0, 0);
    struct Case {
        const char* what;
        std::vector<int> shells;  // orientations built
        // −1 leaves every element correct.
        int wrongIndex;
        std::string wrongCasing;
        std::string centre;
        int meta;  // -1: refused
    };
    // The second case shows that orientations are tried in ascending order: with shells 3 and 1
    // both built, the meta is 1.
    const std::vector<Case> cases = {
        {"complete in orientation 2 only", {2}, -1, "", "main:air", 2},
        {"complete in orientations 1 and 3: 1 wins", {3, 1}, -1, "", "main:air", 1},
        {"complete in 0", {0}, -1, "", "main:stone", 0},
        {"one tin casing where steel belongs", {0}, 7, "main:tinCasing", "main:air", -1},
        {"one casing missing", {0}, 24, "main:air", "main:air", -1},
        {"nothing built", {}, -1, "", "main:air", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameWorld world;
        for (int orientation : k.shells) buildShell(*world, macerator, c, orientation, k.wrongIndex, k.wrongCasing);
        // In orientation 0 the into vector is +y, so (0, 1, 0) is the inside cell, and stone there
        // still lets the macerator in.
        if (k.shells == std::vector<int>{0}) world->put(0, 1, 0, k.centre);  // orientation 0's centre: anything
        const bool placed = world.place(c.x, c.y, c.z, "main:macerator");
        EXPECT_EQ(placed, k.meta >= 0);
        // A refused placement leaves the controller cell as air.
        EXPECT_EQ(world->nameAt(c.x, c.y, c.z), placed ? "main:macerator" : "main:air");
        if (placed) {
            EXPECT_EQ(world->getBlockMeta(c.x, c.y, c.z), k.meta);
        }
    }
}

TEST(MultiBlockPlacement, ShellReachingAnAbsentChunkIsIncomplete) {
    GameWorld world(0, 0, 0, 15, 15, 15);
    const MultiBlock& reactor = controller("main:chemicalReactor");
    world->deferLoads = true;
    // At the chunk's edge: orientation 0 reaches y = 16 .. 19, not loaded.
    buildShell(*world, reactor, {8, 15, 8}, 0);
    EXPECT_FALSE(world.place(8, 15, 8, "main:chemicalReactor"));
    // Orientation 2 points into -y and fits in the loaded chunk.
    buildShell(*world, reactor, {8, 15, 8}, 2);
    EXPECT_TRUE(world.place(8, 15, 8, "main:chemicalReactor"));
    // The meta records the orientation that completed.
    EXPECT_EQ(world->getBlockMeta(8, 15, 8), 2);
}

TEST(MultiBlockPlacement, HandsTheFirstConnectorOfEachKindToTheMachine) {
    GameWorld world;
    const MultiBlock& furnace = controller("main:electricFurnace");
    buildShell(*world, furnace, {0, 0, 0}, 0);
    const auto& e = furnace.structure.elements;
    // Elements 0 and 3 carry input connectors, element 5 an output connector.
    auto cell = [&](int i) { return MultiBlock::Structure::cellOf(e[i], {0, 0, 0}, 0); };
    // A casing meta packs the connector side in the high nibble and the kind in the low nibble (1
    // input, 2 output). So 0x41 is an input on side 4, 0x01 an input on side 0 and 0x52 an output
    // on side 5.
    world->put(cell(0).x, cell(0).y, cell(0).z, "main:tinCasing", 0x41);
    world->put(cell(3).x, cell(3).y, cell(3).z, "main:tinCasing", 0x01);
    world->put(cell(5).x, cell(5).y, cell(5).z, "main:tinCasing", 0x52);
    ASSERT_TRUE(world.place(0, 0, 0, "main:electricFurnace"));
    std::shared_ptr<Machine> machine = world->getMachine(0, 0, 0);
    ASSERT_NE(machine, nullptr);
    const glm::ivec3 a = cell(0), b = cell(5);
    // Element 3's input is dropped because element 0's input comes first. Offsets are relative to
    // the controller, here at the origin so they equal the cells, and are stored as int8_t.
    EXPECT_EQ(machine->casingConnectors,
              (std::vector<Connector>{{1, int8_t(a.x), int8_t(a.y), int8_t(a.z)}, {2, int8_t(b.x), int8_t(b.y), int8_t(b.z)}}));
    // The connectors are the stand-in machine's saved state and come back.
    Bytes state;
    machine->serializeState(state);
    auto copy = blockRegistry.getBlockByName("main:electricFurnace");
    // The machine is rebuilt from the saved bytes through the block's initMachine, so equality
    // shows the connector list survives serialization.
    auto made = dynamic_cast<const IMachineBlock*>(copy)->initMachine(*world, 0, 0, 0, state.data(), state.size());
    EXPECT_EQ(made->casingConnectors, machine->casingConnectors);
}

TEST(Casings, ProtectTheirStructureWhileTheControllerStands) {
    GameWorld world;
    const MultiBlock& macerator = controller("main:macerator");
    buildShell(*world, macerator, {0, 0, 0}, 0);
    world->put(5, 5, 5, "main:steelCasing");  // a casing of no structure
    const Block& casing = *blockRegistry.getBlockByName("main:steelCasing");
    // Element 10 is simply one of the shell cells.
    const glm::ivec3 p = MultiBlock::Structure::cellOf(macerator.structure.elements[10], {0, 0, 0}, 0);
    EXPECT_TRUE(casing.canBreak(*world, p.x, p.y, p.z));  // no controller yet
    ASSERT_TRUE(world.place(0, 0, 0, "main:macerator"));
    EXPECT_FALSE(casing.canBreak(*world, p.x, p.y, p.z));
    EXPECT_TRUE(casing.canBreak(*world, 5, 5, 5));
    // The controller itself stays breakable, and breaking it drops it and lifts the protection.
    EXPECT_TRUE(blockRegistry.getBlockByName("main:macerator")->canBreak(*world, 0, 0, 0));
    world->breakBlock(0, 0, 0);
    EXPECT_EQ(world.takeDrops(), std::vector<std::string>{"main:macerator 1"});
    EXPECT_TRUE(casing.canBreak(*world, p.x, p.y, p.z));
    // A chunk within reach that is not loaded forbids breaking.
    GameWorld edge(0, 0, 0, 15, 15, 15);
    edge->deferLoads = true;
    edge->put(1, 8, 8, "main:tinCasing");
    edge->put(9, 8, 8, "main:tinCasing");
    EXPECT_FALSE(casing.canBreak(*edge, 1, 8, 8));  // x − 7 lies in the chunk beyond −x
    // At x = 8 the reach, 8 − 7 = 1 to 8 + 7 = 15, stays inside the loaded chunk.
    EXPECT_TRUE(casing.canBreak(*edge, 8, 8, 8));
}

TEST(Casings, ScrewdriverCyclesTheConnectorAndKeepsTheMachineInStep) {
    GameWorld world;
    const MultiBlock& macerator = controller("main:macerator");
    buildShell(*world, macerator, {0, 0, 0}, 0);
    ASSERT_TRUE(world.place(0, 0, 0, "main:macerator"));
    const glm::ivec3 p = MultiBlock::Structure::cellOf(macerator.structure.elements[0], {0, 0, 0}, 0);  // (-1, 0, -1)
    const int8_t dx = int8_t(p.x), dy = int8_t(p.y), dz = int8_t(p.z);
    std::shared_ptr<Machine> machine = world->getMachine(0, 0, 0);
    // Holding the screwdriver makes clicks edit the casing's connector rather than act on the
    // controller.
    world.player(test::screwdriver());
    struct Step {
        int side;
        int meta;
        std::vector<Connector> connectors;
    };
    // Clicking a new side moves the connector there as an input (kind 1), and clicking its current
    // side cycles the kind 0 → 1 → 2 → 0. The machine's connector list follows each change and
    // loses the entry at kind 0.
    const std::vector<Step> steps = {
        {4, 0x41, {{1, dx, dy, dz}}},  // another side: input facing down
        {4, 0x42, {{2, dx, dy, dz}}},  // the same side: the kind cycles
        {4, 0x40, {}},                 // back to none: the entry goes
        {4, 0x41, {{1, dx, dy, dz}}},
        {0, 0x01, {{1, dx, dy, dz}}},  // turned to −x
        {0, 0x02, {{2, dx, dy, dz}}},
        {2, 0x21, {{1, dx, dy, dz}}},
    };
    for (const Step& step : steps) {
        world.click(p.x, p.y, p.z, step.side);
        EXPECT_EQ(world->getBlockMeta(p.x, p.y, p.z), step.meta);
        EXPECT_EQ(machine->casingConnectors, step.connectors);
    }
    // A wire beside the connector joins as soon as the casing's connector
    // faces it: the casing's meta change notifies.
    world->put(p.x, p.y - 1, p.z, "main:copperWire");
    world.click(p.x, p.y, p.z, 2);  // kind 2, still facing −y
    // Bit 8 marks the wire's +y neighbour, which is the casing. Either connector kind joins it,
    // and kind 0 at the next click clears the bit.
    EXPECT_EQ(world->getBlockMeta(p.x, p.y - 1, p.z), 8);
    world.click(p.x, p.y, p.z, 2);  // kind 0
    EXPECT_EQ(world->getBlockMeta(p.x, p.y - 1, p.z), 0);
}

TEST(Casings, ClickWithoutScrewdriverActsOnTheController) {
    GameWorld world;
    test::WindowLog windows;
    const MultiBlock& macerator = controller("main:macerator");
    buildShell(*world, macerator, {0, 0, 0}, 0);
    ASSERT_TRUE(world.place(0, 0, 0, "main:macerator"));
    // The hand is empty, so the click is no screwdriver action.
    world.player();
    const glm::ivec3 p = MultiBlock::Structure::cellOf(macerator.structure.elements[3], {0, 0, 0}, 0);
    // Clicking a shell casing opens the window of the controller that owns it, bound to that
    // controller's machine.
    world.click(p.x, p.y, p.z, 5);
    ASSERT_EQ(windows.entries.size(), 1u);
    EXPECT_EQ(windows.entries[0].kind, int(ControllerKind::ItemProcessor));
    EXPECT_EQ(windows.entries[0].name, "main:ItemProcessorController:main:macerator");
    EXPECT_EQ(windows.entries[0].machine, world->getMachine(0, 0, 0).get());
    // With a window open nothing more happens.
    world.click(0, 0, 0, 5);
    EXPECT_EQ(windows.entries.size(), 1u);
    // A casing of no structure uses the held item: a held block is placed.
    world->put(9, 9, 9, "main:tinCasing");
    world.player(test::blockStack("main:stone", 3));
    // Side 5 is +z, so the stone lands at (9, 9, 10) and the stack drops from 3 to 2.
    world.click(9, 9, 9, 5);
    EXPECT_EQ(world->nameAt(9, 9, 10), "main:stone");
    EXPECT_EQ(world.thePlayer->inventory[0].getCount(), 2);
}

TEST(Casings, LookOfTheConnectorSide) {
    // The comma operator registers the game before the lookup.
    const auto& casing = dynamic_cast<const Casing&>(*blockRegistry.getBlockByName((test::registerGame(), "main:tinCasing")));
    auto same = [](const BlockAtlas::Texture& a, const BlockAtlas::Texture& b) { return a.x == b.x && a.y == b.y; };
    const BlockAtlas::Texture plain = blockRegistry.getAtlas()["casingTin"];
    const BlockAtlas::Texture input = blockRegistry.getAtlas()["casingTinEnergyInput"];
    const BlockAtlas::Texture output = blockRegistry.getAtlas()["casingTinEnergyOutput"];
    EXPECT_EQ(casing.displayName, "Tin casing");
    EXPECT_EQ(casing.hardness, 60);
    EXPECT_TRUE(same(casing.getIcon(), plain));
    for (int side = 0; side < 6; ++side) {
        // The meta's high nibble is the connector's side and its low nibble the kind, so the input
        // or output texture shows only on that side.
        EXPECT_TRUE(same(casing.getTextureOnSide(side, uint8_t(side * 16 + 1)), input));
        EXPECT_TRUE(same(casing.getTextureOnSide(side, uint8_t(side * 16 + 2)), output));
        // The same connector on the next side leaves this side plain.
        EXPECT_TRUE(same(casing.getTextureOnSide(side, uint8_t(((side + 1) % 6) * 16 + 1)), plain));
        // Kinds above 2 come only from damaged data: drawn plain.
        for (int kind = 3; kind < 16; ++kind) EXPECT_TRUE(same(casing.getTextureOnSide(side, uint8_t(side * 16 + kind)), plain));
    }
}

TEST(MultiBlockMachines, RunningBitSwitchesLookLightAndSound) {
    test::registerGame();
    struct Row {
        const char* name;
        const char* idle;
        const char* running;
        glm::vec3 light;
        Sound* sound;
    };
    for (const Row& row : {Row{"main:macerator", "macerator", "maceratorOn", {1, 0, 0}, &Sound::macerator},
                           Row{"main:electricFurnace", "electricFurnace", "electricFurnaceOn", {1, 0, 0}, &Sound::combustion},
                           Row{"main:chemicalReactor", "chemicalReactor", "chemicalReactorHot", {1, 0.1f, 0.1f},
                               &Sound::chemicalReactor}}) {
        SCOPED_TRACE(row.name);
        const auto& block = dynamic_cast<const CubeBlock&>(*blockRegistry.getBlockByName(row.name));
        EXPECT_EQ(block.hardness, 90);
        EXPECT_TRUE(block.canManuallyDig());
        // Only the atlas x is compared, for the icon and for every side.
        const int idleX = blockRegistry.getAtlas()[row.idle].x, runningX = blockRegistry.getAtlas()[row.running].x;
        EXPECT_EQ(block.getIcon().x, idleX);
        // Metas 0..7 cover orientations 0..3, each with and without the value 4, which is the
        // running bit. Orientation never changes the look.
        for (int meta = 0; meta < 8; ++meta) {
            const bool running = meta & 4;
            for (int side = 0; side < 6; ++side) EXPECT_EQ(block.getTextureOnSide(side, uint8_t(meta)).x, running ? runningX : idleX);
            EXPECT_EQ(block.getLightColor(uint8_t(meta)), running ? row.light : glm::vec3(0));
            // The sound is checked by address against the Sound objects, and idle metas must give
            // Sound::NONE.
            EXPECT_EQ(&block.getBackgroundSound(uint8_t(meta)), running ? row.sound : &Sound::NONE);
        }
    }
}

TEST(MultiBlockMachines, ReactorOpensItsWindow) {
    GameWorld world;
    test::WindowLog windows(false);
    const MultiBlock& reactor = controller("main:chemicalReactor");
    // Built in orientation 3, so the controller's meta is 3, and the later check shows the click
    // keeps it.
    buildShell(*world, reactor, {0, 0, 0}, 3);
    ASSERT_TRUE(world.place(0, 0, 0, "main:chemicalReactor"));
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 3);
    world.player(test::screwdriver());  // no screwdriver action: the window opens
    world.click(0, 0, 0, 1);
    ASSERT_EQ(windows.entries.size(), 1u);
    EXPECT_EQ(windows.entries[0].name, "main:ChemicalReactorController");
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 3);
}

}  // namespace
