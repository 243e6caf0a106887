#pragma once
// The read-only gauges of machine windows. Each is bound by reference to
// values that the window's controller owns (and outlives the window) and
// reads them at every draw, so it needs no notification. All but PotView
// show the exact numbers as a tool tip while hovered.
#include <string>

#include "UI/Layout.h"

class Material;

// An energy cell: a cap, an outline and a charge that rises from the
// bottom, one pixel row per `unitsPerRow` J. Draws at its minimum size.
class BatteryView : public Widget {
public:
    BatteryView(const int& value, int capacity, int unitsPerRow, int width)
        : value(value), capacity(capacity), unitsPerRow(unitsPerRow), width(width) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {width, capacity / unitsPerRow}; }

private:
    const int& value;  // J
    int capacity;      // J
    int unitsPerRow;
    int width;
};

// A tank: the fluid's atlas tile stacked from the bottom, one pixel row per
// 1000 ml, with scale ticks every 5000 ml. A name that names no fluid shows
// an empty tank. Draws at its minimum size.
class FluidLevelIndicator : public Widget {
public:
    // `atlas`: the block atlas material, in which every fluid has a tile.
    FluidLevelIndicator(std::string& fluidName, int& amount, int capacity, Material& atlas)
        : fluidName(fluidName), amount(amount), capacity(capacity), atlas(atlas) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {10, capacity / 1000 + 1}; }

private:
    std::string& fluidName;
    int& amount;  // ml
    int capacity;  // ml
    Material& atlas;
};

// Red mercury over the widget's current height, not clamped.
class Thermometer : public Widget {
public:
    Thermometer(int& value, int maximum) : value(value), maximum(maximum) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {7, 100}; }

private:
    int& value;  // K
    int maximum;
};

// A child with the pot's heat-stage badge over its lower left corner:
// stage 0 below 1000, 1 and 2 up to 2999, 3 from 3000.
class PotView : public Layout {
public:
    PotView(unsigned int& value, Widget* child) : value(value) { add(child); }
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return children.front().widget->getMinSize(); }
    void layout() override;

private:
    unsigned int& value;
};

namespace GaugeDetail {
void drawProgress(Painter& painter, int columns);
void drawFlame(Painter& painter, int rows);
void addNumbersTip(Painter& painter, long long value, long long maximum);
}  // namespace GaugeDetail

// The processing arrow: n = value * 10 / maximum of its 10 columns filled.
// The maximum must be above 0 whenever the window is drawn.
template <typename T>
class ProgressIndicator : public Widget {
public:
    ProgressIndicator(const T& value, const T& maximum) : value(value), maximum(maximum) {}
    void draw(Painter& painter) override {
        // Computed in T; an unsigned result is then read as signed.
        const int columns = static_cast<int>(static_cast<T>(value * 10 / maximum));
        GaugeDetail::drawProgress(painter, columns);
        if (isMouseInside()) GaugeDetail::addNumbersTip(painter, value, maximum);
    }
    glm::ivec2 getMinSize() override { return {10, 8}; }

private:
    const T& value;
    const T& maximum;
};

// The fuel flame, burning down from the top as the batch is used; unlit when
// the maximum is 0.
template <typename T>
class FlameStatusIndicator : public Widget {
public:
    FlameStatusIndicator(const T& value, const T& maximum) : value(value), maximum(maximum) {}
    void draw(Painter& painter) override {
        float fraction;
        if (value == maximum)
            fraction = value >= 1 ? 1.0f : 0.0f;
        else
            fraction = maximum == 0 ? 0.0f : static_cast<float>(value) / static_cast<float>(maximum);
        GaugeDetail::drawFlame(painter, static_cast<int>(fraction * 12.0f));
        if (isMouseInside()) GaugeDetail::addNumbersTip(painter, value, maximum);
    }
    glm::ivec2 getMinSize() override { return {8, 12}; }

private:
    const T& value;
    const T& maximum;
};
