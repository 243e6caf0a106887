#include "StandInItems.h"

#include "Item/ItemRegistry.h"
#include "TestContent.h"

namespace test {

const StandInItems& standInItems() {
    static PerTest<StandInItems> items;
    return items.get([] {
        return StandInItems{
            itemRegistry.registerItem<StatelessItem>("test:coal", "Coal"),
            itemRegistry.registerItem<StatelessItem>("test:ironIngot", "Iron Ingot"),
        };
    });
}

// Each call goes through standInItems(), so the kinds exist before the stack is made.
ItemStack coal(int count) { return ItemStack(standInItems().coal, count); }
ItemStack iron(int count) { return ItemStack(standInItems().iron, count); }

}  // namespace test
