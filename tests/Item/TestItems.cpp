#include "TestItems.h"

#include "Item/ItemRegistry.h"
#include "TestContent.h"

namespace test {

const TestItems& testItems() {
    static PerTest<TestItems> items;
    return items.get([] {
        return TestItems{
        itemRegistry.registerItem<StatelessItem>("test:coal", "Coal"),
        itemRegistry.registerItem<StatelessItem>("test:ironIngot", "Iron Ingot"),
        static_cast<StatelessItem&>(
            itemRegistry.registerItem<StatelessItem>("main:pebble", "Pebble").setMaxStackSize(64)),
        itemRegistry.registerItem<WearingTool>("main:testAxe", 8),
        itemRegistry.registerItem<Cell>("main:testCell", 5000),
        itemRegistry.registerItem<Flask>("main:testFlask"),
        };
    });
}

ItemStack coal(int count) { return ItemStack(testItems().coal, count); }
ItemStack iron(int count) { return ItemStack(testItems().iron, count); }

}  // namespace test

void PrintTo(const ItemStack& stack, std::ostream* out) {
    if (stack.isEmpty()) {
        *out << "(empty)";
        return;
    }
    Bytes bytes = serialize(stack);
    *out << stack.getCount() << " " << stack.getItem()->name << " [";
    for (uint8_t byte : bytes) *out << " " << int(byte);
    *out << " ]";
}
