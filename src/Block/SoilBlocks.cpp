/*
 * Runs grass spreading on delayed signals. Dirt restarts its wait whenever it is placed or a
 * neighbour changes, and when the signal arrives it becomes grass if uncovered and beside grass.
 * Grass reverts only when the change came from above.
 */
#include "Block/SoilBlocks.h"

#include "Block/BlockRegistry.h"
#include "Item/ItemStack.h"
#include "World/LocalWorld.h"

Dirt::Dirt(std::string name) : BasicBlock(std::move(name), "Dirt", 90, "dirt") { digManually(); }

void Dirt::scheduleGrassCheck(LocalWorld& world, int x, int y, int z) {
    // Pending signals are cancelled first, so each new neighbour change pushes the check back
    // rather than adding another one.
    world.cancelSignals(x, y, z);
    world.sendSignal(x, y, z, grassCheckSignal, int(21600 + world.generateRandom() % 64800));
}

void Dirt::onNeighborUpdated(LocalWorld& world, int x, int y, int z, int) const { scheduleGrassCheck(world, x, y, z); }

void Dirt::onPlaced(LocalWorld& world, int x, int y, int z) const { scheduleGrassCheck(world, x, y, z); }

void Dirt::onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const {
    if (value != grassCheckSignal) return;
    // Covered dirt drops the check without rescheduling and waits for the next neighbour update.
    if (world.getBlockAt(x, y, z + 1)->isFullyOpaque()) return;
    // Only the four cells beside it at the same z count; no diagonals.
    static constexpr int offsets[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    for (const auto& [dx, dy] : offsets) {
        if (world.getBlockAt(x + dx, y + dy, z)->name == "main:grass") {
            world.setBlockAt(x, y, z, "main:grass", 0, true);
            return;
        }
    }
}

GrassBlock::GrassBlock(std::string name) : CubeBlock(std::move(name), "Grass", 90) {}

void GrassBlock::registerTextures(BlockAtlas& atlas) {
    top = atlas["grassTop"];
    side = atlas["grassSide"];
    bottom = atlas["dirt"];
}

BlockAtlas::Texture GrassBlock::getIcon() const { return side; }

void GrassBlock::getHarvestedStacks(LocalWorld&, int, int, int, std::vector<ItemStack>& stacks) const {
    stacks.push_back(blockRegistry.getBlockByName("main:dirt")->toItemStack(1));
}

bool GrassBlock::canManuallyDig() const { return true; }

void GrassBlock::onNeighborUpdated(LocalWorld& world, int x, int y, int z, int changedSide) const {
    // Side 5 is +z, the cell above; changes on other sides are ignored.
    if (changedSide != 5) return;
    if (world.getBlockAt(x, y, z + 1)->isFullyOpaque()) world.setBlockAt(x, y, z, "main:dirt", 0, true);
}

BlockAtlas::Texture GrassBlock::getTextureOnSide(int faceSide, uint8_t) const {
    if (faceSide == 5) return top;
    if (faceSide == 4) return bottom;
    return side;
}
