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

// What world data a folder without a world file ("kettlebrim.dat") holds, in
// words ("chunk files, player files"): chunk files, player files,
// "dynamic.dat", or a save plan that does not bring the world file back.
// Empty when the folder has its world file or holds none of these: such a
// folder can be opened as a new world, any other would pass its data off as
// a world of seed 0.
std::string worldDataWithoutWorldFile(const std::string& directory);
