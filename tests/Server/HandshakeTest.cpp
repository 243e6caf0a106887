// The greeting, log-in and registration exchanges against the real server.
#include <gtest/gtest.h>

#include "Core/Version.h"
#include "Net/ClientConnection.h"
#include "Net/ServerLoop.h"
#include "Net/ServerSessions.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace {

using Protocol::ReplyCode;

class Handshake : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        // Done before any log-in; PasswordSessionDuplicateAndApproval later reads this table
        // through getServerSessions and expects exactly one entry.
        initServerSessionTable();
        // Only the settings are written here. Each test starts the server itself, and
        // RegistrationFollowsTheServerSettings runs its own processes instead.
        server.configure("viewDistance=2");
    }
    // Members are built in declaration order, so serverDir must come before server, which takes
    // its path.
    test::TempDir serverDir;
    ServerProcess server{serverDir.path()};
};

// Every request gets a fresh raw connection. The bytes are sent at once and everything the server
// wrote until it closed is returned. An empty result means either no reply or a failed connect,
// and a failed connect also fails the test through EXPECT_TRUE.
Bytes replyTo(const Bytes& request) {
    auto socket = test::rawConnect();
    EXPECT_TRUE(socket);
    if (!socket) return {};
    test::sendBytes(*socket, request);
    // A request cut inside its body is answered only at the server's 10 s
    // handshake deadline, so wait well past it.
    return test::readUntilClosed(*socket, 20);
}

// Takes a by value and extends that copy. For example, concat(login, {2}) is the log-in greeting
// followed by one byte.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An expected reply is a greeting whose kind byte is the reply code. So
// code(ReplyCode::LoginFailed) has the shape greeting(1), and the version fields are greeting's
// defaults.
Bytes code(ReplyCode reply) {
    Bytes bytes = test::greeting(uint8_t(reply));
    return bytes;
}

TEST_F(Handshake, ProbeAndRejectedGreetings) {
    ASSERT_TRUE(server.start());
    Bytes info = replyTo(test::greeting(0));
    // 40 bytes split as an 8-byte header, 11 bytes of text and 21 zero bytes (8 + 11 + 21 = 40).
    // The text field is zero-padded.
    ASSERT_EQ(info.size(), 40u);
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 8), code(ReplyCode::Info));
    EXPECT_EQ(std::string(info.begin() + 8, info.begin() + 19), "HELLO WORLD");
    EXPECT_EQ(Bytes(info.begin() + 19, info.end()), Bytes(21, 0));

    // Closed without a reply: bad magic, unknown kinds, a cut greeting.
    EXPECT_TRUE(replyTo({'K', 'T', 'B', 'X', 0, 0, 0, 0}).empty());
    // Of the kinds tried here, only 0 (probe), 1 (log-in) and 2 (registration) get an answer.
    EXPECT_TRUE(replyTo(test::greeting(3)).empty());
    EXPECT_TRUE(replyTo(test::greeting(255)).empty());
    EXPECT_TRUE(replyTo({'K', 'T', 'B'}).empty());

    // Another version: code 3 with the server's version, for log-in and registration.
    for (uint8_t kind : {1, 2}) {
        // The expected reply uses greeting's default version fields rather than 9, 9, 9, so the
        // server answers with its own version.
        EXPECT_EQ(replyTo(test::greeting(kind, 9, 9, 9)), code(ReplyCode::IncompatibleVersion)) << int(kind);
    }
    // Malformed log-in requests: code 1.
    const Bytes login = test::greeting(1);
    // A request is a method byte, a body length L, then L body bytes. In {2, 9, 4,
    // 'n','o','n','e','p','a','s','s'}, L = 9 covers the name length 4, the name "none" and the
    // 4-byte password. In {2, 3, 5, ...}, a name of 5 exceeds L - 1 = 2.
    for (const Bytes& request : std::vector<Bytes>{
             Bytes{1, 32},                       // session with no name
             Bytes{2, 0},                        // password request of length 0
             Bytes{2, 3, 5, 'a', 'b', 'c', 'd', 'e'},  // name longer than L - 1
             Bytes{3, 4, 'a', 'b', 'c', 'd'},    // unknown method
             Bytes{1, 40, 1, 2, 3},              // cut short inside the body
         }) {
        // Each malformed request uses its own connection, so one refusal cannot affect the next.
        EXPECT_EQ(replyTo(concat(login, request)), code(ReplyCode::LoginFailed));
    }
    // Cut before the request's two head bytes: no reply.
    EXPECT_TRUE(replyTo(concat(login, {2})).empty());
    // A well-formed password request for a name with no account gets the same code as a wrong
    // password; "nobody" below shows the same.
    EXPECT_EQ(replyTo(concat(login, {2, 9, 4, 'n', 'o', 'n', 'e', 'p', 'a', 's', 's'})), code(ReplyCode::WrongPassword));
    EXPECT_EQ(server.stop(), 0);
}

// Each case uses its own directory and process, so an account file or log line from one case
// cannot show up in the next.
TEST_F(Handshake, RegistrationFollowsTheServerSettings) {
    struct Case {
        const char* settings;
        bool created;
        const char* message;
        ReplyCode loginCode;
    };
    const Case cases[] = {
        {"allowRegisterRequests=no", false, "This server is not accepting new accounts at the moment.",
         ReplyCode::WrongPassword},
        {"allowRegisterRequests=yes", true,
         "Account created. An admin will now have to approve it before you can log in.", ReplyCode::AwaitingApproval},
        {"allowRegisterRequests=yes\nautoApproveRegisterRequests=yes", true,
         "Account created and automatically approved. You can now log in.", ReplyCode::LoggedIn},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        ServerProcess process(dir.path());
        // Settings are one per line, so the case's settings and the view distance are joined by a
        // newline.
        process.configure(std::string(c.settings) + "\nviewDistance=2");
        ASSERT_TRUE(process.start());
        RegisterResult registered = registerAccount(testHost, serverPort, "bob", "secret");
        EXPECT_TRUE(registered.answered);
        EXPECT_EQ(registered.created, c.created) << c.settings;
        EXPECT_EQ(registered.message, c.message);
        // The account file exists exactly when the reply said the account was created.
        EXPECT_EQ(std::filesystem::exists(dir.path() / "server/users/bob.usr"), c.created);
        LoginResult login;
        // The log-in code shows what registration made usable. No account gives WrongPassword, an
        // unapproved account gives AwaitingApproval, and an auto-approved one gives LoggedIn.
        auto client = test::logInAs("bob", "secret", login);
        EXPECT_EQ(login.code, c.loginCode) << c.settings;
        if (c.created) {
            RegisterResult again = registerAccount(testHost, serverPort, "bob", "other");
            EXPECT_FALSE(again.created);
            EXPECT_EQ(again.message, "This username is already taken.");
        }
        // Dropped before stop so that the logged-in client of the auto-approve case is gone when
        // the server shuts down.
        client.reset();
        EXPECT_EQ(process.stop(), 0);
        const std::string log = process.log();
        // Only the prefix up to the colon is matched, not the rest of the log line.
        EXPECT_NE(log.find(c.created ? "Created account for 'bob': " : "Refused account for 'bob': "),
                  std::string::npos);
    }
}

TEST_F(Handshake, PasswordSessionDuplicateAndApproval) {
    // The last arguments set the states checked below: 2 is refused as Banned and 3 as
    // AwaitingApproval.
    server.addUser("admin", "hunter2", true);
    server.addUser("banned", "pw", false, 2);
    server.addUser("waiting", "pw", false, 3);
    ASSERT_TRUE(server.start());

    LoginResult result;
    EXPECT_FALSE(test::logInAs("admin", "wrong", result));
    EXPECT_EQ(result.code, ReplyCode::WrongPassword);
    EXPECT_FALSE(test::logInAs("banned", "pw", result));
    EXPECT_EQ(result.code, ReplyCode::Banned);
    EXPECT_FALSE(test::logInAs("waiting", "pw", result));
    EXPECT_EQ(result.code, ReplyCode::AwaitingApproval);

    auto admin = test::logInAs("admin", "hunter2", result);
    ASSERT_TRUE(admin);
    // The three refused log-ins added no entry; only admin is listed.
    ASSERT_EQ(getServerSessions().size(), 1u);
    EXPECT_EQ(std::string(getServerSessions()[0]), "admin@127.0.0.1");

    // A second log-in of a playing user is refused; the first stays served.
    UserDB::SessionID session = getLastKnownSessionID(testHost, "admin");
    EXPECT_FALSE(test::logInAs("admin", "hunter2", result));
    EXPECT_EQ(result.code, ReplyCode::LoginFailed);
    admin->clear();
    // After the refused duplicate, the first connection still receives its states.
    EXPECT_TRUE(admin->waitFor([](const auto& r) { return r.ownStates > 3; }, 10));

    // That second password log-in renewed the session: the first one is gone.
    admin->logout();
    EXPECT_TRUE(admin->waitFor([](const auto& r) { return r.disconnected; }, 10));
    admin.reset();
    // The ID saved before the duplicate log-in is now refused as SessionInvalid.
    HeadlessClient stale(testHost, serverPort, SessionAuthenticator("admin", session), result);
    EXPECT_EQ(result.code, ReplyCode::SessionInvalid);
    admin = test::logInAs("admin", "hunter2", result);
    ASSERT_TRUE(admin);
    // Each password log-in gives a new session ID.
    EXPECT_FALSE(getLastKnownSessionID(testHost, "admin") == session);
    admin->logout();
    EXPECT_TRUE(admin->waitFor([](const auto& r) { return r.disconnected; }, 10));
    admin.reset();
    {
        // A session log-in with the latest ID works where the older one failed.
        HeadlessClient fresh(testHost, serverPort,
                             SessionAuthenticator("admin", getLastKnownSessionID(testHost, "admin")), result);
        EXPECT_EQ(result.status, LoginResult::Status::LoggedIn);
        ASSERT_TRUE(fresh.connected());
        fresh.sendChat("/approve waiting");
        // The second approval finds nothing pending. The two replies are expected at chat indexes
        // 1 and 3, so at least four lines are awaited.
        fresh.sendChat("/approve waiting");
        EXPECT_TRUE(fresh.waitFor([](const auto& r) { return r.chat.size() >= 4; }, 10));
        auto chat = fresh.snapshot().chat;
        ASSERT_GE(chat.size(), 4u);
        EXPECT_EQ(chat[1], "User 'waiting' approved.");
        EXPECT_EQ(chat[3], "User 'waiting' is not pending approval.");
        fresh.logout();
        fresh.waitFor([](const auto& r) { return r.disconnected; }, 10);
    }
    // Only after the approval can 'waiting' log in.
    auto approved = test::logInAs("waiting", "pw", result);
    EXPECT_TRUE(approved);
    approved.reset();

    EXPECT_EQ(server.stop(), 0);
    const std::string log = server.log();
    for (const char* line : {"User 'admin' logged in.", "User 'admin' attempted duplicate login!",
                             "User 'admin' logged out.", "User 'waiting' approved.", "Shutting down server...",
                             "Shutdown complete."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

// A file the server cannot read or write is its own failure (code 1, cause
// logged), never "wrong user name or password" (code 5).
TEST_F(Handshake, UserFileFaultsFailTheLogInAndAreLogged) {
    const std::filesystem::path users = serverDir.path() / "server/users";
    // Of the five names tried, only 'unreadable' gets no account. 'empty' is truncated to nothing,
    // 'cut' to 100 bytes, and 'unreadable' is a directory. 'full' keeps an intact record but its
    // temporary file links to /dev/full, so saving fails with ENOSPC. 'wrong' stays intact for the
    // wrong-password case.
    for (const char* name : {"empty", "cut", "full", "wrong"}) server.addUser(name, "pw", false);
    test::writeFile(users / "empty.usr", "");
    std::filesystem::resize_file(users / "cut.usr", 100);
    std::filesystem::create_directories(users / "unreadable.usr");
    // The record's new version goes to a device that is always full.
    std::filesystem::create_symlink("/dev/full", users / "full.usr.tmp");
    // Saved before start, to show afterwards that the failed save left the record unchanged.
    const std::string fullRecord = test::readFile(users / "full.usr");
    ASSERT_TRUE(server.start());

    struct Case {
        const char* name;
        const char* password;
        ReplyCode code;
        const char* logged;  // "" for none
    };
    const Case cases[] = {
        {"empty", "pw", ReplyCode::LoginFailed, "[ERROR] The user file 'server/users/empty.usr' is damaged"},
        {"cut", "pw", ReplyCode::LoginFailed, "[ERROR] The user file 'server/users/cut.usr' is damaged"},
        {"unreadable", "pw", ReplyCode::LoginFailed,
         "[ERROR] Could not read the user file 'server/users/unreadable.usr': Is a directory"},
        {"full", "pw", ReplyCode::LoginFailed,
         "[ERROR] Could not save the user file of 'full': Failed to write 'server/users/full.usr.tmp': No space left "
         "on device"},
        {"wrong", "other", ReplyCode::WrongPassword, ""},
        {"nobody", "pw", ReplyCode::WrongPassword, ""},
    };
    for (const Case& c : cases) {
        LoginResult result;
        EXPECT_FALSE(test::logInAs(c.name, c.password, result)) << c.name;
        EXPECT_EQ(result.status, LoginResult::Status::Refused) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
    }
    // A session log-in over a cut file is the server's failure too, not a
    // stale session.
    LoginResult result;
    // A random session ID with a damaged file still gives LoginFailed, not SessionInvalid.
    HeadlessClient session(testHost, serverPort, SessionAuthenticator("cut", UserDB::SessionID::generate()), result);
    EXPECT_EQ(result.status, LoginResult::Status::Refused);
    EXPECT_EQ(result.code, ReplyCode::LoginFailed);
    EXPECT_EQ(server.stop(), 0);

    const std::string log = server.log();
    for (const Case& c : cases) {
        // An empty logged text means no log line is expected, so those cases are skipped.
        if (*c.logged != '\0') {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << "\n" << log;
        }
    }
    EXPECT_EQ(log.find("user file 'server/users/wrong.usr'"), std::string::npos) << log;
    // A wrong password or an unknown name is not a file fault, so neither name appears in a
    // user-file log line.
    EXPECT_EQ(log.find("user file 'server/users/nobody.usr'"), std::string::npos) << log;
    // The failed write left the account as it was, and no temporary file.
    EXPECT_EQ(test::readFile(users / "full.usr"), fullRecord);
    // symlink_status checks the link itself. Plain exists would follow it to /dev/full and report
    // true.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(users / "full.usr.tmp")));
}

}  // namespace
