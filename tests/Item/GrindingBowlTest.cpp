// The grinding bowl: twenty grinds per item, blocked outputs, its slots and
// its state bytes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameItems.h"
#include "Machine/MGrindingBowl.h"

using test::blockStack;
using test::describe;
using test::item;

namespace {

// Builds the bowl from bytes holding a two-stack list, input then output, followed by the progress
// as int32, the same layout serializeState writes.
std::shared_ptr<MGrindingBowl> bowl(test::GameWorld& world, ItemStack input, ItemStack output = ItemStack(),
                                    int progress = 0) {
    const Bytes state = serialize(std::vector<ItemStack>{std::move(input), std::move(output)}, int32_t(progress));
    auto made = world.withState<MGrindingBowl>(0, 0, 0, "main:grindingBowl", state);
    EXPECT_NE(made, nullptr);
    return made;
}

}  // namespace

TEST(GrindingBowl, TwentyGrindsMakeOneOutput) {
    test::GameWorld world;
    auto grinder = bowl(world, blockStack("main:diamondOreX", 3));
    // Each grind on a groundable input adds 1 to progress, and the output stays empty until the
    // 20th.
    for (int i = 1; i <= 19; ++i) {
        grinder->grind();
        EXPECT_EQ(grinder->getProgress(), i);
        EXPECT_TRUE(grinder->outputSlot().isEmpty());
    }
    // The 20th grind turns one ore into one diamond and resets progress; 40 more grinds finish the
    // other two ores.
    grinder->grind();
    EXPECT_EQ(grinder->getProgress(), 0);
    EXPECT_EQ(describe(grinder->outputSlot()), "main:diamond 1");
    EXPECT_EQ(describe(grinder->inputSlot()), "main:diamondOreX 2");
    for (int i = 0; i < 40; ++i) grinder->grind();
    EXPECT_EQ(describe(grinder->outputSlot()), "main:diamond 3");
    EXPECT_TRUE(grinder->inputSlot().isEmpty());
    // With the input empty a grind leaves progress at 0.
    grinder->grind();
    EXPECT_EQ(grinder->getProgress(), 0);
}

TEST(GrindingBowl, GrindsThatCannotProduceChangeNothing) {
    struct Case {
        const char* what;
        ItemStack input;
        ItemStack output;
    };
    const std::vector<Case> cases = {
        {"empty", ItemStack(), ItemStack()},
        {"no grinding output", item("main:stick", 4), ItemStack()},
        {"a block without one", blockStack("main:stone", 4), ItemStack()},
        {"output of another kind", blockStack("main:coalOre", 4), item("main:diamond")},
        {"output full", blockStack("main:coalOre", 4), item("main:coal", 256)},
    };
    // Each case gets a fresh world and a saved progress of 7; after 25 grinds, more than the 20 a
    // product needs, progress and both slots must be exactly as loaded, so a grind that cannot
    // produce neither counts nor resets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameWorld world;
        auto grinder = bowl(world, c.input, c.output, 7);
        for (int i = 0; i < 25; ++i) grinder->grind();
        EXPECT_EQ(grinder->getProgress(), 7);
        EXPECT_EQ(describe(grinder->inputSlot()), describe(c.input));
        EXPECT_EQ(describe(grinder->outputSlot()), describe(c.output));
    }
}

TEST(GrindingBowl, SlotsAndStateBytes) {
    test::GameWorld world;
    auto grinder = bowl(world, blockStack("main:coalOre", 5), item("main:coal", 2), 12);
    EXPECT_TRUE(grinder->isAllowedStackInSlot(0, item("main:stick")));
    // The output slot refuses an item but accepts an empty stack, so it can be emptied but not
    // filled from outside.
    EXPECT_FALSE(grinder->isAllowedStackInSlot(1, item("main:coal")));
    EXPECT_TRUE(grinder->isAllowedStackInSlot(1, ItemStack()));

    Bytes written;
    grinder->serializeState(written);
    EXPECT_EQ(written, serialize(std::vector<ItemStack>{blockStack("main:coalOre", 5), item("main:coal", 2)}, int32_t(12)));

    // Clearing the output leaves progress at 12, while setting the input, even to the same 5 ores
    // it already held, restarts it at 0.
    grinder->setStackInSlot(1, ItemStack());
    EXPECT_EQ(grinder->getProgress(), 12) << "taking the output keeps the progress";
    grinder->setStackInSlot(0, blockStack("main:coalOre", 5));
    EXPECT_EQ(grinder->getProgress(), 0) << "a new input restarts";

    // Damaged or odd states.
    Bytes damaged = written;
    // A single changed byte makes the bowl drop the state, starting with an empty input and no
    // progress.
    damaged[4] = 'x';
    MGrindingBowl broken(*world, 0, 0, 0, damaged.data(), damaged.size());
    EXPECT_TRUE(broken.inputSlot().isEmpty());
    EXPECT_EQ(broken.getProgress(), 0);
    // A one-stack list still yields two slots with the missing output left empty, and the progress
    // of -4 is read as 0.
    const Bytes oneSlot = serialize(std::vector<ItemStack>{item("main:stick")}, int32_t(-4));
    MGrindingBowl shortList(*world, 0, 0, 0, oneSlot.data(), oneSlot.size());
    EXPECT_EQ(shortList.getNumSlots(), 2);
    EXPECT_EQ(describe(shortList.inputSlot()), "main:stick 1");
    EXPECT_EQ(shortList.getProgress(), 0) << "a progress out of range is clamped";
}
