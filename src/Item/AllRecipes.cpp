// The table of every crafting recipe. The registration order gives the ids,
// which the network carries: append only.
#include "Item/ItemRecipeRegistry.h"
#include "Item/RuleStacks.h"

namespace {

// Takes the count first, so each recipe line reads as "4 bricks". It forwards to ruleItemStack
// with the name first, and the name must be a registered item kind.
ItemStack item(int count, const std::string& name) { return ruleItemStack(name, count); }
// Takes a block kind's name, such as main:clay, which is not in the item table. It builds the
// stack through ruleBlockStack.
ItemStack block(int count, const std::string& name) { return ruleBlockStack(name, count); }

}  // namespace

void ItemRecipeRegistry::registerAllRecipies() {
    // Returns if any recipe is registered at all, so a repeated call cannot register the table
    // again and shift the ids.
    if (!recipes.empty()) return;
    using enum ItemRecipe::Level;
    // Each call adds one recipe: its level, its output stack, then any number of input stacks.
    // Input counts here range from one (brick from clay) to six (steam generator, oil refinery,
    // combustion generator). The stacks are moved into registerRecipe.
    auto add = [this](ItemRecipe::Level level, ItemStack output, auto... inputs) {
        registerRecipe<ItemRecipe>(level, std::move(output), std::move(inputs)...);
    };
    // Level 0: ids from 0.
    add(Inventory, item(4, "main:brick"), block(1, "main:clay"));
    add(Inventory, block(3, "main:brownBricks"), item(2, "main:brick"));
    add(Inventory, item(1, "main:brickHammer"), item(16, "main:stick"), item(1, "main:brick"));
    // Oak and birch logs each give four planks under two separate ids. One output may have several
    // recipes.
    add(Inventory, block(4, "main:planks"), block(1, "main:oakLog"));
    add(Inventory, block(4, "main:planks"), block(1, "main:birchLog"));
    // One planks block gives 64 sticks. Sticks are cheap, and many tools below use eight of them.
    add(Inventory, item(64, "main:stick"), block(1, "main:planks"));
    add(Inventory, item(1, "main:basicAxe"), item(8, "main:stick"), block(1, "main:stone"));
    add(Inventory, item(1, "main:screwdriver"), item(3, "main:stick"), item(2, "main:ironIngot"));
    add(Inventory, block(8, "main:torch"), item(1, "main:charcoal"), item(8, "main:stick"));
    add(Inventory, block(1, "main:constructTable"), block(12, "main:planks"));
    // Level 1: ids from 10.
    add(ConstructionTable, item(1, "main:stoneAxe"), block(3, "main:stone"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:ironAxe"), item(3, "main:ironIngot"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:copperAxe"), item(3, "main:copperIngot"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:steelAxe"), item(3, "main:steelIngot"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:diamondAxe"), item(3, "main:diamond"), item(8, "main:stick"));
    add(ConstructionTable, block(1, "main:crate"), block(6, "main:planks"), item(12, "main:stick"));
    add(ConstructionTable, item(1, "main:rake"), item(8, "main:ironIngot"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:stonePickaxe"), block(3, "main:stone"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:ironPickaxe"), item(3, "main:ironIngot"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:copperPickaxe"), item(3, "main:copperIngot"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:steelPickaxe"), item(3, "main:steelIngot"), item(8, "main:stick"));
    add(ConstructionTable, item(1, "main:diamondPickaxe"), item(3, "main:diamond"), item(8, "main:stick"));
    add(ConstructionTable, block(1, "main:stonePot"), block(12, "main:stone"), item(16, "main:stick"));
    add(ConstructionTable, block(1, "main:ironPot"), item(12, "main:ironIngot"), item(16, "main:stick"));
    add(ConstructionTable, item(1, "main:capsuleSmallTin"), item(8, "main:tinIngot"));
    // The large capsule consumes a small one. Building it from nothing therefore takes 8 + 24 = 32
    // tin ingots.
    add(ConstructionTable, item(1, "main:capsuleLargeTin"), item(1, "main:capsuleSmallTin"), item(24, "main:tinIngot"));
    add(ConstructionTable, block(1, "main:woodenBarrel"), block(12, "main:planks"), item(2, "main:ironIngot"));
    add(ConstructionTable, block(3, "main:tinCasing"), item(3, "main:tinIngot"), item(1, "main:ironIngot"));
    add(ConstructionTable, block(3, "main:steelCasing"), item(3, "main:steelIngot"), item(1, "main:silverIngot"));
    add(ConstructionTable, block(2, "main:stoneBricks"), block(1, "main:stone"));
    add(ConstructionTable, block(2, "main:stoneMarbleBricks"), block(1, "main:stoneMarble"));
    add(ConstructionTable, block(2, "main:stoneBasaltBricks"), block(1, "main:stoneBasalt"));
    add(ConstructionTable, block(1, "main:grindingBowl"), block(8, "main:clay"), item(3, "main:ironIngot"));
    // Three ingots give sixteen pipes, or sixteen wires in the next line. The multi-part machines
    // below use pipes and wires in small counts.
    add(ConstructionTable, block(16, "main:fluidPipe"), item(3, "main:ironIngot"));
    add(ConstructionTable, block(16, "main:copperWire"), item(3, "main:copperIngot"));
    add(ConstructionTable, block(1, "main:pump"), block(1, "main:fluidPipe"), item(6, "main:tinIngot"),
        item(2, "main:ironIngot"), block(3, "main:copperWire"));
    // The steam generator needs a battery. The battery's own recipe follows it in this table, at
    // the same level.
    add(ConstructionTable, block(1, "main:steamGenerator"), item(32, "main:brick"), item(4, "main:ironIngot"),
        item(1, "main:battery"), block(3, "main:glass"), block(2, "main:copperWire"), block(2, "main:fluidPipe"));
    add(ConstructionTable, item(1, "main:battery"), item(6, "main:tinIngot"), block(2, "main:copperWire"),
        item(1, "main:nickelIngot"), item(1, "main:ironIngot"));
    add(ConstructionTable, block(1, "main:chemicalReactor"), block(1, "main:tinCasing"), block(3, "main:glass"));
    add(ConstructionTable, item(1, "main:coil"), item(1, "main:ironIngot"), block(3, "main:copperWire"));
    add(ConstructionTable, block(1, "main:engineeringTable"), item(2, "main:silverIngot"), item(6, "main:steelIngot"),
        item(1, "main:battery"), block(3, "main:copperWire"));
    // Each stairs recipe turns four blocks into five stairs of the matching material.
    add(ConstructionTable, block(5, "main:planksStairs"), block(4, "main:planks"));
    add(ConstructionTable, block(5, "main:stoneStairs"), block(4, "main:stone"));
    add(ConstructionTable, block(5, "main:stoneBricksStairs"), block(4, "main:stoneBricks"));
    add(ConstructionTable, block(5, "main:stoneBrownBricksStairs"), block(4, "main:brownBricks"));
    add(ConstructionTable, block(5, "main:stoneMarbleStairs"), block(4, "main:stoneMarble"));
    add(ConstructionTable, block(5, "main:stoneMarbleBricksStairs"), block(4, "main:stoneMarbleBricks"));
    add(ConstructionTable, block(5, "main:stoneBasaltStairs"), block(4, "main:stoneBasalt"));
    add(ConstructionTable, block(5, "main:stoneBasaltBricksStairs"), block(4, "main:stoneBasaltBricks"));
    add(ConstructionTable, block(5, "main:lapisStairs"), block(4, "main:lapis"));
    // Level 2: ids from 50.
    add(EngineeringTable, block(1, "main:accumulator"), item(6, "main:bronzeIngot"), item(3, "main:battery"),
        block(2, "main:copperWire"));
    // The steel barrel consumes a whole wooden barrel, whose recipe is at the ConstructionTable
    // level.
    add(EngineeringTable, block(1, "main:steelBarrel"), block(1, "main:woodenBarrel"), item(12, "main:steelIngot"));
    add(EngineeringTable, block(1, "main:oilRefinery"), item(6, "main:steelIngot"), block(8, "main:fluidPipe"),
        item(10, "main:coil"), block(1, "main:copperWire"), item(1, "main:battery"), block(2, "main:glass"));
    add(EngineeringTable, block(1, "main:combustionGenerator"), item(6, "main:steelIngot"), item(4, "main:goldIngot"),
        item(1, "main:battery"), block(3, "main:glass"), block(2, "main:copperWire"), block(2, "main:fluidPipe"));
    add(EngineeringTable, block(1, "main:macerator"), block(1, "main:steelCasing"), item(1, "main:battery"),
        item(4, "main:goldIngot"), item(2, "main:leadIngot"));
    add(EngineeringTable, block(1, "main:electricFurnace"), block(1, "main:tinCasing"), block(4, "main:glass"),
        item(1, "main:battery"), item(20, "main:coil"));
    add(EngineeringTable, item(1, "main:speedUpgrade"), item(6, "main:tinIngot"), item(4, "main:silverIngot"),
        item(4, "main:goldIngot"), item(1, "main:brassIngot"), item(1, "main:bronzeIngot"));
    add(EngineeringTable, item(1, "main:efficiencyUpgrade"), item(6, "main:tinIngot"), item(4, "main:steelIngot"),
        item(4, "main:silverIngot"));
    add(EngineeringTable, block(1, "main:electricLamp"), block(6, "main:glass"), item(1, "main:ironIngot"),
        block(1, "main:copperWire"));
    // At 128 diamonds, the electric drill is the costliest input count in the table.
    add(EngineeringTable, item(1, "main:electricDrill"), item(128, "main:diamond"), item(2, "main:battery"),
        item(8, "main:steelIngot"), block(8, "main:copperWire"));
}
