#pragma once
// Paths built from names a person typed: the folder of a single-player world
// and a user's player file. Each name is checked where its path is built, so
// no name can reach outside its folder.
#include <cstddef>
#include <string>

// A path made from a typed name, or why the name was refused.
struct NamedPath {
    std::string path;
    std::string error;  // empty when the name was accepted
    bool ok() const { return error.empty(); }
};

constexpr size_t maxWorldNameBytes = 64;

// "worlds/NAME". Refused: an empty name, "." or "..", more than 64 bytes, and
// "/", "\", ":" (a drive or stream on Windows), NUL or control characters,
// and a name that is not valid UTF-8.
NamedPath singlePlayerWorldDirectory(const std::string& worldName);

// "players/NAME.dat", relative to the world directory. Refused: an empty name,
// "." or "..", "/", "\", NUL or control characters, and a name too long for a
// file name.
NamedPath playerFileName(const std::string& userName);
