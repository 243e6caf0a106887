// Energy is neither made nor lost on the wires: over 10,000 ticks of two
// generators, an accumulator and consumers on two wire networks, the energy
// stored equals what was generated minus what was consumed.
#include <gtest/gtest.h>

#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"
#include "Machine/MCombustionGenerator.h"
#include "Machine/MElectricLamp.h"
#include "Machine/MOilRefinery.h"
#include "Machine/MPump.h"
#include "MachineBytes.h"
#include "MachineTestSupport.h"

using namespace test;

TEST(EnergyBookkeeping, StoredEqualsGeneratedMinusConsumedOver10000Ticks) {
    GameWorld w(-16, 15);
    constexpr int petrol = 20000;
    // Network A: two generators feeding the accumulator's input side.
    std::vector<std::shared_ptr<MCombustionGenerator>> generators;
    for (int x : {1, 4}) {
        generators.push_back(w.withState<MCombustionGenerator>(x, 1, 0, "main:combustionGenerator",
                                                               slotsThen(2, true, int32_t(petrol), int32_t(0)), 2));
    }
    auto accumulator = w.withState<MAccumulator>(6, 0, 0, "main:accumulator", {}, 0);
    // Network B, from the accumulator's +x face: two lamps, a refinery and a
    // pump moving water between two barrels.
    std::vector<std::shared_ptr<MElectricLamp>> lamps;
    for (int x : {8, 10}) {
        w.put(x, 0, 1, "main:electricLamp", 7);
        lamps.push_back(w.machine<MElectricLamp>(x, 0, 1));
    }
    auto refinery = w.withState<MOilRefinery>(12, 0, 1, "main:oilRefinery",
                                              slotsThen(3, true, int32_t(20000), int32_t(0), int32_t(0)), 0);
    refinery->setStackInSlot(1, capsule("", 0));
    auto source = w.withState<MBarrel>(9, -1, -1, "main:steelBarrel", slotsThen(2, std::string("main:water"), int32_t(3000)));
    auto sink = w.withState<MBarrel>(9, -2, 0, "main:steelBarrel", {});
    auto pump = w.withState<MPump>(9, -1, 0, "main:pump", serialize(std::string(), int32_t(1000), int32_t(0), true, int32_t(0)), 0);
    for (int x = 0; x <= 5; ++x) w.setBlock(x, 0, 0, "main:copperWire");
    for (int x = 7; x <= 12; ++x) w.setBlock(x, 0, 0, "main:copperWire");
    w.setBlock(9, -1, 1, "main:fluidPipe");
    w.setBlock(9, -2, 1, "main:fluidPipe");

    int litTicks = 0, pumpSteps = 0;
    for (int tick = 0; tick < 10000; ++tick) {
        const int sourceBefore = source->getFluidAmount(), sinkBefore = sink->getFluidAmount();
        w.tick();
        for (auto& lamp : lamps) litTicks += (w->getBlockMeta(lamp->x, lamp->y, lamp->z) & 8) ? 1 : 0;
        if (source->getFluidAmount() != sourceBefore || sink->getFluidAmount() != sinkBefore) ++pumpSteps;
    }

    int generated = 0, stored = accumulator->getEnergy() + refinery->getStoredEnergy() + pump->getEnergy();
    for (auto& g : generators) {
        generated += (petrol - g->getPetrolLevel()) / 5 * 70;
        stored += g->getStoredEnergy();
    }
    int lampJoules = litTicks;
    for (auto& lamp : lamps) lampJoules += lamp->getLitTicks();
    ASSERT_EQ(lampJoules % 20, 0);
    lampJoules /= 20;
    const int refined = refinery->getPetrolAmount() + capsuleAmount(refinery->getStackInSlot(1));
    const int consumed = lampJoules + refined / 20 * 10 + pumpSteps;

    // Everything ran: the accumulator filled, lamps and pump worked, the
    // refinery filled a capsule.
    EXPECT_EQ(accumulator->getEnergy(), MAccumulator::capacity);
    EXPECT_GE(lampJoules, 2 * 10000 / 20 - 2);
    EXPECT_EQ(sink->getFluidAmount(), 3000);
    EXPECT_EQ(capsuleAmount(refinery->getStackInSlot(1)), 5000);
    EXPECT_EQ(stored, generated - consumed) << "generated " << generated << ", consumed " << consumed;
}
