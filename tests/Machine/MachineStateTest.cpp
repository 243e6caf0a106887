// Machine state bytes: each machine's record in its field order, the machine
// file it is saved to, reading short and damaged records, and every machine
// through a save to disk and a load in a new world.
#include <functional>

#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Block/IMachineBlock.h"
#include "Core/Format.h"
#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"
#include "Machine/MChemicalReactor.h"
#include "Machine/MCombustionGenerator.h"
#include "Machine/MCrate.h"
#include "Machine/MElectricLamp.h"
#include "Machine/MOilRefinery.h"
#include "Machine/MPot.h"
#include "Machine/MPump.h"
#include "Machine/MSteamGenerator.h"
#include "Machine/MachineState.h"
#include "MachineTestSupport.h"

using namespace test;

namespace {

// Builds a record field by field, in the byte forms of the convention.
struct Record {
    // Holds the record as built so far; each helper appends through serializeInto, so fields land
    // in the order the calls are chained, and `.bytes` at the end takes the whole record.
    Bytes bytes;
    Record& u32(uint32_t v) { return add(v); }
    Record& i32(int32_t v) { return add(v); }
    Record& flag(bool v) { return add(v); }
    Record& text(const std::string& v) { return add(v); }
    Record& stack(const ItemStack& v) { return add(v); }
    // A casing connector is four fields in a row: its type, then the signed offsets dx, dy, dz, in
    // the order the reactor's report prints them as type dx/dy/dz.
    Record& connector(uint8_t type, int8_t dx, int8_t dy, int8_t dz) { return add(type, dx, dy, dz); }
    template <typename... T>
    Record& add(const T&... values) {
        serializeInto(bytes, values...);
        return *this;
    }
};

// Starts from an empty buffer, so the result holds exactly what serializeState appends for this
// one machine and can be compared byte for byte with a record.
Bytes stateOf(Machine& machine) {
    Bytes out;
    machine.serializeState(out);
    return out;
}

// One machine kind: its block, a full record with distinct values in every
// field, and what the machine reports after reading it.
struct Kind {
    const char* block;
    Bytes record;
    // Formats the machine's getters into one space-separated line; the reference dynamic_cast
    // inside throws std::bad_cast if the block built a machine of another class.
    std::function<std::string(Machine&)> report;
    std::string expected;
};

std::vector<Kind> kinds() {
    // The crate's count of 60 is followed by exactly 60 stacks: coal in slot 0, 58 empty stacks
    // from the loop for slots 1 to 58, and tin ingots in slot 59.
    Record crate;
    crate.u32(60).stack(item("main:coal", 7));
    for (int i = 1; i < 59; ++i) crate.stack(ItemStack());
    crate.stack(item("main:tinIngot", 3));
    // The reactor's 36 stacks are a coil in slot 0, a 2500 J battery in slot 1 and 34 empties for
    // slots 2 to 35.
    Record reactor;
    reactor.u32(36).stack(item("main:coil", 4)).stack(battery(2500));
    for (int i = 2; i < 36; ++i) reactor.stack(ItemStack());
    // After the stacks come: switched on, temperature 1400, energy buffer 25, a connector count of
    // 1, then that connector of type 1 at offset (0, 2, -1).
    reactor.flag(true).i32(1400).i32(25).u32(1).connector(1, 0, 2, -1);

    return {
        {"main:accumulator", Record().u32(2).stack(battery(1234)).stack(ItemStack()).i32(54321).bytes,
         [](Machine& m) {
             // The record order is slot count 2, a charged battery, an empty slot, then energy;
             // the report puts energy first, so 54321 leads the expected text.
             auto& a = dynamic_cast<MAccumulator&>(m);
             return formatString("$+ $+ $+", a.getEnergy(), batteryCharge(a.inputSlot()), describe(a.outputSlot()));
         },
         "54321 1234 empty"},
        {"main:combustionGenerator",
         Record().u32(2).stack(capsule("main:petrol", 700)).stack(ItemStack()).flag(true).i32(15000).i32(800).bytes,
         [](Machine& m) {
             auto& g = dynamic_cast<MCombustionGenerator&>(m);
             return formatString("$+ $+ $+ $+", g.isSwitchedOn(), g.getPetrolLevel(), g.getStoredEnergy(),
                                 capsuleAmount(g.petrolSlot()));
         },
         "1 15000 800 700"},
        {"main:steamGenerator",
         Record()
             .u32(3)
             .stack(item("main:coal", 5))
             .stack(capsule("main:water", 100))
             .stack(ItemStack())
             .i32(2500)
             .i32(9000)
             .i32(40)
             .i32(1200)
             .i32(300)
             .bytes,
         [](Machine& m) {
             // Five ints follow the three slots: temperature, water level, fuel current, fuel
             // batch and stored energy. Each has its own value, so two swapped fields would show.
             auto& g = dynamic_cast<MSteamGenerator&>(m);
             return formatString("$+ $+ $+ $+ $+ $+", g.getTemperature(), g.getWaterLevel(), g.getFuelCurrent(),
                                 g.getFuelBatch(), g.getStoredEnergy(), describe(g.fuelSlot()));
         },
         "2500 9000 40 1200 300 main:coal 5"},
        {"main:electricLamp", Record().i32(7).bytes,
         [](Machine& m) { return formatString("$+", dynamic_cast<MElectricLamp&>(m).getLitTicks()); }, "7"},
        {"main:steelBarrel", Record().u32(2).stack(ItemStack()).stack(ItemStack()).text("main:oil").i32(42000).bytes,
         [](Machine& m) {
             auto& b = dynamic_cast<MBarrel&>(m);
             return formatString("$+ $+", b.getFluidName(), b.getFluidAmount());
         },
         "main:oil 42000"},
        {"main:pump", Record().text("main:water").i32(1000).i32(640).flag(true).i32(1).bytes,
         [](Machine& m) {
             // The pump has no slot count: its record starts straight with the fluid name, then
             // capacity, buffered amount, switch and energy.
             auto& p = dynamic_cast<MPump&>(m);
             return formatString("$+ $+ $+ $+ $+", p.getFluidName(), p.getCapacity(), p.getBufferedAmount(),
                                 p.isSwitchedOn(), p.getEnergy());
         },
         "main:water 1000 640 1 1"},
        {"main:oilRefinery",
         Record()
             .u32(3)
             .stack(capsule("main:oil", 500))
             .stack(ItemStack())
             .stack(battery(200))
             .flag(true)
             .i32(300)
             .i32(1000)
             .i32(900)
             .bytes,
         [](Machine& m) {
             // After three slots come the switch and the oil, petrol and energy ints; the 200 J
             // read from rechargeSlot shows the third stack is that slot.
             auto& r = dynamic_cast<MOilRefinery&>(m);
             return formatString("$+ $+ $+ $+ $+", r.isSwitchedOn(), r.getOilAmount(), r.getPetrolAmount(),
                                 r.getStoredEnergy(), batteryCharge(r.rechargeSlot()));
         },
         "1 300 1000 900 200"},
        {"main:crate", crate.bytes,
         [](Machine& m) {
             auto& c = dynamic_cast<MCrate&>(m);
             return formatString("$+ $+ $+ $+", c.getNumSlots(), describe(c.getStackInSlot(0)),
                                 describe(c.getStackInSlot(1)), describe(c.getStackInSlot(59)));
         },
         "60 main:coal 7 empty main:tinIngot 3"},
        {"main:ironPot",
         Record()
             .u32(3)
             .stack(item("main:coal", 4))
             .stack(blockStack("main:copperOre", 2))
             .stack(item("main:copperIngot"))
             .i32(1500)
             .i32(300)
             .i32(600)
             .i32(1200)
             .bytes,
         [](Machine& m) {
             // The pot's fields after three slots are temperature, progress, fuel current and fuel
             // batch; the second stack, copper ore, is the input slot.
             auto& p = dynamic_cast<MPot&>(m);
             return formatString("$+ $+ $+ $+ $+", p.getTemperature(), p.getProgress(), p.getFuelCurrent(),
                                 p.getFuelBatch(), describe(p.inputSlot()));
         },
         "1500 300 600 1200 main:copperOre 2"},
        {"main:chemicalReactor", reactor.bytes,
         [](Machine& m) {
             auto& r = dynamic_cast<MChemicalReactor&>(m);
             const auto& c = r.casingConnectors;
             return formatString("$+ $+ $+ $+ $+ $+/$+/$+/$+ $+", r.isSwitchedOn(), r.getTemperature(),
                                 r.getEnergyBuffer(), describe(r.getStackInSlot(0)), c.size(), int(c[0].type),
                                 int(c[0].dx), int(c[0].dy), int(c[0].dz), batteryCharge(r.getStackInSlot(1)));
         },
         "1 1400 25 main:coil 4 1 1/0/2/-1 2500"},
    };
}

}  // namespace

// Each kind gets its own cell, x stepping by 3 from -30, and must both report its field values and
// write back the very bytes it read.
TEST(MachineState, EveryMachineReadsItsRecordInFieldOrderAndWritesItBack) {
    GameWorld world;
    int x = -30;
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.block);
        std::shared_ptr<Machine> m = world.withState<Machine>(x, 5, 5, kind.block, kind.record);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(kind.report(*m), kind.expected);
        // Exact equality needs every value in the records to lie inside the machine's range, since
        // out-of-range values are clamped on reading.
        EXPECT_EQ(stateOf(*m), kind.record);
        x += 3;
    }
}

// The world takes a machine file that does not decode whole for damaged:
// what every machine writes must read back whole.
TEST(MachineState, EveryMachinesOwnStateDecodesWhole) {
    GameWorld world;
    std::vector<std::string> names;
    // assignBlockIds fills names with the registered blocks; only those that are IMachineBlocks
    // are checked.
    blockRegistry.assignBlockIds(names);
    int machines = 0;
    for (const std::string& name : names) {
        const auto* block = dynamic_cast<const IMachineBlock*>(blockRegistry.getBlockByName(name));
        if (block == nullptr) continue;
        SCOPED_TRACE(name);
        ++machines;
        // A null pointer and size 0 build the machine with its defaults; writing those out gives
        // that block's default record.
        const Bytes defaults = stateOf(*block->initMachine(*world, 0, 5, 5, nullptr, 0));
        if (defaults.empty()) continue;  // an empty content is never stored
        // The check is made just before the machine reads, so whole() reports on that read alone.
        MachineStateCheck check;
        EXPECT_EQ(stateOf(*block->initMachine(*world, 0, 5, 5, defaults.data(), defaults.size())), defaults);
        EXPECT_TRUE(check.whole());
    }
    EXPECT_GT(machines, 0);
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.block);
        const auto* block = dynamic_cast<const IMachineBlock*>(blockRegistry.getBlockByName(kind.block));
        ASSERT_NE(block, nullptr);
        MachineStateCheck check;
        block->initMachine(*world, 0, 5, 5, kind.record.data(), kind.record.size());
        EXPECT_TRUE(check.whole());
        // Dropping only the final byte leaves the last field one byte short, and that must count
        // as not whole.
        const Bytes cut(kind.record.begin(), kind.record.end() - 1);
        MachineStateCheck cutCheck;
        block->initMachine(*world, 0, 5, 5, cut.data(), cut.size());
        EXPECT_FALSE(cutCheck.whole()) << "a record cut short";
    }
}

TEST(MachineState, AMachineIsSavedToItsFileInItsChunksDirectory) {
    GameWorld world;
    // The crate at (-5, 3, 20) lies in the chunk at (-16, 0, 16), each coordinate rounded down to
    // a multiple of 16, which names the directory its file is read from.
    world.put(-5, 3, 20, "main:crate");
    auto crate = world.machine<MCrate>(-5, 3, 20);
    crate->setStackInSlot(4, item("main:stick", 9));
    world.tick();
    Bytes saved;
    ASSERT_TRUE(world->planner.read("chunks/x-16/y0/z16/machine_x-5_y3_z20.dat", world->dataManager, saved));
    EXPECT_EQ(saved, stateOf(*crate));
    // The saved bytes also rebuild a crate directly, with the stick back in slot 4.
    EXPECT_EQ(describe(MCrate(*world, -5, 3, 20, saved.data(), saved.size()).getStackInSlot(4)), "main:stick 9");
}

TEST(MachineState, EveryMachineComesBackFromDiskInANewWorld) {
    registerGame();
    TempDir dir;
    std::vector<Bytes> saved;
    const std::vector<Kind> all = kinds();
    {
        // The first world lives in this block, so closing it at the brace writes its files before
        // the second world opens the same directory.
        TestLocalWorld first(dir.path().string());
        first.loadCells(-32, -32, -32, 31, 31, 31);
        for (size_t i = 0; i < all.size(); ++i) {
            const int x = -30 + 3 * int(i);
            // The record is staged under the machine's file name before the block is put; x & ~15
            // rounds x down to its chunk (-30 to -32), and y and z 5 fall in chunk 0.
            first.planner.write(LocalWorld::machineFileName(x & ~15, 0, 0, x, 5, 5), all[i].record);
            first.put(-30 + 3 * int(i), 5, 5, all[i].block);
            ASSERT_NE(first.getMachine(-30 + 3 * int(i), 5, 5), nullptr);
        }
        // One tick runs the machines and stages their files; closing the
        // world writes them to disk.
        first.runTicks(1);
        // States are taken after the tick, so the second world is compared with what the first
        // world ran and wrote, not with the staged records.
        for (size_t i = 0; i < all.size(); ++i) saved.push_back(stateOf(*first.getMachine(-30 + 3 * int(i), 5, 5)));
    }
    TestLocalWorld second(dir.path().string());
    second.loadCells(-32, -32, -32, 31, 31, 31);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].block);
        // Putting the same block at the same cell in the new world brings up a machine whose state
        // must match the saved one.
        second.put(-30 + 3 * int(i), 5, 5, all[i].block);
        std::shared_ptr<Machine> back = second.getMachine(-30 + 3 * int(i), 5, 5);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(stateOf(*back), saved[i]);
    }
}

TEST(MachineState, ShortOrDamagedRecordsGiveDefaults) {
    GameWorld world;
    int y = -30;
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.block);
        y += 4;
        // An empty record gives the kind's defaults, which every damaged record below must write
        // back.
        const Bytes defaults = stateOf(*world.withState<Machine>(0, y, 5, kind.block, {}));
        // Fewer than 4 bytes, a negative slot count, a stack of an unknown
        // item: every value stays at its default.
        const Bytes three(kind.record.begin(), kind.record.begin() + 3);
        Bytes negative = kind.record;
        // Four 0xFF bytes read as a signed 32-bit count of -1 in either byte order.
        negative[0] = negative[1] = negative[2] = negative[3] = 0xFF;
        // A count of 2, then text naming an item that is not registered, then a single zero byte.
        Bytes unknown = Record().u32(2).text("main:noSuchItem").add(uint8_t(0)).bytes;
        // Only machines with slots begin with a count.
        const bool slotted = dynamic_cast<IInventory*>(world.machine<Machine>(0, y, 5).get()) != nullptr;
        int x = 0;
        for (const Bytes& damaged : slotted ? std::vector<Bytes>{three, negative, unknown} : std::vector<Bytes>{three}) {
            x += 3;
            EXPECT_EQ(stateOf(*world.withState<Machine>(x, y, 5, kind.block, damaged)), defaults);
        }
    }
}

TEST(MachineState, ARecordCutShortKeepsTheFieldsBeforeTheCut) {
    GameWorld world;
    const Bytes slots = Record().u32(3).stack(capsule("main:oil", 500)).stack(ItemStack()).stack(ItemStack()).bytes;
    Record fields;
    fields.bytes = slots;
    // fields starts as a copy of slots, so full is the slot bytes followed by a one-byte switch
    // and three ints: oil 300, petrol 1000, energy 900.
    const Bytes full = fields.flag(true).i32(300).i32(1000).i32(900).bytes;
    struct Case {
        size_t cut;
        const char* expected;  // switch oil petrol energy
    };
    // Right after the stacks, after the switch, in the middle of the petrol.
    for (const Case& c : {Case{slots.size(), "0 0 0 0"}, Case{slots.size() + 1, "1 0 0 0"},
                          Case{slots.size() + 7, "1 300 0 0"}, Case{full.size() - 1, "1 300 1000 0"}}) {
        SCOPED_TRACE(c.cut);
        // Seven bytes past the stacks keep the switch byte and the 4 oil bytes and split petrol
        // after 2, so oil reads 300 and petrol stays 0. x = cut - 40 gives each case its own cell.
        auto r = world.withState<MOilRefinery>(int(c.cut) - 40, 5, 5, "main:oilRefinery",
                                               Bytes(full.begin(), full.begin() + long(c.cut)));
        EXPECT_EQ(formatString("$+ $+ $+ $+", r->isSwitchedOn(), r->getOilAmount(), r->getPetrolAmount(),
                               r->getStoredEnergy()),
                  c.expected);
        // The stacks lie before every cut, so the 500 in the oil slot survives in each case.
        EXPECT_EQ(capsuleAmount(r->oilInputSlot()), 500);
    }
    // The lamp reads its 4 bytes whole or not at all.
    EXPECT_EQ(world.withState<MElectricLamp>(20, 5, 5, "main:electricLamp", {7, 0, 0})->getLitTicks(), 0);
}

TEST(MachineState, ValuesOutsideAMachinesRangeAreClampedOnReading) {
    GameWorld world;
    auto barrel = world.withState<MBarrel>(0, 5, 5, "main:steelBarrel",
                                           Record().u32(2).stack(ItemStack()).stack(ItemStack()).text("main:oil").i32(-5).bytes);
    EXPECT_EQ(barrel->getFluidAmount(), 0);
    auto accumulator = world.withState<MAccumulator>(3, 5, 5, "main:accumulator",
                                                     Record().u32(2).stack(ItemStack()).stack(ItemStack()).i32(1 << 30).bytes);
    // 1 << 30 is above the accumulator's capacity and reads as exactly that capacity.
    EXPECT_EQ(accumulator->getEnergy(), MAccumulator::capacity);
    auto pump = world.withState<MPump>(6, 5, 5, "main:pump", Record().text("main:water").i32(-1).i32(50).flag(true).i32(9).bytes);
    // Capacity -1 reads as 0, the buffered 50 also reads as 0, and energy 9 reads as 1.
    EXPECT_EQ(formatString("$+ $+ $+", pump->getCapacity(), pump->getBufferedAmount(), pump->getEnergy()), "0 0 1");
    // A name that is no fluid is no fluid chosen.
    auto stranger = world.withState<MBarrel>(9, 5, 5, "main:steelBarrel",
                                             Record().u32(2).stack(ItemStack()).stack(ItemStack()).text("main:lava").i32(10).bytes);
    EXPECT_EQ(stranger->getFluidName(), "");
    EXPECT_EQ(stranger->getFluidAmount(), 0);
}
