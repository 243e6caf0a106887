// The table of every item kind, in registration order. Recipes, rules, saved
// stacks and the network name kinds by these names.
#include "Item/Axe.h"
#include "Item/Battery.h"
#include "Item/BlockItem.h"
#include "Item/BrickHammer.h"
#include "Item/Capsule.h"
#include "Item/Coil.h"
#include "Item/ElectricDrill.h"
#include "Item/ItemRegistry.h"
#include "Item/MachineUpgrade.h"
#include "Item/Pickaxe.h"
#include "Item/Rake.h"
#include "Presentation/Material.h"

void ItemRegistry::registerAllItems() {
    // The first entry below is main:block, so finding it means the table is taken as registered
    // already, and a second call returns before adding any kind twice. Keep main:block as the
    // first registration for this check to hold.
    if (getItemByName("main:block") != nullptr) return;
    registerItem<BlockItem>("main:block");
    // A BasicItem takes its registered name, its display name and the icon material. BasicItem
    // keeps the material by reference, so the Material object named here must live as long as the
    // registered kind.
    registerItem<BasicItem>("main:stick", "Stick", Material::stick);
    registerItem<BasicItem>("main:brick", "Brick", Material::brick);
    registerItem<BasicItem>("main:ironIngot", "Iron Ingot", Material::ironIngot);
    registerItem<BasicItem>("main:copperIngot", "Copper Ingot", Material::copperIngot);
    registerItem<BasicItem>("main:leadIngot", "Lead Ingot", Material::leadIngot);
    registerItem<BasicItem>("main:tinIngot", "Tin Ingot", Material::tinIngot);
    registerItem<BasicItem>("main:silverIngot", "Silver Ingot", Material::silverIngot);
    registerItem<BasicItem>("main:nickelIngot", "Nickel Ingot", Material::nickelIngot);
    registerItem<BasicItem>("main:goldIngot", "Gold Ingot", Material::goldIngot);
    registerItem<BasicItem>("main:steelIngot", "Steel Ingot", Material::steelIngot);
    registerItem<BasicItem>("main:brassIngot", "Brass Ingot", Material::brassIngot);
    registerItem<BasicItem>("main:bronzeIngot", "Bronze Ingot", Material::bronzeIngot);
    registerItem<BasicItem>("main:ironDust", "Iron Dust", Material::ironDust);
    registerItem<BasicItem>("main:copperDust", "Copper Dust", Material::copperDust);
    registerItem<BasicItem>("main:leadDust", "Lead Dust", Material::leadDust);
    registerItem<BasicItem>("main:tinDust", "Tin Dust", Material::tinDust);
    registerItem<BasicItem>("main:silverDust", "Silver Dust", Material::silverDust);
    registerItem<BasicItem>("main:nickelDust", "Nickel Dust", Material::nickelDust);
    registerItem<BasicItem>("main:goldDust", "Gold Dust", Material::goldDust);
    registerItem<BasicItem>("main:steelDust", "Steel Dust", Material::steelDust);
    registerItem<BasicItem>("main:brassDust", "Brass Dust", Material::brassDust);
    registerItem<BasicItem>("main:bronzeDust", "Bronze Dust", Material::bronzeDust);
    registerItem<BasicItem>("main:uraniumDust", "Uranium Dust", Material::uraniumDust);
    // Wheat is the last plain kind before the tools. From here on, each kind's own class supplies
    // the rest of its behaviour.
    registerItem<BasicItem>("main:wheat", "Wheat", Material::wheat);
    registerItem<BrickHammer>("main:brickHammer");
    // Axe arguments are the name, the material, the maximum uses, the power and the display name.
    // The power applies only to leaves, planks and logs; any other block gets 1.0. For example,
    // the iron axe has 64 uses: after 40 uses, 24 are left, its wear bar is 24 × 8 / 64 = 3
    // eighths wide, and it is yellow because 24 is not above 32 but is above 12.
    registerItem<Axe>("main:basicAxe", Material::basicAxe, 8, 1.0f, "Basic Axe");
    registerItem<Axe>("main:stoneAxe", Material::stoneAxe, 32, 2.0f, "Stone Axe");
    registerItem<Axe>("main:ironAxe", Material::ironAxe, 64, 4.0f, "Iron Axe");
    registerItem<Axe>("main:copperAxe", Material::copperAxe, 128, 8.0f, "Copper Axe");
    registerItem<Axe>("main:steelAxe", Material::steelAxe, 512, 16.0f, "Steel Axe");
    registerItem<Axe>("main:diamondAxe", Material::diamondAxe, 2048, 32.0f, "Diamond Axe");
    registerItem<Pickaxe>("main:stonePickaxe", Material::stonePickaxe, 128, 2.0f, "Stone Pickaxe", true);
    registerItem<Pickaxe>("main:ironPickaxe", Material::ironPickaxe, 256, 4.0f, "Iron Pickaxe", false);
    registerItem<Pickaxe>("main:copperPickaxe", Material::copperPickaxe, 256, 8.0f, "Copper Pickaxe", false);
    registerItem<Pickaxe>("main:steelPickaxe", Material::steelPickaxe, 1024, 16.0f, "Steel Pickaxe", false);
    registerItem<Pickaxe>("main:diamondPickaxe", Material::diamondPickaxe, 4096, 32.0f, "Diamond Pickaxe", false);
    registerItem<Capsule>("main:capsuleSmallTin", CapsuleSize::Small, CapsuleTier::Basic, Material::capsuleSmallTin);
    registerItem<Capsule>("main:capsuleLargeTin", CapsuleSize::Large, CapsuleTier::Basic, Material::capsuleLargeTin);
    registerItem<BasicItem>("main:charcoal", "Charcoal", Material::charcoal);
    registerItem<BasicItem>("main:coal", "Coal", Material::coal);
    // registerItem hands back the new kind, so the stack limit of one is set on the registered
    // screwdriver itself.
    registerItem<BasicItem>("main:screwdriver", "Screwdriver", Material::screwdriver).setMaxStackSize(1);
    // Battery is registered by name only. Its display name "Battery" and its capacity come from
    // the Battery class itself.
    registerItem<Battery>("main:battery");
    registerItem<Coil>("main:coil");
    registerItem<BasicItem>("main:diamond", "Diamond", Material::diamond);
    registerItem<MachineUpgrade>("main:speedUpgrade", "Speed upgrade", Material::speedUpgrade, 4, 0);
    registerItem<MachineUpgrade>("main:efficiencyUpgrade", "Efficiency upgrade", Material::efficiencyUpgrade, 0, 1);
    registerItem<ElectricDrill>("main:electricDrill");
    registerItem<Rake>("main:rake");
}
