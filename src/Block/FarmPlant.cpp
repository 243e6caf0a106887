/*
 * Crops that live on the farmland below them (z − 1). Meta bits 0..1 hold the stage: 0 planted, 1
 * growing, 2 ripe, 3 withered. Bits 2..3 hold the nutrition captured at the first step. Placement
 * schedules signal 0, and each signal advances the stage by one step. The first step schedules the
 * next one, takes a nutrition point and water from the soil, and records the nutrition; the second
 * step takes water again and ripens the crop. A step on soil too dry withers the crop. WheatPlant
 * supplies the timings, water use, harvest and sprites.
 */
#include "Block/FarmPlant.h"

#include <algorithm>

#include "Block/BlockRegistry.h"
#include "Item/ItemStack.h"
#include "Block/FarmLand.h"
#include "World/LocalWorld.h"

namespace {

constexpr int stageMask = 3;
constexpr int withered = 3;

// The test is by registered name, so only a block named "main:farmland" counts.
bool isFarmland(const World& world, int x, int y, int z) { return world.getBlockAt(x, y, z)->name == "main:farmland"; }

}  // namespace

FarmPlant::FarmPlant(std::string name, std::string displayName, std::string iconTextureName,
                     std::vector<Sprite> sprites)
    : SpriteBlock(std::move(name), std::move(displayName), 4, std::move(sprites)),
      iconTextureName(std::move(iconTextureName)) {}

void FarmPlant::registerTextures(BlockAtlas& atlas) {
    SpriteBlock::registerTextures(atlas);
    iconTexture = atlas[iconTextureName];
}

// The crop never reports an intersection, whatever box is given.
bool FarmPlant::isIntersectedBy(World&, int, int, int, const BoundingBox<double>&) const { return false; }

BlockAtlas::Texture FarmPlant::getIcon() const { return iconTexture; }

void FarmPlant::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    const uint8_t m = world.getBlockMeta(x, y, z);
    switch (m & stageMask) {
        // Ripe crops yield by the nutrition stored at the first step. Withered crops yield
        // nothing, and planted or growing crops fall back to Block's default.
        case 2: getFarmHarvest((m >> 2) & 3, stacks); break;
        case withered: break;
        default: Block::getHarvestedStacks(world, x, y, z, stacks);
    }
}

bool FarmPlant::canManuallyDig() const { return true; }

void FarmPlant::onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const {
    // Side 4 is the cell below. The crop is broken as soon as that cell stops being farmland.
    if (side == 4 && !isFarmland(world, x, y, z - 1)) world.breakBlock(x, y, z);
}

int FarmPlant::stepDelay(LocalWorld& world, int nutrition) const {
    // The stage time plus 0..17999 random ticks.
    return getGrowthStageTicks(nutrition) + int(world.generateRandom() % 18000);
}

void FarmPlant::onPlaced(LocalWorld& world, int x, int y, int z) const {
    if (!isFarmland(world, x, y, z - 1)) return;
    const int n = FarmLand::getNutritionFromMeta(world.getBlockMeta(x, y, z - 1));
    // No nutrition: the crop stays planted for good.
    if (n == 0 || getGrowthStageTicks(n) <= 0) return;
    // Signal value 0 is used here, and onSignal ignores the value.
    world.sendSignal(x, y, z, 0, stepDelay(world, n));
}

void FarmPlant::onSignal(LocalWorld& world, int x, int y, int z, uint32_t) const {
    const uint8_t m = world.getBlockMeta(x, y, z);
    const int stage = m & stageMask;
    // Only planted and growing crops grow; a stray signal changes nothing else.
    if (stage > 1) return;
    // The step reads and writes the soil only when it is farmland: a crop
    // that lost it (written there by other means) withers.
    if (!isFarmland(world, x, y, z - 1)) {
        world.setBlockMeta(x, y, z, withered, false);
        return;
    }
    const uint8_t f = world.getBlockMeta(x, y, z - 1);
    const int w = FarmLand::getWaterLevelFromMeta(f);
    const int n = FarmLand::getNutritionFromMeta(f);
    const int u = getWaterUsage();
    // Example: soil water 0 with usage 1. A planted crop also costs the soil one nutrition point
    // (floored at 0) as it withers; a growing crop withers without that cost.
    if (w < u) {
        if (stage == 0) {
            world.setBlockMeta(x, y, z - 1, FarmLand::makeUpdatedMeta(f, std::max(n - 1, 0), w), false);
            // The soil's meta changed, so its water check is scheduled anew.
            FarmLand::scheduleWaterCheck(world, x, y, z - 1);
        }
        world.setBlockMeta(x, y, z, withered, false);
        return;
    }
    uint8_t grown;
    int nutrition = n;
    if (stage == 0) {
        // Without nutrition a planted crop never grows (and never schedules a
        // step of no wait).
        if (n == 0 || getGrowthStageTicks(n) <= 0) return;
        world.sendSignal(x, y, z, 0, stepDelay(world, n));
        // Example: m = 0 and n = 3 give (0 | 12) + 1 = 13, which is stage 1 with nutrition 3; the
        // soil drops to nutrition 2.
        grown = uint8_t((m | (n << 2)) + 1);
        nutrition = n - 1;
    } else {
        // Stage 1 becomes 2 (ripe) with the nutrition bits unchanged. No further signal is sent,
        // so growth ends here.
        grown = uint8_t(m + 1);
    }
    // Here w ≥ u, so the soil's water stays within 0..3.
    world.setBlockMeta(x, y, z - 1, FarmLand::makeUpdatedMeta(f, nutrition, w - u), false);
    world.setBlockMeta(x, y, z, grown, false);
    // The soil lost water, so it starts drawing again.
    FarmLand::scheduleWaterCheck(world, x, y, z - 1);
}

bool FarmPlant::canPlace(World& world, Player&, int x, int y, int z, uint8_t&) const {
    return isFarmland(world, x, y, z - 1);
}

WheatPlant::WheatPlant(std::string name)
    : FarmPlant(std::move(name), "Wheat seeds", "plants/wheat/seedsIcon", makeSprites()) {}

int WheatPlant::getGrowthStageTicks(int nutrition) const {
    // Example: nutrition 1 gives 259200 ticks, 2 gives 172800, 3 gives 86400. Anything else gives
    // 0, which stops growth.
    return nutrition >= 1 && nutrition <= 3 ? 345600 - 86400 * nutrition : 0;
}

int WheatPlant::getWaterUsage() const { return 1; }

void WheatPlant::getFarmHarvest(int nutrition, std::vector<ItemStack>& stacks) const {
    // Seeds: two at nutrition 3, otherwise one. Wheat is 1 << n, for example 2 at nutrition 1 and
    // 8 at nutrition 3.
    stacks.push_back(blockRegistry.getBlockByName("main:wheatSeeds")->toItemStack(nutrition == 3 ? 2 : 1));
    ItemStack wheat("main:wheat", 1 << (nutrition & 3));
    if (!wheat.isEmpty()) stacks.push_back(std::move(wheat));
}

std::vector<SpriteBlock::Sprite> WheatPlant::makeSprites() {
    // Stalk heights in eighths for the 16 stalks of each of stages 0..2, row by row over a 4 × 4
    // grid.
    static constexpr int heights[3][16] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {4, 2, 3, 2, 3, 2, 4, 2, 3, 3, 2, 4, 3, 1, 2, 2},
        {7, 8, 8, 7, 8, 8, 7, 8, 7, 8, 8, 8, 8, 7, 8, 8},
    };
    auto allFaces = [](const std::string& texture) {
        return std::array<std::string, 6>{texture, texture, texture, texture, texture, texture};
    };
    std::vector<Sprite> sprites;
    for (int stage = 0; stage < 3; ++stage) {
        Sprite sprite{allFaces("plants/wheat/stage" + std::to_string(stage)), {}};
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The stalks are one eighth wide and stand on every second eighth, at 0, 2, 4 and
                // 6.
                const int x = 2 * column, y = 2 * row;
                sprite.boxes.push_back(eighths(x, y, 0, x + 1, y + 1, heights[stage][4 * row + column]));
            }
        }
        sprites.push_back(std::move(sprite));
    }
    // Each row gives the x, y and height of a dead stalk, in eighths.
    static constexpr int dead[11][3] = {{0, 0, 6}, {6, 0, 2}, {0, 2, 1}, {2, 2, 2}, {4, 2, 4}, {0, 4, 1},
                                        {2, 4, 6}, {6, 4, 4}, {2, 6, 1}, {4, 6, 2}, {6, 6, 1}};
    Sprite deadSprite{allFaces("plants/wheat/dead"), {}};
    for (const auto& [x, y, h] : dead) deadSprite.boxes.push_back(eighths(x, y, 0, x + 1, y + 1, h));
    // The dead sprite comes fourth, after the three stage sprites.
    sprites.push_back(std::move(deadSprite));
    return sprites;
}
