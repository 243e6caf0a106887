/*
 * Builds the layouts and blocks of concrete multi-block machines. The item processors need a small
 * casing shell of their material and the chemical reactor a large tin one, with the controller in
 * the middle of the shell's front face. Each block opens its machine's window, drops its block
 * item and then the machine's contents, and leaves light, sound and face texture to its
 * RunningLook by meta.
 */
#include "Block/MultiBlockMachines.h"

#include "Block/MachineContents.h"
#include "Block/MachineWindow.h"
#include "Core/Format.h"
#include "Presentation/Sound.h"
#include "World/LocalWorld.h"

namespace {

// A hollow 3 × 3 × 3 cube in front of the controller (into 0 to 2), leaving
// out the controller's own cell and the centre.
void addSmallShell(MultiBlock::Structure& structure, const std::string& material) {
    // 25 casings in all: the 27 cells less the controller at (0, 0, 0) and the open centre at (0,
    // 1, 0).
    for (int right = -1; right <= 1; ++right) {
        for (int into = 0; into <= 2; ++into) {
            structure.add(right, into, -1, material);
            structure.add(right, into, 1, material);
        }
    }
    for (int into = 0; into <= 2; ++into) {
        structure.add(-1, into, 0, material);
        structure.add(1, into, 0, material);
    }
    structure.add(0, 2, 0, material);
}

// The whole shell of a 5 × 5 × 5 cube in front of the controller, leaving
// out the controller's own cell.
void addLargeShell(MultiBlock::Structure& structure, const std::string& material) {
    // The top and bottom faces give 50 casings, the two sides 30, the back 9 and the front 8
    // around the controller. That makes 97: the 98-cell shell of 5 × 5 × 5 less the controller's
    // cell.
    for (int right = -2; right <= 2; ++right) {
        for (int into = 0; into <= 4; ++into) {
            structure.add(right, into, -2, material);
            structure.add(right, into, 2, material);
        }
    }
    for (int up = -1; up <= 1; ++up) {
        for (int into = 0; into <= 4; ++into) {
            structure.add(-2, into, up, material);
            structure.add(2, into, up, material);
        }
        for (int right = -1; right <= 1; ++right) {
            structure.add(right, 4, up, material);
            // Skips right 0, up 0 at into 0, which is the controller's own cell.
            if (!(up == 0 && right == 0)) structure.add(right, 0, up, material);
        }
    }
}

}  // namespace

template <typename M>
ItemProcessor<M>::ItemProcessor(std::string name, std::string displayName, std::string textureName,
                                const std::string& material, glm::vec3 lightColor, Sound& sound)
    : MultiBlock(std::move(name), std::move(displayName)),
      textureName(std::move(textureName)),
      look{lightColor, sound} {
    addSmallShell(structure, material);
}

template <typename M>
void ItemProcessor<M>::registerTextures(BlockAtlas& atlas) {
    idleTexture = atlas[textureName];
    runningTexture = atlas[textureName + "On"];
}

template <typename M>
void ItemProcessor<M>::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
    // The block's name goes into the controller name, so one controller kind serves each processor
    // block.
    openMachineWindow(player, {ControllerKind::ItemProcessor, formatString("main:ItemProcessorController:$+", name),
                               std::move(machine)});
}

template <typename M>
BlockAtlas::Texture ItemProcessor<M>::getIcon() const {
    return idleTexture;
}

template <typename M>
void ItemProcessor<M>::getHarvestedStacks(LocalWorld& world, int x, int y, int z,
                                          std::vector<ItemStack>& stacks) const {
    // The block item comes first, then the machine's contents.
    Block::getHarvestedStacks(world, x, y, z, stacks);
    appendMachineContents(world, x, y, z, stacks);
}

template <typename M>
glm::vec3 ItemProcessor<M>::getLightColor(uint8_t meta) const {
    return look.lightColor(meta);
}

template <typename M>
Sound& ItemProcessor<M>::getBackgroundSound(uint8_t meta) const {
    return look.backgroundSound(meta);
}

template <typename M>
BlockAtlas::Texture ItemProcessor<M>::getTextureOnSide(int, uint8_t meta) const {
    // Every face shows the same texture, idle or running as the meta decides.
    return RunningLook::texture(meta, idleTexture, runningTexture);
}

// The members are defined in this file, so only these two machine types get ItemProcessor code;
// any other M would not link.
template class ItemProcessor<MMacerator>;
template class ItemProcessor<MElectricFurnace>;

ChemicalReactor::ChemicalReactor(std::string name) : MultiBlock(std::move(name), "Chemical reactor") {
    // The layout is 97 cells of "tinCasing", as set out by addLargeShell.
    addLargeShell(structure, "tin");
}

void ChemicalReactor::registerTextures(BlockAtlas& atlas) {
    idleTexture = atlas["chemicalReactor"];
    runningTexture = atlas["chemicalReactorHot"];
}

void ChemicalReactor::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
    openMachineWindow(player, {ControllerKind::ChemicalReactor, "main:ChemicalReactorController", std::move(machine)});
}

BlockAtlas::Texture ChemicalReactor::getIcon() const { return idleTexture; }

void ChemicalReactor::getHarvestedStacks(LocalWorld& world, int x, int y, int z,
                                         std::vector<ItemStack>& stacks) const {
    Block::getHarvestedStacks(world, x, y, z, stacks);
    appendMachineContents(world, x, y, z, stacks);
}

glm::vec3 ChemicalReactor::getLightColor(uint8_t meta) const {
    return look.lightColor(meta);
}

Sound& ChemicalReactor::getBackgroundSound(uint8_t meta) const {
    return look.backgroundSound(meta);
}

BlockAtlas::Texture ChemicalReactor::getTextureOnSide(int, uint8_t meta) const {
    return RunningLook::texture(meta, idleTexture, runningTexture);
}
