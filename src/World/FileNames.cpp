/*
 * Validates names before they are joined into paths inside a world directory.
 */
#include "World/FileNames.h"

bool isSafePathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes at 0x80 and above pass, so non-ASCII names are kept.
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\') return false;
    }
    return true;
}

bool isSafeRelativeFileName(const std::string& name) {
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        // A leading, trailing or doubled slash yields an empty component, which is refused.
        std::string component = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!isSafePathComponent(component)) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}
