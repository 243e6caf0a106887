#pragma once
// A crafting recipe: a fixed list of input stacks turned into one output
// stack, offered at a crafting place of at least its level. Recipes are made
// once at start-up by the recipe registry and never change.
//
// A slot stack S matches an input I when I's kind accepts it
// (Item::canMerge(I, S)): the same kind, and for block items the same block;
// tools match whatever their wear, batteries, drills and capsules only when
// empty. A slot S can take the output O when S's kind accepts O.
#include <cstdint>
#include <string>
#include <vector>

#include "Item/ItemStack.h"

class IInventory;

class ItemRecipe {
public:
    // Where a recipe can be made; a place offers every recipe up to its own level.
    enum class Level : int32_t { Inventory = 0, ConstructionTable = 1, EngineeringTable = 2 };

    struct Identity {
        uint32_t id = 0;  // index in the registry; names the recipe on the network
        Level level = Level::Inventory;
        ItemStack output;
        std::vector<ItemStack> inputs;  // distinct kinds, each with its count
    };

    explicit ItemRecipe(Identity identity) : identity(std::move(identity)) {}
    virtual ~ItemRecipe() = default;

    // Whether `source` holds every input and `target` can take the output now
    // (judged before any input is taken, also when both are one inventory).
    bool canBeMade(IInventory& source, IInventory& target) const;
    // Takes the inputs out of `source` and puts the output into `target`.
    // Checks nothing: callers ask canBeMade first, in the same tick.
    void make(IInventory& source, IInventory& target) const;
    // Whether the lower-cased query is empty or found in the display name of
    // an input or of the output.
    bool matchesQuery(std::string query) const;

    // The same two steps for any inputs and output, so that a machine can
    // craft a copy of a recipe over its own slot ranges.
    static bool canBeMade(const std::vector<ItemStack>& inputs, const ItemStack& output, IInventory& source,
                          IInventory& target);
    static void make(const std::vector<ItemStack>& inputs, const ItemStack& output, IInventory& source,
                     IInventory& target);

    const Identity identity;
};
