#pragma once
// One kind of item, shared by every stack of that kind. Kinds are made by the
// item registry, never changed after registration and read from several
// threads, so every operation is const.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "Core/Serial.h"
#include "Item/ItemStack.h"

class GraphicsContext;
class LocalWorld;
class Player;
class ToolTip;
class WorldRenderer;

class Item {
public:
    explicit Item(std::string name);
    virtual ~Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // The per-stack state. A stack handed to these belongs to this kind.
    virtual void serializeState(Bytes& out, const ItemStack& stack) const = 0;
    // Reads the state from the front of the bytes into `stack`; returns the
    // bytes consumed, 0 when the bytes hold no valid state for this kind.
    virtual uint64_t deserializeState(const uint8_t* bytes, uint64_t length, ItemStack& stack) const = 0;
    // Makes the destination's state a copy of the source's; a source without
    // state leaves the destination's state alone.
    virtual void copyState(ItemStack& destination, const ItemStack& source) const = 0;
    virtual void destroyState(void* state) const = 0;
    virtual bool isStateEqual(const ItemStack& a, const ItemStack& b) const = 0;

    // Drawing belongs to the client; kinds fill these in with the renderer.
    // The GUI icon in the 8 x 8 square at (x, y).
    virtual void draw(GraphicsContext& ctx, int x, int y, const ItemStack& stack) const;
    // The dropped-item model at `position`, relative to the eye.
    virtual void draw3D(GraphicsContext& ctx, WorldRenderer& display, glm::vec3 position, const ItemStack& stack) const;

    // The player used `stack` (their own slot) on face `side` of the cell.
    virtual void onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const;
    virtual std::string getDisplayName(const ItemStack& stack) const = 0;
    virtual void getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const;
    // Whether b's items may be added to a (asked of a's kind).
    virtual bool canMerge(const ItemStack& a, const ItemStack& b) const;
    // What grinding one item of the stack yields; empty by default.
    virtual ItemStack getGrindingOutput(const ItemStack& stack) const;
    // The light one carried item gives off.
    virtual glm::vec3 getGlowColor(const ItemStack& stack) const;

    int getMaxStackSize() const { return maxStackSize; }
    // Registration only. Must lie in 1..ItemStack::maxCount.
    Item& setMaxStackSize(int size);

    // "main:" and an identifier; also the first field of the stack byte form.
    const std::string name;

protected:
    // The raw state pointer of a stack, for the state operations of kinds.
    static void*& stateOf(ItemStack& stack) { return stack.state; }
    static const void* stateOf(const ItemStack& stack) { return stack.state; }
    // Ends the program when `stack` is not a stack of this kind: a state
    // reached through the wrong kind would be read as the wrong type.
    void requireOwnStack(const ItemStack& stack) const;

private:
    int maxStackSize = ItemStack::maxCount;
};
