#include "Item/ItemRegistry.h"

#include "Core/Format.h"
#include "Core/Log.h"

ItemRegistry itemRegistry;

Item* ItemRegistry::getItemByName(std::string_view name) const {
    auto found = items.find(name);
    return found == items.end() ? nullptr : found->second.get();
}

void ItemRegistry::add(std::string name, std::unique_ptr<Item> item) {
    // The name is written into stack byte forms, NUL-terminated.
    if (name.empty() || name.find('\0') != std::string::npos) {
        crash(formatString("Item name '$+' cannot be registered", name));
    }
    if (item->name != name) {
        crash(formatString("Item '$+' registered under the name '$+'", item->name, name));
    }
    if (!items.try_emplace(name, std::move(item)).second) {
        crash(formatString("Item '$+' registered twice", name));
    }
}

void ItemRegistry::registerAllItems() {
    // The game's item table is registered here once its kinds exist.
}
