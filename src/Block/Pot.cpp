/*
 * Gives the pot eight looks that differ only in their wall texture, and turns the meta bits its
 * machine writes into glow and sound.
 */
#include "Block/Pot.h"

#include "Block/MachineContents.h"
#include "Block/MachineWindow.h"
#include "Core/Format.h"
#include "Presentation/Sound.h"
#include "World/LocalWorld.h"

Pot::Pot(std::string name, bool iron)
    : SpriteBlock(std::move(name), iron ? "Iron Pot" : "Stone Pot", 60, makeSprites(iron)), iron(iron) {}

// Seven boxes in eighths: a full plate at 0..1, an inset layer at 1..2, another full plate at
// 2..3, then four walls from 3 to 7 high, with the ±y walls fitted between the ±x ones. Sides 0-3
// take the wall texture built from word and i, −z takes "planks", and +z takes the top.
std::vector<SpriteBlock::Sprite> Pot::makeSprites(bool iron) {
    const std::string word = iron ? "iron" : "stone";
    std::vector<Sprite> sprites;
    for (int i = 0; i < 8; ++i) {
        const std::string wall = formatString("$+PotSide$+", word, i);
        sprites.push_back({{wall, wall, wall, wall, "planks", word + "PotTop"},
                           {eighths(0, 0, 0, 8, 8, 1), eighths(1, 1, 1, 7, 7, 2), eighths(0, 0, 2, 8, 8, 3),
                            eighths(0, 0, 3, 1, 8, 7), eighths(7, 0, 3, 8, 8, 7), eighths(1, 0, 3, 7, 1, 7),
                            eighths(1, 7, 3, 7, 8, 7)}});
    }
    return sprites;
}

void Pot::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
    openMachineWindow(player, {ControllerKind::Pot, iron ? "main:IronPotController" : "main:StonePotController",
                               std::move(machine)});
}

void Pot::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    // The pot's own stacks come first, then whatever the machine holds.
    Block::getHarvestedStacks(world, x, y, z, stacks);
    appendMachineContents(world, x, y, z, stacks);
}

bool Pot::canManuallyDig() const { return true; }

glm::vec3 Pot::getLightColor(uint8_t meta) const {
    // Heat 3 gives (0.6, 0.36, 0); heat 0 gives no light.
    const float heat = float(meta & 3);
    return {0.2f * heat, 0.12f * heat, 0.0f};
}

void Pot::getCollisionBoxes(World&, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    // At z + 0.875 the box stops an eighth below the top of the cell.
    boxes.push_back({double(x), double(y), double(z), x + 1.0, y + 1.0, z + 0.875});
}

Sound& Pot::getBackgroundSound(uint8_t meta) const { return (meta & 4) ? Sound::fire : Sound::NONE; }
