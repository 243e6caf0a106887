/*
 * Keeps the GUI viewport stack: push copies the top, so pop undoes a later clip.
 */
#include "UI/GuiViewport.h"

#include <algorithm>

void GuiViewportStack::reset(glm::ivec2 screenSize) {
    screen = screenSize;
    stack.assign(1, GuiViewport{{0, 0}, screenSize});
}

void GuiViewportStack::push() { stack.push_back(stack.back()); }

void GuiViewportStack::clip(glm::ivec2 offset, glm::ivec2 size) {
    GuiViewport& top = stack.back();
    // Worked: top size (100, 50) with offset (10, 20) leaves room (90, 30), so a requested (200,
    // 10) becomes (90, 10).
    const glm::ivec2 room = top.size - offset;
    top.origin += offset;
    top.size = {std::min(size.x, room.x), std::min(size.y, room.y)};
}

void GuiViewportStack::pop() {
    if (stack.size() > 1)
        stack.pop_back();
    else
        stack.back() = GuiViewport{{0, 0}, screen};
}
