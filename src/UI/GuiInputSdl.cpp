/*
 * Turns SDL events into GuiEvents, keeping only mouse motion and buttons, keys, typed text and the
 * wheel.
 */
#include <SDL2/SDL_events.h>

#include "UI/GuiInput.h"

std::optional<GuiEvent> guiEventFromSdl(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        // Window to virtual pixels by integer division: (1003, 402) becomes (250, 100).
        return GuiEvent::mouseMoved({event.motion.x / 4, event.motion.y / 4});
    case SDL_MOUSEBUTTONDOWN:
        return GuiEvent::mouseDown(event.button.button);
    case SDL_MOUSEBUTTONUP:
        return GuiEvent::mouseUp(event.button.button);
    case SDL_KEYDOWN:
        return GuiEvent::keyDown(event.key.keysym.sym);
    case SDL_KEYUP:
        return GuiEvent::keyUp(event.key.keysym.sym);
    case SDL_TEXTINPUT:
        return GuiEvent::typed(event.text.text);
    case SDL_MOUSEWHEEL:
        // Only the vertical wheel amount is kept; a horizontal scroll becomes 0 steps.
        return GuiEvent::wheel(event.wheel.y);
    default:
        return std::nullopt;
    }
}
