// The electric drill, the battery and the coil.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "GameItems.h"
#include "Item/Battery.h"
#include "Item/Coil.h"
#include "Item/ElectricDrill.h"
#include "Machine/IElectricMachine.h"
#include "Presentation/ToolTip.h"

using test::item;

namespace {

// The charge must be accepted in full, so each starting charge has to fit the item's capacity.
ItemStack charged(const std::string& name, int joules) {
    ItemStack stack = item(name);
    EXPECT_EQ(dynamic_cast<IEnergyContainingItem&>(*stack.getItem()).pushEnergy(stack, joules), joules);
    return stack;
}

// Reads the item's int state directly, which is the stored charge in joules.
int stored(const ItemStack& stack) { return dynamic_cast<const StatefulItem<int>&>(*stack.getItem()).readState(stack); }

std::string tipLine(const ItemStack& stack) {
    ToolTip tip;
    stack.getItem()->getExtraToolTipLines(stack, tip);
    // The result is "?" unless there is exactly one extra line.
    return tip.lines.size() == 1 ? tip.lines[0].text : "?";
}

// An energy source with a fixed store that records the faces asked.
class Source : public IElectricMachine {
public:
    explicit Source(int joules) : joules(joules) {}
    bool canConnectElectricWire(int) override { return true; }
    // Gives at most what is left in the store and records each side that is asked.
    int drainEnergy(int side, int amount) override {
        sides.push_back(side);
        const int given = std::min(amount, joules);
        joules -= given;
        return given;
    }
    int joules;
    std::vector<int> sides;
};

}  // namespace

TEST(ElectricItems, BatteriesAndDrillsStoreWithinTheirCapacity) {
    struct Case {
        const char* kind;
        int start, push, accepted, pull, taken, left;
    };
    // The battery holds 5000 J and the drill 20000 J. From 4000, a push of 2000 is cut to 1000,
    // and a pull of 4500 then leaves 500. A drill with 300 J gives only 300 of the 500 asked.
    // Negative amounts move nothing and leave the charge as it was.
    for (const Case& c : {Case{"main:battery", 0, 6000, 5000, 0, 0, 5000},
                          Case{"main:battery", 0, 0, 0, 10, 0, 0},
                          Case{"main:battery", 4000, 2000, 1000, 4500, 4500, 500},
                          Case{"main:electricDrill", 0, 30000, 20000, 0, 0, 20000},
                          Case{"main:electricDrill", 300, 0, 0, 500, 300, 0},
                          Case{"main:electricDrill", 100, -5, 0, -5, 0, 100}}) {
        SCOPED_TRACE(std::string(c.kind) + " from " + std::to_string(c.start));
        ItemStack stack = charged(c.kind, c.start);
        auto& energy = dynamic_cast<IEnergyContainingItem&>(*stack.getItem());
        EXPECT_EQ(energy.pushEnergy(stack, c.push), c.accepted);
        EXPECT_EQ(energy.pullEnergy(stack, c.pull), c.taken);
        EXPECT_EQ(stored(stack), c.left);
    }
    EXPECT_EQ(tipLine(item("main:electricDrill")), "0/20000 J");
    EXPECT_EQ(tipLine(charged("main:battery", 1234)), "1234/5000 J");
}

TEST(ElectricItems, IconsShowTheCharge) {
    auto& drill = dynamic_cast<ElectricDrill&>(*item("main:electricDrill").getItem());
    auto& battery = dynamic_cast<Battery&>(*item("main:battery").getItem());
    struct Case {
        int joules, drillColumn;
    };
    // The drill column rises one step per 2500 J, to 8 at 20000: 2499 gives 0 and 12499 gives 4.
    // The battery rises one row per 625 J: 624 gives 0, and 3000 gives 4 (4.8 rounded down).
    for (const Case& c : {Case{0, 0}, Case{2499, 0}, Case{2500, 1}, Case{12499, 4}, Case{20000, 8}}) {
        EXPECT_EQ(drill.chargeColumnHeight(charged("main:electricDrill", c.joules)), c.drillColumn) << c.joules;
    }
    for (const Case& c : {Case{0, 0}, Case{624, 0}, Case{625, 1}, Case{3000, 4}, Case{5000, 8}}) {
        EXPECT_EQ(battery.chargedRows(charged("main:battery", c.joules)), c.drillColumn) << c.joules;
    }
}

// Stacks merge only when both are empty and of the same kind.
TEST(ElectricItems, OnlyEmptyBatteriesAndDrillsMatch) {
    for (const char* kind : {"main:battery", "main:electricDrill"}) {
        Item& it = *item(kind).getItem();
        EXPECT_TRUE(it.canMerge(item(kind), item(kind))) << kind;
        EXPECT_FALSE(it.canMerge(item(kind), charged(kind, 1))) << kind;
        EXPECT_FALSE(it.canMerge(charged(kind, 1), item(kind))) << kind;
        EXPECT_FALSE(it.canMerge(item(kind), item("main:coil"))) << kind;
    }
}

// The drill's power of 100 against stone, whose hardness is 200, makes two ticks of digging. A
// harvest spends the single joule, drops the stone, and leaves a drill that cannot dig.
TEST(ElectricItems, TheDrillDigsAnythingInTwoTicksForOneJoule) {
    test::GameWorld world;
    world->put(0, 0, 0, "main:stone");
    world->put(1, 0, 0, "main:sand");
    Block& stone = *blockRegistry.getBlockByName("main:stone");
    Block& sand = *blockRegistry.getBlockByName("main:sand");

    ItemStack empty = item("main:electricDrill");
    auto& drill = dynamic_cast<ElectricDrill&>(*empty.getItem());
    EXPECT_FALSE(drill.canDig(empty, sand)) << "not even what a hand digs";

    ItemStack one = charged("main:electricDrill", 1);
    EXPECT_TRUE(drill.canDig(one, stone));
    const float power = drill.getPowerAgainst(one, stone);
    EXPECT_EQ(power, 100.0f);
    EXPECT_EQ(power + power, stone.hardness) << "two ticks";
    drill.harvest(one, *world, 0, 0, 0);
    EXPECT_EQ(world->nameAt(0, 0, 0), "main:air");
    EXPECT_EQ(stored(one), 0);
    EXPECT_FALSE(drill.canDig(one, sand));
    EXPECT_EQ(world.takeDrops(), std::vector<std::string>{"main:stone 1"});
}

TEST(ElectricItems, BatteryAndCoilInTheReactor) {
    auto& battery = dynamic_cast<Battery&>(*item("main:battery").getItem());
    auto& coil = dynamic_cast<Coil&>(*item("main:coil").getItem());

    // The battery is 1000 J short of full, so it draws 1000 from side 2 of the 3000 J source in
    // one call. Once full, it makes no further call.
    ItemStack cell = charged("main:battery", 4000);
    Source input(3000);
    battery.rechargeFrom(cell, &input, 2);
    EXPECT_EQ(stored(cell), 5000);
    EXPECT_EQ(input.joules, 2000);
    EXPECT_EQ(input.sides, std::vector<int>{2});
    battery.rechargeFrom(cell, &input, 2);
    EXPECT_EQ(input.sides.size(), 1u) << "a full battery asks for nothing";
    ItemStack keeps = charged("main:battery", 10);
    battery.rechargeFrom(keeps, nullptr, 0);
    EXPECT_EQ(stored(keeps), 10) << "no energy input";

    // Five coils with 3 J to be had: 3 J drained, 60 K.
    int available = 3, asked = 0, heat = 0;
    // The drain callback is asked for one joule per coil in the stack (5 here), and is given 3.
    // The heat callback adds up every temperature rise it reports.
    coil.heat(item("main:coil", 5),
              [&](int wanted) {
                  asked = wanted;
                  const int given = std::min(wanted, available);
                  available -= given;
                  return given;
              },
              [&](int kelvin) { heat += kelvin; });
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(heat, 60);

    // Each description line ends with a newline, with the battery's two lines followed by the
    // coil's three.
    std::ostringstream text;
    battery.describeInChemicalReactor(cell, text);
    coil.describeInChemicalReactor(item("main:coil"), text);
    EXPECT_EQ(text.str(),
              "Powers electric components in reactor.\nAutomatically recharges from energy input.\n"
              "Heats up the reactor.\nA battery must be in the reactor.\nDrains 1 J/t per coil.\n");
}
