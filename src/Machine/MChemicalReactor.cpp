/*
 * Runs the reactor's tick. Switched-on components act first through drainEnergy, heatUp and
 * returnEnergy. Then the temperature drifts, and each recipe whose temperature and interval match
 * is tried against the slots. The components and energyItems tables cache each slot's item kinds.
 * They are refreshed on load and whenever setStackInSlot changes a slot, so a slot written by
 * other means keeps its cached kinds. The recipe table is static and shared by all reactors.
 */
#include "Machine/MChemicalReactor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Item/IChemicalReactorComponent.h"
#include "Item/IEnergyContainingItem.h"
#include "Item/Item.h"
#include "Machine/MachineState.h"

namespace {

// Temperatures and energy beyond these only come from damaged files; they
// keep every step of the arithmetic within 32 bits.
constexpr int64_t hottest = 1'000'000'000;
constexpr int32_t largestBuffer = 1'000'000'000;

// Works in 64 bits so that temperature plus a large kelvin cannot overflow before the clamp.
int32_t clampTemperature(int64_t kelvin) { return int32_t(std::clamp<int64_t>(kelvin, 0, hottest)); }

}  // namespace

MChemicalReactor::MChemicalReactor(LocalWorld& world, int x, int y, int z, const uint8_t* data, uint64_t length)
    : InventoryMachine(world, x, y, z, numSlots), components(numSlots), energyItems(numSlots) {
    MachineStateReader(data, length)
        .slots(slots)
        .field(switchedOn)
        .field(temperature)
        .field(energyBuffer)
        .field(casingConnectors);
    temperature = clampTemperature(temperature);
    energyBuffer = clampRead(energyBuffer, 0, largestBuffer);
    // Builds both kind tables from the loaded slots, since onSlotChanged does not run while
    // reading.
    for (int i = 0; i < numSlots; ++i) refreshSlotKinds(i);
}

void MChemicalReactor::serializeState(Bytes& out) {
    serializeInto(out, slots, switchedOn, temperature, energyBuffer, casingConnectors);
}

void MChemicalReactor::setSwitch(bool on) {
    if (!removed) switchedOn = on;
}

void MChemicalReactor::onSlotChanged(int slot) { refreshSlotKinds(slot); }

void MChemicalReactor::refreshSlotKinds(int slot) {
    const Item* item = slots[size_t(slot)].getItem();
    components[size_t(slot)] = dynamic_cast<const IChemicalReactorComponent*>(item);
    energyItems[size_t(slot)] = dynamic_cast<const IEnergyContainingItem*>(item);
}

int MChemicalReactor::drainEnergy(int amount) {
    if (removed || amount <= 0) return 0;
    // Stops as soon as the buffer covers the request. Example: asking for 50 with 10 buffered, a
    // first battery giving 40 ends the loop, 50 is given and the buffer drops to 0.
    for (int i = 0; i < numSlots && energyBuffer < amount; ++i) {
        // The battery is charged or drained in its own slot, so its charge
        // is never taken from a copy.
        if (const IEnergyContainingItem* item = energyItems[size_t(i)]) {
            energyBuffer += item->pullEnergy(slots[size_t(i)], amount - energyBuffer);
        }
    }
    // Gives less than asked when the batteries could not cover the request, and never more than
    // the buffer.
    const int given = std::min(amount, energyBuffer);
    energyBuffer -= given;
    return given;
}

void MChemicalReactor::heatUp(int kelvin) {
    if (!removed) temperature = clampTemperature(int64_t(temperature) + kelvin);
}

void MChemicalReactor::returnEnergy(int amount) {
    // The sum is formed in 64 bits and capped at largestBuffer. Amounts of zero or less are
    // ignored.
    if (!removed && amount > 0) energyBuffer = int32_t(std::min<int64_t>(int64_t(energyBuffer) + amount, largestBuffer));
}

void MChemicalReactor::driftTemperature() {
    if (temperature == restingTemperature) return;
    // The tenth of the gap is rounded to at least one kelvin when it is small. Otherwise it is
    // floored. At 305 K, d is -0.5 and the step is -1. At 285 K, d is 1.5 and the step is 1. At
    // 315 K, d is -1.5 and the step is -2. At 1000 K the step is -70.
    const float d = float(restingTemperature - temperature) * 0.1f;
    int step;
    if (d > 0 && d < 1) step = 1;
    else if (d < 0 && d > -1) step = -1;
    else step = int(std::floor(d));
    temperature = clampTemperature(int64_t(temperature) + step);
}

void MChemicalReactor::update() {
    // Counting before the recipe check makes the first tick 1. An interval of 120 then fires at
    // ticks 120, 240 and so on.
    ++tickCounter;
    if (switchedOn) {
        for (int i = 0; i < numSlots; ++i) {
            if (const IChemicalReactorComponent* component = components[size_t(i)]) {
                component->updateChemicalReactor(slots[size_t(i)], *this);
            }
        }
    }
    driftTemperature();
    for (const Recipe& recipe : recipies()) {
        if (temperature >= recipe.minimumTemperature && tickCounter % uint64_t(recipe.interval) == 0 &&
            recipe.canBeMade(*this)) {
            // make writes through setStackInSlot, so the kind tables follow each slot change the
            // recipe makes.
            recipe.make(*this);
        }
    }
    const uint8_t meta = readMeta();
    // Keeps the orientation bits, sets bit 2 above 450 K and clears every other bit. Meta 11 at
    // 500 K becomes 7.
    const uint8_t newMeta = uint8_t((meta & 3) | (temperature > activeTemperature ? 4 : 0));
    // The meta is written only when it changes.
    if (newMeta != meta) writeMeta(newMeta);
}

bool MChemicalReactor::Recipe::canBeMade(const MChemicalReactor& reactor) const {
    // A recipe naming an item the registry does not have is never made.
    if (output.isEmpty()) return false;
    for (const ItemStack& input : inputs) {
        if (input.isEmpty()) return false;
        int held = 0;
        for (const ItemStack& slot : reactor.slots) {
            // Counts matching items across all slots, so an input of 3 coal may come from several
            // smaller stacks.
            if (!slot.isEmpty() && input.getItem()->canMerge(input, slot)) held += slot.getCount();
        }
        if (held < input.getCount()) return false;
    }
    for (const ItemStack& slot : reactor.slots) {
        // One empty slot is enough room, since make puts any leftover output there.
        if (slot.isEmpty()) return true;
    }
    int room = 0;
    for (const ItemStack& slot : reactor.slots) {
        // Every slot is non-empty here, because an empty one returned above. Room is the free
        // stack space on stacks the output merges with.
        if (slot.getItem()->canMerge(slot, output)) room += slot.getItem()->getMaxStackSize() - slot.getCount();
    }
    return room >= output.getCount();
}

void MChemicalReactor::Recipe::make(MChemicalReactor& reactor) const {
    const int n = reactor.getNumSlots();
    for (const ItemStack& input : inputs) {
        int remaining = input.getCount();
        for (int i = 0; i < n && remaining > 0; ++i) {
            // Works on a copy and writes it back, so the slot-change hook runs.
            ItemStack slot = reactor.getStackInSlot(i);
            if (slot.isEmpty() || !input.getItem()->canMerge(input, slot)) continue;
            const int taken = std::min(remaining, slot.getCount());
            remaining -= taken;
            slot.shrink(taken);
            reactor.setStackInSlot(i, std::move(slot));
        }
    }
    ItemStack rest = output;
    for (int i = 0; i < n && !rest.isEmpty(); ++i) {
        ItemStack slot = reactor.getStackInSlot(i);
        if (slot.isEmpty() || !slot.getItem()->canMerge(slot, rest)) continue;
        const int moved = std::min(rest.getCount(), slot.getItem()->getMaxStackSize() - slot.getCount());
        // Skips full stacks.
        if (moved <= 0) continue;
        slot.setCount(slot.getCount() + moved);
        rest.shrink(moved);
        reactor.setStackInSlot(i, std::move(slot));
    }
    for (int i = 0; i < n && !rest.isEmpty(); ++i) {
        if (reactor.getStackInSlot(i).isEmpty()) {
            // The whole leftover goes into the first empty slot. Resetting rest ends the loop.
            reactor.setStackInSlot(i, std::move(rest));
            rest = ItemStack();
        }
    }
}

bool MChemicalReactor::Recipe::matchesQuery(std::string query) const {
    // The query is lower-cased before the emptiness test, and each display name is lower-cased
    // before the search.
    std::transform(query.begin(), query.end(), query.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (query.empty()) return true;
    auto mentions = [&](const ItemStack& stack) {
        if (stack.isEmpty()) return false;
        std::string name = stack.getItem()->getDisplayName(stack);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return name.find(query) != std::string::npos;
    };
    return std::any_of(inputs.begin(), inputs.end(), mentions) || mentions(output);
}

std::vector<MChemicalReactor::Recipe>& MChemicalReactor::recipies() {
    // Made on first use, after the item registry: destroyed before it, so the
    // recipe stacks never outlive their items.
    static std::vector<Recipe> table;
    return table;
}

void MChemicalReactor::initRecipies() {
    auto stacks = [](std::initializer_list<std::pair<const char*, int>> list) {
        std::vector<ItemStack> made;
        // Each stack is built from an item name and a count.
        for (const auto& [name, count] : list) made.emplace_back(name, count);
        return made;
    };
    std::vector<Recipe>& table = recipies();
    table.clear();
    // Fields are minimum temperature (K), interval (ticks), inputs and output. Iron plus three
    // coal makes one steel ingot every 120 ticks at 1700 K or above. The dust form fires four
    // times as often and gives two ingots.
    table.push_back({1700, 120, stacks({{"main:ironIngot", 1}, {"main:coal", 3}}), ItemStack("main:steelIngot", 1)});
    table.push_back({1700, 30, stacks({{"main:ironDust", 1}, {"main:coal", 3}}), ItemStack("main:steelIngot", 2)});
    table.push_back({1200, 60, stacks({{"main:copperIngot", 1}, {"main:tinIngot", 1}}), ItemStack("main:brassIngot", 1)});
    table.push_back({1200, 15, stacks({{"main:copperDust", 1}, {"main:tinDust", 1}}), ItemStack("main:brassIngot", 2)});
    table.push_back({1310, 120, stacks({{"main:brassIngot", 1}, {"main:copperIngot", 1}}), ItemStack("main:bronzeIngot", 1)});
    table.push_back({1310, 30, stacks({{"main:brassDust", 1}, {"main:copperDust", 1}}), ItemStack("main:bronzeIngot", 2)});
}

std::vector<MChemicalReactor::Recipe*> MChemicalReactor::queryRecipies(std::string query) {
    std::vector<Recipe*> found;
    for (Recipe& recipe : recipies()) {
        // The pointers point into the static table, so clearing or refilling it through
        // initRecipies or shutdownRecipies leaves them dangling.
        if (recipe.matchesQuery(query)) found.push_back(&recipe);
    }
    return found;
}
