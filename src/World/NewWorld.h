#pragma once
// Creating the directory of a new world, as the client's world-creation screen
// and the server's set-up mode do: the folder and its first world file (the
// seed and an empty block-name table), written directly, not through a save.
#include <cstdint>
#include <string>

// Returns "" on success, else the text to show: "A world with this name
// already exists!" or "Failed to create world folder!" (its cause logged).
// The folder and the world file are written durably, so neither a crash nor a
// power cut leaves a world that refuses to open or opens without its seed.
std::string createWorldDirectory(const std::string& directory, uint64_t seed);
