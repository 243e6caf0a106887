#pragma once
// Shows a child made by a factory from a watched value and makes it again
// whenever the value differs from the one the child was made from. The check
// runs at the start of each call that reaches the builder (never while the
// child handles a call), so a child may change the watched value from its own
// handler and is replaced at the next call. The child covers the whole
// builder: same size, same mouse positions, same viewport.
#include <functional>

#include "UI/Widget.h"

template <typename T>
class Builder : public Widget {
public:
    using Factory = std::function<Widget*(const T&)>;

    // The watched value must outlive the builder; the factory must return a
    // new widget, which the builder owns.
    Builder(const T& watched, Factory factory) : watched(&watched), factory(std::move(factory)) {}
    ~Builder() override { delete child; }

    void onResize(glm::ivec2 newSize) override {
        Widget::onResize(newSize);
        current().onResize(newSize);
    }
    void draw(Painter& painter) override { current().draw(painter); }
    glm::ivec2 getMinSize() override { return current().getMinSize(); }
    void onMouseMoved(glm::ivec2 position) override {
        Widget::onMouseMoved(position);
        current().onMouseMoved(position);
    }
    void onMouseUp(uint8_t button) override {
        Widget::onMouseUp(button);
        current().onMouseUp(button);
    }
    void onMouseDown(uint8_t button) override {
        Widget::onMouseDown(button);
        current().onMouseDown(button);
    }
    void onKeyDown(int key) override { current().onKeyDown(key); }
    void onKeyUp(int key) override { current().onKeyUp(key); }
    void onScroll(int steps) override { current().onScroll(steps); }
    // Typed text and the text-input question stay with Widget's defaults.

private:
    Widget& current() {
        if (child == nullptr || !(*watched == last)) {
            delete child;
            child = nullptr;
            last = *watched;
            child = factory(*watched);
        }
        return *child;
    }

    Widget* child = nullptr;
    T last{};
    const T* watched;
    Factory factory;
};
