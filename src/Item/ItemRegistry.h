#pragma once
// The one place where item kinds are made and found, by name. Filled at
// start-up before any world exists and only looked up afterwards, from
// several threads at once: lookups never change the table.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Item/Item.h"

class ItemRegistry {
public:
    ItemRegistry() = default;
    ItemRegistry(const ItemRegistry&) = delete;
    ItemRegistry& operator=(const ItemRegistry&) = delete;

    // Makes a T from the name and the further arguments and keeps it under
    // the name. The returned kind may still have its stack size set.
    template <typename T, typename... Args>
    T& registerItem(std::string name, Args&&... args) {
        auto made = std::make_unique<T>(name, std::forward<Args>(args)...);
        T& kind = *made;
        add(std::move(name), std::move(made));
        return kind;
    }

    // The kind registered under the name, null for any other name.
    Item* getItemByName(std::string_view name) const;
    // The kind under the name when a stack made from the name alone is a
    // whole item (what a player may ask for by name); null for unknown names
    // and for "main:block", whose stacks need the block they carry.
    Item* getWholeItemByName(std::string_view name) const;

    // Every kind, in registration order.
    const std::vector<Item*>& allItems() const { return order; }

    // Registers the game's item table.
    void registerAllItems();
    // Frees every kind: no stack may be left.
    void shutdown();

    size_t size() const { return items.size(); }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    void add(std::string name, std::unique_ptr<Item> item);

    std::unordered_map<std::string, std::unique_ptr<Item>, NameHash, std::equal_to<>> items;
    std::vector<Item*> order;
};

// Destroyed at exit, which frees every kind: stacks must be gone by then.
extern ItemRegistry itemRegistry;
