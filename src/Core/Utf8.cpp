/*
 * Checks UTF-8 one byte position at a time: an ASCII byte passes on its own, and every other byte
 * must start a sequence that utf8SequenceLength decodes and accepts.
 */
#include "Core/Utf8.h"

#include <cstdint>

size_t utf8SequenceLength(std::string_view text, size_t i) {
    // i must be below text.size().
    const uint8_t lead = uint8_t(text[i]);
    size_t length;
    uint32_t code;
    // 0xC0, 0xC1 and bytes from 0xF5 up never start a valid sequence, so the ranges leave them
    // out.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    // The length is checked before any continuation byte is read.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t next = uint8_t(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // For E2 82 AC: 2, then 0x82, then 0x20AC. That is at least 0x800, so the length is 3. E0
        // 80 80 decodes to 0 and is refused.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (uint8_t(text[i]) < 0x80) {
            ++i;
        } else if (size_t length = utf8SequenceLength(text, i)) {
            i += length;
        } else {
            return false;
        }
    }
    return true;
}
