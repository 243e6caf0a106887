#pragma once
// Machine blocks of the energy network: the accumulator, the combustion and
// steam generators and the electric lamp. Faces, light and sound follow the
// meta byte (facing in its low bits, running or lit state above).
#include "Block/MachineCube.h"
#include "Block/RunningLook.h"
#include "Machine/MAccumulator.h"
#include "Machine/MCombustionGenerator.h"
#include "Machine/MElectricLamp.h"
#include "Machine/MSteamGenerator.h"

class Accumulator : public MachineCube<MAccumulator> {
public:
    explicit Accumulator(std::string name);
    // Screwdriver: the input face turns through all six sides; otherwise its window.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    // The input face on the side the meta names, output faces elsewhere.
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

// The combustion generator (petrol) and the steam generator (water) share
// their layout: output face on side f = meta & 3, the front opposite it
// (lit while running, bit 2), fluid input on top.
template <typename M>
class Generator : public MachineCube<M> {
public:
    // Screwdriver: the output face turns through the four horizontal sides,
    // the running bit stays; otherwise its window.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    glm::vec3 getLightColor(uint8_t meta) const override;
    Sound& getBackgroundSound(uint8_t meta) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

protected:
    // Textures in this order: front, front while running, the other sides,
    // output, top.
    Generator(std::string name, std::string displayName, std::vector<std::string> textureNames, glm::vec3 light,
              Sound& sound, ControllerKind kind, const char* controllerName);

    const RunningLook look;
    const ControllerKind kind;
    const char* const controllerName;
};

class CombustionGenerator : public Generator<MCombustionGenerator> {
public:
    explicit CombustionGenerator(std::string name);
};

class SteamGenerator : public Generator<MSteamGenerator> {
public:
    explicit SteamGenerator(std::string name);
};

class ElectricLamp : public MachineCube<MElectricLamp> {
public:
    static constexpr const char* colorNames[7] = {"red", "green", "yellow", "blue", "magenta", "cyan", "white"};

    explicit ElectricLamp(std::string name);
    // Unlit and lit look of every colour: "redLamp", "redLampOn", ...
    void registerTextures(BlockAtlas& atlas) override;
    // Screwdriver: the next colour (1 to 7), the lit bit kept. Nothing without.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    // While lit (bit 3): each colour bit gives full light, a missing one 0.15.
    glm::vec3 getLightColor(uint8_t meta) const override;
    // A new lamp is white and unlit.
    void onPlaced(LocalWorld& world, int x, int y, int z) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

private:
    BlockAtlas::Texture unlit[7], lit[7];
};
