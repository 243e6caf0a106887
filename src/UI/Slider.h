#pragma once
// Edits a number between a minimum and a maximum by dragging; shows the
// value through a "$+" format. A left press inside starts dragging (without
// taking the focus), every motion while dragging rewrites the value and
// calls the callback, any left release ends it.
#include <functional>
#include <string>

#include "UI/Widget.h"

template <typename T>
class Slider;

template <>
class Slider<int> : public Widget {
public:
    // range: (minimum, maximum), maximum above minimum. The value must
    // outlive the slider.
    Slider(int& value, glm::ivec2 range, std::string format, std::function<void()> callback)
        : value(&value), range(range), format(std::move(format)), callback(std::move(callback)) {}

    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {100, 12}; }
    void onMouseMoved(glm::ivec2 position) override;
    void onMouseDown(uint8_t button) override;
    void onMouseUp(uint8_t button) override;

private:
    void setFromMouse();

    int* value;
    glm::ivec2 range;
    std::string format;
    bool dragging = false;
    std::function<void()> callback;
};
