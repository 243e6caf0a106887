/*
 * Computes a node's value for an index as SHA-256 of the index and then the seed, each written as
 * 8 little-endian bytes.
 */
#include "World/GeneratorNode.h"

#include "Core/SHA256.h"

uint64_t GeneratorNode::operator[](uint64_t index) const {
    uint8_t message[16];
    for (int i = 0; i < 8; ++i) {
        message[i] = static_cast<uint8_t>(index >> (8 * i));
        message[8 + i] = static_cast<uint8_t>(seed >> (8 * i));
    }
    SHA256::Digest digest = SHA256::of(message, sizeof message);
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | digest[i];
    return value;
}
