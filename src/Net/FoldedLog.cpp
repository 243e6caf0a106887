/*
 * Folds repeated log lines by kind and source: a key's first line is written at once and opens a
 * fold lasting window, and later ones within it only raise a count and replace the kept last line.
 * A fold that has run out becomes one count line, written at the next write for its key or at
 * flush, whichever comes first. Everything runs under one mutex, and that includes the writes to
 * Log.
 */
#include "Net/FoldedLog.h"

#include <cstdio>

#include "Core/Format.h"
#include "Core/Log.h"

namespace {

void writeAt(FoldedLog::Level level, std::string line) {
    if (level == FoldedLog::Level::Error) {
        Log::error(std::move(line));
    } else {
        Log::info(std::move(line));
    }
}

}  // namespace

std::string describePeer(const PeerAddress& peer) {
    char text[64];
    if (peer.family == 4) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(peer.bits >> 24 & 255), unsigned(peer.bits >> 16 & 255),
                      unsigned(peer.bits >> 8 & 255), unsigned(peer.bits & 255));
    } else if (peer.family == 6) {
        // Only 64 bits are kept for IPv6, so the address prints as its /64: the four high groups
        // and the prefix length.
        std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", unsigned(peer.bits >> 48 & 0xffff),
                      unsigned(peer.bits >> 32 & 0xffff), unsigned(peer.bits >> 16 & 0xffff),
                      unsigned(peer.bits & 0xffff));
    } else {
        return "an unknown address";
    }
    return text;
}

// With the groups 2001, db8 and 0, this prints "2001:db8::/48".
std::string describeSource(const PeerAddress& source) {
    if (source.family != 6) return describePeer(source);
    char text[64];
    const unsigned groups[3] = {unsigned(source.bits >> 48 & 0xffff), unsigned(source.bits >> 32 & 0xffff),
                                unsigned(source.bits >> 16 & 0xffff)};
    // Zero groups at the end are left to "::", as people write a prefix.
    if (groups[2] != 0) {
        std::snprintf(text, sizeof text, "%x:%x:%x::/48", groups[0], groups[1], groups[2]);
    } else if (groups[1] != 0) {
        std::snprintf(text, sizeof text, "%x:%x::/48", groups[0], groups[1]);
    } else {
        std::snprintf(text, sizeof text, "%x::/48", groups[0]);
    }
    return text;
}

void FoldedLog::write(Level level, const std::string& kind, const PeerAddress& peer, const std::string& line,
                      NetClock::time_point now) {
    std::lock_guard guard(mutex);
    const PeerAddress source = sourceOf(peer);
    const Key key{kind, source.family, source.bits};
    auto found = folds.find(key);
    // A fold that has run out is written and dropped first, so this line starts a new one. A
    // repeat at 61 s after a first line at 0 s is written at once.
    if (found != folds.end() && now >= found->second.until) {
        writeCount(found->first, found->second);
        folds.erase(found);
        found = folds.end();
    }
    if (found == folds.end()) {
        folds.emplace(key, Folded{now + window, level, 0, {}});
        writeAt(level, line);
        return;
    }
    // The fold keeps the level of its first line, and later levels are ignored. Only the newest
    // text survives for the count line.
    ++found->second.more;
    found->second.last = line;
}

void FoldedLog::flush(NetClock::time_point now) {
    std::lock_guard guard(mutex);
    // A count is due at most a second late; the folds are not looked at
    // more often than that.
    if (now < nextFlush) return;
    nextFlush = now + std::chrono::seconds(1);
    for (auto at = folds.begin(); at != folds.end();) {
        if (now < at->second.until) {
            ++at;
            continue;
        }
        writeCount(at->first, at->second);
        at = folds.erase(at);
    }
}

void FoldedLog::writeCount(const Key& key, const Folded& folded) {
    // A fold with no repeats has already written its only line, so nothing more is due.
    if (folded.more == 0) return;
    const PeerAddress source{std::get<1>(key), std::get<2>(key)};
    writeAt(folded.level, formatString("$+ more like this from $+ in the last minute, the last: $+", folded.more,
                                       describeSource(source), folded.last));
}
