// The files written beside the world's saves (accounts, saved servers, the
// settings, a new world's folder) under power cuts at every point between
// their file system calls.
#include <gtest/gtest.h>

#include "Core/Program.h"
#include "Core/Settings.h"
#include "Net/ServerSessions.h"
#include "Net/UserDB.h"
#include "TestSupport.h"
#include "TornFileCheck.h"
#include "World/NewWorld.h"

namespace {

class FilesUnderPowerCuts : public test::InTempDir {
protected:
    // Each test starts as a client with default settings and a fresh server session table, because
    // these live outside the fixture and other tests set them too; TearDown resets the settings
    // again for the same reason.
    void SetUp() override {
        test::InTempDir::SetUp();
        programKind = ProgramKind::Client;
        settings = Settings();
        initServerSessionTable();
    }
    void TearDown() override {
        settings = Settings();
        test::InTempDir::TearDown();
    }
    // A session ID with every byte set to value, so each call gives a distinct ID that is easy to
    // tell apart.
    static UserDB::SessionID id(uint8_t value) {
        UserDB::SessionID session;
        session.bytes.fill(value);
        return session;
    }
};

TEST_F(FilesUnderPowerCuts, EachFileHoldsItsOldOrItsNewContent) {
    // What an earlier run left.
    settings.save();
    setServerSession("old.example", "ann", id(1));
    settings.allowRegisterRequests = settings.autoApproveRegisterRequests = true;

    test::PowerCutRecorder recorder(".");
    test::TornFileCheck check(recorder, ".",
                              {"kettlebrim-client.conf", "servers.dat", "server/users/bob.usr", "worlds/New/kettlebrim.dat"});
    settings.viewDistance = 12;
    settings.save();
    // Each mark follows one finished step, so the marks fall between the file system calls that
    // the recorder logs.
    check.mark();
    setServerSession("new.example", "bob", id(2));
    check.mark();
    UserDB users("server/users");
    ASSERT_TRUE(users.ensureDirectory());
    ASSERT_TRUE(users.createUser("bob", "pw", false).first);
    check.mark();
    UserDB::User user;
    UserDB::SessionID session;
    ASSERT_EQ(users.startSession("bob", "pw", user, session), UserDB::LoginResult::Ok);
    check.mark();
    ASSERT_EQ(createWorldDirectory("worlds/New", 42), "");
    check.mark();
    // Saving unchanged settings writes nothing.
    const size_t calls = recorder.size();
    settings.save();
    EXPECT_EQ(recorder.size(), calls);
    recorder.stop();

    // An empty name means that no listed file was found torn.
    EXPECT_EQ(check.firstTornFile(), "");
    EXPECT_NE(test::readFile("kettlebrim-client.conf").find("viewDistance=12"), std::string::npos);
}

}  // namespace
