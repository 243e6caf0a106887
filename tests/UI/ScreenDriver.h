#pragma once
// Drives a widget screen the way a player would, without a window: draws it
// on a recording painter of a 250 x 200 GUI, finds what it shows by its
// text, and sends it SDL events in window pixels.
#include <optional>
#include <string>

#include <SDL2/SDL_events.h>

#include "RecordingPainter.h"
#include "UI/WidgetDisplay.h"

class ScreenDriver {
public:
    explicit ScreenDriver(glm::ivec2 gui = {250, 200}) : gui(gui), painter(gui) {}

    // Draws a frame of the screen; what it drew stays in `painter`.
    void draw(WidgetDisplay& screen);
    // The rectangle (virtual pixels) of the last text drawn exactly so (a
    // button's caption comes after a title of the same words).
    std::optional<glm::ivec4> find(const std::string& text) const;
    bool shows(const std::string& text) const { return find(text).has_value(); }
    // The same for a text that may have been broken into lines: each line
    // break drawn stands for one blank of `text`.
    std::optional<glm::ivec4> findWrapped(const std::string& text) const;
    // Whether everything the last frame drew lies inside the GUI.
    bool drawsInside() const;
    // Moves the mouse onto the middle of the text and clicks the left button.
    void click(WidgetDisplay& screen, const std::string& text);
    // Moves to a point in virtual pixels, and presses or releases a button.
    static void moveTo(WidgetDisplay& screen, glm::ivec2 at);
    static void button(WidgetDisplay& screen, Uint32 type, uint8_t button = 1);
    static void key(WidgetDisplay& screen, Uint32 type, SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN);
    static void type(WidgetDisplay& screen, const std::string& text);

    glm::ivec2 gui;
    RecordingPainter painter;
};
