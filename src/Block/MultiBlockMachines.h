#pragma once
// The machines built as multi-blocks: the macerator and the electric furnace
// (a controller in the middle of one face of a hollow 3 × 3 × 3 casing cube)
// and the chemical reactor (a hollow 5 × 5 × 5 tin cube). Bit 2 of the
// controller's meta, written by the machine while it works, switches texture,
// light and sound together; bits 0-1 are the orientation, fixed at placement.
#include <glm/vec3.hpp>

#include "Block/MachineBlockMixin.h"
#include "Block/MultiBlock.h"
#include "Block/RunningLook.h"
#include "Machine/MChemicalReactor.h"
#include "Machine/MElectricFurnace.h"
#include "Machine/MMacerator.h"

template <typename M>
class ItemProcessor : public MultiBlock, public MachineBlockMixin<M> {
public:
    ItemProcessor(std::string name, std::string displayName, std::string textureName, const std::string& material,
                  glm::vec3 lightColor, Sound& sound);

    // The idle texture, then the running one (its name + "On").
    void registerTextures(BlockAtlas& atlas) override;
    // Opens "main:ItemProcessorController:" + the block's name; the held item
    // is not used.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    // The controller, then the machine's contents.
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    glm::vec3 getLightColor(uint8_t meta) const override;
    Sound& getBackgroundSound(uint8_t meta) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

    const std::string textureName;
    BlockAtlas::Texture idleTexture, runningTexture;
    const RunningLook look;
};

using Macerator = ItemProcessor<MMacerator>;
using ElectricFurnace = ItemProcessor<MElectricFurnace>;

class ChemicalReactor : public MultiBlock, public MachineBlockMixin<MChemicalReactor> {
public:
    explicit ChemicalReactor(std::string name);

    void registerTextures(BlockAtlas& atlas) override;
    // Opens "main:ChemicalReactorController".
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    glm::vec3 getLightColor(uint8_t meta) const override;
    Sound& getBackgroundSound(uint8_t meta) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

    BlockAtlas::Texture idleTexture, runningTexture;
    const RunningLook look{glm::vec3(1.0f, 0.1f, 0.1f), Sound::chemicalReactor};
};
