/*
 * Implements the capsule's fluid state: scooping from a world fluid cell, pushing and pulling for
 * machines, the tooltip and the icon's fluid column. Every change goes through writableState and
 * keeps the amount within 0..capacity. A capsule switches to a new fluid only while it is empty
 * and its tier allows that fluid.
 */
#include "Item/Capsule.h"

#include <algorithm>

#include "Block/Block.h"
#include "Block/FluidBlock.h"
#include "Core/Format.h"
#include "Machine/Sides.h"
#include "Presentation/ToolTip.h"
#include "World/LocalWorld.h"

Capsule::Capsule(std::string name, CapsuleSize size, CapsuleTier tier, Material& material)
    : StatefulItem(std::move(name)), size(size), tier(tier), material(material) {}

bool Capsule::canStoreFluid(const std::string& fluid) const {
    const Fluid* kind = fluidRegistry.getFluidByName(fluid);
    // The capsule holds a fluid whose required capsule tier is at or below its own tier.
    return kind != nullptr && int(tier) >= int(kind->capsuleTier);
}

std::string Capsule::getDisplayName(const ItemStack&) const {
    std::string text = size == CapsuleSize::Large ? "Large " : "Small ";
    text += tier == CapsuleTier::Basic ? "Tin " : "Lead ";
    return text + "Capsule";
}

void Capsule::getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const {
    const CapsuleState& state = readState(stack);
    const Fluid* fluid = fluidRegistry.getFluidByName(state.fluid);
    // A small capsule holding 300 ml of a registered fluid shows "300/1024 ml" and that fluid's
    // display name; an unregistered or empty name leaves the name blank.
    tip.addLine(formatString("$+/$+ ml $+", state.amount, getCapacity(), fluid != nullptr ? fluid->displayName : ""));
}

bool Capsule::canMerge(const ItemStack& a, const ItemStack& b) const {
    // Fluid names are not compared, so two emptied capsules that last held different fluids still
    // stack.
    return a.getItem() == this && b.getItem() == this && amount(a) == 0 && amount(b) == 0;
}

void Capsule::onUse(LocalWorld& world, Player&, ItemStack& stack, int x, int y, int z, int side) const {
    const glm::ivec3 cell = sides::step(x, y, z, side);
    const auto* fluidBlock = dynamic_cast<const FluidBlock*>(world.getBlockAt(cell.x, cell.y, cell.z));
    if (fluidBlock == nullptr) return;
    CapsuleState& state = writableState(stack);
    // Either test counts as empty, because an emptied capsule keeps its last fluid's name.
    const bool empty = state.fluid.empty() || state.amount == 0;
    // The same fluid tops up without a tier check; a different fluid needs an empty capsule whose
    // tier allows it.
    if (state.fluid != fluidBlock->fluidName && !(empty && canStoreFluid(fluidBlock->fluidName))) return;
    // A cell of level L holds L + 1 ml.
    const int level = world.getBlockMeta(cell.x, cell.y, cell.z);
    const int room = getCapacity() - state.amount;
    // A full capsule returns before the cell is touched.
    if (room <= 0) return;
    // A level 3 cell holds 4 ml: with 2 ml of room, take is 2 and the cell's level drops to 1 (2
    // ml left); with 4 ml or more of room, the whole cell is replaced.
    const int take = std::min(level + 1, room);
    // The capsule fills only when the cell gives the fluid up: a cell whose
    // chunk waits refuses the edit.
    const bool taken = take == level + 1 ? world.setBlockAt(cell.x, cell.y, cell.z, 0, 0, true)
                                         : world.setBlockMeta(cell.x, cell.y, cell.z, uint8_t(level - take), true);
    if (!taken) return;
    // The name and amount change only after the world accepted the edit, so a refused edit leaves
    // the capsule as it was.
    state.fluid = fluidBlock->fluidName;
    state.amount += take;
}

std::string Capsule::getFluidName(const ItemStack& stack) const { return readState(stack).fluid; }

int Capsule::pullFluid(ItemStack& stack, const std::string& fluid, int maximum) const {
    CapsuleState& state = writableState(stack);
    // Pulling needs the matching name; the clamp caps the result at the amount held, so a capsule
    // with 0 ml gives 0.
    if (state.fluid != fluid) return 0;
    const int taken = std::clamp(maximum, 0, state.amount);
    state.amount -= taken;
    return taken;
}

int Capsule::pushFluid(ItemStack& stack, const std::string& fluid, int maximum) const {
    CapsuleState& state = writableState(stack);
    if (state.fluid != fluid) {
        // A different fluid is taken only when the capsule has no name or holds 0 ml.
        if (!state.fluid.empty() && state.amount != 0) return 0;
        if (!canStoreFluid(fluid)) return 0;
        state.fluid = fluid;
    }
    // A large capsule holding 4800 ml offered 500 ml accepts 200; a negative maximum accepts
    // nothing.
    const int accepted = std::clamp(maximum, 0, getCapacity() - state.amount);
    state.amount += accepted;
    return accepted;
}

Capsule::FluidColumn Capsule::fluidColumn(const ItemStack& stack) const {
    FluidColumn column;
    const CapsuleState& state = readState(stack);
    // An emptied capsule naming a registered fluid is still shown, with height 0.
    if (fluidRegistry.getFluidByName(state.fluid) == nullptr) return column;
    column.shown = true;
    // Integer division: a large capsule at 2500 ml gives 12500 / 5000 = 2 pixels; only a full
    // capsule reaches 5.
    column.height = 5 * state.amount / getCapacity();
    column.width = size == CapsuleSize::Small ? 2 : 4;
    column.offsetX = size == CapsuleSize::Small ? 3 : 2;
    return column;
}

bool Capsule::isStateInRange(const CapsuleState& state) const {
    return state.amount >= 0 && state.amount <= getCapacity();
}
