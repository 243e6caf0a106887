#pragma once
// A peer's bytes as the network readers take them: a byte source over a
// fuzz input that hands out exactly the bytes asked for, or fails once they
// run out, as a closed connection does.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Net/FrameReader.h"

namespace fuzz {

class ByteFeed {
public:
    ByteFeed(const uint8_t* data, size_t size) : data(data), size(size) {}

    Protocol::ByteSource source() {
        return [this](uint8_t* out, uint32_t n) {
            if (size - at < n) {
                at = size;
                return false;
            }
            std::copy(data + at, data + at + n, out);
            at += n;
            return true;
        };
    }
    size_t used() const { return at; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

}  // namespace fuzz
