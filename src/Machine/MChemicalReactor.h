#pragma once
// The chemical reactor ("main:chemicalReactor"), a multi-block machine with
// 36 slots. Ingredients lie in its slots together with reactor components
// (batteries, coils), which act on the reactor every tick while it is
// switched on: a battery refills itself from the casing energy input, a coil
// drains the reactor's energy and heats it. The temperature drifts back
// towards 300 K by a tenth of the difference per tick (at least 1 K). When
// hot enough, its alloy recipes fire at fixed tick intervals, taking inputs
// from any slots and putting the output into the slots.
//
// Meta byte: bits 0-1 the orientation chosen by the controller block, bit 2
// set while the temperature is above 450 K.
//
// State bytes: u32 slot count (36) and the stacks, then the switch (1 byte),
// i32 temperature, i32 energy buffer, then the casing connectors.
#include <string>
#include <vector>

#include "Machine/InventoryMachine.h"

class IChemicalReactorComponent;
class IEnergyContainingItem;

class MChemicalReactor final : public InventoryMachine {
public:
    static constexpr int numSlots = 36;
    static constexpr int restingTemperature = 300;
    // Bit 2 of the meta byte is set above this.
    static constexpr int activeTemperature = 450;

    // One alloy recipe.
    struct Recipe {
        int minimumTemperature;  // K; the recipe fires only at or above it
        int interval;            // ticks; tried only when the tick counter is a multiple
        std::vector<ItemStack> inputs;
        ItemStack output;

        // Whether the slots hold every input and have room for the output.
        bool canBeMade(const MChemicalReactor& reactor) const;
        // Takes the inputs from the lowest-numbered slots first, then puts
        // the output onto stacks that take it and the rest into the first
        // empty slot.
        void make(MChemicalReactor& reactor) const;
        // Whether the lower-cased query occurs in the display name of an
        // input or the output; the empty query matches every recipe.
        bool matchesQuery(std::string query) const;
    };

    MChemicalReactor(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length);

    void update() override;
    void serializeState(Bytes& out) override;

    bool isSwitchedOn() const { return switchedOn; }
    void setSwitch(bool on);
    int getTemperature() const { return temperature; }
    int getEnergyBuffer() const { return energyBuffer; }

    // For the components. Gives up to `amount` J from the buffer, topping it
    // up first from the energy items in the slots, in slot order.
    int drainEnergy(int amount);
    void heatUp(int kelvin);
    void returnEnergy(int amount);

    // The recipe table, filled once at start-up by initRecipies (after the
    // item registry) and only read afterwards.
    static std::vector<Recipe>& recipies();
    static void initRecipies();
    static void shutdownRecipies() { recipies().clear(); }
    // The recipes whose matchesQuery holds, in table order.
    static std::vector<Recipe*> queryRecipies(std::string query);

protected:
    // Keeps the component and energy-item tables in step with the slots.
    void onSlotChanged(int slot) override;

private:
    void refreshSlotKinds(int slot);
    void driftTemperature();

    // One entry per slot: the slot's item as a reactor component and as an
    // energy item, or null.
    std::vector<const IChemicalReactorComponent*> components;
    std::vector<const IEnergyContainingItem*> energyItems;
    bool switchedOn = false;
    int32_t temperature = restingTemperature;
    int32_t energyBuffer = 0;
    // Counts the ticks of this machine object (not saved): recipe intervals
    // restart when the chunk is loaded again.
    uint64_t tickCounter = 0;
};
