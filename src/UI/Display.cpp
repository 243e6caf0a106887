/*
 * Handles the events that every screen shares: quit and Escape end the game, F11 toggles full
 * screen and resizes reach the graphics context, the last two only when a context exists. Also
 * reads the live keyboard state.
 */
#include "UI/Display.h"

#include <SDL2/SDL_keyboard.h>

#include "Core/Program.h"
#include "Graphics/GraphicsContext.h"

std::shared_ptr<Display> Display::m_currentDisplay;

void Display::onEvent(SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: endGame(); break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) endGame();
        else if (event.key.keysym.sym == SDLK_F11 && GraphicsContext::instance) GraphicsContext::instance->toggleFullscreen();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED && GraphicsContext::instance)
            GraphicsContext::instance->onResized();
        break;
    default: break;
    }
}

bool Display::isKeyDown(SDL_Scancode key) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // A negative or out-of-range scancode reads as not pressed, instead of indexing past SDL's
    // state array.
    return key >= 0 && key < count && state[key] != 0;
}
