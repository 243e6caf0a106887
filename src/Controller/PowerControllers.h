#pragma once
// The windows of the fuel-burning and refining machines: the combustion
// generator (petrol tank, energy buffer, switch), the oil refinery (oil and
// petrol tanks, energy buffer, switch) and the steam generator (boiler
// temperature, water, fire, energy). Each pushes its listed values together
// whenever one of them changed.
//
// A switch handler on the authoritative side records the value it applied
// as the state its client now shows, so when another player's window changes
// the switch again, the next update pushes the true state to this one too.
#include <memory>
#include <string>

#include "Controller/InventoryController.h"

class MCombustionGenerator;
class MOilRefinery;
class MSteamGenerator;

class CombustionGeneratorController : public InventoryController {
public:
    static constexpr glm::vec4 petrolHighlightColor{1.0f, 1.0f, 0.0f, 1.0f};
    static constexpr int petrolCapacity = 20000;
    static constexpr int energyCapacity = 1000;

    explicit CombustionGeneratorController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;

    const std::string petrolName = "main:petrol";
    bool switchedOn = false;
    int32_t petrol = 0;
    int32_t storedEnergy = 0;
    Command<uint32_t, bool, int32_t, int32_t> updateCombustionGeneratorState;
    Command<uint32_t, bool> setSwitch;

private:
    std::shared_ptr<MCombustionGenerator> generator;
};

class OilRefineryController : public InventoryController {
public:
    static constexpr glm::vec4 oilHighlightColor{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr glm::vec4 petrolHighlightColor{1.0f, 1.0f, 0.0f, 1.0f};
    static constexpr int tankCapacity = 20000;
    static constexpr int energyCapacity = 1000;

    explicit OilRefineryController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override;

    bool switchedOn = false;
    int32_t oil = 0;
    int32_t petrol = 0;
    int32_t storedEnergy = 0;
    Command<uint32_t, bool, int32_t, int32_t, int32_t> updateRefineryState;
    Command<uint32_t, bool> setSwitch;

private:
    std::shared_ptr<MOilRefinery> refinery;
};

class SteamGeneratorController : public InventoryController {
public:
    static constexpr int waterCapacity = 20000;
    static constexpr int energyCapacity = 1000;

    explicit SteamGeneratorController(Player* player);
    void onConnect(std::shared_ptr<Machine> bound);
    void update() override;

    std::string fluidName = "main:water";
    uint32_t temperature = 0;
    int32_t waterLevel = 0;
    uint32_t fuelCurrent = 0;
    uint32_t fuelBatch = 0;
    int32_t storedEnergy = 0;
    Command<uint32_t, uint32_t, int32_t, uint32_t, uint32_t, int32_t> updateSteamGeneratorState;

private:
    std::shared_ptr<MSteamGenerator> generator;
};
