#pragma once
// The viewport stack of GUI drawing, as plain arithmetic that every painter
// shares: a viewport is an origin and an extent in virtual pixels of the
// screen; clipping moves the origin by an offset and cuts the extent at the
// old viewport's right and bottom edges (never at its left or top edges).
#include <vector>

#include <glm/vec2.hpp>

struct GuiViewport {
    glm::ivec2 origin{0, 0};
    glm::ivec2 size{0, 0};

    // Nothing is drawn into a viewport without area.
    bool isEmpty() const { return size.x <= 0 || size.y <= 0; }
    bool operator==(const GuiViewport&) const = default;
};

class GuiViewportStack {
public:
    // One viewport over the whole GUI.
    void reset(glm::ivec2 screenSize);
    void push();
    void clip(glm::ivec2 offset, glm::ivec2 size);
    // Popping the last viewport leaves the whole-screen one in place.
    void pop();
    const GuiViewport& top() const { return stack.back(); }

private:
    std::vector<GuiViewport> stack{GuiViewport{}};
    glm::ivec2 screen{0, 0};
};
