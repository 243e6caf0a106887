/*
 * Runs the single-player screens. Every screen change replaces Display::m_currentDisplay, often
 * from inside the current screen's own button or list callback. The world list and the creation
 * form both end in openWorld, which either shows the world in a WorldDisplay or shows a message
 * whose continuation returns to the list. The creation form checks, in order, the name, the seed,
 * the folder name and the folder creation, and it stops at the first refusal. ShutdownDisplay
 * hands its world to ClosingWorlds and then polls it each update until it is no longer busy.
 */
#include "UI/WorldScreens.h"

#include <filesystem>
#include <random>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "Net/ServerInit.h"
#include "UI/ClosingWorlds.h"
#include "UI/Controls.h"
#include "UI/ListBox.h"
#include "UI/MainMenuDisplay.h"
#include "UI/MessageDisplay.h"
#include "UI/ScreenParts.h"
#include "UI/WorldDisplay.h"
#include "World/LocalWorld.h"
#include "World/NewWorld.h"
#include "World/SinglePlayerWorld.h"
#include "World/WorldPaths.h"

namespace {
const glm::vec4 translucentRule{0.6121f, 0.6121f, 0.6121f, 0.6121f};

// Builds the world, then takes its player from the world itself. If the constructor throws, the
// error is logged, no WorldDisplay is made, and a message screen leads back to the world list.
void openWorld(const std::string& directory) {
    std::shared_ptr<SinglePlayerWorld> world;
    try {
        world = std::make_shared<SinglePlayerWorld>(directory);
    } catch (const std::exception& error) {
        Log::error(formatString("Cannot open the world in '$+': $+", directory, error.what()));
        Display::m_currentDisplay = std::make_shared<MessageDisplay>(
            formatString("The world cannot be opened: $+", error.what()),
            [] { Display::m_currentDisplay = std::make_shared<WorldSelection>(); });
        return;
    }
    std::shared_ptr<Player> player = world->getThePlayer();
    Display::m_currentDisplay = std::make_shared<WorldDisplay>(world, player);
}
}  // namespace

std::vector<std::string> WorldSelection::listWorlds(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overloads nothing throws. A missing or unreadable folder gives an empty
    // list, and a failed increment ends the loop with the names gathered so far.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        // Following links: a loop or a dangling link is no directory.
        if (!it->is_directory(statusError) || statusError) continue;
        // Only the last path component is kept, so onWorldChosen can rebuild the directory from
        // the name.
        names.push_back(it->path().filename().native());
    }
    return names;
}

WorldSelection::WorldSelection() {
    // The list writes the chosen name into selectedWorld and calls the static onWorldChosen with
    // it.
    auto* list = new ListBox<std::string>(listWorlds("worlds"), selectedWorld, onWorldChosen);
    setWidget(new Center(new Column(
        new Center(new Label("Select world")), gap(1, 2), new Panel({1, 1}, translucentRule), gap(1, 2), list,
        new Row(new Button("+", [] { m_currentDisplay = std::make_shared<WorldCreation>(); }), new Button("-", {}),
                1, gap(0, 0), new Button("<< Back", [] { m_currentDisplay = std::make_shared<MainMenuDisplay>(); })))));
    list->focus();
}

void WorldSelection::onWorldChosen(const std::string& name) {
    const NamedPath directory = singlePlayerWorldDirectory(name);
    if (!directory.ok()) {
        // Listed folders the name check refuses (made by hand) are not opened.
        m_currentDisplay = std::make_shared<MessageDisplay>(
            directory.error, [] { m_currentDisplay = std::make_shared<WorldSelection>(); });
        return;
    }
    openWorld(directory.path);
}

WorldCreation::WorldCreation() {
    // The default seed is a random 64-bit number written in decimal, so an untouched form makes a
    // different world each time. parseSeed reads this text back in onCreate.
    std::random_device device;
    std::mt19937_64 generator(device());
    seedText = std::to_string(generator());
    // Enter in either text field submits the form, the same as Create.
    auto* nameField = new TextField(worldName, [this] { onCreate(); });
    setWidget(new Center(new Column(
        new Center(new Label("Create world")), gap(150, 2), new Panel({1, 1}, ruleGrey), gap(1, 2),
        new Label("World name:"), nameField, gap(1, 4), new Label("World seed:"),
        new TextField(seedText, [this] { onCreate(); }), formRule(1),
        new Row(1, new Button("Create", [this] { onCreate(); }), 1,
                new Button("Cancel", [] { m_currentDisplay = std::make_shared<WorldSelection>(); })),
        gap(1, 4), statusText(message))));
    nameField->focus();
}

void WorldCreation::onCreate() {
    if (worldName.empty()) {
        message = "Please name the world!";
        return;
    }
    // An empty optional means the text is not a number, and the form shows the message.
    const std::optional<uint64_t> seed = parseSeed(seedText);
    if (!seed) {
        message = "The seed must be a number!";
        return;
    }
    // The name becomes a folder name: one the world's name check refuses
    // never reaches the file system.
    const NamedPath directory = singlePlayerWorldDirectory(worldName);
    if (!directory.ok()) {
        message = directory.error;
        return;
    }
    // A world file that could not be written is reported, never opened as
    // a world of seed 0.
    if (std::string error = createWorldDirectory(directory.path, *seed); !error.empty()) {
        message = error;
        return;
    }
    openWorld(directory.path);
}

ShutdownDisplay::ShutdownDisplay(std::shared_ptr<World> world, bool quitWhenDone)
    : m_world(std::move(world)), m_quitRequested(quitWhenDone) {
    // The world is registered with ClosingWorlds before anything else, so it is closed even when
    // the caller did not close it.
    ClosingWorlds::keep(m_world);
    setWidget(new Center(new Column(new Label("Closing world..."))));
}

void ShutdownDisplay::update() {
    // Polled every frame. The screen stays up while the world still reports background work.
    if (m_world->isBusy()) return;
    if (m_quitRequested) endGame();
    else m_currentDisplay = std::make_shared<MainMenuDisplay>();
}

void ShutdownDisplay::onEvent(SDL_Event& event) {
    // A quit here does not end the program at once. It only sets the flag, so the next update that
    // finds the world idle ends it. Every other event goes to the widgets.
    if (event.type == SDL_QUIT) {
        Log::info("The program ends once the world is saved.");
        m_quitRequested = true;
        return;
    }
    WidgetDisplay::onEvent(event);
}
