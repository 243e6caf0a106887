/*
 * Tills dirt or grass into farmland when used on side 5, and sets the new farmland's meta to 1 for
 * dirt and 2 for grass.
 */
#include "Item/Rake.h"

#include "Block/Block.h"
#include "Presentation/Material.h"
#include "World/LocalWorld.h"

Rake::Rake(std::string name) : BasicItem(std::move(name), "Rake", Material::rake) { setMaxStackSize(1); }

void Rake::onUse(LocalWorld& world, Player&, ItemStack&, int x, int y, int z, int side) const {
    if (side != 5) return;
    // The block above, at z + 1, must be air; any ground other than dirt or grass is left as it
    // is.
    if (world.getBlockAt(x, y, z + 1)->name != "main:air") return;
    // The meta is the new farmland's nutrition: grass makes richer soil.
    const std::string& ground = world.getBlockAt(x, y, z)->name;
    if (ground == "main:dirt") {
        world.setBlockAt(x, y, z, "main:farmland", 1, true);
    } else if (ground == "main:grass") {
        world.setBlockAt(x, y, z, "main:farmland", 2, true);
    }
}
