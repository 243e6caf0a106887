/*
 * Checks the gauge widgets by the draw calls they record on a RecordingPainter. A test lays a
 * widget out, places the mouse, starts a frame and draws, then compares the recorded rectangles,
 * material copies and tool tip lines. Case tables pin the rounding at empty, full, just below a
 * step and past the maximum.
 */
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "RecordingPainter.h"
#include "TestWidgets.h"
#include "UI/Gauges.h"
#include "World/Fluid.h"

namespace {

class Gauges : public ::testing::Test {
protected:
    // The tanks name the game's fluids.
    Gauges() {
        test::registerGame();
        atlas.setSize(256, 256);
    }

    // Lays the widget out at its own minimum size and clears the shared painter with beginFrame,
    // so the returned record holds only this draw. The default mouse position (-1, -1) lies
    // outside any widget.
    template <typename W>
    RecordingPainter& drawn(W& widget, glm::ivec2 mouse = {-1, -1}) {
        widget.onResize(widget.getMinSize());
        widget.onMouseMoved(mouse);
        painter.beginFrame();
        widget.draw(painter);
        return painter;
    }

    GuiMaterials materials;
    Material atlas;
    RecordingPainter painter;
};

// Height is capacity / perRow, e.g. 100000 / 1000 = 100: a 1-row cap, then the frame and its
// inside. A charge repeats that pair, cut to its bottom rows: 2000 of 10000 at 1000 per row is 2
// rows from y = 8, and 9999 already fills all 9. The cap is the first Rect and turns green only
// when full.
TEST_F(Gauges, BatteryFillsFromTheBottomWithACapThatTurnsGreenWhenFull) {
    const glm::vec4 grey = rgba(0.531f, 0.531f, 0.531f), green = rgba(0.2176f, 1, 0.2176f);
    const struct {
        int value, capacity, perRow, width;
        glm::vec4 cap;
        std::vector<glm::ivec4> rects;
    } cases[] = {
        {0, 100000, 1000, 12, grey, {{4, 0, 4, 1}, {0, 1, 12, 99}, {1, 2, 10, 97}}},
        {100000, 100000, 1000, 12, green, {{4, 0, 4, 1}, {0, 1, 12, 99}, {1, 2, 10, 97}, {0, 1, 12, 99}, {1, 2, 10, 97}}},
        {9999, 10000, 1000, 6, grey, {{2, 0, 2, 1}, {0, 1, 6, 9}, {1, 2, 4, 7}, {0, 1, 6, 9}, {1, 2, 4, 7}}},
        {2000, 10000, 1000, 6, grey, {{2, 0, 2, 1}, {0, 1, 6, 9}, {1, 2, 4, 7}, {0, 8, 6, 2}, {1, 8, 4, 1}}},
    };
    for (const auto& c : cases) {
        int value = c.value;
        BatteryView battery(value, c.capacity, c.perRow, c.width);
        EXPECT_EQ(battery.getMinSize(), glm::ivec2(c.width, c.capacity / c.perRow));
        battery.onResize({40, 300});  // draws at its minimum size all the same
        painter.beginFrame();
        battery.draw(painter);
        EXPECT_EQ(painter.rects(), c.rects) << c.value;
        EXPECT_EQ(painter.of(PaintOp::Kind::Rect)[0].color, c.cap) << c.value;
    }
    int value = 500;
    BatteryView battery(value, 1000, 10, 6);
    ASSERT_NE(drawn(battery, {1, 1}).toolTip(), nullptr);
    EXPECT_EQ(painter.toolTip()->lines.at(0).text, "500/1000 J");
}

// With 100000 ml over the tank, 1000 ml is one row, rounded down, so 999 ml draws nothing. Rows
// fill upward from y = 99 with whole 8 x 8 tiles, then one copy of the tile's bottom rows: 17000
// ml is 8 + 8 + 1 rows, and 3500 ml is a 3-row copy from ty + 5.
TEST_F(Gauges, TankStacksWholeTileCopiesThenOnePartialCopy) {
    const BlockAtlas::Texture tile = fluidRegistry.getFluidTexture("main:water");
    const int tx = tile.x, ty = tile.y;
    const struct {
        int amount;
        std::vector<glm::ivec4> sources, destinations;
    } cases[] = {
        {17000, {{tx, ty, 8, 8}, {tx, ty, 8, 8}, {tx, ty + 7, 8, 1}}, {{1, 92, 8, 8}, {1, 84, 8, 8}, {1, 83, 8, 1}}},
        {8999, {{tx, ty, 8, 8}}, {{1, 92, 8, 8}}},
        {9000, {{tx, ty, 8, 8}, {tx, ty + 7, 8, 1}}, {{1, 92, 8, 8}, {1, 91, 8, 1}}},
        {3500, {{tx, ty + 5, 8, 3}}, {{1, 97, 8, 3}}},
        {999, {}, {}},
    };
    for (const auto& c : cases) {
        std::string name = "main:water";
        int amount = c.amount;
        FluidLevelIndicator tank(name, amount, 100000, atlas);
        drawn(tank);
        std::vector<glm::ivec4> sources, destinations;
        for (const PaintOp& op : painter.of(PaintOp::Kind::Material)) {
            EXPECT_EQ(op.material, &atlas);
            EXPECT_EQ(op.color, rgba(1, 1, 1));
            sources.push_back(op.source);
            destinations.push_back(op.destination);
        }
        EXPECT_EQ(sources, c.sources) << c.amount;
        EXPECT_EQ(destinations, c.destinations) << c.amount;
    }
}

// Ticks fall every 5000 ml at y = 100 - amount / 1000. They are 2 wide at odd multiples, 4 wide at
// multiples of 10000, and 9 wide on the top row.
TEST_F(Gauges, TankHasAFrameAndTicksEvery5000Ml) {
    std::string name = "main:water";
    int amount = 0;
    FluidLevelIndicator barrel(name, amount, 100000, atlas);
    EXPECT_EQ(barrel.getMinSize(), glm::ivec2(10, 101));
    const std::vector<glm::ivec4> rects = drawn(barrel).rects();
    ASSERT_EQ(rects.size(), 2u + 20u);
    EXPECT_EQ(rects[0], glm::ivec4(0, 0, 10, 101));
    EXPECT_EQ(rects[1], glm::ivec4(1, 1, 8, 99));
    EXPECT_EQ(rects[2], glm::ivec4(1, 95, 2, 1));   // 5000
    EXPECT_EQ(rects[3], glm::ivec4(1, 90, 4, 1));   // 10000
    EXPECT_EQ(rects[4], glm::ivec4(1, 85, 2, 1));   // 15000
    EXPECT_EQ(rects[21], glm::ivec4(1, 0, 9, 1));   // the top, 100000
}

// The same tank is redrawn after its name variable changes. An unknown fluid draws no tiles, and
// its tool tip keeps only the amount line.
TEST_F(Gauges, TankToolTipNamesTheFluidOnlyWhenThereIsOne) {
    std::string name = "main:water";
    int amount = 17000;
    FluidLevelIndicator tank(name, amount, 20000, atlas);
    drawn(tank, {3, 3});
    ASSERT_NE(painter.toolTip(), nullptr);
    ASSERT_EQ(painter.toolTip()->lines.size(), 2u);
    EXPECT_EQ(painter.toolTip()->lines[0].text, fluidRegistry.getFluidByName(name)->displayName);
    EXPECT_EQ(painter.toolTip()->lines[0].color, rgba(1, 1, 1));
    EXPECT_EQ(painter.toolTip()->lines[1].text, "17000/20000 ml");

    name = "main:nothing";
    drawn(tank, {3, 3});
    EXPECT_TRUE(painter.of(PaintOp::Kind::Material).empty());
    ASSERT_EQ(painter.toolTip()->lines.size(), 1u);
    EXPECT_EQ(painter.toolTip()->lines[0].text, "17000/20000 ml");
}

// With an inside of 5 x 98, half of 10000 K gives 49 mercury rows from y = 50.
TEST_F(Gauges, ThermometerMercuryFollowsTheCurrentHeight) {
    int kelvin = 5000;
    Thermometer thermometer(kelvin, 10000);
    thermometer.onResize({7, 100});
    thermometer.onMouseMoved({2, 2});
    thermometer.draw(painter);
    EXPECT_EQ(painter.rects(), (std::vector<glm::ivec4>{{0, 0, 7, 100}, {1, 1, 5, 98}, {1, 50, 5, 49}}));
    EXPECT_EQ(painter.of(PaintOp::Kind::Rect)[2].color, rgba(1, 0.0063f, 0.0063f));
    EXPECT_EQ(painter.toolTip()->lines.at(0).text, "5000/10000 K");
}

// Stage edges: below 1000 is icon 0, 1000 is icon 1, 2999 is icon 2, 3000 and up is icon 3, and
// 0x80000000 is icon 0. The icon sits at (2, 23), and the child keeps its 20 x 30 size.
TEST_F(Gauges, PotViewShowsTheHeatStageOverItsChild) {
    const struct {
        unsigned int value;
        int icon;
    } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {2999, 2}, {3000, 3}, {5000000, 3}, {0x80000000u, 0}};
    for (const auto& c : cases) {
        unsigned int heat = c.value;
        auto* child = new Box({20, 30});
        PotView pot(heat, child);
        pot.onResize({50, 40});
        painter.beginFrame();
        pot.draw(painter);
        EXPECT_EQ(child->getCurrentSize(), glm::ivec2(20, 30));
        const std::vector<PaintOp> icons = painter.of(PaintOp::Kind::Material);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].source, glm::ivec4(16 * c.icon, 0, 16, 16)) << c.value;
        EXPECT_EQ(icons[0].destination, glm::ivec4(2, 23, 16, 16));
    }
}

// Columns are value * 10 / maximum, rounded down and held to 0..10. The filled copy is skipped at
// zero width.
TEST_F(Gauges, ProgressArrowFillsValueTimesTenOverMaximumColumns) {
    const struct {
        int value, maximum, columns;
    } cases[] = {{150, 300, 5}, {299, 300, 9}, {300, 300, 10}, {0, 300, 0}, {-30, 300, 0}, {900, 300, 10}};
    for (const auto& c : cases) {
        ProgressIndicator<int> arrow(c.value, c.maximum);
        const std::vector<PaintOp> parts = drawn(arrow).of(PaintOp::Kind::Material);
        EXPECT_EQ(parts[0].source, glm::ivec4(0, 0, 10, 8));
        if (c.columns == 0) {
            EXPECT_EQ(parts.size(), 1u) << c.value;
            continue;
        }
        ASSERT_EQ(parts.size(), 2u) << c.value;
        EXPECT_EQ(parts[1].source, glm::ivec4(0, 8, c.columns, 8)) << c.value;
        EXPECT_EQ(parts[1].destination, glm::ivec4(0, 0, c.columns, 8)) << c.value;
    }
    // Unsigned 1 / 3 gives 3 columns. The tool tip has no unit, only value/maximum.
    const unsigned int value = 1, maximum = 3;
    ProgressIndicator<unsigned int> unsignedArrow(value, maximum);
    EXPECT_EQ(drawn(unsignedArrow, {0, 0}).of(PaintOp::Kind::Material).at(1).source.z, 3);
    EXPECT_EQ(painter.toolTip()->lines.at(0).text, "1/3");
}

// Lit rows are value * 12 / maximum, with none for a zero maximum. They are the bottom rows of the
// lit flame in material rows 0..11, copied onto the same rows over the dark flame.
TEST_F(Gauges, FlameBurnsDownFromTheTop) {
    const struct {
        unsigned int value, maximum;
        int rows;
    } cases[] = {{5, 5, 12}, {0, 0, 0}, {1, 12, 1}, {6, 12, 6}, {3, 0, 0}};
    for (const auto& c : cases) {
        FlameStatusIndicator<unsigned int> flame(c.value, c.maximum);
        const std::vector<PaintOp> parts = drawn(flame).of(PaintOp::Kind::Material);
        EXPECT_EQ(parts[0].source, glm::ivec4(0, 12, 8, 12));
        EXPECT_EQ(parts.size(), c.rows == 0 ? 1u : 2u) << c.value << "/" << c.maximum;
        if (c.rows == 0) continue;
        EXPECT_EQ(parts[1].source, glm::ivec4(0, 12 - c.rows, 8, c.rows)) << c.value << "/" << c.maximum;
        EXPECT_EQ(parts[1].destination, glm::ivec4(0, 12 - c.rows, 8, c.rows));
    }
}

}  // namespace
