#pragma once
// The object behind an open inventory or machine window of a player, on both
// sides of the connection. A player owns at most one and updates it first in
// every player update; the player hands it the remote calls of the other side.
#include <cstdint>
#include <string>

class Controller {
public:
    virtual ~Controller() = default;
    virtual void update() {}
    // Runs the command registered under `name` with the argument bytes and
    // answers the call id; an unknown name is ignored.
    virtual void dispatch(uint64_t callId, const std::string& name, const uint8_t* data, uint64_t length) {
        (void)callId, (void)name, (void)data, (void)length;
    }
    // Hands the result bytes to the decoder waiting under the call id; an
    // unknown id is ignored.
    virtual void resolve(uint64_t callId, const uint8_t* data, uint64_t length) {
        (void)callId, (void)data, (void)length;
    }
};
