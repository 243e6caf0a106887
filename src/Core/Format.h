#pragma once
// The "$+" message formatter used by every log line, error text and chat reply.
//   "$+" writes the next argument, "$*" the current argument again, "$$" a "$".
//   Once the arguments are used up, the rest of the format is written verbatim.
#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <glm/vec3.hpp>

std::ostream& operator<<(std::ostream& out, const glm::vec3& v);
std::ostream& operator<<(std::ostream& out, const glm::dvec3& v);

// End of the argument list: the rest of the format is written unchanged.
void formatStream(std::ostream& out, const char* format);

template <typename T, typename... Rest>
void formatStream(std::ostream& out, const char* format, const T& current, const Rest&... rest) {
    if (format == nullptr) {
        out.setstate(std::ios::failbit);
        return;
    }
    for (;;) {
        const char* dollar = std::strchr(format, '$');
        if (dollar == nullptr) {
            out << format;
            return;
        }
        out.write(format, dollar - format);
        switch (dollar[1]) {
        case '+':
            out << current;
            formatStream(out, dollar + 2, rest...);
            return;
        case '*':
            out << current;
            format = dollar + 2;
            break;
        case '$':
            out << '$';
            format = dollar + 2;
            break;
        default:
            throw std::runtime_error("bad format string");
        }
    }
}

template <typename... Args>
std::string formatString(const char* format, const Args&... args) {
    std::ostringstream out;
    formatStream(out, format, args...);
    return out.str();
}
