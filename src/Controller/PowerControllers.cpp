/*
 * Drives the combustion generator, oil refinery and steam generator windows on both sides of a
 * connection. On the authoritative side, update compares the machine's current readings with the
 * last values sent. When any of them differs, it copies all of them and sends one state command,
 * whose handler stores them on the other side for display. The switch commands act only on the
 * authoritative side, on a bound machine whose window is still usable. getSlotHighlight colours
 * the machine's own slots by position and the player's items by whether they hold energy or which
 * fluid they contain.
 */
#include "Controller/PowerControllers.h"

#include "Item/IEnergyContainingItem.h"
#include "Item/IFluidContainingItem.h"
#include "Item/Item.h"
#include "Machine/MCombustionGenerator.h"
#include "Machine/MOilRefinery.h"
#include "Machine/MSteamGenerator.h"

namespace {

// True for any stack whose item implements IEnergyContainingItem; an empty stack has no item, the
// cast of a null pointer yields null, and the result is false.
bool holdsEnergy(const ItemStack& stack) { return dynamic_cast<const IEnergyContainingItem*>(stack.getItem()); }

// The fluid a container holds; nothing for an item that is no container.
std::optional<std::string> containedFluid(const ItemStack& stack) {
    const auto* container = dynamic_cast<const IFluidContainingItem*>(stack.getItem());
    // Separates "not a container" (nullopt) from a container's own answer, which callers then
    // compare with fluid names.
    if (container == nullptr) return std::nullopt;
    return container->getFluidName(stack);
}

}  // namespace

CombustionGeneratorController::CombustionGeneratorController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateCombustionGeneratorState(this, "main:CombustionGeneratorController:updateCombustionGeneratorState",
                                     [this](bool on, int32_t newPetrol, int32_t newEnergy) {
                                         // The authoritative side ignores this command, so a
                                         // client cannot set the state it is shown; only the
                                         // non-authoritative copy takes the values.
                                         if (!isAuthoritative()) {
                                             switchedOn = on;
                                             petrol = newPetrol;
                                             storedEnergy = newEnergy;
                                         }
                                         return 0u;
                                     }),
      setSwitch(this, "main:CombustionGeneratorController:setSwitch", [this](bool on) {
          // Any request from a side that is not authoritative, or for an unbound machine or an
          // unusable window, changes nothing and still answers 0.
          if (isAuthoritative() && generator && isWindowUsable()) {
              generator->setSwitch(on);
              switchedOn = on;
          }
          return 0u;
      }) {}

void CombustionGeneratorController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    generator = std::dynamic_pointer_cast<MCombustionGenerator>(bound);
}

void CombustionGeneratorController::update() {
    InventoryController::update();
    // Only the authoritative side reads the machine; a window that is not yet bound or is closing
    // sends nothing.
    if (!isAuthoritative() || !generator || isCloseRequested()) return;
    // Unchanged readings send nothing, so the command goes out only on ticks where the switch,
    // petrol or energy moved; one differing value resends all three.
    if (switchedOn == generator->isSwitchedOn() && petrol == generator->getPetrolLevel() &&
        storedEnergy == generator->getStoredEnergy()) {
        return;
    }
    switchedOn = generator->isSwitchedOn();
    petrol = generator->getPetrolLevel();
    storedEnergy = generator->getStoredEnergy();
    updateCombustionGeneratorState.send(switchedOn, petrol, storedEnergy);
}

glm::vec4 CombustionGeneratorController::getSlotHighlight(int slot, const ItemStack& stack) {
    // Machine slots 0 and 1 take the petrol and recharge colours by position, whatever they hold.
    if (slot == firstMachineSlot) return petrolHighlightColor;
    if (slot == firstMachineSlot + 1) return rechargeHighlightColor;
    // An empty slot gets the base highlight before any item check.
    if (stack.getItem() == nullptr) return InventoryController::getSlotHighlight(slot, stack);
    if (holdsEnergy(stack)) return rechargeHighlightColor;
    // A nullopt compares unequal to petrolName, so non-containers fall through; an item that both
    // holds energy and contains petrol gets the recharge colour, because that check comes first.
    if (containedFluid(stack) == petrolName) return petrolHighlightColor;
    return InventoryController::getSlotHighlight(slot, stack);
}

OilRefineryController::OilRefineryController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateRefineryState(this, "main:OilRefineryController:updateRefineryState",
                          [this](bool on, int32_t newOil, int32_t newPetrol, int32_t newEnergy) {
                              if (!isAuthoritative()) {
                                  switchedOn = on;
                                  oil = newOil;
                                  petrol = newPetrol;
                                  storedEnergy = newEnergy;
                              }
                              return 0u;
                          }),
      setSwitch(this, "main:OilRefineryController:setSwitch", [this](bool on) {
          if (isAuthoritative() && refinery && isWindowUsable()) {
              refinery->setSwitch(on);
              switchedOn = on;
          }
          return 0u;
      }) {}

void OilRefineryController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    refinery = std::dynamic_pointer_cast<MOilRefinery>(bound);
}

void OilRefineryController::update() {
    InventoryController::update();
    if (!isAuthoritative() || !refinery || isCloseRequested()) return;
    // All four readings are compared, and any change sends all four together.
    if (switchedOn == refinery->isSwitchedOn() && oil == refinery->getOilAmount() &&
        petrol == refinery->getPetrolAmount() && storedEnergy == refinery->getStoredEnergy()) {
        return;
    }
    switchedOn = refinery->isSwitchedOn();
    oil = refinery->getOilAmount();
    petrol = refinery->getPetrolAmount();
    storedEnergy = refinery->getStoredEnergy();
    updateRefineryState.send(switchedOn, oil, petrol, storedEnergy);
}

glm::vec4 OilRefineryController::getSlotHighlight(int slot, const ItemStack& stack) {
    // Machine slots 0, 1 and 2 are coloured oil, petrol and recharge by position.
    if (slot == firstMachineSlot) return oilHighlightColor;
    if (slot == firstMachineSlot + 1) return petrolHighlightColor;
    if (slot == firstMachineSlot + 2) return rechargeHighlightColor;
    if (stack.getItem() == nullptr) return InventoryController::getSlotHighlight(slot, stack);
    if (holdsEnergy(stack)) return rechargeHighlightColor;
    if (std::optional<std::string> fluid = containedFluid(stack)) {
        if (*fluid == "main:oil") return oilHighlightColor;
        // A container whose fluid name is empty also gets the petrol colour, like one holding
        // petrol; any other fluid falls through to the base highlight.
        if (*fluid == "main:petrol" || fluid->empty()) return petrolHighlightColor;
    }
    return InventoryController::getSlotHighlight(slot, stack);
}

SteamGeneratorController::SteamGeneratorController(Player* player)
    : InventoryController(player, ItemRecipe::Level::Inventory),
      updateSteamGeneratorState(this, "main:SteamGeneratorController:updateSteamGeneratorState",
                                [this](uint32_t newTemperature, int32_t water, uint32_t current, uint32_t batch,
                                       int32_t energy) {
                                    if (!isAuthoritative()) {
                                        temperature = newTemperature;
                                        waterLevel = water;
                                        fuelCurrent = current;
                                        fuelBatch = batch;
                                        storedEnergy = energy;
                                    }
                                    return 0u;
                                }) {}

void SteamGeneratorController::onConnect(std::shared_ptr<Machine> bound) {
    bindMachine(bound);
    generator = std::dynamic_pointer_cast<MSteamGenerator>(bound);
}

void SteamGeneratorController::update() {
    InventoryController::update();
    // Same pattern as the other two machines, with five readings instead of three or four.
    if (!isAuthoritative() || !generator || isCloseRequested()) return;
    const uint32_t nowTemperature = generator->getTemperature();
    const int32_t nowWater = generator->getWaterLevel();
    // Converted to uint32_t to match the cached fields and the command's parameter types, so the
    // comparison and the send use the same values.
    const auto nowCurrent = uint32_t(generator->getFuelCurrent());
    const auto nowBatch = uint32_t(generator->getFuelBatch());
    const int32_t nowEnergy = generator->getStoredEnergy();
    if (temperature == nowTemperature && waterLevel == nowWater && fuelCurrent == nowCurrent &&
        fuelBatch == nowBatch && storedEnergy == nowEnergy) {
        return;
    }
    temperature = nowTemperature;
    waterLevel = nowWater;
    fuelCurrent = nowCurrent;
    fuelBatch = nowBatch;
    storedEnergy = nowEnergy;
    updateSteamGeneratorState.send(temperature, waterLevel, fuelCurrent, fuelBatch, storedEnergy);
}
