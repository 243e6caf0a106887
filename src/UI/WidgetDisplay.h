#pragma once
// A screen that shows one tree of widgets: it stretches the root over the
// whole GUI every frame, sends mouse events down the tree and keys, typed
// text and wheel steps to the focused widget, and draws the GUI cursor and
// the frame's tool tip on top. The base of every screen but the loading
// screen.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "UI/Display.h"

class Painter;
class Widget;

class WidgetDisplay : public Display {
public:
    // The screens' background.
    static constexpr glm::vec4 clearColor{0.0063f, 0.0154f, 0.0063f, 1.0f};

    WidgetDisplay() = default;
    ~WidgetDisplay() override;

    // Deletes the current root and takes ownership of the new one (null
    // allowed). Never from a handler of a widget of the current tree.
    void setWidget(Widget* widget);
    bool isWidgetSet() const { return m_root != nullptr; }
    Widget* getWidget() const { return m_root; }

    // Clears the frame and draws the tree in a GUI pass of its own.
    void draw(GraphicsContext& context) override;
    // Draws the tree, the cursor and the tool tip into a GUI pass the caller
    // has begun; nothing without a root.
    void drawPartial(GraphicsContext& context);
    // The same on any painter: the root resized to `guiSize` and drawn, then
    // the cursor and the tool tip at `mouse` (virtual pixels).
    void drawTree(Painter& painter, glm::ivec2 guiSize, glm::ivec2 mouse);
    void update() override {}
    // Mouse events go down the tree, keys, text and wheel steps to the
    // focused widget; F11 and every other event to Display::onEvent. Without
    // a root everything goes to Display::onEvent.
    void onEvent(SDL_Event& event) override;

    // When false the GUI cursor is not drawn.
    bool showCursor = true;
    // Whether the toolkit last started (true) or stopped platform text input.
    static bool m_isTextInputActive;

private:
    glm::ivec2 m_size{0, 0};
    Widget* m_root = nullptr;
};
