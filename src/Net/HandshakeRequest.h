#pragma once
// How many bytes a connection's opening takes: the 8-byte greeting, then the
// log-in or registration request that follows it. The server gathers them
// all before a handshake thread sees the connection, so a peer that sends
// slowly (or not at all) costs a descriptor and a few hundred bytes, never a
// thread.
#include <cstddef>
#include <cstdint>

#include "Net/FrameReader.h"

namespace Protocol {

// The longest opening: a greeting and a registration with a name and a
// password of 255 bytes each.
constexpr size_t maxOpeningBytes = 8 + 2 + 255 + 255;

// The total length of the opening whose first `have` bytes are `bytes`, as
// far as they tell: more than `have` while bytes are missing, `have` once it
// is complete. An opening the server answers without reading further (a
// foreign magic, an unknown kind, another version, a malformed request head)
// is complete as soon as that shows; what the request readers would read is
// never cut short.
size_t openingBytesNeeded(const uint8_t* bytes, size_t have);

// Reads from the gathered bytes; a read beyond them fails, as a socket read
// past a closed peer or a deadline would.
ByteSource memorySource(const uint8_t* bytes, size_t size);

}  // namespace Protocol
