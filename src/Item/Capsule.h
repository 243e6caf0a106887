#pragma once
// The portable fluid container: up to 1024 ml (small) or 5000 ml (large) of
// one fluid. Used on a fluid cell it scoops the fluid up; machines fill and
// empty it through their capsule slots. An emptied capsule keeps the name of
// its last fluid until it takes another.
#include <string>

#include "Item/CapsuleState.h"
#include "Item/IFluidContainingItem.h"
#include "Item/StatefulItem.h"
#include "World/Fluid.h"

class Material;

enum class CapsuleSize : int32_t { Small = 0, Large = 1 };

class Capsule : public StatefulItem<CapsuleState>, public IFluidContainingItem {
public:
    Capsule(std::string name, CapsuleSize size, CapsuleTier tier, Material& material);

    int getCapacity() const { return size == CapsuleSize::Large ? 5000 : 1024; }
    // Whether the capsule's tier allows the fluid; a fluid that is not
    // registered is never allowed.
    bool canStoreFluid(const std::string& fluid) const;

    std::string getDisplayName(const ItemStack& stack) const override;
    void getExtraToolTipLines(const ItemStack& stack, ToolTip& tip) const override;
    // Only empty capsules match, whatever fluid they last held.
    bool canMerge(const ItemStack& a, const ItemStack& b) const override;
    // Scoops from the fluid cell in front of the used face.
    void onUse(LocalWorld& world, Player& player, ItemStack& stack, int x, int y, int z, int side) const override;

    std::string getFluidName(const ItemStack& stack) const override;
    int pullFluid(ItemStack& stack, const std::string& fluid, int maximum) const override;
    int pushFluid(ItemStack& stack, const std::string& fluid, int maximum) const override;

    int amount(const ItemStack& stack) const { return readState(stack).amount; }

    // The fluid column of the icon: `height` pixels (0..5) of the fluid's
    // tile, `width` wide at `offsetX` from the icon's left edge; no column
    // when the capsule names no registered fluid.
    struct FluidColumn {
        bool shown = false;
        int height = 0;
        int width = 0;
        int offsetX = 0;
    };
    FluidColumn fluidColumn(const ItemStack& stack) const;

    // An amount outside 0..capacity from a file or a peer refuses the stack.
    bool isStateInRange(const CapsuleState& state) const override;

    const CapsuleSize size;
    const CapsuleTier tier;
    Material& material;
};
