#include "Net/HandshakeQueue.h"

#include <algorithm>

void HandshakeQueue::enterRing(const PeerAddress& peer, Address& address) {
    // At the back: every address already waiting gets its turn first.
    if (!address.running && address.ready.size() == 1) ring.push_back(peer);
}

void HandshakeQueue::push(const PeerAddress& peer, uint64_t id) {
    Address& address = addresses[peer];
    address.ready.push_back(id);
    ++count;
    enterRing(peer, address);
}

std::optional<HandshakeQueue::Turn> HandshakeQueue::take() {
    if (ring.empty()) return std::nullopt;
    const PeerAddress peer = ring.front();
    ring.pop_front();
    Address& address = addresses[peer];
    Turn turn{peer, address.ready.front()};
    address.ready.pop_front();
    address.running = true;
    --count;
    return turn;
}

void HandshakeQueue::finished(const PeerAddress& peer) {
    auto found = addresses.find(peer);
    if (found == addresses.end()) return;
    Address& address = found->second;
    address.running = false;
    if (!address.ready.empty()) {
        ring.push_back(peer);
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
        ring.erase(std::find(ring.begin(), ring.end(), peer));
        addresses.erase(found);
    }
    return true;
}

void HandshakeQueue::clear() {
    addresses.clear();
    ring.clear();
    count = 0;
}
