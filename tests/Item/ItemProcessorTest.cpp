// The electric furnace and the macerator: energy per tick, progress per item,
// upgrades, blocked outputs, the active bit and the state bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameItems.h"
#include "Item/Battery.h"
#include "Machine/MAccumulator.h"
#include "Machine/MElectricFurnace.h"
#include "Machine/MMacerator.h"

using test::blockStack;
using test::describe;
using test::item;

namespace {

// The state bytes of a processor: 7 slots, energy, progress, connectors.
Bytes processorState(std::vector<ItemStack> slots, int energy, int progress,
                     std::vector<Machine::CasingConnector> connectors = {}) {
    // Pads a shorter slot list with empty stacks so the encoded vector always holds
    // MItemProcessor::numSlots stacks. The tests below use them as input 0, output 1, recharge 2
    // and upgrades 3 to 6.
    slots.resize(MItemProcessor::numSlots);
    // The state is written in this order: the slot vector, the stored energy and the progress as
    // 32-bit integers, then the casing connectors. The int32_t casts fix the width of the two
    // numbers in the encoding.
    return serialize(slots, int32_t(energy), int32_t(progress), connectors);
}

// Builds a processor of type T at the origin from state bytes and a block meta. Any T other than
// MElectricFurnace is placed as a macerator block.
template <typename T>
std::shared_ptr<T> make(test::GameWorld& world, const Bytes& state, uint8_t meta = 0) {
    const char* block = std::is_same_v<T, MElectricFurnace> ? "main:electricFurnace" : "main:macerator";
    // As the tests below read the meta, the orientation sits in its low bits and 4 is the active
    // bit. For example, 4 | 2 is active with orientation 2.
    return world.withState<T>(0, 0, 0, block, state, meta);
}

// Puts the input in slot 0 and the upgrades from slot 3 on, so up to four upgrade stacks fill
// slots 3 to 6. The output and recharge slots stay empty.
std::vector<ItemStack> slotsWith(ItemStack input, std::vector<ItemStack> upgrades = {}) {
    std::vector<ItemStack> slots(MItemProcessor::numSlots);
    slots[0] = std::move(input);
    for (size_t i = 0; i < upgrades.size(); ++i) slots[3 + i] = std::move(upgrades[i]);
    return slots;
}

}  // namespace

// Each case runs one machine from 10000 J with three copper ore. The furnace spends 20 J a tick
// and needs 300 ticks, so 300 ticks cost 6000 J and leave 4000. One speed upgrade makes 5 progress
// a tick for 100 J, so 60 ticks finish an item for the same 6000 J. Two make 9 a tick for 180 J,
// so 34 ticks reach 306: one item and 6 progress left over. 33 efficiency upgrades halve the cost
// per tick.
TEST(ItemProcessors, EnergyAndTicksPerItem) {
    struct Case {
        const char* what;
        bool furnace;
        std::vector<ItemStack> upgrades;
        int ticks;       // ticks run
        int progress;    // after them
        int energyLeft;  // from 10000
        // describe() of the output slot after the ticks, or "empty" when no item was finished.
        std::string output;
    };
    const std::vector<Case> cases = {
        {"furnace, 299 ticks", true, {}, 299, 299, 10000 - 299 * 20, "empty"},
        {"furnace, 300 ticks: 20 J each", true, {}, 300, 0, 4000, "main:copperIngot 1"},
        {"macerator, 300 ticks: 30 J each", false, {}, 300, 0, 1000, "main:copperDust 2"},
        {"one speed upgrade: 100 J, 60 ticks", true, {item("main:speedUpgrade")}, 60, 0, 4000, "main:copperIngot 1"},
        {"33 efficiency upgrades: 10 J",
         true,
         {item("main:efficiencyUpgrade", 33)},
         300,
         0,
         7000,
         "main:copperIngot 1"},
        {"speed and efficiency: 50 J",
         true,
         {item("main:speedUpgrade"), item("main:efficiencyUpgrade", 33)},
         60,
         0,
         7000,
         "main:copperIngot 1"},
        {"two speed upgrades: 9 x 20 J",
         true,
         {item("main:speedUpgrade", 2)},
         34,
         6,
         10000 - 34 * 180,
         "main:copperIngot 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameWorld world;
        // Progress starts at 0, so the number of finished items follows from ticks times progress
        // per tick.
        const Bytes state = processorState(slotsWith(blockStack("main:copperOre", 3), c.upgrades), 10000, 0);
        std::shared_ptr<MItemProcessor> machine;
        if (c.furnace) {
            machine = make<MElectricFurnace>(world, state);
        } else {
            machine = make<MMacerator>(world, state);
        }
        ASSERT_NE(machine, nullptr);
        // One update() is one tick; the loop count is the only clock the machine sees.
        for (int i = 0; i < c.ticks; ++i) machine->update();
        EXPECT_EQ(machine->getProgress(), c.progress);
        EXPECT_EQ(machine->getStoredEnergy(), c.energyLeft);
        EXPECT_EQ(describe(machine->outputSlot()), c.output);
        // No case finishes two items, so the input is either untouched at 3 or down to 2.
        EXPECT_EQ(describe(machine->inputSlot()), c.output == "empty" ? "main:copperOre 3" : "main:copperOre 2");
    }
}

// 45 J covers two 20 J ticks and leaves 5 J, too little for a third. The furnace then stops, keeps
// its progress and drops the active bit without spending the 5 J.
TEST(ItemProcessors, WaitForEnergyAndResumeWhereTheyStopped) {
    test::GameWorld world;
    auto furnace = make<MElectricFurnace>(world, processorState(slotsWith(blockStack("main:sand", 2)), 45, 0));
    furnace->update();
    furnace->update();
    EXPECT_EQ(furnace->getProgress(), 2);
    // Meta 4 is the active bit on orientation 0.
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 4) << "active";
    furnace->update();
    EXPECT_EQ(furnace->getProgress(), 2) << "5 J left: waits";
    EXPECT_EQ(furnace->getStoredEnergy(), 5);
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 0) << "inactive";

    // A battery in the recharge slot tops the buffer up to 10000 J.
    ItemStack battery = item("main:battery");
    // pushEnergy stores 5000 J in the battery stack's own state before the stack goes into the
    // recharge slot.
    dynamic_cast<Battery&>(*battery.getItem()).pushEnergy(battery, 5000);
    furnace->setStackInSlot(2, battery);
    // The battery is emptied into the buffer first (5 + 5000 = 5005, below the 10000 J cap), and
    // only then is this tick's 20 J taken. That is why the same update already advances the
    // progress to 3.
    furnace->update();
    EXPECT_EQ(furnace->getProgress(), 3);
    EXPECT_EQ(furnace->getStoredEnergy(), 5005 - 20);
    EXPECT_EQ(describe(furnace->rechargeSlot()), "main:battery 1");
    // The battery stays in its slot but holds no energy.
    EXPECT_EQ(dynamic_cast<Battery&>(*battery.getItem()).storedEnergy(furnace->rechargeSlot()), 0);
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 4);
}

// Each case starts active at orientation 2 (meta 4 | 2) with progress 150 and full energy. With
// nothing it can produce, one update zeroes the progress, spends nothing and clears only the
// active bit. The last case fails because 256 is the copper ingot's stack size, leaving no room
// for another.
TEST(ItemProcessors, NothingToDoResetsTheProgress) {
    struct Case {
        const char* what;
        ItemStack input;
        ItemStack output;
    };
    const std::vector<Case> cases = {
        {"no input", ItemStack(), ItemStack()},
        {"input without a result", item("main:stick", 5), ItemStack()},
        {"output of another kind", blockStack("main:copperOre"), item("main:ironIngot")},
        {"output too full", blockStack("main:copperOre"), item("main:copperIngot", 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameWorld world;
        std::vector<ItemStack> slots = slotsWith(c.input);
        slots[1] = c.output;
        auto furnace = make<MElectricFurnace>(world, processorState(slots, 10000, 150), 4 | 2);
        EXPECT_EQ(furnace->getProgress(), 150);
        furnace->update();
        EXPECT_EQ(furnace->getProgress(), 0);
        EXPECT_EQ(furnace->getStoredEnergy(), 10000);
        EXPECT_EQ(world->getBlockMeta(0, 0, 0), 2) << "inactive, orientation kept";
    }
    // A new input restarts, even of the same kind.
    test::GameWorld world;
    // After ten ticks the progress is 10. Putting a new stack into slot 0 resets it at once,
    // before any update, even though kind and count match the old ones.
    auto furnace = make<MElectricFurnace>(world, processorState(slotsWith(blockStack("main:copperOre", 2)), 10000, 0));
    for (int i = 0; i < 10; ++i) furnace->update();
    furnace->setStackInSlot(0, blockStack("main:copperOre", 2));
    EXPECT_EQ(furnace->getProgress(), 0);
}

// The furnace holds 3 speed upgrades in slot 4. Slot 0 takes anything, even a stick with no
// result, and the output slot takes only an empty stack. Upgrade slots refuse a kind already held
// in another upgrade slot, as well as non-upgrades. Indexes outside 0 to 6 are refused.
TEST(ItemProcessors, SlotRules) {
    test::GameWorld world;
    std::vector<ItemStack> slots(MItemProcessor::numSlots);
    slots[4] = item("main:speedUpgrade", 3);
    auto furnace = make<MElectricFurnace>(world, processorState(slots, 0, 0));
    struct Case {
        int slot;
        ItemStack stack;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {0, blockStack("main:copperOre"), true},   {0, item("main:stick"), true},
        {1, item("main:copperIngot"), false}, {1, ItemStack(), true},
        {2, item("main:battery"), true},      {3, item("main:speedUpgrade"), false},  // slot 4 has them
        {4, item("main:speedUpgrade"), true}, {5, item("main:efficiencyUpgrade", 64), true},
        {6, item("main:coal"), false},        {6, ItemStack(), true},
        {7, item("main:coal"), false},        {-1, ItemStack(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(furnace->isAllowedStackInSlot(c.slot, c.stack), c.allowed) << c.slot << " " << describe(c.stack);
    }
    // A 65th upgrade starts a new stack.
    ItemStack held = item("main:speedUpgrade", 64);
    ItemStack slot = item("main:speedUpgrade", 1);
    // Upgrades stack to 64, so merging 64 held into a slot of 1 fills the slot to 64 and leaves 1
    // in the hand for another slot.
    slot.leftMergeFrom(held);
    EXPECT_EQ(slot.getCount(), 64);
    EXPECT_EQ(held.getCount(), 1);
}

// Meta 0x0b is orientation 3 plus the 8 bit. The first update sets the active bit and clears the
// higher bits in one write (0x07). The next two updates change nothing, so the grid sees a single
// update. Emptying the input makes the next update write 0x03, a second grid update, and the one
// after writes nothing.
TEST(ItemProcessors, TheActiveBitIsWrittenOnlyWhenItChanges) {
    test::GameWorld world;
    auto macerator = make<MMacerator>(world, processorState(slotsWith(blockStack("main:tinOre", 5)), 10000, 0), 0x0b);
    // Drops the updates caused by placing the machine, so only those from update() are counted.
    world->gridUpdates.clear();
    macerator->update();
    macerator->update();
    macerator->update();
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 0x07) << "orientation 3, active; higher bits cleared";
    ASSERT_EQ(world->gridUpdates.size(), 1u);
    macerator->setStackInSlot(0, ItemStack());
    macerator->update();
    macerator->update();
    EXPECT_EQ(world->getBlockMeta(0, 0, 0), 0x03);
    EXPECT_EQ(world->gridUpdates.size(), 2u);
}

// With meta 0x31 the casing passes energy; the 0x30 form below passes none. The connector's last
// three values match the casing's position. Starting from 0 J, one update fills the buffer from
// the accumulator (50000 down to 40000) and then spends 20 J on the first tick.
TEST(ItemProcessors, DrawEnergyThroughTheirCasingConnector) {
    test::GameWorld world;
    // The connector's casing at (0, 2, 0) faces +y; an accumulator stands
    // beyond it, taking its input from below.
    world->put(0, 2, 0, "main:tinCasing", 0x31);
    // The accumulator's state is two empty slots and 50000 J.
    auto accumulator = world.withState<MAccumulator>(0, 3, 0, "main:accumulator",
                                                     serialize(std::vector<ItemStack>(2), int32_t(50000)), 4);
    ASSERT_NE(accumulator, nullptr);
    auto furnace =
        make<MElectricFurnace>(world, processorState(slotsWith(blockStack("main:sand", 10)), 0, 0, {{1, 0, 2, 0}}));
    furnace->update();
    EXPECT_EQ(furnace->getStoredEnergy(), 10000 - 20);
    EXPECT_EQ(accumulator->getEnergy(), 40000);
    EXPECT_EQ(furnace->getProgress(), 1);

    // A casing that lost its connector gives nothing.
    world->put(0, 2, 0, "main:tinCasing", 0x30);
    // 499 more ticks at 20 J spend the remaining 9980 J exactly, so the buffer reaches 0 without
    // being refilled through the changed casing.
    for (int i = 0; i < 499; ++i) furnace->update();
    EXPECT_EQ(furnace->getStoredEnergy(), 0);
    // With 0 J the furnace neither runs nor draws anything, and the accumulator stays at 40000.
    furnace->update();
    EXPECT_EQ(furnace->getStoredEnergy(), 0);
    EXPECT_EQ(accumulator->getEnergy(), 40000);
}

// The state built here comes back byte for byte through serializeState, two connectors included.
TEST(ItemProcessors, StateBytesComeBack) {
    test::GameWorld world;
    std::vector<ItemStack> slots = slotsWith(blockStack("main:goldOre", 9), {item("main:speedUpgrade", 2)});
    slots[1] = item("main:goldDust", 4);
    const std::vector<Machine::CasingConnector> connectors = {{1, -1, 0, 1}, {2, 1, 0, 1}};
    const Bytes state = processorState(slots, 1234, 77, connectors);
    auto macerator = make<MMacerator>(world, state);
    Bytes written;
    macerator->serializeState(written);
    EXPECT_EQ(written, state);
    EXPECT_EQ(macerator->getStoredEnergy(), 1234);
    EXPECT_EQ(macerator->getProgress(), 77);
    EXPECT_EQ(macerator->casingConnectors, connectors);

    // Cut after the stacks: defaults for the rest.
    const Bytes stacksOnly = serialize(slots);
    // The constructor takes the world, the position and a raw byte range. Bytes that end after the
    // stacks still give the stacks, with energy, progress and connectors at their defaults.
    MMacerator cut(*world, 0, 0, 0, stacksOnly.data(), stacksOnly.size());
    EXPECT_EQ(describe(cut.inputSlot()), "main:goldOre 9");
    EXPECT_EQ(cut.getStoredEnergy(), 0);
    EXPECT_EQ(cut.getProgress(), 0);
    EXPECT_TRUE(cut.casingConnectors.empty());

    // A stack that does not decode: every default.
    Bytes damaged = state;
    damaged[4] = 'x';  // the first stack's name is no item's
    // One undecodable stack drops the whole state: even the input is empty and the energy 0, yet
    // the machine still has its 7 slots.
    MMacerator broken(*world, 0, 0, 0, damaged.data(), damaged.size());
    EXPECT_TRUE(broken.inputSlot().isEmpty());
    EXPECT_EQ(broken.getStoredEnergy(), 0);
    EXPECT_EQ(broken.getNumSlots(), 7);
    // A null pointer with length 0 is accepted and also gives 7 slots.
    MMacerator none(*world, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(none.getNumSlots(), 7);
}

// After the first tick the progress is 299, not 601 - 300 = 301, so it is held one short of the
// 300 an item needs. Each further tick adds one glass and costs 365 J.
TEST(ItemProcessors, StatesNoPlayCanMakeStayWithinBounds) {
    test::GameWorld world;
    // 150 speed upgrades over three slots and 64 efficiency upgrades: each
    // tick adds 601 progress for 365 J. One item per tick at most, and the
    // progress never runs away.
    auto furnace = make<MElectricFurnace>(
        world, processorState(slotsWith(blockStack("main:sand", 10),
                                        {item("main:speedUpgrade", 64), item("main:speedUpgrade", 64),
                                         item("main:speedUpgrade", 22), item("main:efficiencyUpgrade", 64)}),
                              10000, 0));
    for (int i = 1; i <= 5; ++i) {
        furnace->update();
        EXPECT_EQ(furnace->getProgress(), 299);
        EXPECT_EQ(describe(furnace->outputSlot()), "main:glass " + std::to_string(i));
        EXPECT_EQ(furnace->getStoredEnergy(), 10000 - 365 * i);
    }
    // Two slots of efficiency upgrades would make the cost negative: the
    // machine then runs for free but never makes energy.
    test::GameWorld other;
    auto macerator = make<MMacerator>(
        other, processorState(slotsWith(blockStack("main:tinOre", 2),
                                        {item("main:efficiencyUpgrade", 64), item("main:efficiencyUpgrade", 64)}),
                              500, 0));
    ASSERT_NE(macerator, nullptr);
    // One update with 128 efficiency upgrades leaves the 500 J untouched while the progress still
    // moves by 1.
    macerator->update();
    EXPECT_EQ(macerator->getStoredEnergy(), 500);
    EXPECT_EQ(macerator->getProgress(), 1);
}
