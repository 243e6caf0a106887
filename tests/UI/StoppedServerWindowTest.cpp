// The real client playing on the real server, both started here, when the
// server stops answering (SIGSTOP, as a hung process or a dead link looks to
// the client): "Save and quit" still reaches the main menu, and closing the
// window still ends the client, each within 5 seconds; once the server runs
// again it lets the player go. Screenshots are kept as "stopped-server-*.png".
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "AssetMaterialSizes.h"
#include "ClientFixture.h"
#include "Net/ServerSessions.h"
#include "ScriptedClient.h"
#include "ServerProcess.h"
#include "TestSupport.h"
#include "UI/MainMenuDisplay.h"
#include "UI/ServerScreens.h"
#include "UI/WorldDisplay.h"
#include "World/GameContent.h"
#include "World/SinglePlayerWorld.h"

namespace {

using namespace std::chrono_literals;
using test::ScriptedClient;
using Clock = std::chrono::steady_clock;

const std::string user = "tester", password = "secret7";
// How long leaving may take whether or not the server answers.
constexpr auto leaveLimit = 5s;
// The client's exit in an AddressSanitizer build also runs the leak check,
// which takes seconds of its own after the window is gone.
#ifdef __SANITIZE_ADDRESS__
constexpr auto closeLimit = 15s;
#else
constexpr auto closeLimit = leaveLimit;
#endif

class StoppedServer : public test::ClientInTempDir {
protected:
    void SetUp() override {
        ClientInTempDir::SetUp();
        clientDir = std::filesystem::current_path() / "client";
        std::filesystem::create_directory(clientDir);
        std::filesystem::create_symlink(KB_ASSETS_DIR, clientDir / "assets");
        test::writeFile(clientDir / "kettlebrim-client.conf", "viewDistance=2\n");
        server.configure("viewDistance=2");
        server.writeWorld(42);
        server.addUser(user, password, false);
    }
    void TearDown() override {
        // A stopped server would take no interrupt.
        server.sendSignal(SIGCONT);
        if (HasFailure()) {
            std::printf("--- the client's log\n%s\n", clientLog().c_str());
            server.stop();
            std::printf("--- the server's log\n%s\n", server.log().c_str());
        }
        ClientInTempDir::TearDown();
    }
    std::string clientLog() const { return test::readFile(clientDir / "kettlebrim-client.log"); }

    bool mainMenuShown() {
        return test::near(client.at(20, 20), ScriptedClient::background) && client.buttonAt(menuButton);
    }
    // The white crosshair in the middle, no menu.
    bool inGame() { return client.at(502, 402).r > 200 && !mainMenuShown(); }
    // How often the server has let the player go, by its log-out or by the
    // connection's end.
    int timesLetGo() const {
        const std::string log = server.log();
        int count = 0;
        for (const std::string& line : {"User '" + user + "' logged out.", "User '" + user + "' has been disconnected."})
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    }
    // The stored session's row in the client's server list, laid out here
    // from the client's own "servers.dat".
    glm::ivec2 savedServerRow() {
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(clientDir);
        initServerSessionTable();
        ServerSelection list;
        const glm::ivec2 row = ScriptedClient::where(list, user + "@127.0.0.1");
        std::filesystem::current_path(here);
        return row;
    }
    // Waits until the world around the player has been drawn for a moment.
    void settleInGame() {
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(client.waitForFrame([&] { return inGame(); }));
    }

    AssetMaterialSizes sizes;
    GameContent content;
    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
    test::XSession x;
    std::filesystem::path clientDir;
    ScriptedClient client{x, "stopped-server"};
    glm::ivec2 menuButton{0, 0};
};

TEST_F(StoppedServer, LeavingAndClosingTheWindowNeverWaitForIt) {
    // Where the real client puts things, from the same screens laid out here.
    MainMenuDisplay menu;
    menuButton = ScriptedClient::where(menu, "Multi-player");
    ServerSelection emptyList;
    const glm::ivec2 registerButton = ScriptedClient::where(emptyList, "Register");
    const glm::ivec2 logInButton = ScriptedClient::where(emptyList, "Log in");
    LoginDisplay login("", "127.0.0.1", "name");
    login.password = "first";
    const glm::ivec2 logInAction = ScriptedClient::where(login, "Log in");
    auto probeWorld = std::make_shared<SinglePlayerWorld>("probe");
    auto probe = std::make_shared<WorldDisplay>(probeWorld, probeWorld->getThePlayer());
    probe->openPauseMenu();
    const glm::ivec2 saveAndQuit = ScriptedClient::where(*probe, "Save and quit");
    probe.reset();
    probeWorld.reset();

    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_TRUE(client.start(clientDir)) << client.output();
    ASSERT_TRUE(client.waitForFrame([&] { return mainMenuShown(); }));
    client.click(menuButton);
    ASSERT_TRUE(client.waitForFrame([&] { return !mainMenuShown() && client.buttonAt(logInButton); }));
    client.click(logInButton);
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(logInAction) && !client.buttonAt(registerButton); }));
    for (const auto& [placeholder, text] : {std::pair<std::string, std::string>{"127.0.0.1", "127.0.0.1"},
                                            {"name", user},
                                            {"first", password}}) {
        client.click(ScriptedClient::where(login, placeholder));
        client.type(text);
    }
    client.click(logInAction);
    ASSERT_TRUE(client.waitForFrame([&] { return inGame(); }));
    settleInGame();
    client.keep("in-game");

    // "Save and quit" just after the server stopped.
    x.tapKey(client.window, XK_Escape);
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(saveAndQuit); }));
    client.keep("pause-menu");
    server.sendSignal(SIGSTOP);
    const Clock::time_point leftAt = Clock::now();
    client.click(saveAndQuit);
    // "Closing world..." meanwhile (a frame of it kept, its time counted in).
    ASSERT_TRUE(client.waitForFrame([&] { return !client.buttonAt(saveAndQuit); }, 30s));
    if (!mainMenuShown()) client.keep("closing-world");
    ASSERT_TRUE(client.waitForFrame([&] { return mainMenuShown(); }, 30s));
    const auto leaving = Clock::now() - leftAt;
    client.keep("main-menu-after-leaving");
    std::printf("\"Save and quit\" to the main menu: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(leaving).count()));
    EXPECT_LT(leaving, leaveLimit);
    // Running again, the server lets the player go.
    server.sendSignal(SIGCONT);
    EXPECT_TRUE(test::waitUntil([&] { return timesLetGo() == 1; }, 30s)) << server.log();

    // Back in by the stored session; the server stops again and the window
    // is closed in game.
    const glm::ivec2 row = savedServerRow();
    client.click(menuButton);
    ASSERT_TRUE(client.waitForFrame([&] { return !mainMenuShown() && client.buttonAt(registerButton); }));
    client.doubleClick(row);
    ASSERT_TRUE(client.waitForFrame([&] { return inGame(); }));
    settleInGame();
    client.keep("in-game-again");
    server.sendSignal(SIGSTOP);
    const Clock::time_point closedAt = Clock::now();
    const std::optional<int> exitCode = client.close();
    const auto closing = Clock::now() - closedAt;
    std::printf("window closed to the client's end: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(closing).count()));
    EXPECT_EQ(exitCode, 0);
    EXPECT_LT(closing, closeLimit);
    server.sendSignal(SIGCONT);
    EXPECT_TRUE(test::waitUntil([&] { return timesLetGo() == 2; }, 30s)) << server.log();

    EXPECT_EQ(server.stop(), 0);
    const std::string log = clientLog();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

}  // namespace
