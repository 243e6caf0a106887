/*
 * Walks the text one byte or one UTF-8 sequence at a time: a backslash, C0 controls and DEL become
 * escapes, ASCII passes, valid sequences are copied whole, and two-byte C1 controls are escaped
 * byte by byte.
 */
#include "Core/LogText.h"

#include <cstdint>

#include "Core/Utf8.h"

namespace {

void appendEscaped(std::string& out, uint8_t byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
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
        } else if (size_t length = utf8SequenceLength(text, i); length == 0) {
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
