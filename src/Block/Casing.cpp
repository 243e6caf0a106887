/*
 * Casing cells that belong to a multi-block machine. findProtector scans the 15 × 15 × 15 cube
 * around a casing for a block that claims it. canBreak allows breaking only when that scan ends
 * without a claimant. onInteract passes a click on to the claiming controller. With a screwdriver
 * it rewrites the connector held in the casing's meta byte and keeps the controller's
 * Machine::casingConnectors list in step with it.
 */
#include "Block/Casing.h"

#include <algorithm>

#include "Block/PlayerQueries.h"
#include "Core/Format.h"
#include "Machine/Machine.h"
#include "World/LocalWorld.h"

Casing::Casing(std::string name, std::string material)
    : CubeBlock(std::move(name), material + " casing", 60), material(std::move(material)) {}

void Casing::registerTextures(BlockAtlas& atlas) {
    // The index of each texture equals the connector kind (0 plain, 1 energy input, 2 energy
    // output), so getTextureOnSide can index by the kind directly.
    textures[0] = atlas[formatString("casing$+", material)];
    textures[1] = atlas[formatString("casing$+EnergyInput", material)];
    textures[2] = atlas[formatString("casing$+EnergyOutput", material)];
}

BlockAtlas::Texture Casing::getIcon() const { return textures[0]; }

bool Casing::canManuallyDig() const { return true; }

BlockAtlas::Texture Casing::getTextureOnSide(int side, uint8_t meta) const {
    const int kind = meta & 15;
    // Example: meta 0x31 faces side 3 with kind 1, so side 3 shows textures[1] and every other
    // side shows textures[0].
    if (side != (meta >> 4) || kind > 2) return textures[0];
    return textures[kind];
}

Casing::Search Casing::findProtector(World& world, int x, int y, int z, glm::ivec3& protector) {
    // The scan stops at the first cell whose chunk is not loaded. An unloaded chunk met before any
    // claimant therefore yields Unloaded, even if a claimant lies further on.
    for (int cz = z - reach; cz <= z + reach; ++cz) {
        for (int cy = y - reach; cy <= y + reach; ++cy) {
            for (int cx = x - reach; cx <= x + reach; ++cx) {
                if (!world.isChunkLoaded(cx, cy, cz)) return Search::Unloaded;
                if (world.getBlockAt(cx, cy, cz)->isProtectorOf(world, cx, cy, cz, x, y, z)) {
                    protector = {cx, cy, cz};
                    return Search::Found;
                }
            }
        }
    }
    return Search::None;
}

bool Casing::canBreak(World& world, int x, int y, int z) const {
    glm::ivec3 protector;
    // Found and Unloaded both forbid breaking.
    return findProtector(world, x, y, z, protector) == Search::None;
}

void Casing::onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const {
    glm::ivec3 c;
    // When the scan ends in None or Unloaded, the casing acts like a plain block.
    if (findProtector(world, x, y, z, c) != Search::Found) {
        Block::onInteract(world, player, x, y, z, side);
        return;
    }
    if (!isHoldingScrewdriver(player)) {
        world.getBlockAt(c.x, c.y, c.z)->onInteract(world, player, c.x, c.y, c.z, side);
        return;
    }
    // Only 0..5 can be stored as a side in the high nibble; any other side changes nothing.
    if (side < 0 || side > 5) return;
    // The clicked side keeps the connector and cycles its kind 0, 1, 2;
    // another side gets an input connector.
    const uint8_t m = world.getBlockMeta(x, y, z);
    // Example: m = 0x21 (side 2, input). Clicking side 2 gives 0x22, then 0x20 (none). Clicking
    // side 4 gives 0x41.
    const uint8_t t = side == (m >> 4) ? uint8_t((m & 0xF0) | (((m & 15) + 1) % 3)) : uint8_t(side * 16 + 1);
    if (std::shared_ptr<Machine> machine = world.getMachine(c.x, c.y, c.z)) {
        // The offset is from the controller to this casing, and reach 7 keeps it within int8_t.
        // The kind 0 here only serves the match below.
        const Machine::CasingConnector offset{0, int8_t(x - c.x), int8_t(y - c.y), int8_t(z - c.z)};
        auto& list = machine->casingConnectors;
        auto same = std::find_if(list.begin(), list.end(), [&](const Machine::CasingConnector& k) {
            return k.dx == offset.dx && k.dy == offset.dy && k.dz == offset.dz;
        });
        // Each offset keeps at most one entry: the old one goes first. A new entry is added only
        // for a nonzero kind.
        if (same != list.end()) list.erase(same);
        if ((t & 15) != 0) list.push_back({uint8_t(t & 15), offset.dx, offset.dy, offset.dz});
    }
    // The meta is written even when no Machine stands at the controller's cell.
    world.setBlockMeta(x, y, z, t, true);
}
