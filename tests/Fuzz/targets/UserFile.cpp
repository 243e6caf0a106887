// A user file of the server's account database as it may lie on disk (cut
// short, damaged, edited by hand): read for its record, checked against a
// session, then logged into by password. Nothing crashes; a record encodes
// back to itself; a session log-in is only accepted for an active, unexpired
// session whose digest the file holds; a password log-in that succeeds
// leaves a current hash and a readable file behind.
#include <cstring>
#include <ctime>
#include <fstream>

#include "Fuzz/FuzzTarget.h"
#include "Net/UserDB.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    // The input: 32 bytes of the session the client offers, then the file.
    if (size < 32) return;
    UserDB::SessionID offered;
    std::memcpy(offered.bytes.data(), data, 32);
    const std::string directory = fuzz::freshDirectory();
    {
        std::ofstream file(directory + "/mallory.usr", std::ios::binary);
        file.write(reinterpret_cast<const char*>(data + 32), std::streamsize(size - 32));
    }
    UserDB users(directory);
    UserDB::User user;
    fuzz::check(users.getUserInfo("mallory", user), "an existing user file is not read");
    bool complete = false;
    const auto record = UserDB::encode(user);
    const UserDB::User again = UserDB::decode(record.data(), record.size(), complete);
    fuzz::check(complete && UserDB::encode(again) == record, "a user record changes on its way through its bytes");

    UserDB::User out;
    if (users.checkSession("mallory", offered, out) == UserDB::SessionCheck::Valid) {
        fuzz::check(user.state == UserDB::SessionActive && user.sessionExpiry > int64_t(std::time(nullptr)) &&
                        user.sessionDigest == offered.digest(),
                    "a session log-in accepted without an active session of that digest");
    }
    UserDB::SessionID session;
    if (users.startSession("mallory", "pw", out, session) == UserDB::LoginResult::Ok) {
        UserDB::User written;
        fuzz::check(users.getUserInfo("mallory", written) && written.passwordHash.isCurrent() &&
                        written.passwordHash.check("pw") == PasswordHash::Check::Match,
                    "a password log-in leaves no current hash behind");
    }
    fuzz::removeDirectory(directory);
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    std::vector<Bytes> out;
    UserDB::SessionID session;
    session.bytes.fill(5);
    for (int variant = 0; variant < 4; ++variant) {
        UserDB::User user;
        user.permissions = variant == 0 ? ~uint64_t(0) : 3;
        user.state = uint8_t(variant);
        user.sessionExpiry = int64_t(std::time(nullptr)) + 3600;
        user.sessionDigest = session.digest();
        // Cheap hashes keep the fuzzer fast: the old type, and no hash.
        if (variant == 1) user.passwordHash.setLegacy("pw");
        if (variant == 2) user.passwordHash.setLegacy("other");
        Bytes bytes(session.bytes.begin(), session.bytes.end());
        const auto record = UserDB::encode(user);
        bytes.insert(bytes.end(), record.begin(), record.end());
        if (variant == 3) bytes.resize(200);  // cut short
        out.push_back(bytes);
    }
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
