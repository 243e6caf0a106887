#include "World/WorldPaths.h"

#include <filesystem>

#include "Core/Format.h"
#include "Core/Utf8.h"
#include "World/FileNames.h"

namespace {

// Longest file name most filesystems take.
constexpr size_t maxFileNameBytes = 255;

// The joined path must name one entry directly under `folder`.
bool staysUnder(const std::string& folder, const std::string& path) {
    std::filesystem::path relative =
        std::filesystem::path(path).lexically_normal().lexically_relative(std::filesystem::path(folder));
    auto first = relative.begin();
    return !relative.empty() && std::next(first) == relative.end() && *first != "." && *first != "..";
}

NamedPath refused(std::string error) { return {"", std::move(error)}; }

}  // namespace

NamedPath singlePlayerWorldDirectory(const std::string& worldName) {
    if (worldName.empty()) return refused("The world name must not be empty.");
    if (worldName.size() > maxWorldNameBytes) {
        return refused(formatString("The world name must not be longer than $+ bytes.", maxWorldNameBytes));
    }
    if (!isSafePathComponent(worldName) || worldName.find(':') != std::string::npos) {
        return refused("The world name must not be '.' or '..' and must not hold '/', '\\', ':' or control characters.");
    }
    // The folder name is the name's bytes; half a character (left by a
    // backspace) would make a name no listing shows back as typed.
    if (!isValidUtf8(worldName)) return refused("The world name is not valid text.");
    std::string path = formatString("worlds/$+", worldName);
    if (!staysUnder("worlds", path)) return refused("The world name does not name a folder in 'worlds'.");
    return {path, ""};
}

NamedPath playerFileName(const std::string& userName) {
    if (!isSafePathComponent(userName)) {
        return refused(
            "The user name cannot name a player file: it must not be empty, '.' or '..', nor hold '/', '\\' or "
            "control characters.");
    }
    if (userName.size() + 4 > maxFileNameBytes) {
        return refused(formatString("The user name must not be longer than $+ bytes.", maxFileNameBytes - 4));
    }
    std::string path = formatString("players/$+.dat", userName);
    if (!staysUnder("players", path)) return refused("The user name does not name a file in 'players'.");
    return {path, ""};
}
