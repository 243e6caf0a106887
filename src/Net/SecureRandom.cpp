/*
 * Fills buffers from getrandom, retrying interruptions and short reads, and compares byte ranges
 * without stopping at the first difference.
 */
#include "Net/SecureRandom.h"

#include <cerrno>

#include <sys/random.h>

#include "Core/Log.h"

void fillSecureRandom(uint8_t* out, size_t count) {
    while (count > 0) {
        ssize_t n = getrandom(out, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            crash("The system's random source failed");
        }
        out += n;
        count -= size_t(n);
    }
}

bool constantTimeEqual(const uint8_t* a, const uint8_t* b, size_t count) {
    volatile uint8_t difference = 0;
    // Every byte pair is ORed in, so a zero count returns true.
    for (size_t i = 0; i < count; ++i) difference = difference | uint8_t(a[i] ^ b[i]);
    return difference == 0;
}
