/*
 * Keeps user accounts as one fixed-size record file per valid name in one directory: permissions
 * and session expiry serialized in the first 16 bytes, the password hash at hashAt, the digest of
 * the current session ID at sessionAt and a state byte at stateAt. Reads decode whatever bytes a
 * file holds and flag short files as incomplete; writes replace the whole record through
 * writeFileDurably. The mutex `lock` guards each read or read-then-write of a record, while slow
 * password hashing and checking run outside it, followed by a re-read under the lock. startSession
 * checks a password, upgrades an old-format hash and has grantSession store a new session's
 * digest; checkSession later matches a presented session ID against that digest.
 */
#include "Net/UserDB.h"

#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "Core/DurableFile.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/LogText.h"
#include "Core/SHA256.h"
#include "Core/Serial.h"
#include "Core/Settings.h"
#include "Net/SecureRandom.h"

namespace {

// Byte offsets in a record: the serialized head ends at hashAt, and the 32-byte session digest
// runs from 272 up to the state byte (272 + 32 = 304).
constexpr size_t hashAt = 16, sessionAt = 272, stateAt = 304;

// Names become file names in pathOf, so only ASCII letters, digits, '-' and '_' pass: no '/' or
// '.' can reach the path.
bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Seconds of wall-clock time; sessionExpiry is stored and compared in this unit.
int64_t now() { return int64_t(std::time(nullptr)); }

}  // namespace

UserDB::SessionID UserDB::SessionID::generate() {
    SessionID id;
    fillSecureRandom(id.bytes.data(), id.bytes.size());
    return id;
}

// Compares through constantTimeEqual over all bytes, not with an early exit at the first
// difference.
bool UserDB::SessionID::operator==(const SessionID& other) const {
    return constantTimeEqual(bytes.data(), other.bytes.data(), bytes.size());
}

// Only this SHA-256 digest of an ID goes into the record, so the file holds no session ID a client
// could present.
UserDB::SessionID UserDB::SessionID::digest() const {
    SessionID result;
    result.bytes = SHA256::of(bytes.data(), bytes.size());
    return result;
}

UserDB::UserDB(std::string dir) : directory(std::move(dir)) {}

// Characters are checked before length, so a long name with a bad character gets the character
// message; an empty result means the name is acceptable.
std::string UserDB::usernameProblem(const std::string& name) {
    if (name.empty()) return "The username cannot be empty.";
    for (char c : name) {
        if (!isNameCharacter(c)) return "This username contains illegal characters! Only digits, letters, and -_ allowed.";
    }
    if (name.size() > maxNameLength) return formatString("This username is too long! At most $+ characters allowed.", maxNameLength);
    return "";
}

bool UserDB::isUsernameValid(const std::string& name) { return usernameProblem(name).empty(); }

// The parent is created first with the default mode, then the directory itself with 0700; a
// failure is logged and gives false.
bool UserDB::ensureDirectory() const {
    std::string problem = createDirectoriesDurably(parentDirectoryOf(directory));
    if (problem.empty()) problem = createDirectoriesDurably(directory, 0700);
    if (!problem.empty()) Log::error(formatString("Could not create the user database: $+", problem));
    return problem.empty();
}

std::string UserDB::pathOf(const std::string& name) const { return formatString("$+/$+.usr", directory, name); }

// The array starts zeroed, so any bytes between the fields stay zero in every written record.
std::array<uint8_t, UserDB::recordSize> UserDB::encode(const User& user) {
    std::array<uint8_t, recordSize> record{};
    Bytes head = serialize(user.permissions, user.sessionExpiry);
    std::memcpy(record.data(), head.data(), head.size());
    std::memcpy(record.data() + hashAt, user.passwordHash.bytes.data(), PasswordHash::byteSize);
    std::memcpy(record.data() + sessionAt, user.sessionDigest.bytes.data(), 32);
    record[stateAt] = user.state;
    return record;
}

// Input shorter than recordSize leaves the missing bytes zero and sets complete to false; a
// 100-byte file, for example, yields the head and part of the hash with the rest zero.
UserDB::User UserDB::decode(const uint8_t* data, size_t length, bool& complete) {
    std::array<uint8_t, recordSize> record{};
    std::memcpy(record.data(), data, std::min(length, recordSize));
    complete = length >= recordSize;
    User user;
    deserialize(record.data(), 16, user.permissions, user.sessionExpiry);
    std::memcpy(user.passwordHash.bytes.data(), record.data() + hashAt, PasswordHash::byteSize);
    std::memcpy(user.sessionDigest.bytes.data(), record.data() + sessionAt, 32);
    user.state = record[stateAt];
    return user;
}

bool UserDB::exists(const std::string& name) const {
    std::error_code error;
    return std::filesystem::exists(pathOf(name), error);
}

// Only an open that fails with ENOENT counts as Missing; any other open or read error is logged
// and gives Failed. Reading stops at end of file or at recordSize bytes, retrying reads cut short
// by EINTR, so bytes beyond the record are ignored.
UserDB::ReadResult UserDB::readRecord(const std::string& name, User& out, bool& complete) const {
    const std::string path = pathOf(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return ReadResult::Missing;
    uint8_t buffer[recordSize];
    size_t length = 0;
    int error = fd < 0 ? errno : 0;
    while (error == 0 && length < recordSize) {
        ssize_t n = ::read(fd, buffer + length, recordSize - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        length += size_t(n);
    }
    if (fd >= 0) ::close(fd);
    if (error != 0) {
        Log::error(formatString("Could not read the user file '$+': $+", escapeForLog(path), std::strerror(error)));
        return ReadResult::Failed;
    }
    out = decode(buffer, length, complete);
    return ReadResult::Ok;
}

// Returns true once the record is in place, even when durability could not be confirmed.
bool UserDB::writeRecord(const std::string& name, const User& user) const {
    const std::array<uint8_t, recordSize> record = encode(user);
    const DurableWrite written = writeFileDurably(pathOf(name), record.data(), record.size(), 0600);
    if (!written.written()) {
        Log::error(formatString("Could not save the user file of '$+': $+", name, written.problem));
    } else if (!written.durable()) {
        // The record is in place and is what every later read sees.
        Log::error(formatString("The user file of '$+' is saved, but not known to be durable: $+", name,
                                written.problem));
    }
    return written.written();
}

void UserDB::logDamaged(const std::string& name, const User& seen) const {
    Log::error(formatString("The user file '$+' is damaged (short, or a password hash of type $+); log-in refused",
                            escapeForLog(pathOf(name)), int(seen.passwordHash.type())));
}

// The name is checked first, then the registration setting, which admin creation bypasses.
std::pair<bool, std::string> UserDB::createUser(const std::string& name, const std::string& password, bool admin) {
    if (std::string problem = usernameProblem(name); !problem.empty()) return {false, problem};
    if (!admin && !settings.allowRegisterRequests) {
        return {false, "This server is not accepting new accounts at the moment."};
    }
    {
        std::lock_guard guard(lock);
        if (exists(name)) return {false, "This username is already taken."};
    }
    User user;
    std::string message;
    if (admin) {
        // Every permission bit set.
        user.permissions = ~uint64_t(0);
        message = "Created the admin account.";
    } else if (settings.autoApproveRegisterRequests) {
        message = "Account created and automatically approved. You can now log in.";
    } else {
        user.state = AwaitingApproval;
        message = "Account created. An admin will now have to approve it before you can log in.";
    }
    // The name is checked again after this, under the lock, since hashing happens outside it.
    user.passwordHash.set(password);  // slow: outside the lock
    std::lock_guard guard(lock);
    // Another registration may have taken the name meanwhile.
    if (exists(name)) return {false, "This username is already taken."};
    if (!ensureDirectory() || !writeRecord(name, user)) return {false, "The server could not save the account."};
    return {true, message};
}

// Any readable record gives true here, complete or not.
bool UserDB::getUserInfo(const std::string& name, User& out) {
    if (!isUsernameValid(name)) return false;
    std::lock_guard guard(lock);
    bool complete = false;
    return readRecord(name, out, complete) == ReadResult::Ok;
}

UserDB::LoginResult UserDB::startSession(const std::string& name, const std::string& password, User& out,
                                         SessionID& session) {
    if (!isUsernameValid(name)) return LoginResult::NoSuchUser;
    User seen;
    bool complete = false;
    {
        std::lock_guard guard(lock);
        const ReadResult read = readRecord(name, seen, complete);
        if (read != ReadResult::Ok) return read == ReadResult::Missing ? LoginResult::NoSuchUser : LoginResult::Failed;
    }
    // The check runs outside the lock, so the stored hash may change
    // meanwhile: a concurrent log-in replaces an old-format hash, or the
    // password is changed. The password is then checked against the hash
    // stored now; a hash that keeps changing fails the log-in instead of
    // calling the password wrong.
    for (int checks = 1;; ++checks) {
        // An incomplete record is treated like an unusable hash: logged as damaged and refused.
        const PasswordHash::Check check =
            complete ? seen.passwordHash.check(password) : PasswordHash::Check::Unusable;
        if (check == PasswordHash::Check::Unusable) {
            logDamaged(name, seen);
            return LoginResult::Failed;
        }
        if (check == PasswordHash::Check::Mismatch) return LoginResult::WrongPassword;
        PasswordHash upgraded;
        // The replacement hash is computed before taking the lock, since hashing is slow.
        const bool upgrade = !seen.passwordHash.isCurrent();
        if (upgrade) upgraded.set(password);

        std::lock_guard guard(lock);
        User user;
        // This also refreshes complete for the next round's check.
        const ReadResult read = readRecord(name, user, complete);
        if (read != ReadResult::Ok) return read == ReadResult::Missing ? LoginResult::NoSuchUser : LoginResult::Failed;
        // Equal bytes mean the hash just checked is still the stored one, so the result holds for
        // the current record.
        if (user.passwordHash.bytes == seen.passwordHash.bytes) {
            if (upgrade) user.passwordHash = upgraded;
            return grantSession(name, user, upgrade, out, session);
        }
        // After maxPasswordChecks rounds that each saw a different stored hash, the log-in fails
        // rather than reporting a wrong password.
        if (checks == maxPasswordChecks) {
            Log::error(formatString("The password hash of '$+' changed during each of $+ checks; log-in refused", name,
                                    maxPasswordChecks));
            return LoginResult::Failed;
        }
        // The next round checks the password against the newly stored hash.
        seen = user;
    }
}

// Runs with `lock` held by startSession. A Banned or AwaitingApproval user gets no session yet
// still returns Ok with `out` filled, so callers must look at out.state; the record is written
// only if a session was granted or the hash was upgraded.
UserDB::LoginResult UserDB::grantSession(const std::string& name, User& user, bool changed, User& out,
                                         SessionID& session) {
    if (user.state != Banned && user.state != AwaitingApproval) {
        session = SessionID::generate();
        user.state = SessionActive;
        user.sessionExpiry = now() + sessionSeconds;
        user.sessionDigest = session.digest();
        changed = true;
    }
    if (changed && !writeRecord(name, user)) return LoginResult::Failed;
    out = user;
    return LoginResult::Ok;
}

// The record is read under the lock but compared outside it; an expiry equal to now still counts
// as valid.
UserDB::SessionCheck UserDB::checkSession(const std::string& name, const SessionID& session, User& out) {
    if (!isUsernameValid(name)) return SessionCheck::Invalid;
    User user;
    bool complete = false;
    {
        std::lock_guard guard(lock);
        const ReadResult read = readRecord(name, user, complete);
        if (read != ReadResult::Ok) return read == ReadResult::Missing ? SessionCheck::Invalid : SessionCheck::Failed;
    }
    if (!complete) {
        logDamaged(name, user);
        return SessionCheck::Failed;
    }
    const bool matches = user.sessionDigest == session.digest();
    if (user.state != SessionActive || user.sessionExpiry < now() || !matches) return SessionCheck::Invalid;
    out = user;
    return SessionCheck::Valid;
}

// Only a record in AwaitingApproval changes, to Approved; any other state or a read failure gives
// false.
bool UserDB::approveUser(const std::string& name) {
    if (!isUsernameValid(name)) return false;
    std::lock_guard guard(lock);
    User user;
    bool complete = false;
    if (readRecord(name, user, complete) != ReadResult::Ok || user.state != AwaitingApproval) return false;
    user.state = Approved;
    return writeRecord(name, user);
}
