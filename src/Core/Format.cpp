/*
 * Writes glm vectors as "(x, y, z)", narrowing a dvec3 to float first, and writes the format left
 * over after the last argument.
 */
#include "Core/Format.h"

std::ostream& operator<<(std::ostream& out, const glm::vec3& v) {
    return out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

std::ostream& operator<<(std::ostream& out, const glm::dvec3& v) {
    return out << glm::vec3(v);
}

void formatStream(std::ostream& out, const char* format) {
    if (format == nullptr) {
        out.setstate(std::ios::failbit);
        return;
    }
    out << format;
}
