#pragma once
// The client's ways of logging in: by password, or by a session identifier
// saved from an earlier log-in. Each writes its request after the log-in
// greeting.
#include <memory>
#include <string>

#include "Core/Serial.h"
#include "Net/Socket.h"
#include "Net/UserDB.h"

class Authenticator {
public:
    virtual ~Authenticator() = default;
    // Writes the request; false at the first failed write, or when the
    // name and secret are too long for the request's one-byte lengths.
    virtual bool sendGreetingPayload(SocketHandle socket);
    virtual std::string getUserName() const = 0;
    // The request bytes; empty with `error` set when they cannot be built.
    virtual Bytes request(std::string& error) const = 0;
};

class PasswordAuthenticator : public Authenticator {
public:
    PasswordAuthenticator(std::string user, std::string password)
        : user(std::move(user)), password(std::move(password)) {}
    std::string getUserName() const override { return user; }
    Bytes request(std::string& error) const override;

private:
    std::string user;
    std::string password;
};

class SessionAuthenticator : public Authenticator {
public:
    SessionAuthenticator(std::string user, UserDB::SessionID id) : user(std::move(user)), id(id) {}
    std::string getUserName() const override { return user; }
    Bytes request(std::string& error) const override;

private:
    std::string user;
    UserDB::SessionID id;
};
