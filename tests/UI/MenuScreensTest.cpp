// The menu screens, world selection and creation, and the shutdown screen,
// driven through their widgets as a player would, in a temporary working
// directory.
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "Core/Program.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "ScreenDriver.h"
#include "ClientFixture.h"
#include "FileOpsRecorder.h"
#include "TestSupport.h"
#include "UI/XSession.h"
#include "UI/MainMenuDisplay.h"
#include "UI/MessageDisplay.h"
#include "UI/ServerScreens.h"
#include "UI/WorldDisplay.h"
#include "UI/WorldScreens.h"
#include "World/GameContent.h"
#include "World/NewWorld.h"
#include "World/SinglePlayerWorld.h"

namespace fs = std::filesystem;

namespace {

// Returns the current screen as T, or null when no screen is shown or it is of another type.
template <typename T>
T* current() {
    return dynamic_cast<T*>(Display::m_currentDisplay.get());
}

class MenuScreens : public test::ClientInTempDir {
protected:
    // running and settings are process-wide. Each test starts with running true and default
    // settings except a view distance of 2, which the settings test finds as the slider's "2
    // chunks" label.
    void SetUp() override {
        ClientInTempDir::SetUp();
        running = true;
        settings = Settings();
        settings.viewDistance = 2;
    }
    void TearDown() override {
        // Clears the shared screen and focus before the temporary directory goes, so no screen or
        // focused widget outlives the test.
        Display::m_currentDisplay.reset();
        Widget::focused = nullptr;
        running = true;
        ClientInTempDir::TearDown();
    }
    // Makes `screen` current, as the main loop holds it, and clicks.
    template <typename T>
    void clickOn(std::shared_ptr<T> screen, const std::string& text) {
        Display::m_currentDisplay = screen;
        driver.click(*screen, text);
    }

    GuiMaterials materials;
    GameContent content;
    ScreenDriver driver;
};

TEST_F(MenuScreens, MainMenuLeadsToEachScreenAndQuitEndsTheGame) {
    // Each click starts from a new main menu, since its buttons replace the current screen.
    clickOn(std::make_shared<MainMenuDisplay>(), "Single-player");
    EXPECT_NE(current<WorldSelection>(), nullptr);
    clickOn(std::make_shared<MainMenuDisplay>(), "Multi-player");
    EXPECT_NE(current<ServerSelection>(), nullptr);
    clickOn(std::make_shared<MainMenuDisplay>(), "Settings");
    ASSERT_NE(current<SettingsDisplay>(), nullptr);
    // Back is clicked on the settings screen itself, taken from the current screen.
    clickOn(std::dynamic_pointer_cast<SettingsDisplay>(Display::m_currentDisplay), "<< Back");
    EXPECT_NE(current<MainMenuDisplay>(), nullptr);
    clickOn(std::make_shared<MainMenuDisplay>(), "Quit");
    // Quit ends the game by clearing running, not by changing the screen.
    EXPECT_FALSE(running.load());
}

TEST_F(MenuScreens, SettingsSlidersRewriteTheConfigurationFileAtEveryStep) {
    auto screen = std::make_shared<SettingsDisplay>();
    Display::m_currentDisplay = screen;
    driver.draw(*screen);
    const std::optional<glm::ivec4> slider = driver.find("2 chunks");
    ASSERT_TRUE(slider);
    // Press at the slider's left part and drag right: every step is saved.
    const std::optional<glm::ivec4> label = driver.find("Render distance:");
    ASSERT_TRUE(label);
    // The label's left edge is where the slider row begins; y is 2 pixels inside the slider found
    // by its text.
    const int left = label->x, y = slider->y + 2;
    ScreenDriver::moveTo(*screen, {left + 1, y});
    // The press alone sets the value from x and writes it to the configuration file.
    ScreenDriver::button(*screen, SDL_MOUSEBUTTONDOWN);
    const int first = settings.viewDistance;
    EXPECT_NE(test::readFile("kettlebrim-client.conf").find("viewDistance=" + std::to_string(first) + "\n"),
              std::string::npos);
    // Dragging 60 pixels right raises the distance and writes it again, with no release needed.
    ScreenDriver::moveTo(*screen, {left + 60, y});
    const int second = settings.viewDistance;
    EXPECT_GT(second, first);
    EXPECT_NE(test::readFile("kettlebrim-client.conf").find("viewDistance=" + std::to_string(second) + "\n"),
              std::string::npos);
    ScreenDriver::button(*screen, SDL_MOUSEBUTTONUP);
    ScreenDriver::moveTo(*screen, {left + 1, y});
    EXPECT_EQ(settings.viewDistance, second) << "released: no longer dragging";
}

TEST_F(MenuScreens, WorldCreationRefusesBadInputInTheForm) {
    fs::create_directories("worlds");
    // A plain file with the chosen name counts as taken.
    test::writeFile("worlds/taken", "a file, not a world");
    struct Case {
        std::string name, seed, message;
    };
    // Each of these is refused: an empty name, an empty seed, letters, 2^64 (one past the 64-bit
    // range), a separator or a dot name, a name over 64 bytes, and a name that is not valid text.
    const Case cases[] = {
        {"", "x", "Please name the world!"},
        {"Fine", "", "The seed must be a number!"},
        {"Fine", "abc", "The seed must be a number!"},
        {"Fine", "18446744073709551616", "The seed must be a number!"},
        {"taken", "1", "A world with this name already exists!"},
        {"a/b", "1", "The world name must not be '.' or '..' and must not hold '/', '\\', ':' or control characters."},
        {"..", "1", "The world name must not be '.' or '..' and must not hold '/', '\\', ':' or control characters."},
        {std::string(65, 'w'), "1", "The world name must not be longer than 64 bytes."},
        {"caf\xc3", "1", "The world name is not valid text."},
    };
    for (const Case& c : cases) {
        auto screen = std::make_shared<WorldCreation>();
        Display::m_currentDisplay = screen;
        screen->worldName = c.name;
        screen->seedText = c.seed;
        driver.click(*screen, "Create");
        EXPECT_EQ(screen->message, c.message) << c.name << " / " << c.seed;
        // A refused form stays the current screen and shows its message.
        EXPECT_EQ(current<WorldCreation>(), screen.get()) << c.name;
        // Broken into lines: the whole form stays inside the window.
        driver.draw(*screen);
        EXPECT_TRUE(driver.findWrapped(c.message)) << c.message;
        EXPECT_TRUE(driver.drawsInside()) << c.message;
    }
    // Nothing was made beside the file that was there.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator("worlds")) entries.push_back(entry.path().filename());
    // None of the refused forms made a folder or file.
    EXPECT_EQ(entries, std::vector<std::string>{"taken"});
}

TEST_F(MenuScreens, AWorldThatCannotBeMadeIsShownNotOpened) {
    // "worlds" is a file: the folder cannot be made.
    test::writeFile("worlds", "");
    auto screen = std::make_shared<WorldCreation>();
    Display::m_currentDisplay = screen;
    screen->worldName = "First";
    screen->seedText = "42";
    // Return in the focused name field submits the form as Create would.
    ScreenDriver::key(*screen, SDL_KEYDOWN, SDLK_RETURN);  // Return in the focused name field
    EXPECT_EQ(screen->message, "Failed to create world folder!");
    EXPECT_EQ(current<WorldCreation>(), screen.get());
}

// A world the game refuses to open (here its damaged "items.dat" cannot be
// kept aside: nothing may be saved over it) is shown with the reason, not
// opened, and its file stays as it was.
TEST_F(MenuScreens, AWorldThatCannotBeOpenedIsShownWithTheReason) {
    ASSERT_EQ(createWorldDirectory("worlds/w", 42), "");
    test::writeFile("worlds/w/items.dat", "damaged");
    {
        test::FaultyFileOps readOnly([](test::FaultyFileOps::Call call, const std::string& path) {
            using Call = test::FaultyFileOps::Call;
            // Open and rename calls fail with EROFS on any path holding ".damaged"; every other
            // call goes through, so the damaged file cannot be moved aside.
            return (call == Call::Open || call == Call::Rename) && path.find(".damaged") != std::string::npos ? EROFS
                                                                                                                 : 0;
        });
        // The inner scope ends the faults as soon as the choice is handled.
        WorldSelection::onWorldChosen("w");
    }
    // Held as the main loop holds the current screen while it handles a click.
    std::shared_ptr<MessageDisplay> shown = std::dynamic_pointer_cast<MessageDisplay>(Display::m_currentDisplay);
    ASSERT_NE(shown, nullptr);
    driver.draw(*shown);
    std::string lines;  // one label per line
    for (const PaintOp& op : driver.painter.ops) {
        // Joins the text labels with spaces, so the wrapped message reads as one line.
        if (op.kind == PaintOp::Kind::Text) lines += (lines.empty() ? "" : " ") + op.text;
    }
    EXPECT_EQ(lines,
              "The world cannot be opened: The file 'worlds/w/items.dat' is damaged and cannot be kept aside: "
              "Read-only file system. The world is not opened, and nothing in it is changed OK");
    // The damaged file keeps its contents, and no aside copy exists.
    EXPECT_EQ(test::readFile("worlds/w/items.dat"), "damaged");
    EXPECT_FALSE(std::filesystem::exists("worlds/w/items.dat.damaged"));
    driver.click(*shown, "OK");
    // OK returns to the world list.
    EXPECT_NE(current<WorldSelection>(), nullptr);
}

TEST_F(MenuScreens, CreatingAWorldWritesItsFileAndOpensIt) {
    auto screen = std::make_shared<WorldCreation>();
    Display::m_currentDisplay = screen;
    EXPECT_FALSE(screen->seedText.empty());
    // The form opens with a generated seed that has no leading zero.
    EXPECT_NE(screen->seedText[0], '0');
    // The name field has the focus: typing goes there.
    ScreenDriver::type(*screen, "test");
    EXPECT_EQ(screen->worldName, "test");
    // Leading space, a plus sign and trailing letters still give 42, while "abc" alone is refused
    // in the test above.
    screen->seedText = " +42abc";
    driver.click(*screen, "Create");
    WorldDisplay* game = current<WorldDisplay>();
    ASSERT_NE(game, nullptr);
    const std::string file = test::readFile("worlds/test/kettlebrim.dat");
    ASSERT_GE(file.size(), 8u);
    // The world file begins with the seed as eight bytes, least significant first.
    EXPECT_EQ(file.substr(0, 8), std::string("\x2a\0\0\0\0\0\0\0", 8));  // seed 42, little-endian
    Display::m_currentDisplay.reset();  // the screen saves and closes the world as it goes
    // Once the screen is dropped, no ".new" file is left beside the world file.
    EXPECT_FALSE(fs::exists("worlds/test/kettlebrim.dat.new"));
}

TEST_F(MenuScreens, WorldListShowsReadableFoldersOnlyAndNeverFails) {
    fs::create_directories("worlds/Alpha");
    fs::create_directories("worlds/Beta");
    test::writeFile("worlds/notes.txt", "not a world");
    // A symlink loop and a dangling link must be skipped without failing.
    fs::create_directory_symlink("loop", "worlds/loop");  // points at itself
    fs::create_symlink("missing", "worlds/dangling");
    fs::create_directories(std::string("worlds/half\xc3"));
    std::vector<std::string> names = WorldSelection::listWorlds("worlds");
    std::sort(names.begin(), names.end());
    // Only the two folders and the folder the name check later refuses are listed; the plain file
    // and both links are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", std::string("half\xc3")}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(WorldSelection::listWorlds("no such folder").empty());

    auto screen = std::make_shared<WorldSelection>();
    Display::m_currentDisplay = screen;
    driver.draw(*screen);
    EXPECT_TRUE(driver.shows("Alpha"));
    // A folder the name check refuses is reported, not opened.
    WorldSelection::onWorldChosen("half\xc3");
    EXPECT_NE(current<MessageDisplay>(), nullptr);
    // "-" does nothing; "+" opens the creation form.
    clickOn(screen, "-");
    EXPECT_EQ(current<WorldSelection>(), screen.get());
    clickOn(screen, "+");
    EXPECT_NE(current<WorldCreation>(), nullptr);
}

TEST_F(MenuScreens, ShutdownScreenWaitsForTheWorldAndAQuitThereWaitsToo) {
    // Runs once with a quit request while the world is busy and once without one.
    for (bool quit : {false, true}) {
        running = true;
        auto world = std::make_shared<SinglePlayerWorld>("worlds/w");
        std::atomic<bool> release{false};
        // Keeps the world busy until `release` is set, so the screen has to wait.
        world->runAsync([&] { while (!release) std::this_thread::yield(); }, 0, PriorityClass::Fifo);
        auto screen = std::make_shared<ShutdownDisplay>(world);
        Display::m_currentDisplay = screen;
        if (quit) {
            SDL_Event event{};
            event.type = SDL_QUIT;
            screen->onEvent(event);
        }
        // The world is still busy, so the screen stays.
        screen->update();
        EXPECT_EQ(current<ShutdownDisplay>(), screen.get());
        EXPECT_TRUE(running.load()) << "a quit only records the request while the world is busy";
        release = true;
        ASSERT_TRUE(test::waitUntil([&] { return !world->isBusy(); }, std::chrono::seconds(10)));
        // The world is idle now: the screen acts on the recorded quit or returns to the main menu.
        screen->update();
        if (quit) {
            EXPECT_FALSE(running.load());
        } else {
            EXPECT_NE(current<MainMenuDisplay>(), nullptr);
        }
        // Closes the world and waits until it is idle before the next pass.
        world->closing = true;
        world->close();
        ASSERT_TRUE(test::waitUntil([&] { return !world->isBusy(); }, std::chrono::seconds(10)));
    }
}

}  // namespace
