#pragma once
// The stone and the iron smelting pot: a sprite block whose look follows the
// meta byte its machine writes every tick (bits 0-1 heat, bit 2 burning;
// sprite meta mod 8), glowing with its heat and crackling while it burns.
#include "Block/MachineBlockMixin.h"
#include "Block/SpriteBlock.h"
#include "Machine/MPot.h"

class Pot : public SpriteBlock, public MachineBlockMixin<MPot> {
public:
    Pot(std::string name, bool iron);

    // Opens the pot's window (a screwdriver is just a held item here).
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    // The pot, then its fuel, input and output.
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    bool canManuallyDig() const override;
    glm::vec3 getLightColor(uint8_t meta) const override;
    // One box seven eighths high, whatever the look.
    void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const override;
    Sound& getBackgroundSound(uint8_t meta) const override;

    static std::vector<Sprite> makeSprites(bool iron);

    const bool iron;
};
