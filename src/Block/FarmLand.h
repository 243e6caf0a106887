#pragma once
// The soil crops grow on ("main:farmland"). Meta bits 0-1: nutrition, bits
// 2-3: water level, bits 4-7 kept untouched. Farmland draws one water level
// per scheduled check from a neighbouring water cell or from wetter farmland
// beside it, and a player can pour water on it from a held container. Crops
// above take water and nutrition from it. Broken, it gives back sand, dirt
// or grass according to its nutrition.
#include "Block/SpriteBlock.h"

class FarmLand : public SpriteBlock {
public:
    static constexpr uint32_t waterCheckSignal = 1;

    explicit FarmLand(std::string name);

    // Pours 64 ml of water from a held container; otherwise the held item is used.
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    void getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const override;
    bool canManuallyDig() const override;
    // A horizontal neighbour changed: check the water again.
    void onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const override;
    void onPlaced(LocalWorld& world, int x, int y, int z) const override;
    // The water check.
    void onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const override;
    // The whole cell, although the soil is drawn 7/8 high.
    void getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const override;

    static int getNutritionFromMeta(uint8_t meta) { return meta & 3; }
    static int getWaterLevelFromMeta(uint8_t meta) { return (meta >> 2) & 3; }
    // Callers pass nutrition and water in 0..3.
    static uint8_t makeUpdatedMeta(uint8_t meta, int nutrition, int water) {
        return uint8_t(nutrition | (water << 2) | (meta & ~15));
    }
    // Replaces any pending check by one in 60 to 119 ticks.
    static void scheduleWaterCheck(LocalWorld& world, int x, int y, int z);
    // 16 looks: sprite water × 4 + nutrition.
    static std::vector<Sprite> makeSprites();

    // What breaking it gives, by nutrition.
    static constexpr const char* dropNames[4] = {"main:sand", "main:dirt", "main:dirt", "main:grass"};
};
