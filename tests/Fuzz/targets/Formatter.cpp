// The "$+" message formatter with a format from outside: it writes, or
// refuses a bad format with its error, and never reads beyond the format.
#include <stdexcept>
#include <string>

#include "Core/Format.h"
#include "Fuzz/FuzzTarget.h"

namespace {

void run(const uint8_t* data, size_t size) {
    const std::string format(reinterpret_cast<const char*>(data), size);  // ends at its NUL
    try {
        std::string out = formatString(format.c_str(), std::string("word"), -7, 2.5, glm::dvec3(1, -2, 3), 'c');
        fuzz::check(out.size() <= 64 * size + 64, "formatting grew out of proportion");
    } catch (const std::runtime_error&) {
    }
    try {
        (void)formatString(format.c_str());
    } catch (const std::runtime_error&) {
    }
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    for (std::string format : {"'$+' teleported to $+", "$+ $* $$ $+ $+ $+ $+ $+ tail", "Invalid value for `$+`: $+: $+",
                               "$"}) {
        out.emplace_back(format.begin(), format.end());
    }
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
