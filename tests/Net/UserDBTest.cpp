// Accounts in their files: names, registration settings, password log-ins,
// sessions, approval, old and damaged records.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/FileOps.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Net/PasswordHash.h"
#include "Net/UserDB.h"
#include "FileOpsRecorder.h"
#include "TestSupport.h"

namespace {

class UserDatabase : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        settings.allowRegisterRequests = true;
        settings.autoApproveRegisterRequests = true;
    }
    UserDB db{"users"};
    UserDB::User user;
    UserDB::SessionID session;
};

TEST(UserNames, LettersDigitsDashAndUnderscoreUpToTheLimit) {
    for (const char* name : {"alice_01-x", "A", "abcdefghijklmnopqrstuvwxyz012345"}) {
        EXPECT_TRUE(UserDB::isUsernameValid(name)) << name;
    }
    for (const char* name : {"", "al ice", "al.ice", "älice", "../x", "a/b", "abcdefghijklmnopqrstuvwxyz0123456"}) {
        EXPECT_FALSE(UserDB::isUsernameValid(name)) << name;
    }
    EXPECT_EQ(UserDB::usernameProblem("a.b"),
              "This username contains illegal characters! Only digits, letters, and -_ allowed.");
}

TEST(PasswordHashes, SaltedCaseSensitiveAndOldRecordsStillCheck) {
    PasswordHash a, b;
    a.set("secret");
    b.set("secret");
    EXPECT_NE(a.bytes, b.bytes);
    EXPECT_EQ(a.type(), PasswordHash::typeScrypt);
    EXPECT_EQ(a.check("secret"), PasswordHash::Check::Match);
    EXPECT_EQ(b.check("secret"), PasswordHash::Check::Match);
    EXPECT_EQ(a.check("Secret"), PasswordHash::Check::Mismatch);
    PasswordHash empty;
    EXPECT_EQ(empty.check(""), PasswordHash::Check::Unusable);
    empty.set("");
    EXPECT_EQ(empty.check(""), PasswordHash::Check::Match);
    EXPECT_EQ(empty.check(" "), PasswordHash::Check::Mismatch);
    PasswordHash old;
    old.setLegacy("pw");
    EXPECT_EQ(old.type(), PasswordHash::typeLegacy);
    EXPECT_EQ(old.check("pw"), PasswordHash::Check::Match);
    EXPECT_FALSE(old.isCurrent());
    PasswordHash unknown = a;
    unknown.bytes[0] = 9;
    EXPECT_EQ(unknown.check("secret"), PasswordHash::Check::Unusable);
    // Work factors beyond the accepted range, or asking for more memory
    // than a log-in may take (128 * r * 2^log2 bytes), are refused unread.
    for (const auto [log2Cost, blockSize, parallelism] :
         {std::array<uint8_t, 3>{40, 8, 1}, {20, 16, 1}, {17, 8, 1}, {14, 8, 5}, {14, 0, 1}, {9, 8, 1}}) {
        unknown = a;
        unknown.bytes[129] = log2Cost;
        unknown.bytes[130] = blockSize;
        unknown.bytes[131] = parallelism;
        EXPECT_EQ(unknown.check("secret"), PasswordHash::Check::Unusable) << int(log2Cost) << " " << int(blockSize);
    }
    // 64 MiB is still taken: a mismatch, as the key was made with other factors.
    unknown = a;
    unknown.bytes[129] = 16;
    EXPECT_EQ(unknown.check("secret"), PasswordHash::Check::Mismatch);
}

TEST_F(UserDatabase, RegistrationSettingsDecideTheNewAccountsState) {
    settings.allowRegisterRequests = false;
    EXPECT_EQ(db.createUser("bob", "pw", false).second, "This server is not accepting new accounts at the moment.");
    EXPECT_FALSE(std::filesystem::exists("users/bob.usr"));
    EXPECT_TRUE(db.createUser("admin", "pw", true).first);  // regardless of the settings
    ASSERT_TRUE(db.getUserInfo("admin", user));
    EXPECT_EQ(user.permissions, ~uint64_t(0));

    settings.allowRegisterRequests = true;
    settings.autoApproveRegisterRequests = false;
    EXPECT_EQ(db.createUser("carol", "pw", false),
              std::make_pair(true, std::string("Account created. An admin will now have to approve it before you can log in.")));
    ASSERT_TRUE(db.getUserInfo("carol", user));
    EXPECT_EQ(user.state, UserDB::AwaitingApproval);
    const std::string before = test::readFile("users/carol.usr");
    EXPECT_EQ(db.startSession("carol", "pw", user, session), UserDB::LoginResult::Ok);
    EXPECT_EQ(user.state, UserDB::AwaitingApproval);
    EXPECT_EQ(test::readFile("users/carol.usr"), before);  // nothing written
    EXPECT_TRUE(db.approveUser("carol"));
    EXPECT_FALSE(db.approveUser("carol"));
    EXPECT_FALSE(db.approveUser("nobody"));

    EXPECT_EQ(db.createUser("carol", "other", false).second, "This username is already taken.");
    EXPECT_EQ(db.createUser("a b", "pw", false).first, false);

    struct stat directory {}, file {};
    ASSERT_EQ(stat("users", &directory), 0);
    ASSERT_EQ(stat("users/carol.usr", &file), 0);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(file.st_size, 312);
}

TEST_F(UserDatabase, SessionsAreFreshAndStoredOnlyAsDigests) {
    ASSERT_TRUE(db.createUser("dave", "pw", false).first);
    EXPECT_EQ(db.startSession("dave", "wrong", user, session), UserDB::LoginResult::WrongPassword);
    EXPECT_EQ(db.startSession("nobody", "pw", user, session), UserDB::LoginResult::NoSuchUser);
    UserDB::SessionID first, second;
    ASSERT_EQ(db.startSession("dave", "pw", user, first), UserDB::LoginResult::Ok);
    EXPECT_EQ(user.state, UserDB::SessionActive);
    const std::string record = test::readFile("users/dave.usr");
    EXPECT_EQ(record.find(std::string(first.bytes.begin(), first.bytes.end())), std::string::npos);
    EXPECT_EQ(db.checkSession("dave", first, user), UserDB::SessionCheck::Valid);
    ASSERT_EQ(db.startSession("dave", "pw", user, second), UserDB::LoginResult::Ok);
    EXPECT_FALSE(first == second);
    EXPECT_EQ(db.checkSession("dave", first, user), UserDB::SessionCheck::Invalid);
    EXPECT_EQ(db.checkSession("dave", second, user), UserDB::SessionCheck::Valid);

    // Expired, or no longer in state 1.
    std::string expired = test::readFile("users/dave.usr");
    for (int i = 8; i < 16; ++i) expired[i] = 0;
    test::writeFile("users/dave.usr", expired);
    EXPECT_EQ(db.checkSession("dave", second, user), UserDB::SessionCheck::Invalid);
}

TEST_F(UserDatabase, RecordsChangedOnDiskWinOverWhatTheServerSaw) {
    ASSERT_TRUE(db.createUser("eve", "pw", false).first);
    ASSERT_EQ(db.startSession("eve", "pw", user, session), UserDB::LoginResult::Ok);
    // Banned by an administrator's tool while the server runs.
    std::string record = test::readFile("users/eve.usr");
    record[304] = UserDB::Banned;
    test::writeFile("users/eve.usr", record);
    EXPECT_EQ(db.checkSession("eve", session, user), UserDB::SessionCheck::Invalid);
    ASSERT_EQ(db.startSession("eve", "pw", user, session), UserDB::LoginResult::Ok);
    EXPECT_EQ(user.state, UserDB::Banned);
    EXPECT_EQ(test::readFile("users/eve.usr")[304], UserDB::Banned);
}

TEST_F(UserDatabase, ShortDamagedAndOldRecords) {
    ASSERT_TRUE(db.ensureDirectory());
    // A file of 16 bytes: no hash, refused as damaged (never a crash).
    test::writeFile("users/short.usr", std::string(16, '\0'));
    ASSERT_TRUE(db.getUserInfo("short", user));
    EXPECT_EQ(user.passwordHash.type(), 0);
    EXPECT_EQ(db.startSession("short", "", user, session), UserDB::LoginResult::Failed);
    // A full record with an unknown hash type.
    UserDB::User odd;
    odd.passwordHash.bytes[0] = 7;
    auto bytes = UserDB::encode(odd);
    test::writeFile("users/odd.usr", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(db.startSession("odd", "x", user, session), UserDB::LoginResult::Failed);
    // An old-format hash logs in and is replaced by a current one.
    UserDB::User old;
    old.passwordHash.setLegacy("pw");
    bytes = UserDB::encode(old);
    test::writeFile("users/old.usr", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(db.startSession("old", "pw", user, session), UserDB::LoginResult::Ok);
    ASSERT_TRUE(db.getUserInfo("old", user));
    EXPECT_TRUE(user.passwordHash.isCurrent());
    EXPECT_EQ(db.startSession("old", "pw", user, session), UserDB::LoginResult::Ok);
    // A write cut short left only a temporary file: the account is untouched.
    test::writeFile("users/old.usr.tmp", "xx");
    EXPECT_EQ(db.startSession("old", "pw", user, session), UserDB::LoginResult::Ok);
}

// An account whose file holds an old-format hash of `password`.
void writeOldRecord(const std::string& name, const std::string& password) {
    UserDB::User old;
    old.passwordHash.setLegacy(password);
    const auto bytes = UserDB::encode(old);
    test::writeFile("users/" + name + ".usr", std::string(bytes.begin(), bytes.end()));
}

// Each log-in checks the old hash, then replaces it: all but the first find
// the hash replaced meanwhile and check the password against the new one.
TEST_F(UserDatabase, SixteenLogInsAtOnceReplacingAnOldHashAllGetInThreads) {
    ASSERT_TRUE(db.ensureDirectory());
    writeOldRecord("old", "pw");
    constexpr int count = 16;
    std::vector<UserDB::LoginResult> results(count, UserDB::LoginResult::Failed);
    std::vector<UserDB::User> users(count);
    std::vector<UserDB::SessionID> sessions(count);
    {
        std::latch start(count);
        std::vector<std::jthread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                results[i] = db.startSession("old", "pw", users[i], sessions[i]);
            });
        }
    }
    int validSessions = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(results[i], UserDB::LoginResult::Ok) << "log-in " << i;
        UserDB::User stored;
        if (db.checkSession("old", sessions[i], stored) == UserDB::SessionCheck::Valid) ++validSessions;
    }
    // The last session written is the one the file holds.
    EXPECT_EQ(validSessions, 1);
    ASSERT_TRUE(db.getUserInfo("old", user));
    EXPECT_TRUE(user.passwordHash.isCurrent());
    EXPECT_EQ(user.passwordHash.check("pw"), PasswordHash::Check::Match);
    EXPECT_EQ(db.startSession("old", "wrong", user, session), UserDB::LoginResult::WrongPassword);
}

// Another program keeps rewriting the account with fresh old-format hashes
// of the same password, so every hash this server checks is gone before it
// can be replaced: the log-in ends, refused as failed (with the cause in the
// log) or granted, but the right password is never called wrong and a wrong
// one always is.
TEST_F(UserDatabase, AHashThatKeepsChangingFailsTheLogInWithoutCallingThePasswordWrongThreads) {
    ASSERT_TRUE(db.ensureDirectory());
    std::vector<std::string> records;
    for (int i = 0; i < 8; ++i) {
        UserDB::User old;
        old.passwordHash.setLegacy("pw");
        const auto bytes = UserDB::encode(old);
        records.emplace_back(bytes.begin(), bytes.end());
    }
    test::writeFile("users/kim.usr", records[0]);
    Log::init();
    std::atomic<bool> stop{false};
    std::jthread rewriter([&] {
        for (size_t i = 1; !stop; ++i) {
            test::writeFile("users/kim.usr.next", records[i % records.size()]);
            ASSERT_EQ(std::rename("users/kim.usr.next", "users/kim.usr"), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        const UserDB::LoginResult result = db.startSession("kim", "pw", user, session);
        EXPECT_TRUE(result == UserDB::LoginResult::Ok || result == UserDB::LoginResult::Failed) << int(result);
        if (result == UserDB::LoginResult::Failed) ++failed;
        EXPECT_EQ(db.startSession("kim", "Pw", user, session), UserDB::LoginResult::WrongPassword);
    }
    stop = true;
    rewriter.join();
    Log::close();
    const std::string log = test::readFile("kettlebrim-client.log");
    const std::string cause = "[ERROR] The password hash of 'kim' changed during each of 4 checks; log-in refused";
    int logged = 0;
    for (size_t at = log.find(cause); at != std::string::npos; at = log.find(cause, at + cause.size())) ++logged;
    EXPECT_EQ(logged, failed) << log;
}

// "server/users" mounted read-only: the new record cannot even be created.
class ReadOnlyFileSystem : public FileOps {
public:
    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EROFS;
            return -1;
        }
        return FileOps::open(path, flags, mode);
    }
};

TEST_F(UserDatabase, ARecordThatCannotBeWrittenFailsTheLogInAndSaysWhy) {
    ASSERT_TRUE(db.createUser("fay", "pw", false).first);
    const std::string record = test::readFile("users/fay.usr");
    Log::init();
    ReadOnlyFileSystem readOnly;
    FileOps::install(&readOnly);
    EXPECT_EQ(db.startSession("fay", "pw", user, session), UserDB::LoginResult::Failed);
    EXPECT_EQ(db.startSession("fay", "wrong", user, session), UserDB::LoginResult::WrongPassword);
    EXPECT_FALSE(db.createUser("gus", "pw", false).first);
    FileOps::install(nullptr);
    Log::close();
    EXPECT_EQ(test::readFile("users/fay.usr"), record);
    const std::string log = test::readFile("kettlebrim-client.log");
    EXPECT_NE(log.find("[ERROR] Could not save the user file of 'fay': Failed to create 'users/fay.usr.tmp': "
                       "Read-only file system"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR] Could not save the user file of 'gus'"), std::string::npos) << log;
}

// The record is renamed into place and only the sync of its directory
// fails: the file holds the new session, so the log-in is granted, and the
// failed sync is logged. The same for a new account and an approval.
TEST_F(UserDatabase, ARecordInPlaceWhoseDirectorySyncFailedCountsAsWritten) {
    settings.autoApproveRegisterRequests = false;
    ASSERT_TRUE(db.createUser("hal", "pw", false).first);
    Log::init();
    {
        test::FaultyFileOps failingDirectorySync([](test::FaultyFileOps::Call call, const std::string& path) {
            return call == test::FaultyFileOps::Call::Fsync && path == "users" ? EIO : 0;
        });
        EXPECT_TRUE(db.approveUser("hal"));
        ASSERT_EQ(db.startSession("hal", "pw", user, session), UserDB::LoginResult::Ok);
        EXPECT_EQ(user.state, UserDB::SessionActive);
        EXPECT_TRUE(db.createUser("ivy", "pw", false).first);
    }
    Log::close();
    // What the file holds is what was granted: the session logs in.
    UserDB::User again;
    EXPECT_EQ(db.checkSession("hal", session, again), UserDB::SessionCheck::Valid);
    EXPECT_TRUE(db.getUserInfo("ivy", again));
    EXPECT_FALSE(std::filesystem::exists("users/hal.usr.tmp"));
    const std::string log = test::readFile("kettlebrim-client.log");
    EXPECT_NE(log.find("[ERROR] The user file of 'hal' is saved, but not known to be durable: 'users/hal.usr' holds "
                       "the new content, but a power cut may undo it: Failed to sync the directory 'users': "
                       "Input/output error"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR] The user file of 'ivy' is saved, but not known to be durable"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Could not save"), std::string::npos) << log;
}

}  // namespace
