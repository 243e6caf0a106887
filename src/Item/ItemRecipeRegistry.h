#pragma once
// Every crafting recipe under its numeric id (its index here). Ids travel in
// controller commands, so client and server must register the same recipes
// in the same order. Filled once at start-up after the blocks and items,
// read-only while the game runs, emptied at exit.
#include <memory>
#include <string>
#include <vector>

#include "Item/ItemRecipe.h"

class ItemRecipeRegistry {
public:
    ItemRecipeRegistry() = default;
    ItemRecipeRegistry(const ItemRecipeRegistry&) = delete;
    ItemRecipeRegistry& operator=(const ItemRecipeRegistry&) = delete;

    // Appends a recipe of class R with the next id.
    template <typename R, typename... Inputs>
    R& registerRecipe(ItemRecipe::Level level, ItemStack output, Inputs... inputs) {
        ItemRecipe::Identity identity;
        identity.id = uint32_t(recipes.size());
        identity.level = level;
        identity.output = std::move(output);
        (identity.inputs.push_back(std::move(inputs)), ...);
        auto recipe = std::make_unique<R>(std::move(identity));
        R& made = *recipe;
        add(std::move(recipe));
        return made;
    }

    // The game's recipe table. Needs the block and item registries filled.
    void registerAllRecipies();
    // Null for an id that is not below the number of recipes.
    ItemRecipe* getRecipeByID(unsigned int id) const;
    // Every recipe of at most `level` that matches the query, in id order.
    std::vector<ItemRecipe*> search(ItemRecipe::Level level, std::string query) const;
    size_t size() const { return recipes.size(); }
    // Deletes every recipe; called once at exit.
    void shutdown();

private:
    void add(std::unique_ptr<ItemRecipe> recipe);

    std::vector<std::unique_ptr<ItemRecipe>> recipes;
};

extern ItemRecipeRegistry itemRecipeRegistry;
