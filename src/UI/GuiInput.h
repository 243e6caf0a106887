#pragma once
// Input as the widget tree sees it, free of the platform's event type:
// mouse events go down the tree from the root (which decides who is under
// the mouse), keys, typed text and wheel steps go to Widget::focused only
// and are dropped when nothing is focused.
#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

union SDL_Event;
class Widget;

struct GuiEvent {
    enum class Kind { MouseMoved, MouseDown, MouseUp, KeyDown, KeyUp, Text, Wheel };

    Kind kind = Kind::MouseMoved;
    glm::ivec2 position{0, 0};  // MouseMoved: virtual pixels from the window's corner
    uint8_t button = 0;         // MouseDown, MouseUp: 1 left, 2 middle, 3 right
    int key = 0;                // KeyDown, KeyUp: the SDL key code
    int steps = 0;              // Wheel: positive away from the user
    std::string text;           // Text: UTF-8 as typed

    static GuiEvent mouseMoved(glm::ivec2 position) { return {Kind::MouseMoved, position, 0, 0, 0, {}}; }
    static GuiEvent mouseDown(uint8_t button) { return {Kind::MouseDown, {}, button, 0, 0, {}}; }
    static GuiEvent mouseUp(uint8_t button) { return {Kind::MouseUp, {}, button, 0, 0, {}}; }
    static GuiEvent keyDown(int key) { return {Kind::KeyDown, {}, 0, key, 0, {}}; }
    static GuiEvent keyUp(int key) { return {Kind::KeyUp, {}, 0, key, 0, {}}; }
    static GuiEvent typed(std::string text) { return {Kind::Text, {}, 0, 0, 0, std::move(text)}; }
    static GuiEvent wheel(int steps) { return {Kind::Wheel, {}, 0, 0, steps, {}}; }
};

void routeGuiEvent(Widget& root, const GuiEvent& event);

// The GUI's reading of an SDL event: window pixels become virtual pixels (a
// quarter, truncated toward zero). Nothing for events the GUI does not take
// (quitting, window events); the screen handles those itself, and F11 too.
std::optional<GuiEvent> guiEventFromSdl(const SDL_Event& event);
