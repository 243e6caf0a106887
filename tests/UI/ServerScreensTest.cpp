// The multi-player forms and the connecting and registering screens, against
// a scripted peer on the loopback interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "Core/Program.h"
#include "Net/Authenticator.h"
#include "Net/ServerSessions.h"
#include "ScreenDriver.h"
#include "TestSupport.h"
#include "UI/ConnectionWorkers.h"
#include "UI/MessageDisplay.h"
#include "UI/ServerScreens.h"
#include "UI/Widget.h"
#include "UI/XSession.h"
#include "World/GameContent.h"

namespace {

// The current display as a T; null when there is none or it is of another type.
template <typename T>
std::shared_ptr<T> current() {
    return std::dynamic_pointer_cast<T>(Display::m_currentDisplay);
}

// A peer on 127.0.0.1 that reads the greeting and whatever follows, waits
// for `release`, then answers with `reply` and closes.
class ScriptedPeer {
public:
    // The port in `address` is zero, so bind picks a free port on the loopback address, and
    // getsockname reads that port back.
    explicit ScriptedPeer(std::string reply, bool waitForRelease = false)
        : reply(std::move(reply)), waitForRelease(waitForRelease) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(listener, 1);
        // The thread starts only after the socket listens, so a client may connect at once; the
        // backlog holds one connection.
        thread = std::thread([this] { serve(); });
    }
    // `release` frees a peer still waiting for it, and shutting the listener down makes an accept
    // still waiting fail, so serve returns and the join ends.
    ~ScriptedPeer() {
        release = true;
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
    // Written by the peer's thread before it sends the reply, so it is complete once the client
    // has had its answer.
    std::string received;
    std::atomic<bool> release{false};
    int port = 0;

private:
    // Serves one connection only. After 100 ms a single non-blocking read takes what has arrived,
    // up to 512 bytes; anything later is never read, and nothing or an error leaves `received`
    // empty.
    void serve() {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) return;
        char buffer[512];
        // The greeting and the request arrive at once from the client.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // MSG_DONTWAIT keeps the read from waiting when the client has sent nothing yet.
        const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) received.assign(buffer, size_t(n));
        while (waitForRelease && !release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    std::string reply;
    bool waitForRelease;
    int listener = -1;
    std::thread thread;
};

// Seven fixed bytes followed by the code byte; the length is given so the bytes are taken as they
// are.
std::string greeting(uint8_t code) { return std::string("KTBM\x01\x02\x03", 7) + char(code); }

class ServerScreens : public test::InTempDir {
protected:
    // The session table is opened inside this test's temporary directory.
    void SetUp() override {
        InTempDir::SetUp();
        initServerSessionTable();
    }
    void TearDown() override {
        // Every connection worker must end before the current screen, the focus and the directory
        // are dropped.
        EXPECT_TRUE(waitForConnectionWorkers(std::chrono::seconds(20)));
        Display::m_currentDisplay.reset();
        Widget::focused = nullptr;
        InTempDir::TearDown();
    }
    // Ticks the current screen, as the main loop does, until it is no
    // longer `screen`.
    void tickUntilReplaced(const std::shared_ptr<Display>& screen) {
        // The current screen is fetched on every tick, since update may replace it; the test fails
        // after 20 s.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                std::shared_ptr<Display> now = Display::getCurrent();
                now->update();
                return Display::getCurrent() != screen;
            },
            std::chrono::seconds(20)));
    }
    // A wrapped message comes out as its lines joined by blanks.
    std::string messageShown() {
        auto message = current<MessageDisplay>();
        if (!message) return "(no message screen)";
        ScreenDriver driver;
        driver.draw(*message);
        // The message's lines, then "OK".
        std::string shown;
        for (const std::string& line : driver.painter.texts())
            if (line != "OK") shown += (shown.empty() ? "" : " ") + line;
        return shown;
    }

    GuiMaterials materials;
    GameContent content;
    ScreenDriver driver;
};

TEST_F(ServerScreens, FormsIgnoreEmptyFieldsAndRefuseWhatCannotBeSent) {
    auto login = std::make_shared<LoginDisplay>("Session expired. Please enter your password.", "", "");
    Display::m_currentDisplay = login;
    // With every field empty the click leaves the form in place.
    driver.click(*login, "Log in");
    EXPECT_EQ(current<LoginDisplay>(), login);
    login->server = "localhost";
    login->userName = std::string(200, 'u');
    login->password = std::string(60, 'p');  // together longer than one length byte
    driver.click(*login, "Log in");
    EXPECT_EQ(current<LoginDisplay>(), login);
    // The form stays and shows a status instead of sending the request.
    EXPECT_FALSE(login->status.empty());
    // Both texts broken into lines: the whole form stays inside the window.
    driver.draw(*login);
    EXPECT_TRUE(driver.findWrapped("Session expired. Please enter your password."));
    EXPECT_TRUE(driver.findWrapped(login->status)) << login->status;
    EXPECT_TRUE(driver.drawsInside());

    auto registration = std::make_shared<RegisterDisplay>("", "localhost", "ada");
    Display::m_currentDisplay = registration;
    registration->password = "secret";
    // The repeat is still empty, so the two differ.
    driver.click(*registration, "Register");
    EXPECT_EQ(registration->message, "Passwords did not match!");
    registration->passwordRepeat = "secreT";
    driver.click(*registration, "Register");
    EXPECT_EQ(registration->message, "Passwords did not match!");
    // The name alone is 256 characters, more than one length byte counts.
    registration->userName = std::string(256, 'u');
    registration->passwordRepeat = "secret";
    driver.click(*registration, "Register");
    EXPECT_EQ(current<RegisterDisplay>(), registration);
    EXPECT_NE(registration->message, "Passwords did not match!");
    driver.draw(*registration);
    EXPECT_TRUE(driver.findWrapped(registration->message)) << registration->message;
    EXPECT_TRUE(driver.drawsInside());
    driver.click(*registration, "Cancel");
    // Cancel leads to the server list.
    EXPECT_NE(current<ServerSelection>(), nullptr);
}

TEST_F(ServerScreens, RefusedLogInsShowTheirMessageAndOkLeadsToTheServerList) {
    struct Case {
        uint8_t code;
        std::string shown;
    };
    // The listed codes have texts of their own; 0 and 200 fall through to the unrecognised-code
    // message.
    const Case cases[] = {
        {1, "Login failed."},
        {3, "Incompatible server (you have version 0.0.0, server is 1.2.3)"},
        {5, "Wrong username or password."},
        {6, "You are banned from this server."},
        {7, "Your account is awaiting approval from an admin."},
        {0, "Unrecognized greeting code: 0"},
        {200, "Unrecognized greeting code: 200"},
    };
    for (const Case& c : cases) {
        // A new peer for each case, on a port of its own.
        ScriptedPeer peer(greeting(c.code));
        auto authenticator = std::make_shared<PasswordAuthenticator>("ada", "secret");
        auto screen = std::make_shared<ConnectingDisplay>(authenticator, "127.0.0.1", peer.port);
        Display::m_currentDisplay = screen;
        driver.draw(*screen);
        EXPECT_TRUE(driver.shows("Connecting..."));
        tickUntilReplaced(screen);
        EXPECT_EQ(messageShown(), c.shown) << int(c.code);
        auto message = current<MessageDisplay>();
        ASSERT_NE(message, nullptr);
        // OK on a failure message always leads back to the server list.
        driver.click(*message, "OK");
        EXPECT_NE(current<ServerSelection>(), nullptr);
    }
}

TEST_F(ServerScreens, AnExpiredSessionReopensTheFilledLogInForm) {
    // Code 4 reopens the login form, filled with the host and the user but not the password.
    ScriptedPeer peer(greeting(4));
    UserDB::SessionID id{};
    id.bytes[0] = 7;
    auto screen = std::make_shared<ConnectingDisplay>(std::make_shared<SessionAuthenticator>("ada", id),
                                                      "127.0.0.1", peer.port);
    Display::m_currentDisplay = screen;
    tickUntilReplaced(screen);
    auto form = current<LoginDisplay>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->server, "127.0.0.1");
    EXPECT_EQ(form->userName, "ada");
    EXPECT_TRUE(form->password.empty());
    driver.draw(*form);
    EXPECT_TRUE(driver.findWrapped("Session expired. Please enter your password."));
}

TEST_F(ServerScreens, TheSessionIsStoredAsSoonAsItsIdentifierArrives) {
    // "Logged in", the identifier, and the connection closes before the rest.
    std::string identifier(32, '\0');
    // Thirty-two distinct bytes, 0xa0 to 0xbf.
    for (size_t i = 0; i < identifier.size(); ++i) identifier[i] = char(0xa0 + i);
    // Code 2, then the identifier, then the peer closes; the session must be stored even though
    // the exchange ends as a disconnection.
    ScriptedPeer peer(greeting(2) + identifier);
    auto screen = std::make_shared<ConnectingDisplay>(std::make_shared<PasswordAuthenticator>("ada", "pw"),
                                                      "127.0.0.1", peer.port);
    Display::m_currentDisplay = screen;
    tickUntilReplaced(screen);
    EXPECT_EQ(messageShown(), "Server disconnected.");
    const std::vector<ServerSession> stored = getServerSessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].host, "127.0.0.1");
    EXPECT_EQ(stored[0].user, "ada");
    EXPECT_EQ(std::string(stored[0].id.bytes.begin(), stored[0].id.bytes.end()), identifier);
    // The file too: the next start lists it.
    initServerSessionTable();
    EXPECT_EQ(getLastKnownSessionID("127.0.0.1", "ada").bytes, stored[0].id.bytes);
}

TEST_F(ServerScreens, NobodyListeningShowsAFailureAndAGoneScreenNeverHearsItsResult) {
    int port = 0;
    {
        // The probe's destructor frees the port again, so the connection made below has nobody to
        // answer it.
        ScriptedPeer probe("");  // a port that was free a moment ago
        port = probe.port;
    }
    auto screen = std::make_shared<ConnectingDisplay>(std::make_shared<PasswordAuthenticator>("ada", "pw"),
                                                      "127.0.0.1", port);
    Display::m_currentDisplay = screen;
    tickUntilReplaced(screen);
    EXPECT_EQ(messageShown(), "Connection failed.");

    // The screen goes while its worker waits for the answer: the result
    // arrives in a queue nobody drains.
    ScriptedPeer slow(greeting(7), true);
    auto doomed = std::make_shared<ConnectingDisplay>(std::make_shared<PasswordAuthenticator>("ada", "pw"),
                                                      "127.0.0.1", slow.port);
    // The screen is dropped while its worker still waits on the slow peer.
    doomed.reset();
    slow.release = true;
    EXPECT_TRUE(waitForConnectionWorkers(std::chrono::seconds(20)));
    // The earlier failure message is still current: the dropped screen's result never replaces it.
    EXPECT_NE(current<MessageDisplay>(), nullptr);
}

TEST_F(ServerScreens, RegistrationSendsItsRequestAndShowsTheServersText) {
    std::string answer = greeting(8);
    // A length byte of 12 and twelve bytes with a NUL in them; only the text before the NUL is
    // shown.
    answer += char(12);
    answer += std::string("Welcome\0xyz!", 12);
    ScriptedPeer peer(answer);
    auto screen = std::make_shared<RegisteringDisplay>("ada", "secret!", "127.0.0.1", peer.port);
    Display::m_currentDisplay = screen;
    driver.draw(*screen);
    EXPECT_TRUE(driver.shows("Registering..."));
    tickUntilReplaced(screen);
    EXPECT_EQ(messageShown(), "Welcome");
    // The greeting (kind 2), then the two lengths and the bytes.
    ASSERT_EQ(peer.received.size(), 8u + 2 + 3 + 7);
    EXPECT_EQ(peer.received.substr(0, 4), "KTBM");
    // Index 7 is the greeting's code byte.
    EXPECT_EQ(peer.received[7], 2);
    EXPECT_EQ(peer.received.substr(8), std::string("\x03\x07") + "ada" + "secret!");
    EXPECT_TRUE(getServerSessions().empty()) << "registration stores no session";
}

TEST_F(ServerScreens, AttemptsWithoutAnAnswerShowTheClientsOwnTexts) {
    struct Case {
        const char* what;
        std::optional<std::string> reply;  // none: nobody listens
        std::string host;
        std::string shown;
    };
    // An empty host does not resolve; an empty reply closes at once; six bytes cut the greeting
    // short; eight bytes of another magic are refused.
    const Case cases[] = {
        {"a name that does not resolve", std::nullopt, "", "Failed to resolve the server address."},
        {"nobody listening", std::nullopt, "127.0.0.1", "Connection failed."},
        {"closed without a reply", std::string(), "127.0.0.1", "Server disconnected."},
        {"a reply cut short", std::string("KTBM\0\0"), "127.0.0.1", "Server disconnected."},
        {"another magic", std::string("KTBX\0\0\0\x02", 8), "127.0.0.1", "Invalid server greeting."},
    };
    for (const Case& c : cases) {
        for (bool registering : {false, true}) {
            // Left empty for cases without a reply, so nothing listens on their port.
            std::optional<ScriptedPeer> peer;
            int port = 0;
            if (c.reply) {
                peer.emplace(*c.reply);
                port = peer->port;
            } else {
                ScriptedPeer probe("");  // a port that was free a moment ago
                port = probe.port;
            }
            std::shared_ptr<Display> screen;
            if (registering)
                screen = std::make_shared<RegisteringDisplay>("ada", "secret", c.host, port);
            else
                screen = std::make_shared<ConnectingDisplay>(std::make_shared<PasswordAuthenticator>("ada", "pw"),
                                                             c.host, port);
            Display::m_currentDisplay = screen;
            tickUntilReplaced(screen);
            EXPECT_EQ(messageShown(), c.shown) << c.what << (registering ? ", registering" : ", logging in");
        }
    }
}

}  // namespace
