/*
 * Farmland soil, drawn as one of 16 sprites chosen by water and nutrition. Its water rises only
 * through scheduled water-check signals. Placement and horizontal neighbour changes schedule a
 * check, and each successful draw schedules the next one, so the soil keeps drawing until it is
 * full or finds no source. A player can instead pour water from a held fluid container. Breaking
 * it gives a block chosen by its nutrition.
 */
#include "Block/FarmLand.h"

#include "Block/BlockRegistry.h"
#include "Block/FluidBlock.h"
#include "Core/Format.h"
#include "Item/IFluidContainingItem.h"
#include "Item/Item.h"
#include "World/LocalWorld.h"
#include "World/Player.h"

namespace {

// Callers keep water within 0..3. Example: withWater(0x05, 2) = 0x09, with the nutrition and upper
// bits unchanged.
uint8_t withWater(uint8_t meta, int water) { return uint8_t((meta & ~12) | (water << 2)); }

}  // namespace

FarmLand::FarmLand(std::string name) : SpriteBlock(std::move(name), "Farm land", 90, makeSprites()) {}

std::vector<SpriteBlock::Sprite> FarmLand::makeSprites() {
    // Half-widths in eighths of the centred strips on top, which widen with water. At water 0
    // those strips have zero width.
    static constexpr int stripHalfWidth[4] = {0, 1, 2, 4};
    std::vector<Sprite> sprites;
    for (int w = 0; w < 4; ++w) {
        for (int n = 0; n < 4; ++n) {
            const std::string dry = formatString("farmland/water0/fertility$+", n);
            const std::string top = formatString("farmland/water$+/fertility$+", w, n);
            const std::string side = w == 0 ? dry : formatString("farmland/wetSide/fertility$+", n);
            const int h = stripHalfWidth[w];
            // The sprite index is w × 4 + n; for example water 2 and nutrition 1 give sprite 9.
            sprites.push_back({{side, side, dry, dry, dry, top},
                               {eighths(0, 0, 0, 8, 8, 7), eighths(0, 1, 7, 8, 2, 8), eighths(0, 3, 7, 8, 4, 8),
                                eighths(0, 5, 7, 8, 6, 8), eighths(0, 7, 7, 8, 8, 8), eighths(4 - h, 0, 7, 4 + h, 1, 8),
                                eighths(4 - h, 2, 7, 4 + h, 3, 8), eighths(4 - h, 4, 7, 4 + h, 5, 8),
                                eighths(4 - h, 6, 7, 4 + h, 7, 8)}});
        }
    }
    return sprites;
}

void FarmLand::scheduleWaterCheck(LocalWorld& world, int x, int y, int z) {
    world.cancelSignals(x, y, z);
    // The random part spreads checks of neighbouring cells over 60..119 ticks.
    world.sendSignal(x, y, z, waterCheckSignal, int(60 + world.generateRandom() % 60));
}

void FarmLand::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const {
    ItemStack& held = player.holdingStack();
    const uint8_t m = world.getBlockMeta(x, y, z);
    const int w = getWaterLevelFromMeta(m);
    auto* container = dynamic_cast<const IFluidContainingItem*>(held.getItem());
    // Without an item, when already full (3), or when the item holds no fluid, the held item is
    // used as usual.
    if (held.getItem() == nullptr || w == 3 || container == nullptr) {
        Block::onInteract(world, player, x, y, z, side);
        return;
    }
    // What a short container gave up is not given back; water taken for a
    // watering the world refuses (the chunk waits) goes back whole.
    if (container->pullFluid(held, "main:water", 64) == 64) {
        // setBlockMeta returns false when the world refuses the write.
        if (!world.setBlockMeta(x, y, z, withWater(m, w + 1), true)) container->pushFluid(held, "main:water", 64);
        return;
    }
    Block::onInteract(world, player, x, y, z, side);
}

void FarmLand::getHarvestedStacks(LocalWorld& world, int x, int y, int z, std::vector<ItemStack>& stacks) const {
    const int nutrition = getNutritionFromMeta(world.getBlockMeta(x, y, z));
    // Nutrition is in 0..3, so it always indexes dropNames.
    stacks.push_back(blockRegistry.getBlockByName(dropNames[nutrition])->toItemStack(1));
}

bool FarmLand::canManuallyDig() const { return true; }

void FarmLand::onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const {
    // Sides 0..3 are ±x and ±y; changes above or below (4 and 5) do not trigger a check.
    if (side >= 0 && side <= 3) scheduleWaterCheck(world, x, y, z);
}

void FarmLand::onPlaced(LocalWorld& world, int x, int y, int z) const { scheduleWaterCheck(world, x, y, z); }

void FarmLand::onSignal(LocalWorld& world, int x, int y, int z, uint32_t value) const {
    if (value != waterCheckSignal) return;
    const uint8_t m = world.getBlockMeta(x, y, z);
    const int w = getWaterLevelFromMeta(m);
    // Full soil stops checking until placement, a neighbour change or a crop step schedules it
    // again.
    if (w == 3) return;
    // Neighbours are tried in the order −y, −x, +x, +y, and the first that gives water wins, so
    // one check draws at most one level.
    static constexpr int neighbours[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    bool drew = false;
    for (const auto& [dx, dy] : neighbours) {
        const int nx = x + dx, ny = y + dy;
        const Block* block = world.getBlockAt(nx, ny, z);
        const uint8_t level = world.getBlockMeta(nx, ny, z);
        auto* fluid = dynamic_cast<const FluidBlock*>(block);
        // A water cell whose meta is below 15 is passed over.
        if (fluid != nullptr && fluid->fluidName == "main:water" && level > 14) {
            // A full water cell feeds 16 levels: 15 times it loses 16, then it is gone.
            if (level == 15) world.setBlockAt(nx, ny, z, 0, 0, true);
            else world.setBlockMeta(nx, ny, z, uint8_t(level - 16), false);
            drew = true;
            break;
        }
        if (dynamic_cast<const FarmLand*>(block) != nullptr) {
            const int w2 = getWaterLevelFromMeta(level);
            // Water moves only down a step of at least two. Example: w = 1 beside 3 leaves both at
            // 2. Beside 2 nothing moves, so equal levels never trade back and forth.
            if (w2 > w + 1) {
                world.setBlockMeta(nx, ny, z, withWater(level, w2 - 1), true);
                drew = true;
                break;
            }
        }
    }
    if (!drew) return;
    world.setBlockMeta(x, y, z, withWater(m, w + 1), true);
    scheduleWaterCheck(world, x, y, z);
}

void FarmLand::getCollisionBoxes(World&, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    // The box is a full cell even though the drawn soil is 7/8 high.
    boxes.push_back({double(x), double(y), double(z), x + 1.0, y + 1.0, z + 1.0});
}
