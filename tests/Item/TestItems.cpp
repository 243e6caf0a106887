#include "TestItems.h"

#include "Item/ItemRegistry.h"
#include "TestContent.h"

namespace test {

const TestItems& testItems() {
    static PerTest<TestItems> items;
    return items.get([] {
        return TestItems{
            standInItems().coal,
            standInItems().iron,
            static_cast<StatelessItem&>(
                itemRegistry.registerItem<StatelessItem>("main:pebble", "Pebble").setMaxStackSize(64)),
            itemRegistry.registerItem<WearingTool>("main:testAxe", 8),
            itemRegistry.registerItem<Cell>("main:testCell", 5000),
            itemRegistry.registerItem<Flask>("main:testFlask"),
        };
    });
}

ItemStack wornAxe(int uses) {
    ItemStack axe(testItems().axe);
    for (int i = 0; i < uses; ++i) testItems().axe.wear(axe);
    return axe;
}

ItemStack chargedCell(int joules) {
    ItemStack cell(testItems().cell);
    testItems().cell.charge(cell, joules);
    return cell;
}

ItemStack filledFlask(const std::string& fluid, int amount) {
    ItemStack flask(testItems().flask);
    testItems().flask.fill(flask, fluid, amount);
    return flask;
}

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
