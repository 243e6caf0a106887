// Registration and lookups of item kinds by name.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Item/ItemRegistry.h"
#include "Item/StatelessItem.h"
#include "TestItems.h"

using test::testItems;

// Lookups match the registered name exactly. A bare name without its prefix, a case change or a
// trailing space finds nothing, and so do the empty name and a bare prefix.
TEST(ItemRegistry, LooksKindsUpByTheirFullName) {
    // testItems() puts the test kinds into the global itemRegistry; each test that looks them up
    // calls it first.
    testItems();
    Item* coal = itemRegistry.getItemByName("test:coal");
    ASSERT_NE(coal, nullptr);
    EXPECT_EQ(coal->name, "test:coal");
    // The display name is asked of a stack, here a one-item stack of the kind.
    EXPECT_EQ(coal->getDisplayName(ItemStack(*coal)), "Coal");
    EXPECT_EQ(coal->getMaxStackSize(), 256);
    EXPECT_EQ(itemRegistry.getItemByName("main:testAxe")->getMaxStackSize(), 1);
    EXPECT_EQ(itemRegistry.getItemByName("main:pebble")->getMaxStackSize(), 64);

    // Kept so the loop can show that failed lookups register nothing.
    size_t size = itemRegistry.size();
    for (const char* unknown : {"coal", "", "main:", "test:coal ", "test:Coal"}) {
        EXPECT_EQ(itemRegistry.getItemByName(unknown), nullptr) << "'" << unknown << "'";
    }
    EXPECT_EQ(itemRegistry.size(), size) << "a lookup never adds a name";
}

TEST(ItemRegistry, RegistrationReturnsTheKindForFurtherSetUp) {
    // A registry of its own, so names added here do not reach the global itemRegistry.
    ItemRegistry registry;
    // registerItem returns the new kind by reference, so its settings can be changed after
    // registration and lookups see them.
    StatelessItem& upgrade = registry.registerItem<StatelessItem>("main:speedUpgrade", "Speed upgrade");
    upgrade.setMaxStackSize(64);
    EXPECT_EQ(registry.getItemByName("main:speedUpgrade"), &upgrade);
    EXPECT_EQ(registry.getItemByName("main:speedUpgrade")->getMaxStackSize(), 64);
    EXPECT_EQ(itemRegistry.getItemByName("main:speedUpgrade"), nullptr) << "registries are separate";
}

// Registration aborts on a duplicate name, an empty name, a name with an embedded NUL and a stack
// size above 256. The NUL name is built with an explicit length so the NUL is kept. The byte form
// ends names at a 0 byte and keeps the count in one byte.
TEST(ItemRegistryDeathTest, RefusesNamesThatCannotBeStored) {
    ItemRegistry registry;
    registry.registerItem<StatelessItem>("test:coal", "Coal");
    EXPECT_DEATH(registry.registerItem<StatelessItem>("test:coal", "Coal again"), "");
    EXPECT_DEATH(registry.registerItem<StatelessItem>("", "Nameless"), "");
    EXPECT_DEATH(registry.registerItem<StatelessItem>(std::string("main:a\0b", 8), "Broken"), "");
    EXPECT_DEATH(registry.registerItem<StatelessItem>("main:big", "Big").setMaxStackSize(257), "");
}

// Eight threads each do 20000 lookups over known and unknown names, each starting at its own
// offset. A wrong hit, a wrong miss or a kind with another name counts as a failure, and the
// registry size must not change.
TEST(ItemRegistry, ConcurrentLookupsAfterRegistration) {
    testItems();
    const std::vector<std::string> names = {"test:coal", "test:ironIngot", "main:testAxe", "main:unknown", "",
                                            "test:coal2", "main:pebble"};
    size_t size = itemRegistry.size();
    // Atomic because every thread adds to it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const std::string& name = names[(i + t) % names.size()];
                Item* item = itemRegistry.getItemByName(name);
                bool known = name == "test:coal" || name == "test:ironIngot" || name == "main:testAxe" ||
                             name == "main:pebble";
                if ((item != nullptr) != known || (item != nullptr && item->name != name)) ++wrong;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(itemRegistry.size(), size);
}
