/*
 * Defines this build's version, all three parts zero, and prints versions as dotted
 * major.minor.patch numbers.
 */
#include "Core/Version.h"

const Version Version::ofThisBuild{};

std::ostream& operator<<(std::ostream& out, const Version& version) {
    return out << unsigned(version.major) << '.' << unsigned(version.minor) << '.' << unsigned(version.patch);
}
