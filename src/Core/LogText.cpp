#include "Core/LogText.h"

#include <cstdint>

namespace {

void appendEscaped(std::string& out, uint8_t byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
}

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
size_t sequenceLength(std::string_view text, size_t i) {
    const uint8_t lead = uint8_t(text[i]);
    size_t length;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t next = uint8_t(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string escapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t byte = uint8_t(text[i]);
        if (byte == '\\') {
            out += "\\\\";
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(out, byte);
            ++i;
        } else if (byte < 0x80) {
            out += char(byte);
            ++i;
        } else if (size_t length = sequenceLength(text, i); length == 0) {
            appendEscaped(out, byte);
            ++i;
        } else if (length == 2 && byte == 0xC2 && uint8_t(text[i + 1]) < 0xA0) {
            // U+0080..U+009F: the C1 controls, CSI among them.
            appendEscaped(out, byte);
            appendEscaped(out, uint8_t(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}
