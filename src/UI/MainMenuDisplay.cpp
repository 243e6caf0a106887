/*
 * Builds the main menu, the settings screen and the settings panel as widget trees and hands them
 * to setWidget. Screens change when a button action assigns a new display to m_currentDisplay. The
 * menu actions are static functions, so they pass straight in as button callbacks, while the back
 * button uses a lambda for the same assignment.
 */
#include "UI/MainMenuDisplay.h"

#include "Core/Log.h"
#include "Core/Program.h"
#include "Core/Settings.h"
#include "Presentation/Material.h"
#include "UI/Controls.h"
#include "UI/ScreenParts.h"
#include "UI/ServerScreens.h"
#include "UI/Slider.h"
#include "UI/WorldScreens.h"

MainMenuDisplay::MainMenuDisplay() {
    // The outer Center keeps the column at its minimum size in the middle of the screen, and the
    // inner Center centres the icon within the column's width.
    setWidget(new Center(new Column(new Center(new IconLabel(Material::internalGameIcon)), gap(0, 20),
                                    new Button("Single-player", onSinglePlayer), gap(0, 2),
                                    new Button("Multi-player", onMultiPlayer), gap(0, 2),
                                    new Button("Settings", onSettings), gap(0, 2), new Button("Quit", onQuit))));
}

void MainMenuDisplay::onSinglePlayer() { m_currentDisplay = std::make_shared<WorldSelection>(); }

void MainMenuDisplay::onMultiPlayer() { m_currentDisplay = std::make_shared<ServerSelection>(); }

void MainMenuDisplay::onSettings() { m_currentDisplay = std::make_shared<SettingsDisplay>(); }

void MainMenuDisplay::onQuit() {
    Log::info("Selected 'quit' from main menu!");
    endGame();
}

SettingsDisplay::SettingsDisplay() {
    setWidget(new Center(new Column(new Center(new Label("Settings")), formRule(1), new SettingsPanel, formRule(1),
                                    new Center(new Button("<< Back", [] {
                                        m_currentDisplay = std::make_shared<MainMenuDisplay>();
                                    })))));
}

namespace {
// All three sliders share this one callback.
void saveSettings() { settings.save(); }
}  // namespace

SettingsPanel::SettingsPanel()
    : Row(new Column(new Label("Render distance:"),
                     new Slider<int>(settings.viewDistance, {4, 32}, "$+ chunks", saveSettings), gap(0, 10),
                     new Label("Chunk cache size:"),
                     new Slider<int>(settings.maxCachedChunksK, {60, 500}, "$+K chunks", saveSettings)),
          gap(2, 0), new Panel({1, 0}, {0.6121f, 0.6121f, 0.6121f, 0.6121f}), gap(2, 0),
          new Column(new Label("Field of view:"), new Slider<int>(settings.fov, {30, 85}, "$+", saveSettings))) {}
