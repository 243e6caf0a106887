// The network walker: which endpoints a wire or pipe network reaches, at
// what distance and in what order, over a table of layouts; the distance
// limit; loading chunks; and draining, pulling and pushing nearest first.
#include <functional>

#include <gtest/gtest.h>

#include "Machine/ElectricWalker.h"
#include "Machine/FluidWalker.h"
#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"
#include "Machine/MCombustionGenerator.h"
#include "MachineTestSupport.h"

using namespace test;

namespace {

std::string describeEndpoints(const Walker& walker) {
    std::string text;
    for (const Walker::Endpoint& e : walker.getEndpoints()) {
        if (!text.empty()) text += "; ";
        text += formatString("$+,$+,$+ s$+ d$+", e.x, e.y, e.z, e.side, e.distance);
    }
    return text;
}

std::shared_ptr<ElectricWalker> walkWires(GameWorld& world, int x, int y, int z) {
    auto walker = std::make_shared<ElectricWalker>(*world, ElectricWalker::networkReach);
    walker->performWalk(x, y, z);
    return walker;
}

// A line of wires placed along +x from x0 (n cells), joined as a player
// would place them.
void wireLine(GameWorld& world, int x0, int n) {
    for (int i = 0; i < n; ++i) world.setBlock(x0 + i, 0, 0, "main:copperWire");
}

struct Layout {
    const char* name;
    std::function<void(GameWorld&)> build;  // the walk starts at (0, 0, 0)
    const char* endpoints;                     // "x,y,z side distance", in the order handed out
    size_t machines;                           // how many of them are electric machines
};

const Layout layouts[] = {
    {"a line of 63 cells reaches a machine at distance 64",
     [](GameWorld& w) {
         wireLine(w, 0, 63);
         w.setBlock(63, 0, 0, "main:accumulator");
     },
     "63,0,0 s0 d64", 1},
    {"a line of 64 cells does not",
     [](GameWorld& w) {
         wireLine(w, 0, 64);
         w.setBlock(64, 0, 0, "main:accumulator");
     },
     "", 0},
    {"a branch: nearest first, equal distances in the order found",
     [](GameWorld& w) {
         for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 2}, {1, -1}}) w.setBlock(x, y, 0, "main:copperWire");
         w.setBlock(3, 0, 0, "main:accumulator");
         w.setBlock(1, 3, 0, "main:accumulator");
         w.setBlock(1, -2, 0, "main:accumulator");
     },
     "3,0,0 s0 d4; 1,-2,0 s3 d4; 1,3,0 s2 d5", 3},
    {"a loop keeps the shortest distance of every cell",
     [](GameWorld& w) {
         for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}) {
             w.setBlock(x, y, 0, "main:copperWire");
         }
         // Reached first the long way round (distance 9), then from the start.
         w.setBlock(-1, 1, 0, "main:accumulator");
     },
     "-1,1,0 s1 d3", 1},
    {"a machine touching the network on two faces is two endpoints",
     [](GameWorld& w) {
         for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {2, 1}}) w.setBlock(x, y, 0, "main:copperWire");
         w.setBlock(1, 1, 0, "main:accumulator");
     },
     "1,1,0 s2 d3; 1,1,0 s1 d5", 2},
    {"endpoints around the start, sides in order",
     [](GameWorld& w) {
         w.setBlock(0, 0, 0, "main:copperWire");
         w.setBlock(0, 0, 1, "main:accumulator");
         w.setBlock(0, 1, 0, "main:accumulator");
         w.setBlock(-1, 0, 0, "main:accumulator");
     },
     "-1,0,0 s1 d2; 0,1,0 s2 d2; 0,0,1 s4 d2", 3},
    {"a cell whose bits do not point back is still entered",
     [](GameWorld& w) {
         w.wire(0, 0, 0, 1 << 1);
         w.wire(1, 0, 0, 1 << 3);
         w.put(1, 1, 0, "main:accumulator");
     },
     "1,1,0 s2 d3", 1},
    {"a casing with an energy connector facing the wire is an endpoint but no machine",
     [](GameWorld& w) {
         w.put(2, 0, 0, "main:tinCasing", 0x01);
         wireLine(w, 0, 2);
         w.put(0, 1, 0, "main:tinCasing", 0x11);  // faces away: not joined
         w.setBlock(0, 0, 0, "main:copperWire");
     },
     "2,0,0 s0 d3", 0},
    {"a stone the bits point at is left out of the machines",
     [](GameWorld& w) {
         w.wire(0, 0, 0, 1 << 1);
         w.put(1, 0, 0, "main:stone");
     },
     "1,0,0 s0 d2", 0},
    {"a generator joins only on its output side",
     [](GameWorld& w) {
         w.setBlock(1, 0, 0, "main:combustionGenerator", 0);  // output side 0, towards the wire
         w.setBlock(0, 1, 0, "main:combustionGenerator", 1);  // output side 1, away from it
         w.setBlock(0, 0, 0, "main:copperWire");
     },
     "1,0,0 s0 d2", 1},
};

}  // namespace

TEST(Walker, LayoutTable) {
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        GameWorld world(-80, 79);
        layout.build(world);
        auto walker = walkWires(world, 0, 0, 0);
        ASSERT_TRUE(walker->isReady());
        EXPECT_EQ(describeEndpoints(*walker), layout.endpoints);
        EXPECT_EQ(walker->getElectricEndpoints().size(), layout.machines);
    }
}

TEST(Walker, ANetworkCrossingALoadingChunkIsNotReady) {
    GameWorld world(0, 15);
    world->deferLoads = true;
    world.wire(14, 0, 0, 1 << 1);
    world.wire(15, 0, 0, (1 << 0) | (1 << 1));  // leads into the chunk at x 16
    EXPECT_EQ(IElectricMachine::at(*world, 14, 0, 0), nullptr);
    EXPECT_FALSE(walkWires(world, 14, 0, 0)->isReady());
    // The walk asked for the chunk; once it is there the network is whole.
    world->completeDeferredLoads();
    world->deferLoads = false;
    world.put(16, 0, 0, "main:accumulator");
    auto walker = walkWires(world, 14, 0, 0);
    EXPECT_TRUE(walker->isReady());
    EXPECT_EQ(describeEndpoints(*walker), "16,0,0 s0 d3");
}

TEST(Walker, DrainingTakesFromTheNearestProducerFirst) {
    GameWorld world;
    // Producers at distances 3 and 10 along a line of wires.
    auto stored = [](int joules) { return serialize(int32_t(2), uint8_t(0), uint8_t(0), false, int32_t(0), int32_t(joules)); };
    world.withState<MCombustionGenerator>(9, 0, 0, "main:combustionGenerator", stored(500), 0);
    world.withState<MCombustionGenerator>(1, 1, 0, "main:combustionGenerator", stored(300), 2);
    wireLine(world, 0, 9);
    auto near = world.machine<MCombustionGenerator>(1, 1, 0);
    auto far = world.machine<MCombustionGenerator>(9, 0, 0);
    auto network = IElectricMachine::at(*world, 0, 0, 0);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->drainEnergy(4, 200), 200);
    EXPECT_EQ(near->getStoredEnergy(), 100);
    EXPECT_EQ(far->getStoredEnergy(), 500);
    EXPECT_EQ(network->drainEnergy(4, 300), 300);
    EXPECT_EQ(near->getStoredEnergy(), 0);
    EXPECT_EQ(far->getStoredEnergy(), 300);
    EXPECT_EQ(network->drainEnergy(4, 1000), 300);
}

TEST(Walker, AMachineOnItsOwnNetworkNeverFeedsItself) {
    GameWorld world;
    // The accumulator's input side (+x) leads into the network it is part of.
    auto accumulator = world.withState<MAccumulator>(0, 0, 0, "main:accumulator",
                                                     serialize(int32_t(2), uint8_t(0), uint8_t(0), int32_t(5000)), 1);
    world.setBlock(1, 0, 0, "main:copperWire");
    world.setBlock(2, 0, 0, "main:copperWire");
    auto walker = walkWires(world, 1, 0, 0);
    ASSERT_EQ(walker->getElectricEndpoints().size(), 1u);
    EXPECT_EQ(walker->drainEnergy(0, 100), 0);
    world.tick();
    EXPECT_EQ(accumulator->getEnergy(), 5000);
}

TEST(Walker, FluidNetworksAreFluidPipesAndTheirMachines) {
    GameWorld world;
    // Two steel barrels under the pipe at distances 2 and 4, an oil pool at
    // the far end, and a wire continuing the line (not a pipe).
    auto barrelState = [](const char* fluid, int amount) {
        return serialize(int32_t(2), uint8_t(0), uint8_t(0), std::string(fluid), int32_t(amount));
    };
    auto nearBarrel = world.withState<MBarrel>(0, 0, -1, "main:steelBarrel", barrelState("main:oil", 50));
    auto farBarrel = world.withState<MBarrel>(2, 0, -1, "main:steelBarrel", barrelState("main:oil", 1000));
    world.put(4, 0, 0, "main:oilBlock", 255);
    world.put(3, 0, -1, "main:copperWire");
    for (int x = 0; x < 4; ++x) world.setBlock(x, 0, 0, "main:fluidPipe");
    auto network = std::dynamic_pointer_cast<FluidWalker>(IFluidMachine::at(*world, 0, 0, 0));
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(describeEndpoints(*network), "0,0,-1 s5 d2; 2,0,-1 s5 d4");
    EXPECT_EQ(network->getDefaultFluidToPull(0), "main:oil");
    EXPECT_EQ(network->pullFluid(0, "main:oil", 300), 300);
    EXPECT_EQ(nearBarrel->getFluidAmount(), 0);
    EXPECT_EQ(farBarrel->getFluidAmount(), 750);
    EXPECT_EQ(network->pushFluid(0, "main:oil", 99950), 99950);
    EXPECT_EQ(nearBarrel->getFluidAmount(), 99950);
    EXPECT_EQ(network->pushFluid(0, "main:water", 10), 0);
}
