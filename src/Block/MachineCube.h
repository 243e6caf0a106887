#pragma once
// The common part of the cube-shaped machine blocks: textures looked up once
// in a fixed order, digging by hand, the screwdriver turn of blocks with a
// facing, the window of the cell's machine and the drop of its contents.
#include <string>
#include <vector>

#include "Block/CubeBlock.h"
#include "Block/MachineBlockMixin.h"
#include "Block/MachineContents.h"
#include "Block/MachineWindow.h"
#include "Block/PlayerQueries.h"
#include "World/LocalWorld.h"

template <typename M>
class MachineCube : public CubeBlock, public MachineBlockMixin<M> {
public:
    void registerTextures(BlockAtlas& atlas) override {
        for (const std::string& textureName : textureNames) textures.push_back(atlas[textureName]);
    }
    bool canManuallyDig() const override { return true; }

protected:
    MachineCube(std::string name, std::string displayName, float hardness, std::vector<std::string> textureNames)
        : CubeBlock(std::move(name), std::move(displayName), hardness), textureNames(std::move(textureNames)) {}

    // With a screwdriver held: writes the turned meta and answers true.
    bool turnWithScrewdriver(LocalWorld& world, Player& player, int x, int y, int z, uint8_t (*turn)(uint8_t),
                             bool notify) const {
        if (!isHoldingScrewdriver(player)) return false;
        world.setBlockMeta(x, y, z, turn(world.getBlockMeta(x, y, z)), notify);
        return true;
    }

    // Makes sure the cell's machine exists, then opens its window.
    void openWindow(LocalWorld& world, Player& player, int x, int y, int z, ControllerKind kind,
                    const char* controllerName) const {
        std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
        openMachineWindow(player, {kind, controllerName, std::move(machine)});
    }

    // The block item first, then the machine's contents.
    void dropWithContents(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
        Block::getHarvestedStacks(world, x, y, z, stacks);
        appendMachineContents(world, x, y, z, stacks);
    }

    const std::vector<std::string> textureNames;
    std::vector<BlockAtlas::Texture> textures;  // in the order of textureNames
};

// Screwdriver rules shared by several blocks.
namespace turns {
// Six facings in turn.
inline uint8_t nextOfSix(uint8_t m) { return uint8_t((m + 1) % 6); }
// The facing in bits 0-1 turns; the other bits (running) stay.
inline uint8_t nextOfFourKeepingState(uint8_t m) { return uint8_t((m & ~3) | ((m + 1) & 3)); }
// Four facings in turn; every other bit cleared.
inline uint8_t nextOfFour(uint8_t m) { return uint8_t((m + 1) & 3); }
}  // namespace turns
