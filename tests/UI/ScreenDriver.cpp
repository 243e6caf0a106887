/*
 * Implements the driver: draw renders a fresh frame into the painter, the finders search that
 * frame's text ops and return their screen rectangles through onScreen, and the event helpers
 * build SDL events and pass them to the screen's onEvent. click chains these: it draws, finds the
 * text, moves to its middle, then presses and releases the button. moveTo turns a virtual pixel
 * into window pixels by multiplying by four and adding one.
 */
#include "ScreenDriver.h"

#include <cstring>

#include <glm/common.hpp>

#include <gtest/gtest.h>

void ScreenDriver::draw(WidgetDisplay& screen) {
    painter.beginFrame();
    // The whole tree is drawn from the origin at the GUI's size.
    screen.drawTree(painter, gui, {0, 0});
}

// Each match overwrites the one before, so the last text drawn with these words wins.
std::optional<glm::ivec4> ScreenDriver::find(const std::string& text) const {
    std::optional<glm::ivec4> found;
    for (const PaintOp& op : painter.ops)
        if (op.kind == PaintOp::Kind::Text && op.text == text) found = op.onScreen();
    return found;
}

// Lengths must be equal, and a line break in the drawn text matches only a blank in `text`: "a b"
// matches "a\nb" but not "a\nbc".
std::optional<glm::ivec4> ScreenDriver::findWrapped(const std::string& text) const {
    std::optional<glm::ivec4> found;
    for (const PaintOp& op : painter.ops) {
        if (op.kind != PaintOp::Kind::Text || op.text.size() != text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < text.size() && same; ++i)
            same = op.text[i] == text[i] || (op.text[i] == '\n' && text[i] == ' ');
        if (same) found = op.onScreen();
    }
    return found;
}

// Only the part of each op inside its viewport counts; an op that is clipped away entirely is
// skipped, and any visible part outside 0 to `gui` fails.
bool ScreenDriver::drawsInside() const {
    for (const PaintOp& op : painter.ops) {
        // What shows of it: the part inside its viewport (a field's long text is cut there).
        const glm::ivec4 box = op.onScreen();
        const glm::ivec2 from = glm::max(glm::ivec2(box.x, box.y), op.viewport.origin);
        const glm::ivec2 to = glm::min(glm::ivec2(box.x + box.z, box.y + box.w), op.viewport.origin + op.viewport.size);
        if (from.x >= to.x || from.y >= to.y) continue;
        if (from.x < 0 || from.y < 0 || to.x > gui.x || to.y > gui.y) return false;
    }
    return true;
}

void ScreenDriver::click(WidgetDisplay& screen, const std::string& text) {
    draw(screen);
    const std::optional<glm::ivec4> where = find(text);
    ASSERT_TRUE(where) << "no \"" << text << "\" on the screen";
    // Halves round down: the rectangle (10, 20, 11, 7) is clicked at (15, 23).
    moveTo(screen, {where->x + where->z / 2, where->y + where->w / 2});
    button(screen, SDL_MOUSEBUTTONDOWN);
    button(screen, SDL_MOUSEBUTTONUP);
}

void ScreenDriver::moveTo(WidgetDisplay& screen, glm::ivec2 at) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // Virtual pixel 15 becomes window pixel 61, one pixel into its block of four, and 61 / 4 gives
    // back 15.
    event.motion.x = at.x * 4 + 1;
    event.motion.y = at.y * 4 + 1;
    screen.onEvent(event);
}

void ScreenDriver::button(WidgetDisplay& screen, Uint32 type, uint8_t button) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    screen.onEvent(event);
}

void ScreenDriver::key(WidgetDisplay& screen, Uint32 type, SDL_Keycode key, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    screen.onEvent(event);
}

void ScreenDriver::type(WidgetDisplay& screen, const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The last byte is never written, and the zero-initialised event keeps it zero, so a long text
    // is cut short but stays terminated.
    std::strncpy(event.text.text, text.c_str(), sizeof event.text.text - 1);
    screen.onEvent(event);
}
