/*
 * Holds the shared focus pointer and the bounds test that pressing and focusing rely on.
 */
#include "UI/Widget.h"

Widget* Widget::focused = nullptr;

Widget::~Widget() {
    if (focused == this) focused = nullptr;
}

void Widget::onMouseDown(uint8_t) {
    if (isMouseInside()) focus();
}

bool Widget::isMouseInside() const {
    return mousePosition.x >= 0 && mousePosition.x < size.x && mousePosition.y >= 0 && mousePosition.y < size.y;
}
