// The table of every block of the game, in registration order. The order
// fixes the atlas tiles: each block's textures take the next free tiles as it
// registers them.
#include "Block/BasicBlock.h"
#include "Block/BlockRegistry.h"
#include "Block/Casing.h"
#include "Block/EnergyMachineBlocks.h"
#include "Block/FarmLand.h"
#include "Block/FarmPlant.h"
#include "Block/FluidBlock.h"
#include "Block/FluidMachineBlocks.h"
#include "Block/MultiBlockMachines.h"
#include "Block/NaturalCubes.h"
#include "Block/PipelineBlock.h"
#include "Block/Pot.h"
#include "Block/SoilBlocks.h"
#include "Block/Stairs.h"
#include "Block/WildPlants.h"
#include "Block/WorkshopBlocks.h"
#include "Presentation/Sound.h"

// Registers air and then every block kind in a fixed sequence. Each registerBlock call passes the
// arguments after the name to the block's constructor and returns the new block typed as its own
// class, which lets BasicBlock calls chain digManually or grindsTo.
void BlockRegistry::registerAllBlocks() {
    // Only registerAir sets airBlock, so once registration has run, a second call returns here and
    // registers nothing twice.
    if (airBlock != nullptr) return;
    // Air comes first so that getBlockByName has a fallback for unknown names from here on.
    registerAir();
    // digManually sets the hand-dig flag on the returned BasicBlock. The third argument is the
    // hardness, for example 30 for sand and clay against 200 for stone.
    registerBlock<BasicBlock>("main:sand", "Sand", 30, "sand").digManually();
    registerBlock<BasicBlock>("main:clay", "Clay", 30, "clay").digManually();
    registerBlock<BasicBlock>("main:stone", "Stone", 200, "stone");
    registerBlock<BasicBlock>("main:stoneBasalt", "Basalt", 200, "basalt");
    registerBlock<BasicBlock>("main:stoneMarble", "Marble", 200, "marble");
    // Most ores take 400; iron ore is softer at 300 and diamond ore harder at 800.
    registerBlock<BasicBlock>("main:stoneIronOre", "Iron ore", 300, "ironOre");
    registerBlock<BasicBlock>("main:copperOre", "Copper ore", 400, "copperOre");
    registerBlock<BasicBlock>("main:leadOre", "Lead ore", 400, "leadOre");
    registerBlock<BasicBlock>("main:tinOre", "Tin ore", 400, "tinOre");
    registerBlock<BasicBlock>("main:silverOre", "Silver ore", 400, "silverOre");
    registerBlock<BasicBlock>("main:uraniumOreX", "Uranium ore", 400, "uraniumOre");
    registerBlock<BasicBlock>("main:nickelOre", "Nickel ore", 400, "nickelOre");
    // grindsTo names what grinding yields: getGrindingOutput then returns one item named
    // main:diamond. Ores without this call grind to an empty stack.
    registerBlock<BasicBlock>("main:diamondOreX", "Diamond ore", 800, "diamondOre").grindsTo("main:diamond");
    registerBlock<BasicBlock>("main:goldOre", "Gold ore", 400, "goldOre");
    // Coal ore likewise grinds to one main:coal item.
    registerBlock<BasicBlock>("main:coalOre", "Coal ore", 400, "coalOre").grindsTo("main:coal");
    registerBlock<BasicBlock>("main:copper", "Copper block", 400, "copper");
    registerBlock<BasicBlock>("main:ruby", "Ruby block", 400, "ruby");
    registerBlock<BasicBlock>("main:emerald", "Emerald block", 400, "emerald");
    registerBlock<BasicBlock>("main:bronze", "Bronze block", 400, "bronze");
    registerBlock<BasicBlock>("main:gold", "Gold block", 400, "gold");
    registerBlock<BasicBlock>("main:silver", "Silver block", 400, "silver");
    registerBlock<BasicBlock>("main:platinum", "Platinum block", 400, "platinum");
    registerBlock<BasicBlock>("main:diamond", "Diamond block", 400, "diamond");
    // Planks take 90, the same as planksStairs at the end.
    registerBlock<BasicBlock>("main:planks", "Wooden planks", 90, "planks");
    registerBlock<BasicBlock>("main:redBricks", "Red bricks", 200, "redBricks");
    registerBlock<BasicBlock>("main:blueBricks", "Blue bricks", 200, "blueBricks");
    registerBlock<BasicBlock>("main:greenBricks", "Green bricks", 200, "greenBricks");
    registerBlock<BasicBlock>("main:yellowBricks", "Yellow bricks", 200, "yellowBricks");
    registerBlock<BasicBlock>("main:cyanBricks", "Cyan bricks", 200, "cyanBricks");
    registerBlock<BasicBlock>("main:magentaBricks", "Magenta bricks", 200, "magentaBricks");
    registerBlock<BasicBlock>("main:brownBricks", "Brown bricks", 200, "brownBricks");
    registerBlock<BasicBlock>("main:stoneBricks", "Stone bricks", 200, "stoneBricks");
    registerBlock<BasicBlock>("main:stoneMarbleBricks", "Marble bricks", 200, "marbleBricks");
    registerBlock<BasicBlock>("main:stoneBasaltBricks", "Basalt bricks", 200, "basaltBricks");
    registerBlock<BasicBlock>("main:steelBricks", "Steel bricks", 400, "steelBricks");
    registerBlock<BasicBlock>("main:lapis", "Lapis Lazuli", 200, "lapis");
    // Ringwoodite's 8000 is the highest hardness in this table.
    registerBlock<BasicBlock>("main:ringwoodite", "Ringwoodite", 8000, "ringwoodite");
    // Glass and Leaves set their own display name, hardness 15, texture and hand digging in their
    // constructors, so only the name is passed.
    registerBlock<Glass>("main:glass");
    registerBlock<Dirt>("main:dirt");
    registerBlock<BasicBlock>("main:yellowWool", "Yellow wool", 15, "yellowWool");
    registerBlock<Casing>("main:tinCasing", "Tin");
    registerBlock<Casing>("main:steelCasing", "Steel");
    registerBlock<GrassBlock>("main:grass");
    registerBlock<OakLog>("main:oakLog");
    registerBlock<BirchLog>("main:birchLog");
    registerBlock<Accumulator>("main:accumulator");
    registerBlock<EngineeringTable>("main:engineeringTable");
    registerBlock<Blob>("main:blob");
    registerBlock<Leaves>("main:leaves");
    registerBlock<ConstructTable>("main:constructTable");
    registerBlock<Crate>("main:crate");
    // Both pots share one class; the bool constructor argument is all that tells them apart.
    registerBlock<Pot>("main:stonePot", false);
    registerBlock<Pot>("main:ironPot", true);
    // The second argument, main:water, is a separate name from the block's own name,
    // main:waterBlock.
    registerBlock<FluidBlock>("main:waterBlock", "main:water");
    registerBlock<FluidBlock>("main:oilBlock", "main:oil");
    // The barrels differ by display name, hardness (15 or 90) and BarrelTier.
    registerBlock<Barrel>("main:woodenBarrel", "Wooden barrel", 15, BarrelTier::Wooden);
    registerBlock<Barrel>("main:steelBarrel", "Steel barrel", 90, BarrelTier::Steel);
    registerBlock<GrindingBowl>("main:grindingBowl");
    registerBlock<FluidPipe>("main:fluidPipe");
    registerBlock<Wire>("main:copperWire", "Copper wire", "copperWire");
    registerBlock<Pump>("main:pump");
    registerBlock<SteamGenerator>("main:steamGenerator");
    registerBlock<Cactus>("main:cactusLog");
    registerBlock<ChemicalReactor>("main:chemicalReactor");
    registerBlock<Torch>("main:torch");
    registerBlock<OilRefinery>("main:oilRefinery");
    registerBlock<CombustionGenerator>("main:combustionGenerator");
    // Macerator and ElectricFurnace share one constructor signature, and each passes the Sound
    // object given as its last argument.
    registerBlock<Macerator>("main:macerator", "Macerator", "macerator", "steel", glm::vec3(1, 0, 0), Sound::macerator);
    registerBlock<ElectricFurnace>("main:electricFurnace", "Electric furnace", "electricFurnace", "tin",
                                   glm::vec3(1, 0, 0), Sound::combustion);
    registerBlock<ElectricLamp>("main:electricLamp");
    registerBlock<TallGrass>("main:tallGrass");
    // Both mushrooms share one class and differ only in their display and texture-style names.
    registerBlock<Mushroom>("main:oysterMushroom", "King Oyster Mushroom", "oyster");
    registerBlock<Mushroom>("main:agaricMushroom", "Fly Agaric Mushroom", "agaric");
    registerBlock<WheatPlant>("main:wheatSeeds");
    registerBlock<FarmLand>("main:farmland");
    registerBlock<Tulip>("main:tulip");
    // The last argument, main:lapis, is also the name of the Lapis Lazuli block registered above.
    registerBlock<Crystal>("main:lapisCrystal", "Lapis Lazuli Crystal", "lapis", glm::vec3(0, 0, 1), "main:lapis");
    // The stairs reuse the texture names of the cubes above. Lapis stairs take hardness 500, while
    // the lapis block takes 200.
    registerBlock<Stairs>("main:stoneStairs", "Stone Stairs", 200, "stone");
    registerBlock<Stairs>("main:stoneBricksStairs", "Stone Brick Stairs", 200, "stoneBricks");
    registerBlock<Stairs>("main:stoneBrownBricksStairs", "Brown Brick Stairs", 200, "brownBricks");
    registerBlock<Stairs>("main:stoneMarbleStairs", "Marble Stairs", 200, "marble");
    registerBlock<Stairs>("main:stoneMarbleBricksStairs", "Marble Brick Stairs", 200, "marbleBricks");
    registerBlock<Stairs>("main:stoneBasaltStairs", "Basalt Stairs", 200, "basalt");
    registerBlock<Stairs>("main:stoneBasaltBricksStairs", "Basalt Brick Stairs", 200, "basaltBricks");
    registerBlock<Stairs>("main:lapisStairs", "Lapis Lazuli Stairs", 500, "lapis");
    // New blocks belong after this line, because adding one earlier moves the atlas tiles of every
    // block after it.
    registerBlock<Stairs>("main:planksStairs", "Wooden Stairs", 90, "planks");
}
