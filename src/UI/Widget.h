#pragma once
// The base of every GUI element. A widget keeps only its size and the last
// mouse position it was told, in its own coordinates (origin at its top-left
// corner, x right, y down, virtual pixels), and judges hover, press and click
// from those two alone. Widget trees are owned top-down through plain
// pointers and live on the main thread only.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

class Painter;

class Widget {
public:
    // The one widget that receives keys, typed text and wheel steps; null
    // when none does. Cleared when that widget is destroyed.
    static Widget* focused;

    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget();

    virtual void onResize(glm::ivec2 newSize) { size = newSize; }
    virtual void draw(Painter& painter) = 0;
    // The smallest size at which the widget shows its content; no side effect.
    virtual glm::ivec2 getMinSize() = 0;
    // The position may lie outside the widget and may be negative.
    virtual void onMouseMoved(glm::ivec2 position) { mousePosition = position; }
    // Buttons: 1 left, 2 middle, 3 right. A button event carries no position:
    // it is judged with the last mouse position.
    virtual void onMouseUp(uint8_t button) { (void)button; }
    // Any button pressed inside takes the focus.
    virtual void onMouseDown(uint8_t button);
    // Key codes are SDL's (8 Backspace, 13 Return, 27 Escape).
    virtual void onKeyDown(int key) { (void)key; }
    virtual void onKeyUp(int key) { (void)key; }
    // Positive steps: the wheel turned away from the user.
    virtual void onScroll(int steps) { (void)steps; }
    // Whether the widget wants typed text.
    virtual bool isTextInput() { return false; }
    virtual void onTextInput(std::string text) { (void)text; }

    void focus() { focused = this; }
    bool isFocused() const { return focused == this; }
    // The left and top edges are inside, the right and bottom edges are not.
    bool isMouseInside() const;
    glm::ivec2 getCurrentSize() const { return size; }
    glm::ivec2 getMousePosition() const { return mousePosition; }

protected:
    glm::ivec2 size{0, 0};
    // (-1, -1) until the first motion: outside.
    glm::ivec2 mousePosition{-1, -1};
};
