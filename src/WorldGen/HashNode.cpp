#include "WorldGen/HashNode.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define KB_HASHNODE_SHA_NI 1
#endif

namespace {
alignas(16) constexpr uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};
constexpr uint32_t initialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr uint32_t byteSwap(uint32_t x) {
    return (x >> 24) | ((x >> 8) & 0xff00) | ((x << 8) & 0xff0000) | (x << 24);
}

// The message is the index then the seed, 8 little-endian bytes each; SHA-256
// reads it as big-endian words. The padding of a 16-byte message is fixed:
// the 0x80 marker in word 4 and the bit length 128 in word 15.
struct MessageWords {
    uint32_t w0, w1, w2, w3;
};
MessageWords messageWords(uint64_t seed, uint64_t index) {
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
    uint32_t w[64] = {m.w0, m.w1, m.w2, m.w3, paddingMarker, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, messageBits};
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = initialState[0], b = initialState[1], c = initialState[2], d = initialState[3];
    uint32_t e = initialState[4], f = initialState[5], g = initialState[6], h = initialState[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        uint32_t choice = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choice + roundConstants[i] + w[i];
        uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + s0 + majority;
    }
    return valueFromDigestWords(a + initialState[0], b + initialState[1]);
}

#ifdef KB_HASHNODE_SHA_NI
bool HashNode::hasAcceleratedValue() {
    static const bool available = detectShaInstructions();
    return available;
}

__attribute__((target("sha,sse4.1,ssse3"))) uint64_t HashNode::valueAccelerated(uint64_t seed, uint64_t index) {
    MessageWords m = messageWords(seed, index);
    // The instructions keep the state as the word pairs ABEF and CDGH.
    const __m128i initialAbef = _mm_set_epi32(int(initialState[0]), int(initialState[1]), int(initialState[4]),
                                              int(initialState[5]));
    const __m128i initialCdgh = _mm_set_epi32(int(initialState[2]), int(initialState[3]), int(initialState[6]),
                                              int(initialState[7]));
    __m128i abef = initialAbef, cdgh = initialCdgh;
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
            __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
            current = _mm_sha256msg2_epu32(t, w3);
            words[group & 3] = current;
        }
        __m128i message = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(roundConstants + 4 * group)));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
        message = _mm_shuffle_epi32(message, 0x0e);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, initialAbef);
    return valueFromDigestWords(uint32_t(_mm_extract_epi32(abef, 3)), uint32_t(_mm_extract_epi32(abef, 2)));
}
#else
bool HashNode::hasAcceleratedValue() { return false; }
uint64_t HashNode::valueAccelerated(uint64_t seed, uint64_t index) { return valuePortable(seed, index); }
#endif

uint64_t HashNode::value(uint64_t seed, uint64_t index) {
    return hasAcceleratedValue() ? valueAccelerated(seed, index) : valuePortable(seed, index);
}
