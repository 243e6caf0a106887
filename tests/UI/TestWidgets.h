#pragma once
// A leaf widget for container tests: a fixed minimum size, a fill of its
// whole rectangle when drawn, and a log of what reached it.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "UI/Painter.h"
#include "UI/Widget.h"

class Box : public Widget {
public:
    explicit Box(glm::ivec2 minSize = {0, 0}, bool* destroyed = nullptr) : minSize(minSize), destroyed(destroyed) {}
    ~Box() override {
        if (destroyed) *destroyed = true;
    }

    void draw(Painter& painter) override {
        painter.setColor({0.5f, 0.5f, 0.5f, 1});
        painter.drawRect(0, 0, size.x, size.y);
        ++draws;
    }
    glm::ivec2 getMinSize() override { return minSize; }
    void onMouseDown(uint8_t button) override {
        Widget::onMouseDown(button);
        log.push_back("down " + std::to_string(button));
    }
    void onMouseUp(uint8_t button) override { log.push_back("up " + std::to_string(button)); }
    void onKeyDown(int key) override { log.push_back("key " + std::to_string(key)); }
    void onKeyUp(int key) override { log.push_back("keyup " + std::to_string(key)); }
    void onScroll(int steps) override { log.push_back("wheel " + std::to_string(steps)); }
    void onTextInput(std::string text) override { log.push_back("text " + text); }

    glm::ivec2 position() const { return mousePosition; }

    glm::ivec2 minSize;
    bool* destroyed;
    int draws = 0;
    std::vector<std::string> log;
};

// Moves the mouse to `at` (in the widget's coordinates) and presses and
// releases a button there.
inline void clickAt(Widget& widget, glm::ivec2 at, uint8_t button = 1) {
    widget.onMouseMoved(at);
    widget.onMouseDown(button);
    widget.onMouseUp(button);
}
