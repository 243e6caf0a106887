// Faults mended in the machines: a barrel without a fluid, saved slot counts
// that differ from a machine's own, reactor components kept in their slots,
// and machines that have left the world.
#include <gtest/gtest.h>

#include "Item/IChemicalReactorComponent.h"
#include "Item/IEnergyContainingItem.h"
#include "Item/ItemRegistry.h"
#include "Item/StatefulItem.h"
#include "Machine/ElectricWalker.h"
#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"
#include "Machine/MChemicalReactor.h"
#include "Machine/MCrate.h"
#include "Machine/MPump.h"
#include "MachineTestSupport.h"
#include "TestContent.h"

using namespace test;

namespace {

// A reactor component that charges itself by 10 J on every reactor update.
class SelfChargingCell : public StatefulItem<int>, public IChemicalReactorComponent, public IEnergyContainingItem {
public:
    explicit SelfChargingCell(std::string name) : StatefulItem(std::move(name)) {}
    std::string getDisplayName(const ItemStack&) const override { return "Cell"; }
    void describeInChemicalReactor(const ItemStack&, std::ostream&) const override {}
    void updateChemicalReactor(ItemStack& stack, MChemicalReactor&) const override { writableState(stack) += 10; }
    int pullEnergy(ItemStack& stack, int maximum) const override {
        const int taken = std::min(maximum, readState(stack));
        writableState(stack) -= taken;
        return taken;
    }
    int pushEnergy(ItemStack&, int) const override { return 0; }
    int charge(const ItemStack& stack) const { return readState(stack); }
};

const SelfChargingCell& cellKind() {
    registerGame();
    static test::PerTest<const SelfChargingCell*> kind;
    return *kind.get([] { return &itemRegistry.registerItem<SelfChargingCell>("test:selfChargingCell"); });
}

}  // namespace

TEST(Mend, ABarrelWithoutAFluidNeverTakesTheEmptyName) {
    GameWorld world(-16, 15);
    world.put(0, 0, 0, "main:steelBarrel");
    auto barrel = world.machine<MBarrel>(0, 0, 0);
    // An empty capsule offers "": the barrel keeps waiting for a fluid.
    barrel->setStackInSlot(0, capsule("", 0));
    barrel->setStackInSlot(1, capsule("", 0));
    world.tick(3);
    EXPECT_EQ(barrel->getFluidName(), "");
    EXPECT_FALSE(barrel->canStoreFluid(""));
    EXPECT_FALSE(barrel->canStoreFluid("main:lava"));
    EXPECT_EQ(barrel->pushFluid(5, "", 100), 0);
    EXPECT_EQ(barrel->pushFluid(5, "main:lava", 100), 0);
    EXPECT_EQ(barrel->getFluidName(), "");
    // The first real fluid chooses it.
    barrel->setStackInSlot(0, capsule("main:water", 800));
    world.tick();
    EXPECT_EQ(barrel->getFluidName(), "main:water");
    EXPECT_EQ(barrel->getFluidAmount(), 0);  // handed straight on to the capsule in slot 1
    EXPECT_EQ(capsuleAmount(barrel->getStackInSlot(1)), 800);
}

TEST(Mend, ASavedSlotCountThatDiffersIsPaddedOrCut) {
    GameWorld world(-16, 15);
    // One stored slot for the accumulator's two, then its energy.
    Bytes fewer = serialize(int32_t(1));
    serializeInto(fewer, battery(300), int32_t(777));
    auto padded = world.withState<MAccumulator>(0, 0, 0, "main:accumulator", fewer);
    EXPECT_EQ(padded->getNumSlots(), 2);
    EXPECT_EQ(batteryCharge(padded->getStackInSlot(0)), 300);
    EXPECT_EQ(describe(padded->getStackInSlot(1)), "empty");
    EXPECT_EQ(padded->getEnergy(), 777);
    // Four stored slots: the first two are kept.
    Bytes more = serialize(int32_t(4));
    serializeInto(more, item("main:coal"), item("main:stick", 2), item("main:tinIngot"), item("main:brick"), int32_t(5));
    auto cut = world.withState<MAccumulator>(3, 0, 0, "main:accumulator", more);
    EXPECT_EQ(cut->getNumSlots(), 2);
    EXPECT_EQ(describe(cut->getStackInSlot(1)), "main:stick 2");
    EXPECT_EQ(describe(cut->getStackInSlot(3)), "empty");
    EXPECT_EQ(cut->getEnergy(), 5);
    Bytes written;
    cut->serializeState(written);
    EXPECT_EQ(written[0], 2);
    // The same for the crate's sixty.
    Bytes crate = serialize(int32_t(1));
    serializeInto(crate, item("main:coal", 5));
    EXPECT_EQ(world.withState<MCrate>(6, 0, 0, "main:crate", crate)->getNumSlots(), 60);
}

TEST(Mend, TheReactorWorksOnTheStacksInItsSlots) {
    GameWorld world(-16, 15);
    const SelfChargingCell& kind = cellKind();
    world.put(0, 0, 0, "main:chemicalReactor");
    auto reactor = world.machine<MChemicalReactor>(0, 0, 0);
    reactor->setStackInSlot(7, ItemStack(const_cast<SelfChargingCell&>(kind)));
    reactor->setSwitch(true);
    world.tick(3);
    // The charge each update gave stays in the slot.
    EXPECT_EQ(kind.charge(reactor->getStackInSlot(7)), 30);
    // Draining takes it out of the slot too: nothing is counted twice.
    EXPECT_EQ(reactor->drainEnergy(25), 25);
    EXPECT_EQ(kind.charge(reactor->getStackInSlot(7)), 5);
    EXPECT_EQ(reactor->drainEnergy(25), 5);
    // A real battery gives its charge once.
    reactor->setStackInSlot(8, battery(1000));
    EXPECT_EQ(reactor->drainEnergy(300), 300);
    EXPECT_EQ(batteryCharge(reactor->getStackInSlot(8)), 700);
}

TEST(Mend, AMachineThatLeftTheWorldCannotBeChanged) {
    GameWorld world(-16, 15);
    world.put(0, 0, 0, "main:crate");
    auto crate = world.machine<MCrate>(0, 0, 0);  // held as an open window would
    crate->setStackInSlot(0, item("main:coal", 10));
    world->breakBlock(0, 0, 0);

    // The drop carried the coal; the window can take nothing more out ...
    EXPECT_EQ(describe(crate->getStackInSlot(0)), "empty");
    crate->setStackInSlot(0, ItemStack());
    // ... and puts nothing in where it would be lost.
    ItemStack hand = item("main:stick", 4);
    crate->insertStack(hand);
    EXPECT_EQ(describe(hand), "main:stick 4");
    EXPECT_FALSE(crate->isAllowedStackInSlot(1, ItemStack()));
    crate->setStackInSlot(1, item("main:stick", 4));
    EXPECT_EQ(describe(crate->getStackInSlot(1)), "empty");
    int drops = 0;
    world->forEachEntity([&](std::shared_ptr<Entity>) { ++drops; });
    EXPECT_EQ(drops, 2);  // the crate and the coal

    // Energy and fluid: a held network endpoint gives and takes nothing.
    auto accumulator = world.withState<MAccumulator>(3, 0, 0, "main:accumulator", serialize(int32_t(0), int32_t(5000)));
    world.setBlock(4, 0, 0, "main:copperWire");
    auto network = IElectricMachine::at(*world, 4, 0, 0);
    world->setBlockAt(3, 0, 0, "main:stone", 0, true);
    EXPECT_EQ(network->drainEnergy(0, 1000), 0);
    EXPECT_EQ(accumulator->getEnergy(), 5000);

    auto barrel = world.withState<MBarrel>(6, 0, 0, "main:steelBarrel",
                                           serialize(int32_t(0), std::string("main:oil"), int32_t(500)));
    world->setBlockAt(6, 0, 0, 0, 0, true);
    EXPECT_EQ(barrel->pushFluid(5, "main:oil", 100), 0);
    EXPECT_EQ(barrel->pullFluid(5, "main:oil", 100), 0);

    auto pump = world.withState<MPump>(9, 0, 0, "main:pump", {});
    world->setBlockAt(9, 0, 0, 0, 0, true);
    pump->setSwitch(true);
    EXPECT_FALSE(pump->isSwitchedOn());
    EXPECT_FALSE(pump->pump());

    // The world drops them at its next machine tick, unticked.
    world.tick();
    EXPECT_EQ(world->getMachine(0, 0, 0), nullptr);
}
