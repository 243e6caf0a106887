#include "Net/HandshakeQueue.h"

#include <algorithm>

void HandshakeQueue::forgive(NetClock::time_point now) {
    while (!forgiving.empty() && (forgiving.begin()->first <= now || suspects.size() > maxSuspects)) {
        suspects.erase(forgiving.begin()->second);
        forgiving.erase(forgiving.begin());
    }
}

bool HandshakeQueue::isSuspect(const PeerAddress& source, NetClock::time_point now) {
    forgive(now);
    return suspects.count(source) != 0;
}

void HandshakeQueue::markUntil(const PeerAddress& source, NetClock::time_point until, NetClock::time_point now) {
    auto found = suspects.find(source);
    if (found == suspects.end()) {
        suspects.emplace(source, forgiving.emplace(until, source));
    } else if (found->second->first < until) {
        forgiving.erase(found->second);
        found->second = forgiving.emplace(until, source);
    }
    forgive(now);
}

void HandshakeQueue::forgetPlaces(NetClock::time_point now) {
    while (!placesRunningOut.empty() &&
           (placesRunningOut.front().first <= now || placesRunningOut.size() > maxSuspects)) {
        const auto& [until, source] = placesRunningOut.front();
        // Only the place this entry was made for: one taken back and kept
        // again runs out later.
        auto kept = keptPlaces.find(source);
        if (kept != keptPlaces.end() && kept->second.until == until) keptPlaces.erase(kept);
        placesRunningOut.pop_front();
    }
}

void HandshakeQueue::keepPlace(const PeerAddress& source, uint64_t place, NetClock::time_point now) {
    const NetClock::time_point until = now + placeKeptFor;
    keptPlaces[source] = KeptPlace{place, until};
    placesRunningOut.emplace_back(until, source);
    forgetPlaces(now);
}

uint64_t HandshakeQueue::placeInSecondRound(const PeerAddress& source, NetClock::time_point now) {
    forgetPlaces(now);
    auto kept = keptPlaces.find(source);
    if (kept == keptPlaces.end()) return nextPlace++;
    const uint64_t place = kept->second.place;
    keptPlaces.erase(kept);
    return place;
}

void HandshakeQueue::enterRound(const PeerAddress& source, Source& entry, NetClock::time_point now) {
    // At the back, so every source already waiting gets its turn first;
    // in the second round at a place it kept, if any.
    const bool suspect = isSuspect(source, now);
    entry.round = suspect ? &secondRound : &firstRound;
    // A source forgiven meanwhile has no place to take back.
    if (!suspect) keptPlaces.erase(source);
    const uint64_t place = suspect ? placeInSecondRound(source, now) : nextPlace++;
    entry.inRound = entry.round->emplace(place, source).first;
    if (suspect) {
        entry.enteredRound = now;
        entry.markOnEntry = suspects.at(source)->first;
    }
}

void HandshakeQueue::leaveRound(const PeerAddress& source, Source& entry, NetClock::time_point now) {
    if (entry.round == nullptr) return;
    // Its mark runs on for as long as it waited there, whether it leaves
    // for its turn or because its requests were given up (answered
    // "busy", or closed) and it comes back.
    if (entry.round == &secondRound) markUntil(source, entry.markOnEntry + (now - entry.enteredRound), now);
    entry.round->erase(entry.inRound);
    entry.round = nullptr;
    // The second round's share is earned only while it waits.
    if (secondRound.empty()) firstRoundTurns = 0;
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

std::optional<HandshakeQueue::Turn> HandshakeQueue::take(bool suspectsToo, NetClock::time_point now) {
    const bool suspectWaits = suspectsToo && !secondRound.empty();
    const bool suspect = suspectWaits && (firstRound.empty() || firstRoundTurns >= firstRoundShare);
    if (!suspect && firstRound.empty()) return std::nullopt;
    // The second round's share: counted only while it waits, so a suspect
    // coming to a quiet server takes no turn ahead of a newcomer.
    firstRoundTurns = suspect ? 0 : firstRoundTurns + (suspectWaits ? 1 : 0);
    Round& from = suspect ? secondRound : firstRound;
    const PeerAddress source = from.begin()->second;
    Source& entry = sources.at(source);
    leaveRound(source, entry, now);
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
    const PeerAddress source = sourceOf(peer);
    markUntil(source, now + suspectFor, now);
    // Already waiting in the first round again (its check was found in vain
    // after it was done): its next turn is a suspect's.
    auto found = sources.find(source);
    if (found != sources.end() && found->second.round == &firstRound) {
        leaveRound(source, found->second, now);
        enterRound(source, found->second, now);
    }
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

bool HandshakeQueue::remove(const PeerAddress& peer, uint64_t id, NetClock::time_point now) {
    const PeerAddress source = sourceOf(peer);
    auto found = sources.find(source);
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
        // Given up where it waited its turn: its next request, if it comes
        // in time, takes that place back.
        if (entry.round == &secondRound) keepPlace(source, entry.inRound->first, now);
        leaveRound(source, entry, now);
        sources.erase(found);
    }
    return true;
}

void HandshakeQueue::clear() {
    sources.clear();
    firstRound.clear();
    secondRound.clear();
    keptPlaces.clear();
    placesRunningOut.clear();
    count = 0;
    firstRoundTurns = 0;
}
