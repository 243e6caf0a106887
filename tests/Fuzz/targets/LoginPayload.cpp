// What a client reads from a server after the "logged in" reply: the
// session, the player's id and state, the block names and the time of day,
// each length within its cap. A payload read whole is written back to the
// same bytes by the server's encoder.
#include "Fuzz/ByteFeed.h"
#include "Fuzz/FuzzTarget.h"
#include "Net/Greeting.h"

namespace {

using namespace Protocol;

void run(const uint8_t* data, size_t size) {
    fuzz::ByteFeed feed(data, size);
    LoginPayload payload;
    if (!readLoginPayload(feed.source(), payload)) return;
    fuzz::check(payload.playerState.size() <= LoginPayload::maxStateLength &&
                    payload.blockNames.size() <= LoginPayload::maxBlockNames,
                "a payload beyond its caps was taken");
    const Bytes again = encodeLoginPayload(payload);
    fuzz::check(again == Bytes(data, data + feed.used()), "a log-in payload changes on its way through its bytes");
}

std::vector<Bytes> seeds() {
    LoginPayload payload;
    payload.session.bytes.fill(9);
    payload.playerId = 77;
    payload.playerState = Bytes(120, 3);
    payload.blockNames = {"main:air", "main:stone", "main:dirt", "main:copperWire"};
    payload.timeOfDay = 43200;
    LoginPayload empty;
    Bytes oversized = encodeLoginPayload(empty);
    oversized[43] = 0xff;  // a state length beyond the cap
    return {encodeLoginPayload(payload), encodeLoginPayload(empty), oversized};
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
