#pragma once
// A screen of the client. Exactly one is current: the main loop hands it
// every event and runs its update on the game's tick, and the graphics
// context has it record its drawing into every frame.
#include <memory>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_scancode.h>

class GraphicsContext;

class Display {
public:
    virtual ~Display() = default;
    // Records the screen's drawing for the frame being built.
    virtual void draw(GraphicsContext& context) = 0;
    // Runs once per game tick.
    virtual void update() = 0;
    // Quit or Escape ends the game, F11 toggles full screen, a resized
    // window is reported to the graphics context.
    virtual void onEvent(SDL_Event& event);

    // A copy that keeps the screen alive while the caller uses it, even if
    // the screen replaces itself meanwhile.
    static std::shared_ptr<Display> getCurrent() { return m_currentDisplay; }
    static bool isKeyDown(SDL_Scancode key);

    // Assign a new screen here to switch screens (main thread only).
    static std::shared_ptr<Display> m_currentDisplay;
};
