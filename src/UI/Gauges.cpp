/*
 * Draws the machine-window gauges through a Painter, in widget-local virtual pixels, and builds
 * their hover tool tips. Each draw reads the bound values afresh, turns them into a pixel count
 * (charge rows, fluid rows, mercury height or heat stage), paints the frame first and the fill
 * over it. GaugeDetail holds the non-template halves of the arrow and flame templates, which crop
 * their material to the filled columns or rows.
 */
#include "UI/Gauges.h"

#include <algorithm>

#include "Core/Format.h"
#include "Presentation/Material.h"
#include "UI/Painter.h"
#include "Presentation/ToolTip.h"
#include "World/Fluid.h"

namespace {
constexpr glm::vec4 white{1, 1, 1, 1};
constexpr glm::vec4 black{0, 0, 0, 1};
}  // namespace

void BatteryView::draw(Painter& painter) {
    // Height in pixel rows, the same as getMinSize: capacity 40000 J at 1000 per row gives 40
    // rows.
    const int h = capacity / unitsPerRow;
    const int w = width;
    if (isMouseInside()) painter.createToolTip().addLine(formatString("$+/$+ J", value, capacity));

    // The cap is a third of the width, centred, and green only when full: width 10 gives a 4-pixel
    // cap starting at x 3.
    painter.setColor(value == capacity ? glm::vec4(0.2176f, 1, 0.2176f, 1) : glm::vec4(0.531f, 0.531f, 0.531f, 1));
    painter.drawRect(w / 3, 0, w - 2 * w / 3, 1);
    painter.setColor(white);
    painter.drawRect(0, 1, w, h - 1);
    painter.setColor(black);
    painter.drawRect(1, 2, w - 2, h - 3);

    // Integer division drops a partly filled row: 25500 J at 1000 per row fills 25 rows from the
    // bottom.
    int charge = value / unitsPerRow;
    // The top row is the cap's: a full cell fills up to below it.
    if (charge == h) charge = h - 1;
    painter.setColor({0.6121f, 1, 0.6121f, 1});
    painter.drawRect(0, h - charge, w, charge);
    // The brighter core starts one row above the bottom and stops below the outline's top, h - 3
    // rows at most, so a charge of 0 or 1 row shows no core.
    const int core = std::min(charge - 1, h - 3);
    if (core > 0) {
        painter.setColor({0.0154f, 1, 0.0154f, 1});
        painter.drawRect(1, h - 1 - core, w - 2, core);
    }
}

void FluidLevelIndicator::draw(Painter& painter) {
    // One pixel row per 1000 ml; the frame is h + 1 rows tall, with the grey interior on rows 1 to
    // h - 1.
    const int h = capacity / 1000;
    painter.setColor(black);
    painter.drawRect(0, 0, 10, h + 1);
    painter.setColor({0.2176f, 0.2176f, 0.2176f, 1});
    painter.drawRect(1, 1, 8, h - 1);

    const Fluid* fluid = fluidRegistry.getFluidByName(fluidName);
    if (fluid != nullptr) {
        const BlockAtlas::Texture tile = fluidRegistry.getFluidTexture(fluidName);
        // Below 9000 ml there are at most 8 rows, which one partial copy of the 8-row tile covers.
        const int pixels = amount / 1000;
        int rows = pixels;
        int top = h;
        painter.setColor(white);
        if (amount >= 9000) {
            // Whole tile copies from the bottom, leaving 1 to 8 rows for the
            // partial copy on top.
            const int copies = (pixels - 1) / 8;
            // Worked: 20000 ml gives 20 rows and (20 - 1) / 8 = 2 whole copies at h - 8 and h -
            // 16, leaving 4 rows above them; the - 1 makes 16 rows one whole copy plus a full
            // 8-row top rather than two copies and nothing.
            for (int i = 1; i <= copies; ++i) painter.drawMaterial(atlas, tile.x, tile.y, 8, 8, 1, h - 8 * i, 8, 8);
            rows = pixels - 8 * copies;
            top = h - 8 * copies;
        }
        // The partial copy takes the tile's bottom rows, so it joins the whole copies below
        // without a seam.
        if (rows > 0) painter.drawMaterial(atlas, tile.x, tile.y + 8 - rows, 8, rows, 1, top - rows, 8, rows);
        if (isMouseInside()) {
            ToolTip& tip = painter.createToolTip();
            tip.addLine(fluid->displayName, white);
            tip.addLine(formatString("$+/$+ ml", amount, capacity));
        }
    } else if (isMouseInside()) {
        painter.createToolTip().addLine(formatString("$+/$+ ml", amount, capacity));
    }

    painter.setColor(black);
    // Ticks are measured down from the top row, which is the capacity mark: 2 pixels wide, 4 at
    // each multiple of 10000, 9 at the capacity itself.
    for (int mark = 5000; mark <= capacity; mark += 5000) {
        const int width = mark == capacity ? 9 : mark % 10000 == 0 ? 4 : 2;
        painter.drawRect(1, (capacity - mark) / 1000, width, 1);
    }
}

void Thermometer::draw(Painter& painter) {
    const int h = size.y;
    painter.setColor(black);
    painter.drawRect(0, 0, 7, h);
    painter.setColor({0.029f, 0.029f, 0.029f, 1});
    painter.drawRect(1, 1, 5, h - 2);
    // Widened to long long so value * (h - 2) cannot overflow int; 500 K of 1000 on a 100-high
    // widget gives 500 * 98 / 1000 = 49 rows.
    const int mercury = static_cast<int>(static_cast<long long>(value) * (h - 2) / maximum);
    painter.setColor({1, 0.0063f, 0.0063f, 1});
    painter.drawRect(1, h - mercury - 1, 5, mercury);
    if (isMouseInside()) painter.createToolTip().addLine(formatString("$+/$+ K", value, maximum));
}

void PotView::layout() {
    // The single child sits in the corner at its minimum size, whatever size the pot has been
    // given.
    Child& child = children.front();
    child.position = {0, 0};
    child.widget->onResize(child.widget->getMinSize());
}

void PotView::draw(Painter& painter) {
    Layout::draw(painter);
    const int heat = static_cast<int>(value);
    // 2500 gives stage 2; the badge frames lie side by side in the material, 16 pixels apart,
    // picked by 16 * stage.
    const int stage = heat < 1000 ? 0 : heat < 3000 ? heat / 1000 : 3;
    painter.setColor(white);
    painter.drawMaterial(Material::potTemperature, 16 * stage, 0, 16, 16, 2, size.y - 17, 16, 16);
}

void GaugeDetail::drawProgress(Painter& painter, int columns) {
    // Clamped to the arrow's 10 columns, so a value above the maximum or a negative one stays
    // inside it; the whole strip at source row 0 is drawn, then the first `columns` of the strip
    // at source row 8 over it.
    columns = std::clamp(columns, 0, 10);
    painter.setColor(white);
    painter.drawMaterial(Material::progress, 0, 0, 10, 8, 0, 0, 10, 8);
    painter.drawMaterial(Material::progress, 0, 8, columns, 8, 0, 0, columns, 8);
}

void GaugeDetail::drawFlame(Painter& painter, int rows) {
    // Clamped to 12 rows; the strip at source y 12 is drawn whole, then the bottom `rows` rows of
    // the strip above it in the same place, so the fill shrinks from the top.
    rows = std::clamp(rows, 0, 12);
    painter.setColor(white);
    painter.drawMaterial(Material::flameStatus, 0, 12, 8, 12, 0, 0, 8, 12);
    painter.drawMaterial(Material::flameStatus, 0, 12 - rows, 8, rows, 0, 12 - rows, 8, rows);
}

void GaugeDetail::addNumbersTip(Painter& painter, long long value, long long maximum) {
    painter.createToolTip().addLine(formatString("$+/$+", value, maximum));
}
