#include "Item/ItemRegistry.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "Item/BlockItemState.h"
#include "Item/FuelRules.h"
#include "Item/ItemRecipeRegistry.h"
#include "Item/MaceratorRules.h"
#include "Item/SmeltingRules.h"
#include "Item/StatefulItem.h"

ItemRegistry itemRegistry;
// The recipes and rules hold stacks, which need their kinds until they are
// gone. Objects of one file are destroyed in reverse order, so defining these
// after the item registry makes them go first at exit, shut down or not.
ItemRecipeRegistry itemRecipeRegistry;
FuelRuleRegistry fuelRuleRegistry;
SmeltingRuleRegistry smeltingRuleRegistry;
MaceratorRuleRegistry maceratorRuleRegistry;

void ItemRegistry::shutdown() {
    order.clear();
    items.clear();
}

Item* ItemRegistry::getItemByName(std::string_view name) const {
    auto found = items.find(name);
    return found == items.end() ? nullptr : found->second.get();
}

Item* ItemRegistry::getWholeItemByName(std::string_view name) const {
    Item* item = getItemByName(name);
    // Any kind whose state is a carried block: its stacks mean nothing without one.
    return dynamic_cast<StatefulItem<BlockItemState>*>(item) != nullptr ? nullptr : item;
}

void ItemRegistry::add(std::string name, std::unique_ptr<Item> item) {
    // The name is written into stack byte forms, NUL-terminated.
    if (name.empty() || name.find('\0') != std::string::npos) {
        crash(formatString("Item name '$+' cannot be registered", name));
    }
    if (item->name != name) {
        crash(formatString("Item '$+' registered under the name '$+'", item->name, name));
    }
    Item* kind = item.get();
    if (!items.try_emplace(name, std::move(item)).second) {
        crash(formatString("Item '$+' registered twice", name));
    }
    order.push_back(kind);
}
