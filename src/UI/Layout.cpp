/*
 * Implements the container behaviour shared by every layout and the placement rules of each one.
 * Layout owns its children and deletes them when destroyed, and it forwards resize, draw and mouse
 * events to them. onResize stores the new size through Widget and then calls the subclass's
 * layout, which writes each child's position and resizes the child. Drawing and mouse handling
 * rely on those positions: each child is drawn in a viewport clipped to its rectangle, and it
 * receives the pointer minus its position.
 */
#include "UI/Layout.h"

#include <algorithm>

#include "Presentation/Material.h"
#include "UI/Painter.h"

Layout::Layout(const std::list<Widget*>& widgets) {
    for (Widget* widget : widgets) add(widget);
}

Layout::~Layout() {
    for (Child& child : children) delete child.widget;
}

void Layout::add(Widget* widget) {
    // The weight set by a preceding int applies to this widget only and is then reset, so later
    // widgets default to weight 0.
    children.push_back({{0, 0}, pendingWeight, widget});
    pendingWeight = 0;
}

void Layout::onResize(glm::ivec2 newSize) {
    Widget::onResize(newSize);
    layout();
}

void Layout::draw(Painter& painter) {
    for (Child& child : children) {
        painter.pushViewport();
        painter.clipViewport(child.position, child.widget->getCurrentSize());
        child.widget->draw(painter);
        painter.popViewport();
    }
}

void Layout::onMouseMoved(glm::ivec2 position) {
    Widget::onMouseMoved(position);
    for (Child& child : children) child.widget->onMouseMoved(position - child.position);
}

void Layout::onMouseUp(uint8_t button) {
    // Button events carry no position, so every child gets them whether or not the pointer is over
    // it.
    for (Child& child : children) child.widget->onMouseUp(button);
}

void Layout::onMouseDown(uint8_t button) {
    // The layout focuses itself first, so the innermost widget under the
    // mouse that takes the focus ends up with it.
    Widget::onMouseDown(button);
    for (Child& child : children) child.widget->onMouseDown(button);
}

glm::ivec2 LinearLayout::getMinSize() {
    const int across = 1 - axis;
    glm::ivec2 result{0, 0};
    for (Child& child : children) {
        const glm::ivec2 min = child.widget->getMinSize();
        result[axis] += min[axis];
        result[across] = std::max(result[across], min[across]);
    }
    return result;
}

void LinearLayout::layout() {
    const int across = 1 - axis;
    int weights = 0;
    int fixed = 0;
    for (Child& child : children) {
        weights += child.weight;
        if (child.weight == 0) fixed += child.widget->getMinSize()[axis];
    }
    const int free = size[axis] - fixed;
    // Example: a length of 100, fixed children of 30 and weights 1 and 2 give free 70, per 23 and
    // rest 1, so the first weighted child gets 24 and the second 46, which adds up to 70.
    const int per = weights > 0 ? free / weights : 0;
    int rest = weights > 0 ? free % weights : 0;

    int along = 0;
    for (Child& child : children) {
        int length;
        if (child.weight == 0) {
            length = child.widget->getMinSize()[axis];
        } else {
            // The remainder goes to the weighted children in order, each
            // taking at most its own weight of it.
            const int extra = std::min(rest, child.weight);
            length = per * child.weight + extra;
            rest -= extra;
        }
        glm::ivec2 childSize;
        childSize[axis] = length;
        childSize[across] = size[across];
        child.position = glm::ivec2(0, 0);
        child.position[axis] = along;
        child.widget->onResize(childSize);
        along += length;
    }
}

// Center and Frame look only at the first child, which is the single child their constructors add.
glm::ivec2 Center::getMinSize() { return children.front().widget->getMinSize(); }

void Center::layout() {
    Child& child = children.front();
    const glm::ivec2 min = child.widget->getMinSize();
    // Example: a size of 100 x 60 and a child minimum of 40 x 20 place the child at (30, 20).
    child.position = (size - min) / 2;
    child.widget->onResize(min);
}

glm::ivec2 Frame::getMinSize() { return children.front().widget->getMinSize() + glm::ivec2(8, 8); }

void Frame::layout() {
    Child& child = children.front();
    child.position = {4, 4};
    // The child is inset by 4 on every side, which matches the 8 added in getMinSize.
    child.widget->onResize(size - glm::ivec2(8, 8));
}

void Frame::draw(Painter& painter) {
    painter.setColor(color);
    // The box is filled before Layout::draw so that the child paints over it.
    painter.drawRect(0, 0, size.x, size.y);
    Layout::draw(painter);
}

void Panel::draw(Painter& painter) {
    painter.setColor(color);
    painter.drawMaterial(Material::white, 0, 0, size.x, size.y);
}
