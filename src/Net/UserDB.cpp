#include "Net/UserDB.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/LogText.h"
#include "Core/SHA256.h"
#include "Core/Serial.h"
#include "Core/Settings.h"
#include "Net/SecureRandom.h"

namespace {

constexpr size_t hashAt = 16, sessionAt = 272, stateAt = 304;

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int64_t now() { return int64_t(std::time(nullptr)); }

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

UserDB::SessionID UserDB::SessionID::generate() {
    SessionID id;
    fillSecureRandom(id.bytes.data(), id.bytes.size());
    return id;
}

bool UserDB::SessionID::operator==(const SessionID& other) const {
    return constantTimeEqual(bytes.data(), other.bytes.data(), bytes.size());
}

UserDB::SessionID UserDB::SessionID::digest() const {
    SessionID result;
    result.bytes = SHA256::of(bytes.data(), bytes.size());
    return result;
}

UserDB::UserDB(std::string dir) : directory(std::move(dir)) {}

std::string UserDB::usernameProblem(const std::string& name) {
    if (name.empty()) return "The username cannot be empty.";
    for (char c : name) {
        if (!isNameCharacter(c)) return "This username contains illegal characters! Only digits, letters, and -_ allowed.";
    }
    if (name.size() > maxNameLength) return formatString("This username is too long! At most $+ characters allowed.", maxNameLength);
    return "";
}

bool UserDB::isUsernameValid(const std::string& name) { return usernameProblem(name).empty(); }

bool UserDB::ensureDirectory() const {
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) return true;
    std::filesystem::path path(directory);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    return ::mkdir(directory.c_str(), 0700) == 0 || std::filesystem::is_directory(directory, error);
}

std::string UserDB::pathOf(const std::string& name) const { return formatString("$+/$+.usr", directory, name); }

std::array<uint8_t, UserDB::recordSize> UserDB::encode(const User& user) {
    std::array<uint8_t, recordSize> record{};
    Bytes head = serialize(user.permissions, user.sessionExpiry);
    std::memcpy(record.data(), head.data(), head.size());
    std::memcpy(record.data() + hashAt, user.passwordHash.bytes.data(), PasswordHash::byteSize);
    std::memcpy(record.data() + sessionAt, user.sessionDigest.bytes.data(), 32);
    record[stateAt] = user.state;
    return record;
}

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

UserDB::ReadResult UserDB::readRecord(const std::string& name, User& out, bool& complete) const {
    std::ifstream in(pathOf(name), std::ios::binary);
    if (!in) return ReadResult::Missing;
    uint8_t buffer[recordSize];
    in.read(reinterpret_cast<char*>(buffer), recordSize);
    out = decode(buffer, size_t(in.gcount()), complete);
    return ReadResult::Ok;
}

bool UserDB::writeRecord(const std::string& name, const User& user) const {
    const std::string path = pathOf(name), temporary = path + ".tmp";
    const std::array<uint8_t, recordSize> record = encode(user);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0 && writeAll(fd, record.data(), record.size()) && ::fsync(fd) == 0;
    if (fd >= 0) written = (::close(fd) == 0) && written;
    if (written) written = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        Log::error(formatString("Could not write the user file '$+'", path));
    }
    return written;
}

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
        user.permissions = ~uint64_t(0);
        message = "Created the admin account.";
    } else if (settings.autoApproveRegisterRequests) {
        message = "Account created and automatically approved. You can now log in.";
    } else {
        user.state = AwaitingApproval;
        message = "Account created. An admin will now have to approve it before you can log in.";
    }
    user.passwordHash.set(password);  // slow: outside the lock
    std::lock_guard guard(lock);
    // Another registration may have taken the name meanwhile.
    if (exists(name)) return {false, "This username is already taken."};
    if (!ensureDirectory() || !writeRecord(name, user)) return {false, "The server could not save the account."};
    return {true, message};
}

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
        if (readRecord(name, seen, complete) != ReadResult::Ok) return LoginResult::NoSuchUser;
    }
    PasswordHash::Check check = complete ? seen.passwordHash.check(password) : PasswordHash::Check::Unusable;
    if (check == PasswordHash::Check::Unusable) {
        Log::error(formatString("The user file '$+' is damaged (short, or a password hash of type $+); log-in refused",
                                escapeForLog(pathOf(name)), int(seen.passwordHash.type())));
        return LoginResult::Damaged;
    }
    if (check == PasswordHash::Check::Mismatch) return LoginResult::WrongPassword;
    PasswordHash upgraded;
    const bool upgrade = !seen.passwordHash.isCurrent();
    if (upgrade) upgraded.set(password);

    std::lock_guard guard(lock);
    User user;
    if (readRecord(name, user, complete) != ReadResult::Ok) return LoginResult::NoSuchUser;
    // The password was checked against this hash; a change meanwhile decides anew.
    if (user.passwordHash.bytes != seen.passwordHash.bytes) return LoginResult::WrongPassword;
    bool changed = false;
    if (upgrade) {
        user.passwordHash = upgraded;
        changed = true;
    }
    if (user.state != Banned && user.state != AwaitingApproval) {
        session = SessionID::generate();
        user.state = SessionActive;
        user.sessionExpiry = now() + sessionSeconds;
        user.sessionDigest = session.digest();
        changed = true;
    }
    if (changed && !writeRecord(name, user)) return LoginResult::Damaged;
    out = user;
    return LoginResult::Ok;
}

bool UserDB::checkSession(const std::string& name, const SessionID& session, User& out) {
    User user;
    if (!getUserInfo(name, user)) return false;
    const bool matches = user.sessionDigest == session.digest();
    if (user.state != SessionActive || user.sessionExpiry < now() || !matches) return false;
    out = user;
    return true;
}

bool UserDB::approveUser(const std::string& name) {
    if (!isUsernameValid(name)) return false;
    std::lock_guard guard(lock);
    User user;
    bool complete = false;
    if (readRecord(name, user, complete) != ReadResult::Ok || user.state != AwaitingApproval) return false;
    user.state = Approved;
    return writeRecord(name, user);
}
