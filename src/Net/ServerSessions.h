#pragma once
// The client's saved servers: host, user name and the session identifier the
// server handed out, most recently used first, kept in "servers.dat" in the
// working directory (mode 0600: the identifiers log in like passwords).
// File: i32 count, then per entry host, NUL, user, NUL, 32 identifier bytes.
#include <string>
#include <vector>

#include "Core/Serial.h"
#include "Net/UserDB.h"

struct ServerSession {
    std::string host;
    std::string user;
    UserDB::SessionID id;

    // Host and user; the identifier is not compared.
    bool operator==(const ServerSession& other) const { return host == other.host && user == other.user; }
    // "user@host".
    explicit operator std::string() const;
};

// Loads "servers.dat"; a missing or undecodable file leaves the table empty.
void initServerSessionTable();
std::vector<ServerSession> getServerSessions();
// Records a log-in: updates or appends the entry, exchanges it with the
// first one and rewrites the file. Any thread.
void setServerSession(const std::string& host, const std::string& user, const UserDB::SessionID& id);
// 32 zero bytes when there is none.
UserDB::SessionID getLastKnownSessionID(const std::string& host, const std::string& user);

// The table's file form, and its reading (false when any entry fails).
Bytes encodeServerSessions(const std::vector<ServerSession>& sessions);
bool decodeServerSessions(const uint8_t* data, uint64_t length, std::vector<ServerSession>& sessions);
