// The client's saved servers in "servers.dat".
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Net/ServerSessions.h"
#include "TestSupport.h"

namespace {

class SavedServers : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        initServerSessionTable();
    }
    static UserDB::SessionID id(uint8_t value) {
        UserDB::SessionID session;
        session.bytes.fill(value);
        return session;
    }
    static std::vector<std::string> order() {
        std::vector<std::string> texts;
        for (const ServerSession& session : getServerSessions()) texts.push_back(std::string(session));
        return texts;
    }
};

// Each new entry is appended and then swapped with the first. A gives [A], B gives [B, A], C gives
// [B, A, C] and then [C, A, B]; logging in as A again swaps A at index 1 with C, which gives [A,
// C, B].
TEST_F(SavedServers, EachLogInIsExchangedWithTheFirstEntry) {
    EXPECT_TRUE(getServerSessions().empty());
    setServerSession("A", "x", id(1));
    setServerSession("B", "y", id(2));
    setServerSession("C", "z", id(3));
    // "z@C" is user z on host C, and the ids are not part of the text.
    EXPECT_EQ(order(), (std::vector<std::string>{"z@C", "x@A", "y@B"}));
    setServerSession("A", "x", id(4));
    EXPECT_EQ(order(), (std::vector<std::string>{"x@A", "z@C", "y@B"}));
    EXPECT_EQ(getLastKnownSessionID("A", "x"), id(4));
    EXPECT_EQ(getLastKnownSessionID("A", "z"), id(0));
    // A different host makes this a new entry, so it is appended and swapped to the front, and the
    // list holds four.
    setServerSession("B", "x", id(5));  // the same user on another host
    EXPECT_EQ(getServerSessions().size(), 4u);

    // Written after each change, readable by a later start, owner-only.
    initServerSessionTable();
    EXPECT_EQ(order(), (std::vector<std::string>{"x@B", "z@C", "y@B", "x@A"}));
    struct stat file {};
    ASSERT_EQ(stat("servers.dat", &file), 0);
    // The check is on permission bits only: the file must be readable and writable by its owner
    // alone.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(SavedServers, AFileWithABrokenEntryIsIgnoredWhole) {
    setServerSession("host", "user", id(1));
    setServerSession("other", "user", id(2));
    std::string content = test::readFile("servers.dat");
    Bytes bytes(content.begin(), content.end());
    std::vector<ServerSession> decoded;
    EXPECT_TRUE(decodeServerSessions(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.size(), 2u);
    // Every truncated prefix must be refused, whether the cut falls inside the header or inside a
    // late entry.
    for (size_t cut : {size_t(3), size_t(10), bytes.size() - 33, bytes.size() - 1}) {
        EXPECT_FALSE(decodeServerSessions(bytes.data(), cut, decoded)) << cut;
    }
    test::writeFile("servers.dat", content.substr(0, content.size() - 33));  // the last user lacks its NUL
    initServerSessionTable();
    // A file that fails to decode leaves the table empty rather than partly filled.
    EXPECT_TRUE(getServerSessions().empty());
    setServerSession("new", "one", id(9));
    // The next save replaces the broken file entirely, so only the new entry comes back.
    initServerSessionTable();
    EXPECT_EQ(order(), (std::vector<std::string>{"one@new"}));
}

}  // namespace
