// What a machine finds in a neighbouring cell: electric and fluid neighbours,
// fluid blocks, and the casing connectors of multi-block machines.
#include <gtest/gtest.h>

#include "Machine/BlockFluidMachine.h"
#include "Machine/ElectricWalker.h"
#include "Machine/FluidWalker.h"
#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"
#include "Machine/MChemicalReactor.h"
#include "Machine/MCombustionGenerator.h"
#include "MachineTestSupport.h"
#include "World/Chunk.h"

using namespace test;

TEST(ElectricNeighbour, WhatACellIs) {
    GameWorld world(-16, 15);
    world.put(0, 0, 0, "main:stone");
    world.put(1, 0, 0, "main:tinCasing", 0x01);
    world.put(2, 0, 0, "main:accumulator");
    world.wire(3, 0, 0, 0);

    for (auto [x, what] : {std::pair{0, "stone"}, {1, "casing"}, {4, "air"}}) {
        SCOPED_TRACE(what);
        auto neighbour = IElectricMachine::at(*world, x, 0, 0);
        ASSERT_NE(neighbour, nullptr);
        EXPECT_NE(dynamic_cast<DummyElectricMachine*>(neighbour.get()), nullptr);
        EXPECT_FALSE(neighbour->canConnectElectricWire(0));
        EXPECT_EQ(neighbour->drainEnergy(0, 100), 0);
    }
    auto machine = IElectricMachine::at(*world, 2, 0, 0);
    EXPECT_EQ(machine.get(), static_cast<IElectricMachine*>(world.machine<MAccumulator>(2, 0, 0).get()));
    // A wire that leads nowhere is a network without producers.
    auto lonely = IElectricMachine::at(*world, 3, 0, 0);
    ASSERT_NE(dynamic_cast<ElectricWalker*>(lonely.get()), nullptr);
    EXPECT_EQ(lonely->drainEnergy(0, 100), 0);
}

TEST(ElectricNeighbour, NobodyWhileTheChunkIsAbsentOrLoading) {
    GameWorld world(0, 15);
    EXPECT_EQ(IElectricMachine::at(*world, 40, 0, 0), nullptr);
    world->deferLoads = true;
    world->getChunk(32, 0, 0, true, false);
    EXPECT_EQ(IElectricMachine::at(*world, 40, 0, 0), nullptr);
    world->completeDeferredLoads();
    EXPECT_NE(IElectricMachine::at(*world, 40, 0, 0), nullptr);
}

TEST(FluidNeighbour, AFluidBlockGivesThroughItsTopOnly) {
    GameWorld world(-16, 15);
    world.put(0, 0, 0, "main:waterBlock", 255);
    world.put(1, 0, 0, "main:waterBlock", 255);
    auto pool = IFluidMachine::at(*world, 0, 0, 0);
    ASSERT_NE(dynamic_cast<BlockFluidMachine*>(pool.get()), nullptr);
    EXPECT_FALSE(pool->canConnectFluidPipe(5));
    EXPECT_EQ(pool->getDefaultFluidToPull(4), "");
    EXPECT_EQ(pool->pullFluid(3, "main:water", 100), 0);
    EXPECT_EQ(pool->pushFluid(5, "main:water", 100), 0);
    EXPECT_EQ(pool->getDefaultFluidToPull(5), "main:water");
    // 100 ml of a full cell leave level 155; the rest empties it to air.
    EXPECT_EQ(pool->pullFluid(5, "main:water", 100), 100);
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 155);
    EXPECT_EQ(pool->pullFluid(5, "main:water", 1000), 156);
    EXPECT_EQ(world->nameAt(0, 0, 0), "main:air");
    // The view does not outlive its cell.
    EXPECT_EQ(pool->pullFluid(5, "main:water", 1000), 0);
    EXPECT_EQ(IFluidMachine::at(*world, 1, 0, 0)->pullFluid(5, "main:water", 256), 256);
    EXPECT_EQ(world->nameAt(1, 0, 0), "main:air");
}

TEST(FluidNeighbour, PipesAreWalkedOthersAreDummies) {
    GameWorld world(-16, 15);
    world.pipe(0, 0, 0, 0);
    world.wire(1, 0, 0, 0);
    world.put(2, 0, 0, "main:steelBarrel");
    EXPECT_NE(dynamic_cast<FluidWalker*>(IFluidMachine::at(*world, 0, 0, 0).get()), nullptr);
    auto wire = IFluidMachine::at(*world, 1, 0, 0);
    EXPECT_NE(dynamic_cast<DummyFluidMachine*>(wire.get()), nullptr);
    EXPECT_EQ(wire->pushFluid(5, "main:water", 10), 0);
    EXPECT_EQ(IFluidMachine::at(*world, 2, 0, 0).get(), static_cast<IFluidMachine*>(world.machine<MBarrel>(2, 0, 0).get()));
    EXPECT_EQ(IFluidMachine::at(*world, 40, 0, 0), nullptr);
}

TEST(CasingConnector, FoundValidLostOrMissing) {
    GameWorld world(-16, 15);
    auto reactor = world.machine<MChemicalReactor>(0, 0, 0);
    EXPECT_EQ(reactor, nullptr);
    world.put(0, 0, 0, "main:chemicalReactor");
    reactor = world.machine<MChemicalReactor>(0, 0, 0);
    ASSERT_NE(reactor, nullptr);

    int x = 0, y = 0, z = 0, side = -1;
    bool valid = false;
    // No connector: a dummy input that gives nothing, the side untouched.
    EXPECT_FALSE(reactor->getCasingConnector(Machine::CasingConnectorType::EnergyInput, x, y, z, side, valid));
    auto input = reactor->getCasingEnergyInput(side);
    ASSERT_NE(dynamic_cast<DummyElectricMachine*>(input.get()), nullptr);
    EXPECT_EQ(side, -1);

    // An input connector on the casing at (0, 2, -1), facing −x; a generator
    // there gives through its output side +x.
    reactor->casingConnectors = {{2, 0, 1, 0}, {1, 0, 2, -1}};
    world.put(0, 2, -1, "main:tinCasing", 0x01);
    world.withState<MCombustionGenerator>(
        -1, 2, -1, "main:combustionGenerator",
        serialize(int32_t(2), uint8_t(0), uint8_t(0), false, int32_t(0), int32_t(600)), 1);
    ASSERT_TRUE(reactor->getCasingConnector(Machine::CasingConnectorType::EnergyInput, x, y, z, side, valid));
    EXPECT_TRUE(valid);
    EXPECT_EQ(formatString("$+ $+ $+ $+", x, y, z, side), "-1 2 -1 1");
    input = reactor->getCasingEnergyInput(side);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->drainEnergy(side, 250), 250);

    // A side nibble of 6 or more leaves the casing cell itself.
    world->setBlockMeta(0, 2, -1, 0x71, false);
    ASSERT_TRUE(reactor->getCasingConnector(Machine::CasingConnectorType::EnergyInput, x, y, z, side, valid));
    EXPECT_EQ(formatString("$+ $+ $+ $+ $+", valid, x, y, z, side), "1 0 2 -1 6");

    // The casing lost its connector: not valid, and no input at all.
    world->setBlockMeta(0, 2, -1, 0x02, false);
    ASSERT_TRUE(reactor->getCasingConnector(Machine::CasingConnectorType::EnergyInput, x, y, z, side, valid));
    EXPECT_FALSE(valid);
    EXPECT_EQ(reactor->getCasingEnergyInput(side), nullptr);
}
