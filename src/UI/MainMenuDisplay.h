#pragma once
// The main menu, shown after loading and whenever the player leaves a world
// or goes back: single-player, multi-player, settings, quit. And the settings
// screen, whose panel of sliders the pause menu shows too.
#include "UI/Layout.h"
#include "UI/WidgetDisplay.h"

class MainMenuDisplay : public WidgetDisplay {
public:
    MainMenuDisplay();

    static void onSinglePlayer();
    static void onMultiPlayer();
    static void onSettings();
    static void onQuit();
};

class SettingsDisplay : public WidgetDisplay {
public:
    SettingsDisplay();
};

// Sliders on the view distance, the chunk cache and the field of view; each
// step rewrites the configuration file.
class SettingsPanel : public Row {
public:
    SettingsPanel();
};
