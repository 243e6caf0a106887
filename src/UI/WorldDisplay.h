#pragma once
// The in-game screen: one world seen through one player. Keys and mouse
// become the player's input flags, view angles, hotbar choice, digging and
// use; the chat input, the pause menu and controller windows are its
// windows (the root widget), during which the world keeps running but the
// player's input is cut off. It draws the world through its WorldRenderer
// (made at the first frame, on the main thread) and over it the crosshair,
// the debug text, the chat lines, the hotbar and the open window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "UI/WidgetDisplay.h"

class Painter;
class Player;
class World;
class WorldRenderer;

class WorldDisplay : public WidgetDisplay {
public:
    // How far the view turns per pixel of mouse motion, and how far it may tilt.
    static constexpr double mouseTurn = 0.001;
    static constexpr double pitchLimit = 1.57075;

    WorldDisplay(std::shared_ptr<World> world, std::shared_ptr<Player> player);
    // Closes the open window while the world and player still exist, gives
    // the pointer back, and hands the world to ClosingWorlds (which closes it
    // if nothing did); nothing here waits for its final save.
    ~WorldDisplay() override;

    void draw(GraphicsContext& context) override;
    void update() override;
    void onEvent(SDL_Event& event) override;

    std::shared_ptr<World> getWorld() const { return m_world; }
    std::shared_ptr<Player> getPlayer() const { return m_player; }
    bool isWindowOpen() const { return isWidgetSet(); }

    // The movement flags for the keys held now, as `isDown` tells.
    static uint32_t heldKeyFlags(const std::function<bool(SDL_Scancode)>& isDown);
    // The overlays on any painter: crosshair, debug text, chat, hotbar and
    // the open window, in a GUI of `guiSize` with the mouse at `mouse`;
    // `now` is the millisecond clock of the chat lines.
    void drawOverlays(Painter& painter, glm::ivec2 guiSize, glm::ivec2 mouse, uint32_t now);
    // The nine lines of the F3 text.
    std::string debugText() const;
    // "Save and quit": closes the world and shows "Closing world..." until
    // its final save has ended, then the main menu.
    void leaveWorld();
    // The window closed, or the program asked to end, in game: the same
    // screen, after which the program ends.
    void quitGame();
    void openChat(bool withSlash);
    void openPauseMenu();

    bool closeWidgetRequested = false;
    bool debugOverlay = false;
    std::string chatText;
    // Replaces SDL's keyboard state in tests.
    std::function<bool(SDL_Scancode)> isDown = [](SDL_Scancode key) { return Display::isKeyDown(key); };

private:
    void closeWindow();
    void buildHud();

    std::shared_ptr<World> m_world;
    std::shared_ptr<Player> m_player;
    std::unique_ptr<WorldRenderer> m_renderer;
    Widget* m_hud = nullptr;
    bool m_relativeMouse = false;
};
