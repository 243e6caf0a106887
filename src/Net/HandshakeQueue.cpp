#include "Net/HandshakeQueue.h"

#include <algorithm>

void HandshakeQueue::forgive(NetClock::time_point now) {
    while (!forgiving.empty() && (forgiving.front().first <= now || suspects.size() > maxSuspects)) {
        auto found = suspects.find(forgiving.front().second);
        // Only the latest mark of an address forgives it.
        if (found != suspects.end() && found->second == forgiving.front().first) suspects.erase(found);
        forgiving.pop_front();
    }
}

bool HandshakeQueue::isSuspect(const PeerAddress& peer, NetClock::time_point now) {
    forgive(now);
    return suspects.count(peer) != 0;
}

void HandshakeQueue::enterRing(const PeerAddress& peer, NetClock::time_point now) {
    // At the back: every address already waiting gets its turn first.
    (isSuspect(peer, now) ? suspectRing : ring).push_back(peer);
}

void HandshakeQueue::push(const PeerAddress& peer, uint64_t id, NetClock::time_point now) {
    Address& address = addresses[peer];
    address.ready.push_back(id);
    ++count;
    if (!address.running && address.ready.size() == 1) enterRing(peer, now);
}

std::optional<HandshakeQueue::Turn> HandshakeQueue::take(bool suspectsToo) {
    const bool suspect = ring.empty();
    if (suspect && !suspectsToo) return std::nullopt;
    std::deque<PeerAddress>& from = suspect ? suspectRing : ring;
    if (from.empty()) return std::nullopt;
    const PeerAddress peer = from.front();
    from.pop_front();
    Address& address = addresses[peer];
    Turn turn{peer, address.ready.front(), suspect};
    address.ready.pop_front();
    address.running = true;
    --count;
    return turn;
}

void HandshakeQueue::markSuspect(const PeerAddress& peer, NetClock::time_point now) {
    const NetClock::time_point until = now + suspectFor;
    suspects[peer] = until;
    forgiving.emplace_back(until, peer);
    forgive(now);
}

void HandshakeQueue::finished(const PeerAddress& peer, bool hashedInVain, NetClock::time_point now) {
    if (hashedInVain) markSuspect(peer, now);
    auto found = addresses.find(peer);
    if (found == addresses.end()) return;
    Address& address = found->second;
    address.running = false;
    if (!address.ready.empty()) {
        enterRing(peer, now);
    } else {
        addresses.erase(found);
    }
}

bool HandshakeQueue::remove(const PeerAddress& peer, uint64_t id) {
    auto found = addresses.find(peer);
    if (found == addresses.end()) return false;
    Address& address = found->second;
    auto at = std::find(address.ready.begin(), address.ready.end(), id);
    if (at == address.ready.end()) return false;
    address.ready.erase(at);
    --count;
    if (address.ready.empty() && !address.running) {
        for (std::deque<PeerAddress>* queued : {&ring, &suspectRing}) {
            auto inRing = std::find(queued->begin(), queued->end(), peer);
            if (inRing != queued->end()) queued->erase(inRing);
        }
        addresses.erase(found);
    }
    return true;
}

void HandshakeQueue::clear() {
    addresses.clear();
    ring.clear();
    suspectRing.clear();
    count = 0;
}
