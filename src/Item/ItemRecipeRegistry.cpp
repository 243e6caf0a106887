/*
 * Owns the recipes in id order, refuses malformed ones at registration, and answers lookups by id
 * and filtered searches.
 */
#include "Item/ItemRecipeRegistry.h"

#include "Core/Format.h"
#include "Core/Log.h"

void ItemRecipeRegistry::add(std::unique_ptr<ItemRecipe> recipe) {
    const ItemRecipe::Identity& identity = recipe->identity;
    // Crashing here means that every stored recipe has a real output and only non-empty inputs.
    if (identity.output.isEmpty()) crash(formatString("Recipe $+ has no output", identity.id));
    for (const ItemStack& input : identity.inputs) {
        if (input.isEmpty()) crash(formatString("Recipe $+ has an empty input", identity.id));
    }
    recipes.push_back(std::move(recipe));
}

ItemRecipe* ItemRecipeRegistry::getRecipeByID(unsigned int id) const {
    // Ids arrive from outside, so an id out of range gives null instead of indexing past the end.
    return id < recipes.size() ? recipes[id].get() : nullptr;
}

std::vector<ItemRecipe*> ItemRecipeRegistry::search(ItemRecipe::Level level, std::string query) const {
    std::vector<ItemRecipe*> found;
    for (const auto& recipe : recipes) {
        // Levels compare as numbers: a ConstructionTable search also returns every Inventory
        // recipe.
        if (int(recipe->identity.level) <= int(level) && recipe->matchesQuery(query)) found.push_back(recipe.get());
    }
    return found;
}

void ItemRecipeRegistry::shutdown() { recipes.clear(); }
