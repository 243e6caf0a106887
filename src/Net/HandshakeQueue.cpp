#include "Net/HandshakeQueue.h"

#include <algorithm>

void HandshakeQueue::forgive(NetClock::time_point now) {
    while (!forgiving.empty() && (forgiving.front().first <= now || suspects.size() > maxSuspects)) {
        auto found = suspects.find(forgiving.front().second);
        // Only the latest mark of a source forgives it.
        if (found != suspects.end() && found->second == forgiving.front().first) suspects.erase(found);
        forgiving.pop_front();
    }
}

bool HandshakeQueue::isSuspect(const PeerAddress& source, NetClock::time_point now) {
    forgive(now);
    return suspects.count(source) != 0;
}

void HandshakeQueue::enterRound(const PeerAddress& source, Source& entry, NetClock::time_point now) {
    // At the back: every source already waiting gets its turn first.
    entry.round = isSuspect(source, now) ? &suspectRing : &ring;
    entry.inRound = entry.round->insert(entry.round->end(), source);
}

void HandshakeQueue::leaveRound(Source& entry) {
    if (entry.round == nullptr) return;
    entry.round->erase(entry.inRound);
    entry.round = nullptr;
}

void HandshakeQueue::push(const PeerAddress& peer, uint64_t id, NetClock::time_point now) {
    const PeerAddress source = sourceOf(peer);
    Source& entry = sources[source];
    auto [at, added] = entry.addresses.try_emplace(peer);
    if (added) at->second.inTurns = entry.turns.insert(entry.turns.end(), peer);
    at->second.ready.push_back(id);
    ++entry.waiting;
    ++count;
    if (!entry.running && entry.round == nullptr) enterRound(source, entry, now);
}

std::optional<HandshakeQueue::Turn> HandshakeQueue::take(bool suspectsToo) {
    const bool suspect = ring.empty();
    if (suspect && !suspectsToo) return std::nullopt;
    Ring& from = suspect ? suspectRing : ring;
    if (from.empty()) return std::nullopt;
    Source& entry = sources.at(from.front());
    leaveRound(entry);
    // The source's addresses take turns within its own.
    const PeerAddress peer = entry.turns.front();
    entry.turns.pop_front();
    auto address = entry.addresses.find(peer);
    Turn turn{peer, address->second.ready.front(), suspect};
    address->second.ready.pop_front();
    if (address->second.ready.empty()) {
        entry.addresses.erase(address);
    } else {
        address->second.inTurns = entry.turns.insert(entry.turns.end(), peer);
    }
    --entry.waiting;
    entry.running = true;
    --count;
    return turn;
}

void HandshakeQueue::markSuspect(const PeerAddress& peer, NetClock::time_point now) {
    const NetClock::time_point until = now + suspectFor;
    const PeerAddress source = sourceOf(peer);
    suspects[source] = until;
    forgiving.emplace_back(until, source);
    forgive(now);
}

void HandshakeQueue::finished(const PeerAddress& peer, bool hashedInVain, NetClock::time_point now) {
    if (hashedInVain) markSuspect(peer, now);
    const PeerAddress source = sourceOf(peer);
    auto found = sources.find(source);
    if (found == sources.end()) return;
    Source& entry = found->second;
    entry.running = false;
    if (entry.waiting > 0) {
        if (entry.round == nullptr) enterRound(source, entry, now);
    } else {
        sources.erase(found);
    }
}

bool HandshakeQueue::remove(const PeerAddress& peer, uint64_t id) {
    auto found = sources.find(sourceOf(peer));
    if (found == sources.end()) return false;
    Source& entry = found->second;
    auto address = entry.addresses.find(peer);
    if (address == entry.addresses.end()) return false;
    std::deque<uint64_t>& ready = address->second.ready;
    auto at = std::find(ready.begin(), ready.end(), id);
    if (at == ready.end()) return false;
    ready.erase(at);
    --entry.waiting;
    --count;
    if (ready.empty()) {
        entry.turns.erase(address->second.inTurns);
        entry.addresses.erase(address);
    }
    if (entry.waiting == 0 && !entry.running) {
        leaveRound(entry);
        sources.erase(found);
    }
    return true;
}

void HandshakeQueue::clear() {
    sources.clear();
    ring.clear();
    suspectRing.clear();
    count = 0;
}
