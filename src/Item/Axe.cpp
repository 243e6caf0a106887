#include "Item/Axe.h"

#include <vector>

#include <glm/vec3.hpp>

#include "Block/Block.h"
#include "Core/Format.h"
#include "Presentation/ToolTip.h"
#include "World/LocalWorld.h"

namespace {

bool isLeaves(const Block& block) { return block.name == "main:leaves"; }

}  // namespace

Axe::Axe(std::string name, Material& material, int maxUses, float power, std::string displayName)
    : BasicTool(std::move(name), material, unsigned(maxUses)), power(power), displayName(std::move(displayName)) {}

std::string Axe::getDisplayName(const ItemStack&) const { return displayName; }

void Axe::getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const {
    BasicTool::getExtraToolTipLines(stack, tip);
    tip.addLine(formatString("Power: $+", power));
}

bool Axe::isEffectiveAgainst(const Block& block) const {
    return isLeaves(block) || block.name == "main:planks" || block.isSuffixed("Log");
}

bool Axe::canDig(const ItemStack& stack, Block& block) const {
    if (block.canManuallyDig()) return true;
    if (isEffectiveAgainst(block) || block.isPrefixed("planks")) return !isWornOut(stack);
    return false;
}

float Axe::getPowerAgainst(const ItemStack&, Block& block) const { return isEffectiveAgainst(block) ? power : 1.0f; }

void Axe::harvest(ItemStack& stack, LocalWorld& world, int x, int y, int z) const {
    Block& block = *world.getBlockAt(x, y, z);
    const uint8_t meta = world.getBlockMeta(x, y, z);
    if (block.canManuallyDig()) {
        world.breakBlock(x, y, z);
        return;
    }
    // One wear per cut, and none for a cut the world refused whole.
    const bool felling = isEffectiveAgainst(block) && (isLeaves(block) || (meta & 1) != 0);
    const bool cut = felling ? walkTree(world, x, y, z) > 0 : world.breakBlock(x, y, z);
    if (cut) wear(stack);
}

int Axe::walkTree(LocalWorld& world, int x, int y, int z) const {
    // A worklist instead of recursion: leaves join neighbouring trees, so one
    // cut may reach far. Cells are checked when taken, so a cell queued twice
    // is broken once. Pushed in reverse so that -x is walked first, then +x,
    // -y, +y and last the cell above.
    std::vector<glm::ivec3> pending{{x, y, z}};
    int examined = 0;
    int broken = 0;
    while (!pending.empty() && examined < maxFellingCells) {
        const glm::ivec3 c = pending.back();
        pending.pop_back();
        ++examined;
        const Block& block = *world.getBlockAt(c.x, c.y, c.z);
        if (!isEffectiveAgainst(block)) continue;
        if (!isLeaves(block) && (world.getBlockMeta(c.x, c.y, c.z) & 1) == 0) continue;
        // A cell the world refuses to change (its chunk waits) stays, and the
        // walk does not go on through it.
        if (!world.breakBlock(c.x, c.y, c.z)) continue;
        ++broken;
        pending.push_back({c.x, c.y, c.z + 1});
        pending.push_back({c.x, c.y + 1, c.z});
        pending.push_back({c.x, c.y - 1, c.z});
        pending.push_back({c.x + 1, c.y, c.z});
        pending.push_back({c.x - 1, c.y, c.z});
    }
    return broken;
}
