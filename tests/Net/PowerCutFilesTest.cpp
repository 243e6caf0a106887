// The files written beside the world's saves (accounts, saved servers, the
// settings, a new world's folder) under power cuts at every point between
// their file system calls.
#include <gtest/gtest.h>

#include "Core/Program.h"
#include "Core/Settings.h"
#include "Net/ServerSessions.h"
#include "Net/UserDB.h"
#include "PowerCut.h"
#include "TestSupport.h"
#include "World/NewWorld.h"

namespace {

class FilesUnderPowerCuts : public test::InTempDir {
protected:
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

    test::PowerCut cut(".");
    settings.viewDistance = 12;
    settings.save();
    cut.mark();
    setServerSession("new.example", "bob", id(2));
    cut.mark();
    UserDB users("server/users");
    ASSERT_TRUE(users.ensureDirectory());
    ASSERT_TRUE(users.createUser("bob", "pw", false).first);
    cut.mark();
    UserDB::User user;
    UserDB::SessionID session;
    ASSERT_EQ(users.startSession("bob", "pw", user, session), UserDB::LoginResult::Ok);
    cut.mark();
    ASSERT_EQ(createWorldDirectory("worlds/New", 42), "");
    cut.mark();
    // Saving unchanged settings writes nothing.
    const size_t calls = cut.calls();
    settings.save();
    EXPECT_EQ(cut.calls(), calls);
    cut.stop();

    EXPECT_TRUE(cut.unfollowed().empty()) << cut.unfollowed().front();
    EXPECT_EQ(cut.firstTornFile({"kettlebrim-client.conf", "servers.dat", "server/users/bob.usr",
                                 "worlds/New/kettlebrim.dat"}),
              "");
    EXPECT_NE(test::readFile("kettlebrim-client.conf").find("viewDistance=12"), std::string::npos);
}

}  // namespace
