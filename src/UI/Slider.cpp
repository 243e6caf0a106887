/*
 * Maps the mouse's x position across the slider's width onto the integer range. Draws a frame, an
 * orange knob at the value's proportional place, and the formatted value centred on top.
 */
#include "UI/Slider.h"

#include <cmath>

#include "Core/Format.h"
#include "Presentation/Material.h"
#include "UI/GuiText.h"
#include "UI/Painter.h"

void Slider<int>::setFromMouse() {
    float f = static_cast<float>(mousePosition.x) / static_cast<float>(size.x);
    // A zero width with the mouse at x 0 gives 0/0, which counts as the far end.
    if (std::isnan(f)) f = 1.0f;
    // Clamping pins the value when dragging past either end; e.g. range (0, 100), width 200 and
    // mouse x 50 give 0.25, so the value is 25.
    f = std::fmin(std::fmax(f, 0.0f), 1.0f);
    *value = static_cast<int>(f * static_cast<float>(range.y - range.x) + static_cast<float>(range.x));
}

void Slider<int>::onMouseDown(uint8_t button) {
    if (button != 1 || !isMouseInside()) return;
    dragging = true;
    setFromMouse();
    if (callback) callback();
}

void Slider<int>::onMouseMoved(glm::ivec2 position) {
    Widget::onMouseMoved(position);
    if (!dragging) return;
    setFromMouse();
    if (callback) callback();
}

void Slider<int>::onMouseUp(uint8_t button) {
    if (button == 1) dragging = false;
}

void Slider<int>::draw(Painter& painter) {
    painter.setColor({1, 1, 1, 1});
    painter.drawRect(0, 0, size.x, size.y);
    painter.setColor({0, 0, 0, 1});
    painter.drawRect(1, 1, size.x - 2, size.y - 2);

    const float along = static_cast<float>(*value - range.x) / static_cast<float>(range.y - range.x);
    // The knob is 4 wide inside a 1-pixel frame, so its start spans size.x - 6. At the maximum
    // with width 100 it starts at 94 and covers 95 to 98.
    const int knob = static_cast<int>(along * static_cast<float>(size.x - 6));
    painter.setColor({1, 0.4563f, 0, 1});
    painter.drawRect(knob + 1, 1, 4, size.y - 2);

    const std::string text = formatString(format.c_str(), *value);
    const glm::ivec2 textSize = measureText(Material::fntGenericText, text);
    painter.setColor({1, 1, 1, 1});
    painter.drawText(Material::fntGenericText, (size.x - textSize.x) / 2, (size.y - textSize.y) / 2, text, false);
}
