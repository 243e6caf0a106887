#pragma once
// The object behind an open inventory or machine window of a player, on both
// sides of the connection. A player owns at most one and updates it first in
// every player update; the player hands it the remote calls of the other side.
//
// The copy in a local world (the server's, or the single player's) is the
// authoritative one: it is bound to the machine, carries out every change and
// pushes the machine's state. The copy in a client's remote world mirrors
// that state and forwards the player's clicks. In a single-player world one
// object plays both roles, and everything it sends comes back to it before
// the send returns.
//
// The two copies talk through named, typed commands (Command): calling one
// sends a controller call (player message 6: u64 call id, the full name,
// 0x00, the arguments); the receiver runs the command's handler and answers
// with a controller return (message 7: u64 call id, the result), which
// resolves the caller's Promise. Malformed calls and returns, unknown names
// and unknown call ids are dropped without a reply.
//
// Everything runs on the thread that runs the player's world; nothing locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "Controller/CommandBytes.h"
#include "Core/Serial.h"

class Player;

class Controller {
public:
    template <typename R>
    class Promise {
    public:
        // Replaces the callback; runs it at once when the result is already
        // here. A callback runs at most once.
        void then(std::function<void(R)> next) {
            callback = std::move(next);
            if (resolved) runCallback();
        }
        void resolve(R result) {
            value = std::move(result);
            resolved = true;
            runCallback();
        }

        R value{};
        bool resolved = false;

    private:
        void runCallback() {
            if (ran || !callback) return;
            ran = true;
            auto run = std::move(callback);
            callback = nullptr;
            run(value);
        }

        std::function<void(R)> callback;
        bool ran = false;
    };

    // A member of its controller: it registers its dispatcher under its name
    // and must stay where it was constructed. A copy keeps owner, name and
    // handler and sends as the original (a switch may hold one as its
    // callback); only the original receives.
    template <typename R, typename... Args>
    class Command {
    public:
        Command(Controller* owner, std::string name, std::function<R(Args...)> handler)
            : owner(owner), name(std::move(name)), handler(std::move(handler)) {
            owner->commands[this->name] = [this](uint64_t callId, const uint8_t* data, uint64_t size) {
                dispatch(callId, data, size);
            };
        }
        Command(const Command&) = default;
        Command& operator=(const Command&) = delete;

        // Sends a call and returns the promise of its result. The pending
        // entry is stored before the send, since in a single-player world
        // the whole exchange happens inside it.
        std::shared_ptr<Promise<R>> operator()(Args... args) const {
            auto promise = std::make_shared<Promise<R>>();
            const uint64_t callId = owner->nextCallId++;
            owner->pendingReturns[callId] = [promise](const uint8_t* data, uint64_t size) {
                R result{};
                if (commandBytes::decodeResult(data, size, result)) promise->resolve(std::move(result));
            };
            owner->remoteCall(encodeCall(callId, args...));
            return promise;
        }

        // Sends a call whose answer nobody waits for: no pending entry is
        // kept, and the answer, when it comes, is dropped as unknown.
        void send(Args... args) const {
            const uint64_t callId = owner->nextCallId++;
            owner->remoteCall(encodeCall(callId, args...));
        }

        // Runs the handler on received argument bytes and answers; bytes that
        // do not decode drop the call without an answer.
        void dispatch(uint64_t callId, const uint8_t* data, uint64_t size) {
            std::tuple<std::decay_t<Args>...> arguments;
            if (!commandBytes::decodeArguments(data, size, arguments)) return;
            R result = std::apply(handler, std::move(arguments));
            Bytes payload = serialize(callId);
            serializeInto(payload, result);
            owner->remoteReturn(payload);
        }

        const std::string& getName() const { return name; }

    private:
        Bytes encodeCall(uint64_t callId, const Args&... args) const {
            Bytes payload = serialize(callId, name);
            serializeInto(payload, args...);
            return payload;
        }

        Controller* owner;
        std::string name;
        std::function<R(Args...)> handler;
    };

    explicit Controller(Player* player) : player(player) {}
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    virtual ~Controller() = default;

    // Once per tick, first in the owning player's update, on every side.
    virtual void update() {}
    // While true the window must stay open (a stack on the cursor, a click
    // in flight).
    virtual bool isBusy() { return false; }

    // Runs the command registered under `name` with the argument bytes and
    // answers the call id; an unknown name is ignored.
    virtual void dispatch(uint64_t callId, const std::string& name, const uint8_t* data, uint64_t size);
    // Hands the result bytes to the decoder waiting under the call id and
    // forgets it; an unknown id is ignored.
    virtual void resolve(uint64_t callId, const uint8_t* data, uint64_t size);

    // Set on the authoritative side when the window must end (its machine
    // left the world, the player walked away); the owning player closes it
    // after this controller's update.
    bool isCloseRequested() const { return closeRequested; }
    // Expires when this controller is destroyed: a window built for it tells
    // by this that it must neither draw nor send any more.
    std::weak_ptr<const void> lifeToken() const { return alive; }
    size_t pendingCount() const { return pendingReturns.size(); }

    Player* const player;

protected:
    void requestClose() { closeRequested = true; }
    // Whether the owning player's world is the authoritative one.
    bool isAuthoritative() const;

private:
    void remoteCall(const Bytes& payload);
    void remoteReturn(const Bytes& payload);

    std::unordered_map<uint64_t, std::function<void(const uint8_t*, uint64_t)>> pendingReturns;
    uint64_t nextCallId = 1;
    std::unordered_map<std::string, std::function<void(uint64_t, const uint8_t*, uint64_t)>> commands;
    bool closeRequested = false;
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
};
