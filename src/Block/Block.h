#pragma once
// The interface of one kind of block. There is exactly one object per kind,
// made by the block registry and shared by every world and thread; it never
// changes after registration. A cell stores only a world-local block id and a
// meta byte, and everything that depends on the kind runs through the virtual
// operations below, which get the cell's coordinates (and meta, world or player
// where they need them).
//
// Sides: 0 −x, 1 +x, 2 −y, 3 +y, 4 −z (below), 5 +z (above); the opposite of
// side s is s ^ 1. z is the vertical axis.
//
// Operations that worker threads call (render, getLightColor,
// getBackgroundSound, isFullyOpaque, concealsFluidBelow, getIcon) must depend
// only on their arguments and the block's fixed fields.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "Block/BoundingBox.h"
#include "Presentation/BlockAtlas.h"

class ChunkRenderer;
class World;
class LocalWorld;
class Player;
class ItemStack;
class MovementPhysics;
class Sound;

class Block {
public:
    Block(std::string name, std::string displayName, float hardness);
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    virtual ~Block();

    // Appends the cell's mesh to the renderer's lists; x, y, z are the cell's
    // coordinates inside the chunk being meshed (0..15). Worker threads.
    virtual void render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const = 0;
    // True when render draws nothing for a cell whose six neighbours are all
    // fully opaque: the mesher then leaves such cells out.
    virtual bool isHiddenWhenEnclosed() const;
    // Looks the kind's texture names up in the atlas and keeps the records.
    // Called once by the registry right after construction.
    virtual void registerTextures(BlockAtlas& atlas) = 0;
    // Ray test against the collision boxes; on a hit writes the side of the
    // face hit. The direction need not be of unit length.
    virtual bool isIntersectedBy(World& world, int x, int y, int z, const glm::dvec3& origin,
                                 const glm::vec3& direction, int& side) const;
    // Box test against the collision boxes; touching boxes intersect.
    virtual bool isIntersectedBy(World& world, int x, int y, int z, const BoundingBox<double>& box) const;
    // A player used the face `side` of the cell: by default the held item's use.
    virtual void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const;
    // The texture shown for the block as an item.
    virtual BlockAtlas::Texture getIcon() const = 0;
    // Appends what breaking the cell drops: by default one item of this block.
    virtual void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const;
    virtual bool canManuallyDig() const;
    // True when the block fills its cell and hides every face touching it.
    virtual bool isFullyOpaque() const = 0;
    // Colour of the light the cell gives off; (0, 0, 0) for none.
    virtual glm::vec3 getLightColor(uint8_t meta) const;
    virtual bool concealsFluidBelow() const;
    // The neighbour on `side` of this cell changed.
    virtual void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const;
    virtual ItemStack getGrindingOutput() const;
    // The cell was just set to this block (with notification).
    virtual void onPlaced(LocalWorld& world, int x, int y, int z) const;
    // A signal sent with LocalWorld::sendSignal to this cell fell due.
    virtual void onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const;
    // Appends the collision boxes in world coordinates; by default the unit
    // box of the cell.
    virtual void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const;
    // Whether a placed block may overwrite this one.
    virtual bool canReplaceWithPlacedBlock() const;
    // Whether the player may place this block at the cell; may choose the
    // new cell's meta (it starts at 0).
    virtual bool canPlace(World& world, Player& player, int x, int y, int z, uint8_t& meta) const;
    // Whether the block at x, y, z claims the cell x2, y2, z2.
    virtual bool isProtectorOf(World& world, int x, int y, int z, int x2, int y2, int z2) const;
    virtual bool canBreak(World& world, int x, int y, int z) const;
    virtual MovementPhysics& getPlayerMovementPhysicsInside() const;
    virtual Sound& getBackgroundSound(uint8_t meta) const;

    // The name after its first ':' (the whole name without one).
    std::string getPureName() const;
    bool isPrefixed(const std::string& text) const;
    bool isSuffixed(const std::string& text) const;
    // Sets the item that grinding the block yields; returns the block itself.
    Block& grindsTo(const std::string& itemName);
    // A stack of `count` "main:block" items carrying this block.
    ItemStack toItemStack(int count) const;

    std::string grindingOutputName;
    const std::string name;
    const std::string displayName;
    const float hardness;
};
