#pragma once
// The server's accounts: one 312-byte file per user, "<name>.usr" in one
// directory (created with mode 0700). Layout, little-endian:
//   0    u64 permission bits (UserPermission; the administrator has all 64)
//   8    i64 session expiry, seconds since 1970
//   16   256 bytes PasswordHash
//   272  32 bytes SHA-256 of the current session identifier (the identifier
//        itself is a bearer secret and is never stored)
//   304  u8 state: 0 approved, 1 session active, 2 banned, 3 awaiting approval
//   305  7 bytes padding, zero
//
// Records are read from their file by every operation, so an approval or a
// ban written by another program while the server runs is never undone by
// a copy held in memory. Files are written durably (Core/DurableFile.h), so
// neither a write cut short nor a power cut leaves half a record. Password derivations run
// outside the lock; everything else of an operation holds it exclusively.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "Net/PasswordHash.h"

class UserDB {
public:
    static constexpr size_t recordSize = 312;
    // "<name>.usr" and "<name>.dat" always fit a file name, and a session
    // log-in request (32 + name bytes) fits its one-byte length.
    static constexpr size_t maxNameLength = 32;
    static constexpr int64_t sessionSeconds = 604800;
    static constexpr int maxPasswordChecks = 4;

    enum State : uint8_t { Approved = 0, SessionActive = 1, Banned = 2, AwaitingApproval = 3 };

    struct SessionID {
        std::array<uint8_t, 32> bytes{};
        static SessionID generate();
        // Constant time.
        bool operator==(const SessionID& other) const;
        // SHA-256 of the identifier: what the user file keeps.
        SessionID digest() const;
    };

    struct User {
        uint64_t permissions = 0;
        int64_t sessionExpiry = 0;
        PasswordHash passwordHash;
        SessionID sessionDigest;
        uint8_t state = Approved;
    };

    // Failed: the server could not read or write the user's file, or the file
    // does not hold a whole, usable record; the cause is logged.
    enum class LoginResult { Ok, NoSuchUser, WrongPassword, Failed };
    enum class SessionCheck { Valid, Invalid, Failed };

    explicit UserDB(std::string directory);

    // Letters, digits, "-" and "_", 1 to maxNameLength characters.
    static bool isUsernameValid(const std::string& name);
    // Why a name is not valid, in words for the user; empty when it is.
    static std::string usernameProblem(const std::string& name);

    // Creates the directory with mode 0700 when it is missing, durably; false
    // (logged) when that fails.
    bool ensureDirectory() const;

    // (success, message for the requesting user). Registration settings
    // apply unless `admin`.
    std::pair<bool, std::string> createUser(const std::string& name, const std::string& password, bool admin);
    // The user's record; false for an invalid name or a missing or
    // unreadable file.
    bool getUserInfo(const std::string& name, User& out);
    // Password log-in. On Ok `out` holds the record after the update and, for
    // an account neither banned nor awaiting approval, a new session has
    // started whose identifier is `session`. An old-format password hash is
    // replaced by a current one. A hash that changes while the password is
    // checked is checked again, at most maxPasswordChecks times in all, then
    // Failed (logged): never WrongPassword for the right password.
    LoginResult startSession(const std::string& name, const std::string& password, User& out, SessionID& session);
    // Session log-in: Valid when the record is in state 1, unexpired, and
    // holds the digest of `session`.
    SessionCheck checkSession(const std::string& name, const SessionID& session, User& out);
    // State 3 to state 0; false for anything else.
    bool approveUser(const std::string& name);

    std::string pathOf(const std::string& name) const;

    static std::array<uint8_t, recordSize> encode(const User& user);
    // Reads up to 312 bytes; missing bytes stay 0. `complete` tells whether
    // the whole record was there.
    static User decode(const uint8_t* data, size_t length, bool& complete);

private:
    // Failed: the file is there but could not be read (logged).
    enum class ReadResult { Ok, Missing, Failed };
    ReadResult readRecord(const std::string& name, User& out, bool& complete) const;
    // With the lock held, the password checked against `user`'s stored hash:
    // starts the session where the state allows and writes the record when
    // anything changed (`changed`: the caller already changed the hash).
    LoginResult grantSession(const std::string& name, User& user, bool changed, User& out, SessionID& session);
    void logDamaged(const std::string& name, const User& seen) const;
    bool writeRecord(const std::string& name, const User& user) const;
    bool exists(const std::string& name) const;

    const std::string directory;
    std::mutex lock;
};
