/*
 * Runs the in-game screen. Each update leaves for a message on a fatal world error and closes a
 * window that asked to close or whose controller is no longer current. It then rewrites the
 * player's movement flags from the keyboard, updates the audio listener and steps the world. Each
 * draw renders the world, then the crosshair, optional debug text, fading chat and the hotbar;
 * with a window open it adds a dimmed backdrop, full chat, the widget tree and any held stack.
 * Without a window, mouse and keys steer the player directly; with one, they go to the widgets.
 */
#include "UI/WorldDisplay.h"

#include <algorithm>
#include <cstdio>

#include <SDL2/SDL_mouse.h>

#include "Audio/AudioManager.h"
#include "Core/Clock.h"
#include "Core/FrameStats.h"
#include "Controller/Controller.h"
#include "Core/WorkerPool.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/WorldRenderer.h"
#include "Presentation/Material.h"
#include "UI/ClosingWorlds.h"
#include "UI/Controls.h"
#include "UI/GraphicsContextPainter.h"
#include "UI/ItemSlot.h"
#include "UI/ItemStackDrawing.h"
#include "UI/Layout.h"
#include "UI/MainMenuDisplay.h"
#include "UI/MessageDisplay.h"
#include "UI/Painter.h"
#include "UI/ScreenParts.h"
#include "UI/WorldScreens.h"
#include "World/Player.h"
#include "World/World.h"

namespace {

// The movement keys in the order they are read, with their flags.
struct HeldKey {
    SDL_Scancode key;
    uint32_t flag;
};
// Read in this order each update; a key's flag is set while the key is held.
constexpr HeldKey heldKeys[] = {
    {SDL_SCANCODE_W, ControlFlag::Forward}, {SDL_SCANCODE_S, ControlFlag::Back},
    {SDL_SCANCODE_A, ControlFlag::Left},    {SDL_SCANCODE_D, ControlFlag::Right},
    {SDL_SCANCODE_SPACE, ControlFlag::Jump}, {SDL_SCANCODE_LCTRL, ControlFlag::Crouch},
    {SDL_SCANCODE_LSHIFT, ControlFlag::Sprint},
};
// These are the bits update() rewrites from the keyboard; other control bits, such as Dig, survive
// it.
constexpr uint32_t heldKeyMask = ControlFlag::Forward | ControlFlag::Back | ControlFlag::Left | ControlFlag::Right |
                                 ControlFlag::Jump | ControlFlag::Crouch | ControlFlag::Sprint;

std::string vectorText(glm::vec3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", double(v.x), double(v.y), double(v.z));
    return text;
}

std::string timingText(int milliseconds) {
    // A zero average would divide by zero, so it reads as 1000 FPS; 16 ms reads "16 (62 FPS)".
    const int fps = milliseconds == 0 ? 1000 : 1000 / milliseconds;
    return std::to_string(milliseconds) + " (" + std::to_string(fps) + " FPS)";
}

}  // namespace

WorldDisplay::WorldDisplay(std::shared_ptr<World> world, std::shared_ptr<Player> player)
    : m_world(std::move(world)), m_player(std::move(player)) {}

WorldDisplay::~WorldDisplay() {
    // Windows and the hotbar point into the player and its controller: they
    // go first, while both exist (closing a controller window tells the world).
    setWidget(nullptr);
    delete m_hud;
    m_hud = nullptr;
    // The renderer goes after the widgets, and relative mouse mode is undone only if this screen
    // turned it on.
    m_renderer.reset();
    if (m_relativeMouse) SDL_SetRelativeMouseMode(SDL_FALSE);
    // Left without the shutdown screen (a fatal error): the world still gets
    // its final save, or a remote world its log-out, kept alive meanwhile.
    ClosingWorlds::keep(m_world);
}

// The key state comes in as a predicate, and the flags of all held keys are OR-ed together.
uint32_t WorldDisplay::heldKeyFlags(const std::function<bool(SDL_Scancode)>& isDown) {
    uint32_t flags = 0;
    for (const HeldKey& held : heldKeys)
        if (isDown(held.key)) flags |= held.flag;
    return flags;
}

void WorldDisplay::update() {
    // A fatal world error replaces this screen with a message leading to the main menu and skips
    // the rest of the update.
    if (std::string error = m_world->getFatalError(); !error.empty()) {
        m_currentDisplay = std::make_shared<MessageDisplay>(
            error, [] { m_currentDisplay = std::make_shared<MainMenuDisplay>(); });
        return;
    }
    // A window closed by one of its own buttons is closed here, outside that widget's handler,
    // since the root may not be replaced from inside its tree.
    if (closeWidgetRequested) {
        closeWidgetRequested = false;
        closeWindow();
    }
    // A controller window whose controller the world closed or replaced
    // (messages 5 and 4) goes; a new one shows at the next frame.
    if (auto* view = dynamic_cast<ControllerView*>(getWidget()); view && !view->isCurrent()) closeWindow();
    Player& player = *m_player;
    // Movement bits come fresh from the keyboard each update; bits outside the mask, like Dig from
    // the mouse, are kept.
    player.controlFlags = (player.controlFlags & ~heldKeyMask) | heldKeyFlags(isDown);
    // While a window is open the player gets no control bits at all, Dig included.
    if (isWindowOpen()) player.controlFlags = 0;
    AudioManager::updateListener(glm::vec3(player.position), player.velocity, player.getForwardVector(),
                                 player.getUpVector());
    // The world steps after the flags and the listener are set, so it uses this update's input.
    m_world->update();
    WidgetDisplay::update();
}

void WorldDisplay::closeWindow() { setWidget(nullptr); }

void WorldDisplay::onEvent(SDL_Event& event) {
    Player& player = *m_player;
    const bool window = isWindowOpen();
    switch (event.type) {
    case SDL_MOUSEMOTION:
        if (window) break;
        if (event.motion.xrel != 0 || event.motion.yrel != 0) {
            // Horizontal motion turns the yaw and vertical motion the pitch, both scaled by
            // mouseTurn; the pitch is clamped to plus or minus pitchLimit.
            player.yaw = float(double(player.yaw) + event.motion.xrel * mouseTurn);
            player.pitch =
                float(std::clamp(double(player.pitch) + event.motion.yrel * mouseTurn, -pitchLimit, pitchLimit));
        }
        return;
    case SDL_MOUSEWHEEL:
        if (window) break;
        {
            // A wheel turned away from the user moves one slot left and towards the user one slot
            // right, clamped to the hotbar; e.g. slot 0 with an upward turn stays at 0. The slot
            // is then passed as its index plus one.
            const int step = event.wheel.y > 0 ? -1 : event.wheel.y < 0 ? 1 : 0;
            const int slot = std::clamp(player.getSelectedSlot() + step, 0, Player::hotbarSlots - 1);
            player.onSetHUD(slot + 1);
        }
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (window) break;
        // Dig stays set from the left press to the left release and survives the per-update
        // rewrite of the movement bits.
        if (event.button.button == SDL_BUTTON_LEFT) player.controlFlags |= ControlFlag::Dig;
        else if (event.button.button == SDL_BUTTON_RIGHT) player.onRightClick();
        return;
    case SDL_MOUSEBUTTONUP:
        if (window) break;
        if (event.button.button == SDL_BUTTON_LEFT) player.controlFlags &= ~ControlFlag::Dig;
        return;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        // Escape closes an open window, or else opens the pause menu; it never reaches the widget
        // tree.
        if (key == SDLK_ESCAPE) {
            // A controller waiting for an answer (a click under way) keeps its window.
            if (window && !(player.controller && player.controller->isBusy())) closeWindow();
            else if (!window) openPauseMenu();
            return;
        }
        // Digits pick a hotbar slot only when no window is open, so they can still be typed into a
        // chat field.
        if (key >= SDLK_0 && key <= SDLK_9 && !window) {
            player.onSetHUD(int(key - SDLK_0));
            return;
        }
        if (event.key.keysym.scancode == SDL_SCANCODE_E && !window) {
            player.onOpenInventory();
            return;
        }
        // F3 toggles the debug text even with a window open.
        if (event.key.keysym.scancode == SDL_SCANCODE_F3) {
            debugOverlay = !debugOverlay;
            return;
        }
        break;
    }
    case SDL_KEYUP: {
        const SDL_Scancode key = event.key.keysym.scancode;
        // Chat opens on release, after the key's press and the character it typed have been
        // handled, so the field does not start with that letter; a slash starts it with "/".
        if (!window && (key == SDL_SCANCODE_T || key == SDL_SCANCODE_SLASH)) {
            openChat(key == SDL_SCANCODE_SLASH);
            return;
        }
        break;
    }
    case SDL_QUIT:
        // Closing the window saves and quits through the shutdown screen, whether a window is open
        // or not.
        quitGame();
        return;
    default: break;
    }
    // Events not handled above, and mouse events while a window is open, go to the widget tree.
    WidgetDisplay::onEvent(event);
}

void WorldDisplay::openChat(bool withSlash) {
    // chatText is a member, so the field edits it in place and the submit callback reads it.
    chatText = withSlash ? "/" : "";
    // Submitting sends a copy of the text and leaves the closing to update(), since the field
    // cannot replace the root it belongs to.
    auto* field = new TextField(chatText, [this] {
        m_player->sendChat(std::string(chatText));
        closeWidgetRequested = true;
    });
    Widget* window = new Column(1, gap(0, 0), new Row(gap(18, 0), 1, field, gap(60, 0)), gap(0, 35));
    // Focus is a single static pointer, so setting it before the tree is installed still sends
    // typed text to the field from the first key.
    field->focus();
    setWidget(window);
}

void WorldDisplay::openPauseMenu() {
    // Back to game defers closing to update() as chat does; Save and quit replaces the whole
    // screen instead.
    setWidget(new Center(new Column(new Center(new Label("PAUSED")),
                                    new Button("Back to game", [this] { closeWidgetRequested = true; }),
                                    formRule(1), new SettingsPanel, formRule(1),
                                    new Button("Save and quit", [this] { leaveWorld(); }))));
}

void WorldDisplay::leaveWorld() { m_currentDisplay = std::make_shared<ShutdownDisplay>(m_world); }

void WorldDisplay::quitGame() { m_currentDisplay = std::make_shared<ShutdownDisplay>(m_world, true); }

void WorldDisplay::buildHud() {
    std::list<Widget*> slots;
    // One item view per hotbar slot, all reading from the player.
    for (int slot = 0; slot < Player::hotbarSlots; ++slot) slots.push_back(new ItemView(m_player.get(), slot));
    m_hud = new Row(new Center(new Column(slots)));
}

std::string WorldDisplay::debugText() const {
    const Player& player = *m_player;
    char angles[96];
    std::snprintf(angles, sizeof angles, "(%.3f, %.3f)", double(player.yaw), double(player.pitch));
    const int t = m_world->getTimeOfDay();
    char clock[16];
    // Time of day is shown with a 6-hour offset that wraps at 24: t = 0 reads 06:00:00 and t =
    // 66600 reads 00:30:00.
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", (t / 3600 + 6) % 24, (t / 60) % 60, t % 60);
    return "Player position: " + vectorText(glm::vec3(player.position)) + "\n" +
           "Player velocity: " + vectorText(player.velocity) + "\n" +
           "Average update time: " + timingText(getAverageUpdateTime()) + "\n" +
           "Average frame time: " + timingText(getAverageFrameTime()) + "\n" + "Camera angle: " + angles + "\n" +
           "Loaded chunks: " + std::to_string(m_world->getNumLoadedChunks()) + "\n" +
           "Pending tasks: " + std::to_string(getPendingTasks()) + "\n" +
           "Pending submissions: " + std::to_string(GraphicsContext::getPendingSubmissions()) + "\n" +
           "Time of day: " + clock + "\n";
}

void WorldDisplay::draw(GraphicsContext& context) {
    // Relative mouse mode, which hides the system cursor and reports motion for turning, is on
    // exactly when no window is open, and it is switched only on a change.
    const bool relative = !isWindowOpen();
    if (relative != m_relativeMouse) {
        m_relativeMouse = relative;
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    }
    // The renderer is created at the first draw, not in the constructor.
    if (!m_renderer) m_renderer = std::make_unique<WorldRenderer>(m_world, m_player);
    // A window without area shows no world; the frame still gets its GUI pass.
    if (!m_renderer->draw(context)) context.clearGui(clearColor);
    const glm::ivec2 gui{context.getVirtualWidth(), context.getVirtualHeight()};
    context.beginGui();
    // With no GUI area the pass is still begun and ended, but nothing is drawn.
    if (gui.x > 0 && gui.y > 0) {
        int mouseX = 0, mouseY = 0;
        SDL_GetMouseState(&mouseX, &mouseY);
        GraphicsContextPainter painter(context);
        drawOverlays(painter, gui, {mouseX / 4, mouseY / 4}, uint32_t(getTicksMs()));
    }
    context.endGui();
}

void WorldDisplay::drawOverlays(Painter& painter, glm::ivec2 gui, glm::ivec2 mouse, uint32_t now) {
    // The hotbar is built at the first overlay draw and kept until destruction.
    if (!m_hud) buildHud();
    const Player& player = *m_player;
    painter.setColor({1, 1, 1, 1});
    painter.drawMaterial(Material::crosshair, gui.x / 2 - 2, gui.y / 2 - 2);
    if (debugOverlay) {
        painter.setColor({1, 1, 1, 1});
        painter.drawText(Material::fntGenericText, 50, 3, debugText(), false);
    }

    const int fontWidth = Material::fntGenericText.width();
    const int lineHeight = Material::fntGenericText.height() / 3;
    const int firstLineY = gui.y - 50 - int(player.chatLines.size()) * lineHeight;
    const bool window = isWindowOpen();
    if (!window) {
        int y = firstLineY;
        for (const ChatLine& line : player.chatLines) {
            const uint32_t age = now - line.time;
            float box = 0.2f, text = 1.0f;
            // A line is fully shown for 3 seconds and then fades over the next 3. At age 4500 ms
            // the box alpha is 0.1 and the text alpha 0.5; from 6000 ms both are 0.
            if (age >= 3000) {
                const float f = 1.0f - float(age - 3000) / 3000.0f;
                box = f > 0 ? 0.2f * f : 0.0f;
                text = f > 0 ? f : 0.0f;
            }
            painter.setColor({0, 0, 0, box});
            painter.drawRect(20, y, 35 * (fontWidth / 32 - 1), lineHeight);
            painter.setColor({line.color, text});
            painter.drawText(Material::fntGenericText, 20, y, line.text, false);
            y += lineHeight;
        }
    }

    m_hud->onResize(gui);
    m_hud->draw(painter);

    // A controller the world opened (the inventory key, a machine) shows
    // once no other window is open.
    if (m_player->controller && !isWindowOpen()) setWidget(new ControllerView(m_player));

    // Checked again because a controller view may have just been set above, so it is drawn in this
    // same frame.
    if (isWindowOpen()) {
        painter.setColor({0, 0, 0, 0.5f});
        painter.drawRect(0, 0, gui.x, gui.y);
        int y = firstLineY;
        for (const ChatLine& line : player.chatLines) {
            painter.setColor({line.color, 1.0f});
            painter.drawText(Material::fntGenericText, 20, y, line.text, false);
            y += lineHeight;
        }
        // The GUI cursor is hidden while a stack is held; the stack itself is drawn at the mouse,
        // above the window.
        showCursor = player.cursorStack.isEmpty();
        drawTree(painter, gui, mouse);
        drawItemStack(painter, player.cursorStack, mouse.x, mouse.y);
    }
}
