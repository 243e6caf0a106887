/*
 * Computes a node's 64-bit value as SHA-256 over a single 16-byte block, along two paths that
 * build the same message words and fixed padding and read the digest the same way: a portable one
 * through the shared compression function, and one through the x86 SHA instructions. value() takes
 * the accelerated path only when the processor reports SSSE3, SSE4.1 and SHA, and that check runs
 * once per process.
 */
#include "WorldGen/HashNode.h"

#include "Core/SHA256.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define KB_HASHNODE_SHA_NI 1
#endif

namespace {
constexpr const uint32_t (&initialState)[8] = SHA256::initialState;
constexpr const uint32_t (&roundConstants)[64] = SHA256::roundConstants;

constexpr uint32_t byteSwap(uint32_t x) {
    // Reverses the byte order, so 0x11223344 becomes 0x44332211; this turns little-endian message
    // bytes into the big-endian words SHA-256 reads, and turns digest words back.
    return (x >> 24) | ((x >> 8) & 0xff00) | ((x << 8) & 0xff0000) | (x << 24);
}

// The message is the index then the seed, 8 little-endian bytes each; SHA-256
// reads it as big-endian words. The padding of a 16-byte message is fixed:
// the 0x80 marker in word 4 and the bit length 128 in word 15.
struct MessageWords {
    uint32_t w0, w1, w2, w3;
};
MessageWords messageWords(uint64_t seed, uint64_t index) {
    // The low half of the index comes first, because the index's little-endian bytes open the
    // message.
    return {byteSwap(uint32_t(index)), byteSwap(uint32_t(index >> 32)), byteSwap(uint32_t(seed)),
            byteSwap(uint32_t(seed >> 32))};
}
constexpr uint32_t paddingMarker = 0x80000000u;
constexpr uint32_t messageBits = 128;

// Only the first 8 digest bytes are used: state words A and B, big-endian,
// read as one little-endian number.
uint64_t valueFromDigestWords(uint32_t h0, uint32_t h1) { return uint64_t(byteSwap(h1)) << 32 | byteSwap(h0); }

#ifdef KB_HASHNODE_SHA_NI
bool detectShaInstructions() {
    unsigned a, b, c, d;
    // __get_cpuid fails when leaf 1 is not supported, and then no feature is assumed.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}
#endif
}  // namespace

uint64_t HashNode::valuePortable(uint64_t seed, uint64_t index) {
    MessageWords m = messageWords(seed, index);
    // Words 5 to 14 are zero because the message fills only words 0 to 3.
    uint32_t w[64] = {m.w0, m.w1, m.w2, m.w3, paddingMarker, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, messageBits};
    uint32_t hash[8] = {initialState[0], initialState[1], initialState[2], initialState[3],
                        initialState[4], initialState[5], initialState[6], initialState[7]};
    SHA256::compress(hash, w);
    return valueFromDigestWords(hash[0], hash[1]);
}

#ifdef KB_HASHNODE_SHA_NI
bool HashNode::hasAcceleratedValue() {
    // The detection runs once, on the first call; the language makes that initialisation
    // thread-safe.
    static const bool available = detectShaInstructions();
    return available;
}

// The target attribute allows the SHA intrinsics in this one function alone, so it must be reached
// only after hasAcceleratedValue() returns true.
__attribute__((target("sha,sse4.1,ssse3"))) uint64_t HashNode::valueAccelerated(uint64_t seed, uint64_t index) {
    MessageWords m = messageWords(seed, index);
    // The instructions keep the state as the word pairs ABEF and CDGH.
    const __m128i initialAbef = _mm_set_epi32(int(initialState[0]), int(initialState[1]), int(initialState[4]),
                                              int(initialState[5]));
    const __m128i initialCdgh = _mm_set_epi32(int(initialState[2]), int(initialState[3]), int(initialState[6]),
                                              int(initialState[7]));
    __m128i abef = initialAbef, cdgh = initialCdgh;
    // A window of the last 16 schedule words, four per vector, with the lowest word index in lane
    // 0.
    __m128i words[4] = {
        _mm_set_epi32(int(m.w3), int(m.w2), int(m.w1), int(m.w0)),
        _mm_set_epi32(0, 0, 0, int(paddingMarker)),
        _mm_setzero_si128(),
        _mm_set_epi32(int(messageBits), 0, 0, 0),
    };
    for (int group = 0; group < 16; ++group) {
        __m128i current;
        if (group < 4) {
            current = words[group];
        } else {
            // Words 4g..4g+3 from the four groups before them.
            __m128i w0 = words[group & 3], w1 = words[(group + 1) & 3];
            __m128i w2 = words[(group + 2) & 3], w3 = words[(group + 3) & 3];
            // msg1 adds σ0 of the following words, and alignr supplies words i−7..i−4 from the two
            // newest vectors; msg2 then adds σ1 of the two words before.
            __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
            current = _mm_sha256msg2_epu32(t, w3);
            words[group & 3] = current;
        }
        // Each group moves 16 bytes into the constants, so this aligned load needs the table
        // itself to start 16-byte aligned.
        __m128i message = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(roundConstants + 4 * group)));
        // Each rnds2 does two rounds on the low two lanes of message, and the shuffle moves lanes
        // 2 and 3 down: four rounds per group, 64 in all.
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
        message = _mm_shuffle_epi32(message, 0x0e);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    // Only ABEF gets the final addition, since only A and B reach the result.
    abef = _mm_add_epi32(abef, initialAbef);
    return valueFromDigestWords(uint32_t(_mm_extract_epi32(abef, 3)), uint32_t(_mm_extract_epi32(abef, 2)));
}
#else
bool HashNode::hasAcceleratedValue() { return false; }
// Without the SHA instructions, both paths give the portable result.
uint64_t HashNode::valueAccelerated(uint64_t seed, uint64_t index) { return valuePortable(seed, index); }
#endif

uint64_t HashNode::value(uint64_t seed, uint64_t index) {
    return hasAcceleratedValue() ? valueAccelerated(seed, index) : valuePortable(seed, index);
}
