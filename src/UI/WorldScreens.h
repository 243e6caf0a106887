#pragma once
// The single-player screens: the list of worlds under "worlds", the form
// that creates one, and the screen shown while a left world finishes its
// final save.
#include <memory>
#include <string>
#include <vector>

#include "UI/WidgetDisplay.h"

class World;

class WorldSelection : public WidgetDisplay {
public:
    WorldSelection();

    // Opens "worlds/NAME" in the in-game screen; a world that cannot be
    // opened is reported on a message screen.
    static void onWorldChosen(const std::string& name);
    // The names of the folders directly under `folder`, as listed; entries
    // that cannot be read are skipped.
    static std::vector<std::string> listWorlds(const std::string& folder);

    std::string selectedWorld;
};

class WorldCreation : public WidgetDisplay {
public:
    WorldCreation();

    // Checks the form, creates the world's folder and file and opens it; a
    // refusal is shown in the form.
    void onCreate();

    std::string message;
    std::string worldName;
    std::string seedText;
};

// "Closing world...": closes the world unless that was done and keeps it
// until its last background work (the final save) has ended, then returns to
// the main menu. The window keeps drawing and answering meanwhile.
class ShutdownDisplay : public WidgetDisplay {
public:
    // With `quitWhenDone`, the program ends instead (the window was closed
    // in game).
    explicit ShutdownDisplay(std::shared_ptr<World> world, bool quitWhenDone = false);
    void update() override;
    // A quit only records the request; the program ends once the world is
    // no longer busy.
    void onEvent(SDL_Event& event) override;

private:
    std::shared_ptr<World> m_world;
    bool m_quitRequested = false;
};
