/*
 * Keeps the client's saved log-ins in one table behind one mutex and mirrors it to "servers.dat".
 * initServerSessionTable fills the table from the file, getServerSessions and
 * getLastKnownSessionID read it, and setServerSession changes it and rewrites the file before
 * letting go of the lock, so two saves cannot interleave. The encode and decode functions give the
 * file form.
 */
#include "Net/ServerSessions.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>


#include "Core/DurableFile.h"
#include "Core/Format.h"
#include "Core/Log.h"

namespace {

const char* const fileName = "servers.dat";
std::vector<ServerSession> sessions;
// Guards sessions; every public function takes it, and flushSessions expects it held.
std::mutex mutex;

// Rewrites the whole file from the table; a failure is only logged, and the in-memory table stays
// as it is.
void flushSessions() {
    const DurableWrite written = writeFileDurably(fileName, encodeServerSessions(sessions), 0600);
    if (!written.written()) {
        Log::error(formatString("Could not save the log-in sessions: $+", written.problem));
    } else if (!written.durable()) {
        Log::error(formatString("The log-in sessions are saved, but not known to be durable: $+", written.problem));
    }
}

}  // namespace

ServerSession::operator std::string() const { return formatString("$+@$+", user, host); }

Bytes encodeServerSessions(const std::vector<ServerSession>& table) {
    Bytes out = serialize(int32_t(table.size()));
    for (const ServerSession& session : table) {
        serializeInto(out, session.host, session.user);
        out.insert(out.end(), session.id.bytes.begin(), session.id.bytes.end());
    }
    return out;
}

// Decodes into a scratch vector and assigns the table only when every entry decoded, so a
// truncated file leaves the caller's table untouched. One entry with host "a" and user "b" takes 4
// count bytes, 2, 2 and 32 identifier bytes: 40 in all.
bool decodeServerSessions(const uint8_t* data, uint64_t length, std::vector<ServerSession>& table) {
    int32_t count = 0;
    if (length < 4 || deserialize(data, length, count) == 0 || count < 0) return false;
    std::vector<ServerSession> decoded;
    uint64_t at = 4;
    for (int32_t i = 0; i < count; ++i) {
        ServerSession session;
        uint64_t n = serial::decodeOne(data + at, length - at, session.host);
        // The host's NUL must be followed by at least one byte.
        if (n == 0 || at + n >= length) return false;
        at += n;
        n = serial::decodeOne(data + at, length - at, session.user);
        // The user's string must leave room for the 32 identifier bytes copied below.
        if (n == 0 || length - at - n < 32) return false;
        at += n;
        std::memcpy(session.id.bytes.data(), data + at, 32);
        at += 32;
        decoded.push_back(std::move(session));
    }
    table = std::move(decoded);
    return true;
}

void initServerSessionTable() {
    std::lock_guard guard(mutex);
    sessions.clear();
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        Log::info("Failed to open `servers.dat`, assuming server list empty.");
        return;
    }
    Bytes content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<ServerSession> loaded;
    if (decodeServerSessions(content.data(), content.size(), loaded)) sessions = std::move(loaded);
}

std::vector<ServerSession> getServerSessions() {
    std::lock_guard guard(mutex);
    return sessions;
}

void setServerSession(const std::string& host, const std::string& user, const UserDB::SessionID& id) {
    std::lock_guard guard(mutex);
    size_t index = 0;
    while (index < sessions.size() && !(sessions[index].host == host && sessions[index].user == user)) ++index;
    if (index == sessions.size()) {
        sessions.push_back({host, user, id});
    } else {
        sessions[index].id = id;
    }
    // An exchange, not a rotation: with [A, B, C], a log-in to C gives [C, B, A].
    std::swap(sessions[index], sessions[0]);
    flushSessions();
}

UserDB::SessionID getLastKnownSessionID(const std::string& host, const std::string& user) {
    std::lock_guard guard(mutex);
    for (const ServerSession& session : sessions) {
        if (session.host == host && session.user == user) return session.id;
    }
    // No entry for the pair: a value-initialized identifier.
    return {};
}
