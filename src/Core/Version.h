#pragma once
#include <cstdint>
#include <ostream>

// The version of a build; sent in every greeting and logged at start.
struct Version {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t patch = 0;

    static const Version ofThisBuild;

    explicit operator bool() const { return major != 0 || minor != 0 || patch != 0; }
    bool operator!() const { return !static_cast<bool>(*this); }
    friend auto operator<=>(const Version&, const Version&) = default;
};

std::ostream& operator<<(std::ostream& out, const Version& version);
