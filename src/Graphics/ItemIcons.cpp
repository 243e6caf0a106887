/*
 * Draws an item's 8 x 8 GUI icon by testing its dynamic type. Block items draw an atlas tile
 * through a quad record of their own. Batteries draw a base layer and a charged overlay. Every
 * other kind draws its icon material plus, where it applies, a tool wear bar, a drill charge
 * column or a capsule's fluid. These decorations are tinted through GraphicsContext::color, and
 * every path except the block one leaves it white on return.
 */
#include "Graphics/ItemIcons.h"

#include "Graphics/AssetLoading.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/MaterialTextures.h"
#include "Graphics/Vk/Command.h"
#include "Item/BasicItem.h"
#include "Item/BasicTool.h"
#include "Item/Battery.h"
#include "Item/BlockItem.h"
#include "Item/Capsule.h"
#include "Item/ElectricDrill.h"
#include "Presentation/Material.h"
#include "World/Fluid.h"

// The stack is ignored; drills and batteries share one program-wide material each.
Material* itemIconMaterial(const Item& item, const ItemStack&) {
    if (const auto* basic = dynamic_cast<const BasicItem*>(&item)) return &basic->material;
    if (const auto* tool = dynamic_cast<const BasicTool*>(&item)) return &tool->material;
    if (const auto* capsule = dynamic_cast<const Capsule*>(&item)) return &capsule->material;
    if (dynamic_cast<const ElectricDrill*>(&item) != nullptr) return &Material::electricDrill;
    if (dynamic_cast<const Battery*>(&item) != nullptr) return &Material::battery;
    return nullptr;
}

namespace {

// Atlas tiles already carry normalized coordinates, so texMatrix is built straight from them
// rather than through drawQuad, which divides by the size in texels. The tint is always full
// white, whatever color holds.
void drawBlockIcon(GraphicsContext& context, int x, int y, const BlockItem& item, const ItemStack& stack) {
    const BlockAtlas::Texture tile = item.getIcon(stack);
    Vk::DescriptorSet* atlas = MaterialTextures::descriptorSet(blockAtlasMaterial());
    // Nothing is drawn while the tile is unassigned or the atlas is not yet loaded.
    if (!tile.assigned || atlas == nullptr) return;
    context.cmdbuf().bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, context.guiPipeline(), 0, *atlas);
    GraphicsContext::GuiRectInfo info;
    info.rectMatrix = context.makeRectMatrix(x, y, 8, 8);
    info.texMatrix = {tile.uMax - tile.uMin, tile.vMax - tile.vMin, tile.uMin, tile.vMin};
    info.color = {1.0f, 1.0f, 1.0f, 1.0f};
    context.drawGuiRect(info);
}

void drawCapsuleFluid(GraphicsContext& context, int x, int y, const Capsule& capsule, const ItemStack& stack) {
    const Capsule::FluidColumn column = capsule.fluidColumn(stack);
    if (!column.shown || column.height <= 0) return;
    const BlockAtlas::Texture tile = fluidRegistry.getFluidTexture(capsule.getFluidName(stack));
    if (!tile.assigned) return;
    // Whole 8-row copies of the tile stand on the icon's row y + 6; the
    // topmost shows only the tile's bottom rows.
    int remaining = column.height, bottom = y + 7;
    while (remaining > 0) {
        // With a height of 11, an 8-row copy covers rows y-1 to y+6, then 3 rows from the tile's
        // last three cover y-4 to y-2.
        const int rows = remaining < 8 ? remaining : 8;
        context.drawMaterial(blockAtlasMaterial(), tile.x, tile.y + 8 - rows, column.width, rows, x + column.offsetX,
                             bottom - rows, column.width, rows);
        remaining -= rows;
        bottom -= rows;
    }
}

}  // namespace

void drawItemIcon(GraphicsContext& context, int x, int y, const Item& item, const ItemStack& stack) {
    if (const auto* block = dynamic_cast<const BlockItem*>(&item)) {
        drawBlockIcon(context, x, y, *block, stack);
        return;
    }
    GraphicsContext::color = {1.0f, 1.0f, 1.0f, 1.0f};
    if (const auto* battery = dynamic_cast<const Battery*>(&item)) {
        context.drawMaterial(Material::battery, x, y);
        // Charged rows fill from the bottom: with 3 rows, source rows 5 to 7 are drawn at y+5 to
        // y+7.
        const int rows = battery->chargedRows(stack);
        if (rows > 0) context.drawMaterial(Material::chargedBattery, 0, 8 - rows, 8, rows, x, y + 8 - rows, 8, rows);
        return;
    }
    Material* material = itemIconMaterial(item, stack);
    if (material == nullptr) return;
    context.drawMaterial(*material, x, y);
    if (const auto* tool = dynamic_cast<const BasicTool*>(&item)) {
        const BasicTool::WearBar bar = tool->wearBar(stack);
        if (!bar.shown) return;
        // A black row first, then the coloured bar of bar.width over it, both on the icon's bottom
        // row y+7.
        GraphicsContext::color = {0.0f, 0.0f, 0.0f, 1.0f};
        context.drawRect(x, y + 7, 8, 1);
        GraphicsContext::color = bar.color;
        context.drawRect(x, y + 7, bar.width, 1);
    } else if (const auto* drill = dynamic_cast<const ElectricDrill*>(&item)) {
        // The drill's column is the icon's rightmost column x+7: black first, then green filled up
        // from the bottom.
        const int height = drill->chargeColumnHeight(stack);
        GraphicsContext::color = {0.0f, 0.0f, 0.0f, 1.0f};
        context.drawRect(x + 7, y, 1, 8);
        GraphicsContext::color = {0.0f, 1.0f, 0.0f, 1.0f};
        if (height > 0) context.drawRect(x + 7, y + 8 - height, 1, height);
    } else if (const auto* capsule = dynamic_cast<const Capsule*>(&item)) {
        drawCapsuleFluid(context, x, y, *capsule, stack);
    }
    GraphicsContext::color = {1.0f, 1.0f, 1.0f, 1.0f};
}
