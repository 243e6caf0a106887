/*
 * Owns the root widget and on every draw resizes it to the whole virtual GUI before drawing it. It
 * then switches platform text input to match whether the root wants typed text, and draws the
 * cursor and tool tip over everything. SDL events become GUI events routed through the tree.
 */
#include "UI/WidgetDisplay.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>

#include "Graphics/GraphicsContext.h"
#include "Presentation/Material.h"
#include "UI/GraphicsContextPainter.h"
#include "UI/GuiInput.h"
#include "UI/Widget.h"

bool WidgetDisplay::m_isTextInputActive = false;

WidgetDisplay::~WidgetDisplay() { delete m_root; }

void WidgetDisplay::setWidget(Widget* widget) {
    delete m_root;
    m_root = widget;
    m_size = {0, 0};
}

void WidgetDisplay::draw(GraphicsContext& context) {
    context.clearGui(clearColor);
    context.beginGui();
    drawPartial(context);
    context.endGui();
}

void WidgetDisplay::drawPartial(GraphicsContext& context) {
    if (!m_root) return;
    int mouseX = 0, mouseY = 0;
    SDL_GetMouseState(&mouseX, &mouseY);
    GraphicsContextPainter painter(context);
    // Window pixels are divided by 4 to give the mouse's virtual-pixel position; e.g. 130 becomes
    // 32.
    drawTree(painter, {context.getVirtualWidth(), context.getVirtualHeight()}, {mouseX / 4, mouseY / 4});
}

void WidgetDisplay::drawTree(Painter& painter, glm::ivec2 guiSize, glm::ivec2 mouse) {
    if (!m_root) return;
    m_size = guiSize;
    m_root->onResize(m_size);
    m_root->draw(painter);
    // Only the root is asked: the toolkit switches text input on a change
    // of its answer, and SDL has it on from the start anyway.
    const bool textInput = m_root->isTextInput();
    if (textInput != m_isTextInputActive) {
        m_isTextInputActive = textInput;
        if (textInput) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
    painter.setColor({1, 1, 1, 1});
    if (showCursor) painter.drawMaterial(Material::cursor, mouse.x, mouse.y);
    // The tool tip sits 8 right of and 10 below the cursor's corner.
    painter.drawToolTip(mouse.x + 8, mouse.y + 10);
}

void WidgetDisplay::onEvent(SDL_Event& event) {
    const bool f11 = event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11;
    // F11 is never made into a GUI event, so it reaches Display::onEvent even while a text field
    // has focus.
    const std::optional<GuiEvent> gui = m_root && !f11 ? guiEventFromSdl(event) : std::nullopt;
    if (gui) routeGuiEvent(*m_root, *gui);
    else Display::onEvent(event);
}
