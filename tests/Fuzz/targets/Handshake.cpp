// The server's side of a connection's opening: the client's greeting, then
// the log-in or registration request after it. A greeting that decodes
// encodes back to its bytes; a request read whole is what the client's own
// encoder makes of its name and password (or session), cut at their first
// NUL as the server reads them.
#include <cstring>

#include "Fuzz/ByteFeed.h"
#include "Fuzz/FuzzTarget.h"
#include "Net/Greeting.h"

namespace {

using namespace Protocol;

void checkLogin(const uint8_t* data, size_t size) {
    fuzz::ByteFeed feed(data, size);
    LoginRequest request;
    if (readLoginRequest(feed.source(), request) != RequestRead::Ok) return;
    fuzz::check(request.name.find('\0') == std::string::npos && request.password.find('\0') == std::string::npos,
                "a name or password keeps a NUL");
    // No client sends a session log-in without a name (the account would
    // not exist); its form has no room for one.
    if (request.method == LoginMethod::Session && request.name.empty()) return;
    std::string error;
    const Bytes again = request.method == LoginMethod::Session ? encodeSessionLogin(request.name, request.session, error)
                                                               : encodePasswordLogin(request.name, request.password, error);
    fuzz::check(!again.empty(), "a request read whole cannot be written again");
    fuzz::ByteFeed second(again.data(), again.size());
    LoginRequest reread;
    fuzz::check(readLoginRequest(second.source(), reread) == RequestRead::Ok && second.used() == again.size(),
                "a written request does not read back whole");
    fuzz::check(reread.method == request.method && reread.name == request.name &&
                    (request.method == LoginMethod::Session ? reread.session == request.session
                                                            : reread.password == request.password),
                "a request changes on its way through its bytes");
}

void checkRegistration(const uint8_t* data, size_t size) {
    fuzz::ByteFeed feed(data, size);
    std::string name, password;
    if (!readRegistrationRequest(feed.source(), name, password)) return;
    std::string error;
    const Bytes again = encodeRegistration(name, password, error);
    fuzz::check(!again.empty(), "a registration read whole cannot be written again");
    fuzz::ByteFeed second(again.data(), again.size());
    std::string name2, password2;
    fuzz::check(readRegistrationRequest(second.source(), name2, password2) && name2 == name && password2 == password,
                "a registration changes on its way through its bytes");
}

void run(const uint8_t* data, size_t size) {
    if (size < Greeting::byteSize) return;
    if (const std::optional<Greeting> greeting = Greeting::decode(data)) {
        const auto again = greeting->encode();
        fuzz::check(std::memcmp(again.data(), data, Greeting::byteSize) == 0, "a greeting changes when encoded again");
    }
    // Whatever the greeting said, both readers take the rest.
    checkLogin(data + Greeting::byteSize, size - Greeting::byteSize);
    checkRegistration(data + Greeting::byteSize, size - Greeting::byteSize);
}

Bytes after(GreetingKind kind, const Bytes& request) {
    const auto greeting = Greeting{Version{1, 0, 0}, uint8_t(kind)}.encode();
    Bytes out = request;
    out.insert(out.begin(), greeting.begin(), greeting.end());
    return out;
}

std::vector<Bytes> seeds() {
    std::string error;
    UserDB::SessionID session;
    for (size_t i = 0; i < session.bytes.size(); ++i) session.bytes[i] = uint8_t(i * 7);
    return {
        after(GreetingKind::Info, {}),
        after(GreetingKind::Login, encodePasswordLogin("alice", "correct horse", error)),
        after(GreetingKind::Login, encodeSessionLogin("bob", session, error)),
        after(GreetingKind::Register, encodeRegistration("carol", "pw", error)),
        after(GreetingKind::Login, {2, 3, 9, 'a'}),  // a name longer than the request
    };
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
