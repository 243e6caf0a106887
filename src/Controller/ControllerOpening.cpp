// The game's controllers by name, and the opening of a block's window on the
// authoritative side: the controller of the block's kind becomes the player's
// open controller, the client learns its name (so its mirror exists before
// the first command), then the controller binds the machine.
#include "Block/MachineWindow.h"
#include "Controller/ChemicalReactorController.h"
#include "Controller/ControllerRegistry.h"
#include "Controller/EngineeringTableController.h"
#include "Controller/HearthControllers.h"
#include "Controller/ItemProcessorController.h"
#include "Controller/PowerControllers.h"
#include "Controller/PumpController.h"
#include "Controller/StorageControllers.h"
#include "Machine/MElectricFurnace.h"
#include "Machine/MMacerator.h"
#include "World/Player.h"

namespace {

// A factory for any controller built from the player alone.
template <typename T>
ControllerRegistry::Factory make() {
    return [](Player* player) { return std::make_unique<T>(player); };
}

// A factory for a plain inventory window at the given recipe level, which is captured by value.
ControllerRegistry::Factory inventory(ItemRecipe::Level level) {
    return [level](Player* player) { return std::make_unique<InventoryController>(player, level); };
}

// Turns a block's window request into the player's open controller: the kind picks the controller
// type, and the request supplies the name to send and the machine to bind.
void openWindow(Player& player, const MachineWindowRequest& request) {
    const std::string& name = request.controllerName;
    const std::shared_ptr<Machine>& machine = request.machine;
    // Each case returns the void result of connectController; a kind with no case falls out of the
    // switch and opens nothing.
    switch (request.kind) {
    case ControllerKind::Accumulator: return player.connectController<AccumulatorController>(name, machine);
    case ControllerKind::Barrel: return player.connectController<BarrelController>(name, machine);
    case ControllerKind::ChemicalReactor: return player.connectController<ChemicalReactorController>(name, machine);
    case ControllerKind::CombustionGenerator:
        return player.connectController<CombustionGeneratorController>(name, machine);
    case ControllerKind::Crate: return player.connectController<CrateController>(name, machine);
    case ControllerKind::EngineeringTable:
        return player.connectController<EngineeringTableController>(name, machine);
    case ControllerKind::GrindingBowl: return player.connectController<GrindingBowlController>(name, machine);
    case ControllerKind::OilRefinery: return player.connectController<OilRefineryController>(name, machine);
    case ControllerKind::Pot: return player.connectController<PotController>(name, machine);
    case ControllerKind::Pump: return player.connectController<PumpController>(name, machine);
    case ControllerKind::SteamGenerator: return player.connectController<SteamGeneratorController>(name, machine);
    case ControllerKind::ItemProcessor:
        // One kind covers two machines: an electric furnace gets the furnace controller, and any
        // other machine, null included, the macerator one.
        if (std::dynamic_pointer_cast<MElectricFurnace>(machine)) {
            return player.connectController<ItemProcessorController<MElectricFurnace>>(name, machine);
        }
        return player.connectController<ItemProcessorController<MMacerator>>(name, machine);
    case ControllerKind::ConstructionTable: {
        // An already open window stays; a construction table never replaces it.
        if (player.controller) return;
        auto made = std::make_unique<InventoryController>(&player, ItemRecipe::Level::Inventory);
        // The reference outlives the move into the player, so the controller can still be
        // connected after the client has learned its name.
        InventoryController& opened = *made;
        player.openController(std::move(made), name);
        // Connected only after opening, with the construction-table recipe level and the table's
        // cell in place of a machine.
        opened.onConnect(ItemRecipe::Level::ConstructionTable, request.cell);
        return;
    }
    }
}

}  // namespace

// Each name maps to a factory; the receiving side builds its mirror from the name it is sent.
void ControllerRegistry::registerAllControllers() {
    registerController("main:PlayerInventoryController", inventory(ItemRecipe::Level::Inventory));
    registerController("main:ConstructionTableController", inventory(ItemRecipe::Level::ConstructionTable));
    registerController("main:CrateController", make<CrateController>());
    // Both pot names share one controller type.
    registerController("main:IronPotController", make<PotController>());
    registerController("main:StonePotController", make<PotController>());
    registerController("main:BarrelController", make<BarrelController>());
    registerController("main:GrindingBowlController", make<GrindingBowlController>());
    registerController("main:PumpController", make<PumpController>());
    registerController("main:SteamGeneratorController", make<SteamGeneratorController>());
    registerController("main:ChemicalReactorController", make<ChemicalReactorController>());
    registerController("main:EngineeringTableController", make<EngineeringTableController>());
    registerController("main:AccumulatorController", make<AccumulatorController>());
    registerController("main:OilRefineryController", make<OilRefineryController>());
    registerController("main:CombustionGeneratorController", make<CombustionGeneratorController>());
    // The two item processors get separate names, so the name alone fixes which machine type the
    // mirror is built for.
    registerController("main:ItemProcessorController:main:macerator", make<ItemProcessorController<MMacerator>>());
    registerController("main:ItemProcessorController:main:electricFurnace",
                       make<ItemProcessorController<MElectricFurnace>>());
    // From here on, machine-window requests go to openWindow.
    setMachineWindowOpener(openWindow);
}
