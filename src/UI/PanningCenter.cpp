#include "UI/PanningCenter.h"

#include <algorithm>

glm::ivec2 PanningCenter::getMinSize() { return {Center::getMinSize().x, 0}; }

void PanningCenter::layout() {
    Center::layout();
    Child& child = children.front();
    const int overflow = child.widget->getCurrentSize().y - size.y;
    if (overflow <= 0) return;
    const int last = size.y - 1;
    const int mouse = std::clamp(mousePosition.y, 0, std::max(last, 0));
    child.position.y = last > 0 ? -(overflow * mouse + last / 2) / last : 0;
}

void PanningCenter::onMouseMoved(glm::ivec2 position) {
    // Place the child for the new pointer first, so it is told where the
    // pointer is over its content as it will be drawn.
    mousePosition = position;
    layout();
    Center::onMouseMoved(position);
}
