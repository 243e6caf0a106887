/*
 * Blocks of the energy machines. Each one picks a face texture from its meta byte, opens its
 * controller window on a click, and turns with a screwdriver. The generator template shares the
 * layout, light and sound of both generators; its two explicit instantiations here are the only
 * ones that link. The lamp keeps a 3-bit colour and a lit bit in its meta and derives its tile and
 * light colour from them.
 */
#include "Block/EnergyMachineBlocks.h"

#include "Core/Format.h"
#include "Presentation/Sound.h"

namespace {
// The lamp's lit flag, the bit above its three colour bits.
constexpr uint8_t litBit = 8;
}  // namespace

Accumulator::Accumulator(std::string name)
    : MachineCube(std::move(name), "Accumulator", 30, {"accumulatorInput", "accumulatorOutput"}) {}

void Accumulator::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    // A screwdriver turn comes first; the window opens only when turnWithScrewdriver returns
    // false.
    if (turnWithScrewdriver(world, player, x, y, z, turns::nextOfSix, true)) return;
    openWindow(world, player, x, y, z, ControllerKind::Accumulator, "main:AccumulatorController");
}

BlockAtlas::Texture Accumulator::getIcon() const { return textures[1]; }

void Accumulator::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    dropWithContents(world, x, y, z, stacks);
}

BlockAtlas::Texture Accumulator::getTextureOnSide(int side, uint8_t meta) const {
    // The whole meta is compared with the side. Example: meta 2 shows the input texture on side 2
    // and the output texture elsewhere.
    return side == meta ? textures[0] : textures[1];
}

template <typename M>
Generator<M>::Generator(std::string name, std::string displayName, std::vector<std::string> textureNames,
                        glm::vec3 light, Sound& sound, ControllerKind kind, const char* controllerName)
    : MachineCube<M>(std::move(name), std::move(displayName), 90, std::move(textureNames)),
      look{light, sound},
      kind(kind),
      controllerName(controllerName) {}

template <typename M>
void Generator<M>::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    if (this->turnWithScrewdriver(world, player, x, y, z, turns::nextOfFourKeepingState, true)) return;
    this->openWindow(world, player, x, y, z, kind, controllerName);
}

template <typename M>
BlockAtlas::Texture Generator<M>::getIcon() const {
    return this->textures[0];
}

template <typename M>
void Generator<M>::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    this->dropWithContents(world, x, y, z, stacks);
}

template <typename M>
glm::vec3 Generator<M>::getLightColor(uint8_t meta) const {
    return look.lightColor(meta);
}

template <typename M>
Sound& Generator<M>::getBackgroundSound(uint8_t meta) const {
    return look.backgroundSound(meta);
}

template <typename M>
BlockAtlas::Texture Generator<M>::getTextureOnSide(int side, uint8_t meta) const {
    // Example: meta 6 gives output side 2. Side 2 shows textures[3], side 5 shows textures[4],
    // side 3 (2 ^ 1) shows the front, and sides 0, 1 and 4 show textures[2]. The output is at most
    // 3, so it never takes the top.
    const int output = meta & 3;
    if (side == output) return this->textures[3];
    if (side == 5) return this->textures[4];
    // The opposite side is found by flipping bit 0, which pairs 0 with 1 and 2 with 3.
    if (side == (output ^ 1)) return RunningLook::texture(meta, this->textures[0], this->textures[1]);
    return this->textures[2];
}

// The member definitions are in this file, so only these two instantiations exist. A Generator
// over any other machine type would fail to link.
template class Generator<MCombustionGenerator>;
template class Generator<MSteamGenerator>;

CombustionGenerator::CombustionGenerator(std::string name)
    : Generator(std::move(name), "Combustion generator",
                {"combustionGeneratorFront", "combustionGeneratorFrontOn", "combustionGeneratorSide",
                 "combustionGeneratorOutput", "combustionGeneratorInput"},
                glm::vec3(0, 0.2f, 0.5f), Sound::combustion, ControllerKind::CombustionGenerator,
                "main:CombustionGeneratorController") {}

SteamGenerator::SteamGenerator(std::string name)
    : Generator(std::move(name), "Steam generator",
                {"steamGeneratorFront", "steamGeneratorFrontOn", "brownBricks", "steamGeneratorOutput",
                 "steamGeneratorTop"},
                glm::vec3(0.5f, 0.2f, 0), Sound::fire, ControllerKind::SteamGenerator,
                "main:SteamGeneratorController") {}

// It passes no texture names, because registerTextures below fetches its own 14 tiles.
ElectricLamp::ElectricLamp(std::string name) : MachineCube(std::move(name), "Electric Lamp", 15, {}) {}

void ElectricLamp::registerTextures(BlockAtlas& atlas) {
    // Index i holds colour value i + 1, so the names follow the colour bits. For example yellow is
    // colour 3, red plus green.
    for (int i = 0; i < 7; ++i) {
        unlit[i] = atlas[formatString("$+Lamp", colorNames[i])];
        lit[i] = atlas[formatString("$+LampOn", colorNames[i])];
    }
}

void ElectricLamp::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int) const {
    // Example: m = 7 (white, unlit) becomes 1 (red). m = 0x0B (lit yellow) becomes 0x0C (lit
    // blue). Colour 0 also becomes 1.
    turnWithScrewdriver(world, player, x, y, z, [](uint8_t m) { return uint8_t((((m & 7) % 7) + 1) | (m & ~7)); },
                        false);
}

BlockAtlas::Texture ElectricLamp::getIcon() const { return unlit[6]; }

glm::vec3 ElectricLamp::getLightColor(uint8_t meta) const {
    if (!(meta & litBit)) return glm::vec3(0.0f);
    // Example: meta 0x0C (lit, colour 4) gives (0.15, 0.15, 1).
    return {(meta & 1) ? 1.0f : 0.15f, (meta & 2) ? 1.0f : 0.15f, (meta & 4) ? 1.0f : 0.15f};
}

// Meta 7 is colour white with the lit bit clear.
void ElectricLamp::onPlaced(LocalWorld& world, int x, int y, int z) const { world.setBlockMeta(x, y, z, 7, false); }

BlockAtlas::Texture ElectricLamp::getTextureOnSide(int, uint8_t meta) const {
    // Colour 0 is never written by the game; it shows as red.
    const int colour = meta & 7;
    const int i = colour == 0 ? 0 : colour - 1;
    return (meta & litBit) ? lit[i] : unlit[i];
}
