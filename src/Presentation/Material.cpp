/*
 * Defines the 64 named materials, each holding the base name of its image file, and two unnamed
 * ones, and gathers the named ones into one fixed-size table. Nothing here loads anything: width
 * and height stay 0 and the textures stay empty until other code fills them.
 */
#include "Presentation/Material.h"

// The constructor keeps the pointer it is given, not a copy, so each name is a string literal,
// which lives as long as the program. The name must equal the image's file name under
// assets/images without ".png".
Material Material::hello("hello");
Material Material::button("button");
Material Material::crosshair("crosshair");
Material Material::fntGenericText("fntGenericText");
Material Material::cursor("cursor");
Material Material::stick("stick");
Material Material::brickHammer("brickHammer");
Material Material::brick("brick");
Material Material::basicAxe("basicAxe");
Material Material::stoneAxe("stoneAxe");
Material Material::stonePickaxe("stonePickaxe");
Material Material::progress("progress");
Material Material::flameStatus("flameStatus");
Material Material::potTemperature("potTemperature");
Material Material::ironPickaxe("ironPickaxe");
Material Material::ironAxe("ironAxe");
Material Material::ironIngot("ironIngot");
Material Material::copperIngot("copperIngot");
Material Material::leadIngot("leadIngot");
Material Material::tinIngot("tinIngot");
Material Material::silverIngot("silverIngot");
Material Material::nickelIngot("nickelIngot");
Material Material::goldIngot("goldIngot");
Material Material::steelIngot("steelIngot");
Material Material::brassIngot("brassIngot");
Material Material::bronzeIngot("bronzeIngot");
Material Material::ironDust("ironDust");
Material Material::copperDust("copperDust");
Material Material::leadDust("leadDust");
Material Material::tinDust("tinDust");
Material Material::silverDust("silverDust");
Material Material::nickelDust("nickelDust");
Material Material::goldDust("goldDust");
Material Material::steelDust("steelDust");
Material Material::brassDust("brassDust");
Material Material::bronzeDust("bronzeDust");
Material Material::uraniumDust("uraniumDust");
Material Material::copperPickaxe("copperPickaxe");
Material Material::copperAxe("copperAxe");
Material Material::capsuleSmallTin("capsuleSmallTin");
Material Material::capsuleLargeTin("capsuleLargeTin");
Material Material::charcoal("charcoal");
Material Material::coal("coal");
Material Material::screwdriver("screwdriver");
Material Material::battery("battery");
Material Material::chargedBattery("chargedBattery");
Material Material::downArrow("downArrow");
Material Material::switchUI("switchUI");
Material Material::chemicalReactorChamberIcon("chemicalReactorChamberIcon");
Material Material::recipeBookIcon("recipeBookIcon");
Material Material::coil("coil");
Material Material::infoIcon("infoIcon");
Material Material::steelPickaxe("steelPickaxe");
Material Material::steelAxe("steelAxe");
Material Material::diamond("diamond");
Material Material::diamondPickaxe("diamondPickaxe");
Material Material::diamondAxe("diamondAxe");
Material Material::engineeringTableIcon("engineeringTableIcon");
Material Material::distiller("distiller");
Material Material::speedUpgrade("speedUpgrade");
Material Material::efficiencyUpgrade("efficiencyUpgrade");
Material Material::electricDrill("electricDrill");
Material Material::rake("rake");
Material Material::wheat("wheat");
// Default-constructed, so their name is null, and they are left out of namedMaterials.
Material Material::internalGameIcon;
Material Material::white;

// Same order as the header declares the statics. With 64 slots, a 65th entry does not compile, and
// a missing one leaves a null pointer in the last slot, so the size and the list must change
// together. The addresses of static objects are constants, so the table is complete before any
// constructor above has run.
Material* const Material::namedMaterials[64] = {
    &hello, &button, &crosshair, &fntGenericText, &cursor, &stick, &brickHammer, &brick, &basicAxe, &stoneAxe,
    &stonePickaxe, &progress, &flameStatus, &potTemperature, &ironPickaxe, &ironAxe, &ironIngot, &copperIngot,
    &leadIngot, &tinIngot, &silverIngot, &nickelIngot, &goldIngot, &steelIngot, &brassIngot, &bronzeIngot,
    &ironDust, &copperDust, &leadDust, &tinDust, &silverDust, &nickelDust, &goldDust, &steelDust, &brassDust,
    &bronzeDust, &uraniumDust, &copperPickaxe, &copperAxe, &capsuleSmallTin, &capsuleLargeTin, &charcoal, &coal,
    &screwdriver, &battery, &chargedBattery, &downArrow, &switchUI, &chemicalReactorChamberIcon, &recipeBookIcon,
    &coil, &infoIcon, &steelPickaxe, &steelAxe, &diamond, &diamondPickaxe, &diamondAxe, &engineeringTableIcon,
    &distiller, &speedUpgrade, &efficiencyUpgrade, &electricDrill, &rake, &wheat};
