// A whole multi-player session of the real client against the real server,
// both started here: the client registers an account (approved at once by
// the server's settings), logs in with its password and plays; a scripted
// second player builds a pillar in front of it, which its window shows; the
// client saves and quits (logging out), and a second start of the client
// logs in again with the stored session, no password typed. Screenshots of
// every step are kept.
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "AssetMaterialSizes.h"
#include "Core/Program.h"
#include "Core/WorkerPool.h"
#include "Net/Authenticator.h"
#include "Net/HeadlessClient.h"
#include "Net/ServerLoop.h"
#include "Net/ServerSessions.h"
#include "ScriptedClient.h"
#include "ServerProcess.h"
#include "ClientFixture.h"
#include "TestSupport.h"
#include "UI/MainMenuDisplay.h"
#include "UI/MessageDisplay.h"
#include "UI/ServerScreens.h"
#include "UI/WorldDisplay.h"
#include "World/GameContent.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"

namespace {

using namespace std::chrono_literals;
using test::Rgb;
using test::ScriptedClient;

const std::string user = "tester", password = "secret7";
// What the server says of that user.
const std::string joined = "'tester' joined the game.", left = "'tester' left the game.";

class MultiPlayerSession : public test::ClientInTempDir {
protected:
    void SetUp() override {
        ClientInTempDir::SetUp();
        // The client's own directory: the test's scripted player stores its
        // session in the test's.
        clientDir = std::filesystem::current_path() / "client";
        std::filesystem::create_directory(clientDir);
        std::filesystem::create_symlink(KB_ASSETS_DIR, clientDir / "assets");
        test::writeFile(clientDir / "kettlebrim-client.conf", "viewDistance=4\n");
        server.configure("allowRegisterRequests=yes\nautoApproveRegisterRequests=yes\nviewDistance=4");
        server.writeWorld(42);
        server.addUser("builder", "builder-pw", true);
    }

    // The main menu: the screens' background in a corner and the first button.
    bool mainMenuShown() {
        return test::near(client.at(20, 20), ScriptedClient::background) && client.buttonAt(menuButton);
    }
    // The white crosshair in the middle, no menu.
    bool inGame() { return client.at(502, 402).r > 200 && !mainMenuShown(); }

    // Waits for the builder to read this chat line.
    bool builderReads(const std::string& line) {
        return builder->waitFor(
            [&](const HeadlessClient::Received& r) { return std::count(r.chat.begin(), r.chat.end(), line) > 0; },
            30);
    }

    std::string clientLog() const { return test::readFile(clientDir / "kettlebrim-client.log"); }
    // A failure shows what the server said up to it (written out once it ends).
    void TearDown() override {
        if (HasFailure()) {
            server.stop();
            std::printf("--- the server's output\n%s\n", test::readFile(serverDir.path() / "stdout.txt").c_str());
        }
        ClientInTempDir::TearDown();
    }
    // The saved servers in the client's directory, read as the client reads
    // them (this process's own table is replaced).
    std::vector<ServerSession> clientSessions() {
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(clientDir);
        initServerSessionTable();
        std::filesystem::current_path(here);
        return getServerSessions();
    }
    // The client's player as the scripted player sees it, once it has stood
    // still for a second.
    std::optional<PlayerStateMessage> standingPlayer() {
        std::optional<PlayerStateMessage> last;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (int still = 0; still < 10 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(100ms);
            const HeadlessClient::Received seen = builder->snapshot();
            // The only other player.
            std::optional<PlayerStateMessage> now;
            for (const auto& [id, state] : seen.otherStates) now = state;
            still = now && last && now->position == last->position ? still + 1 : 0;
            last = now;
        }
        return last;
    }
    // Types each text into the field that shows `placeholder` on a copy of
    // the form laid out here.
    void fillIn(WidgetDisplay& form, std::initializer_list<std::pair<std::string, std::string>> fields) {
        for (const auto& [placeholder, text] : fields) {
            client.click(ScriptedClient::where(form, placeholder));
            client.type(text);
        }
    }
    // Teleports the scripted player to `cell` and waits until the server has
    // put it there (by the teleport's own state: on a slow machine the states
    // after it, the player already falling, may arrive before we look).
    bool hoverAt(glm::ivec3 cell) {
        const size_t earlier = builder->snapshot().resyncs.size();
        char command[64];
        std::snprintf(command, sizeof command, "/tp %d %d %d", cell.x, cell.y, cell.z);
        builder->sendChat(command);
        return builder->waitFor(
            [&](const HeadlessClient::Received& r) {
                return std::any_of(r.resyncs.begin() + std::ptrdiff_t(std::min(earlier, r.resyncs.size())),
                                   r.resyncs.end(), [&](const PlayerStateMessage& state) {
                                       return glm::length(state.position - glm::dvec3(cell)) < 0.01;
                                   });
            },
            10);
    }
    // Places the held block on whatever lies under the scripted player.
    void placeBelow(glm::ivec3 cell) {
        const glm::vec3 eye(cell);
        // Tilted a little, so the ray runs inside the cell's column.
        builder->sendPlayerMessage(
            serialize(uint32_t(Player::MessageType::Use), eye.x, eye.y, eye.z, 0.02f, 0.02f, -1.0f));
    }
    // The share of pixels within 100 pixels of the middle (the crosshair
    // left out) that changed markedly since `before`.
    double changedAroundTheMiddle(const std::vector<Rgb>& before) {
        int changed = 0, all = 0;
        for (int y = 300; y < 500; ++y)
            for (int x = 400; x < 600; ++x) {
                if (std::abs(x - 502) < 12 && std::abs(y - 402) < 12) continue;
                ++all;
                if (!test::near(client.at(x, y), before[size_t(y) * 1000 + size_t(x)], 24)) ++changed;
            }
        return double(changed) / all;
    }
    // Waits until the middle of the view stays the same for a second (the
    // ground loaded, the player landed).
    bool waitForSteadyView() {
        std::vector<Rgb> last;
        int steady = 0;
        return client.waitForFrame([&] {
            steady = !last.empty() && changedAroundTheMiddle(last) < 0.01 ? steady + 1 : 0;
            last = client.pixels;
            std::this_thread::sleep_for(200ms);
            return steady >= 5;
        });
    }

    AssetMaterialSizes sizes;
    GameContent content;
    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
    std::unique_ptr<HeadlessClient> builder;
    test::XSession x;
    std::filesystem::path clientDir;
    ScriptedClient client{x, "server-session"};
    glm::ivec2 menuButton{0, 0};
};

TEST_F(MultiPlayerSession, RegisterLogInSeeAnotherPlayersEditLogOutAndComeBackBySession) {
    MainMenuDisplay menu;
    menuButton = ScriptedClient::where(menu, "Multi-player");
    ServerSelection emptyList;
    const glm::ivec2 registerButton = ScriptedClient::where(emptyList, "Register");
    const glm::ivec2 logInButton = ScriptedClient::where(emptyList, "Log in");
    // The forms with text in every field, for the fields' places.
    RegisterDisplay registration("", "127.0.0.1", "name");
    registration.password = "first";
    registration.passwordRepeat = "second";
    LoginDisplay login("", "127.0.0.1", "name");
    login.password = "first";
    const std::string registered = "Account created and automatically approved. You can now log in.";
    MessageDisplay registeredMessage(registered, [] {});
    // The pause menu of an in-game screen over a world of our own.
    auto probeWorld = std::make_shared<SinglePlayerWorld>("probe");
    auto probe = std::make_shared<WorldDisplay>(probeWorld, probeWorld->getThePlayer());
    probe->openPauseMenu();
    const glm::ivec2 saveAndQuit = ScriptedClient::where(*probe, "Save and quit");
    probe.reset();
    probeWorld.reset();

    ASSERT_TRUE(server.start()) << server.log();
    LoginResult builderLogin;
    builder = std::make_unique<HeadlessClient>(testHost, serverPort, PasswordAuthenticator("builder", "builder-pw"),
                                               builderLogin);
    ASSERT_TRUE(builder->connected());

    ASSERT_TRUE(client.start(clientDir)) << client.output();
    ASSERT_TRUE(client.waitForFrame([&] { return mainMenuShown(); }));
    client.keep("main-menu");
    client.click(menuButton);
    ASSERT_TRUE(client.waitForFrame([&] { return !mainMenuShown() && client.buttonAt(registerButton); }));
    client.keep("no-saved-servers");

    // Register: the server, the name and the password twice.
    client.click(registerButton);
    const glm::ivec2 registerAction = ScriptedClient::where(registration, "Register");
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(registerAction); }));
    fillIn(registration, {{"127.0.0.1", "127.0.0.1"}, {"name", user}, {"first", password}, {"second", password}});
    client.keep("register-form");
    client.click(registerAction);
    const glm::ivec2 ok = ScriptedClient::where(registeredMessage, "OK");
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(ok) && !client.buttonAt(registerAction); }));
    client.keep("registered");
    EXPECT_TRUE(std::filesystem::exists(serverDir.path() / "server/users" / (user + ".usr")));

    // "OK" leads back to the server list; log in there with the password.
    client.click(ok);
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(logInButton); }));
    client.click(logInButton);
    const glm::ivec2 logInAction = ScriptedClient::where(login, "Log in");
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(logInAction) && !client.buttonAt(registerButton); }));
    fillIn(login, {{"127.0.0.1", "127.0.0.1"}, {"name", user}, {"first", password}});
    client.keep("login-form");
    client.click(logInAction);
    ASSERT_TRUE(client.waitForFrame([&] { return inGame(); }));
    ASSERT_TRUE(builderReads(joined));
    const std::optional<PlayerStateMessage> tester = standingPlayer();
    ASSERT_TRUE(tester) << "the client's player never stood still";
    client.keep("in-game");

    // The scripted player builds a pillar of planks two wide and two high,
    // three blocks ahead of the client's player, from above, out of its view.
    ASSERT_TRUE(waitForSteadyView());
    const std::vector<Rgb> before = client.pixels;
    builder->sendChat("/giveme main:planks");
    const glm::dvec3 forward(std::sin(tester->yaw), std::cos(tester->yaw), 0.0);
    const glm::dvec3 right(std::cos(tester->yaw), -std::sin(tester->yaw), 0.0);
    const glm::dvec3 ahead = tester->position + 3.0 * forward;
    for (const glm::dvec3 column : {ahead, ahead - right}) {
        const glm::ivec3 above(int(std::floor(column.x)), int(std::floor(column.y)), int(std::floor(tester->position.z)) + 5);
        ASSERT_TRUE(hoverAt(above));
        for (int block = 0; block < 2; ++block) placeBelow(above);
    }
    ASSERT_TRUE(builder->waitFor([](const HeadlessClient::Received& r) { return r.blockUpdates.size() >= 4; }, 20));
    // The pillar covers much of the middle of the client's view (the
    // scripted player may drop before its blocks are all in place).
    EXPECT_TRUE(client.waitForFrame([&] { return changedAroundTheMiddle(before) > 0.3; }, 30s))
        << changedAroundTheMiddle(before);
    // Every block of it drawn.
    EXPECT_TRUE(waitForSteadyView());
    client.keep("pillar-built");
    const std::vector<Rgb> withPillar = client.pixels;

    // Save and quit: the client logs out and shows the main menu.
    x.tapKey(client.window, XK_Escape);
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(saveAndQuit); }));
    client.keep("pause-menu");
    client.click(saveAndQuit);
    ASSERT_TRUE(client.waitForFrame([&] { return mainMenuShown(); }));
    client.keep("main-menu-after-logging-out");
    EXPECT_TRUE(builderReads(left));
    EXPECT_EQ(client.close(), 0) << clientLog();
    EXPECT_EQ(clientLog().find("[ERROR]"), std::string::npos) << clientLog();

    // The session the server handed out is stored for (host, user): the
    // user file keeps its digest.
    const std::vector<ServerSession> stored = clientSessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].host, "127.0.0.1");
    EXPECT_EQ(stored[0].user, user);
    const UserDB::SessionID digest = stored[0].id.digest();
    EXPECT_EQ(test::readFile(serverDir.path() / "server/users" / (user + ".usr")).substr(272, 32),
              std::string(digest.bytes.begin(), digest.bytes.end()));

    // A new start of the client: the saved server's row, activated, logs in
    // without a form.
    builder->clear();
    ASSERT_TRUE(client.start(clientDir)) << client.output();
    ASSERT_TRUE(client.waitForFrame([&] { return mainMenuShown(); }));
    client.click(menuButton);
    ServerSelection savedList;
    const glm::ivec2 row = ScriptedClient::where(savedList, user + "@127.0.0.1");
    ASSERT_TRUE(client.waitForFrame([&] { return !mainMenuShown() && client.buttonAt(registerButton); }));
    client.keep("saved-server");
    client.doubleClick(row);
    ASSERT_TRUE(client.waitForFrame([&] { return inGame(); }));
    EXPECT_TRUE(builderReads(joined));
    // Where it left: the pillar before its eyes.
    ASSERT_TRUE(waitForSteadyView());
    EXPECT_LT(changedAroundTheMiddle(withPillar), 0.2);
    client.keep("in-game-by-session");
    x.tapKey(client.window, XK_Escape);
    ASSERT_TRUE(client.waitForFrame([&] { return client.buttonAt(saveAndQuit); }));
    client.click(saveAndQuit);
    ASSERT_TRUE(client.waitForFrame([&] { return mainMenuShown(); }));
    EXPECT_TRUE(builderReads(left));
    EXPECT_EQ(client.close(), 0) << clientLog();
    EXPECT_EQ(clientLog().find("[ERROR]"), std::string::npos) << clientLog();
    // The same session, still the only one.
    const std::vector<ServerSession> storedAgain = clientSessions();
    ASSERT_EQ(storedAgain.size(), 1u);
    EXPECT_TRUE(storedAgain[0].id == stored[0].id);

    builder->logout();
    EXPECT_EQ(server.stop(), 0);
    const std::string log = server.log();
    EXPECT_NE(log.find("Created account for 'tester': " + registered), std::string::npos) << log;
    EXPECT_NE(log.find("User 'tester' logged out."), std::string::npos) << log;
}

}  // namespace
