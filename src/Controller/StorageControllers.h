#pragma once
// The windows of the storage machines: the accumulator (energy and two
// battery slots), the barrel (a tank and two container slots) and the crate
// (60 slots). The accumulator and the barrel push their stored energy or
// fluid whenever it changes; the crate has only its slots.
#include <memory>
#include <string>

#include "Controller/InventoryController.h"

class MAccumulator;
class MBarrel;

class AccumulatorController : public InventoryController {
public:
    static constexpr int capacity = 100000;

    explicit AccumulatorController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    // Both machine slots, and energy-holding items of the player's inventory.
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;

    int32_t energy = 0;
    Command<uint32_t, int32_t> updateAccumulatorState;

private:
    std::shared_ptr<MAccumulator> accumulator;
};

class BarrelController : public InventoryController {
public:
    static constexpr int capacity = 100000;

    explicit BarrelController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;

    std::string fluidName;
    int32_t fluidAmount = 0;
    Command<uint32_t, std::string, int32_t> updateBarrelState;

private:
    std::shared_ptr<MBarrel> barrel;
};

class CrateController : public InventoryController {
public:
    explicit CrateController(Player* player) : InventoryController(player, ItemRecipe::Level::Inventory) {}
    void onConnect(std::shared_ptr<Machine> bound) { bindMachine(std::move(bound)); }
};
