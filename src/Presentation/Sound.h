#pragma once
// A kind of looping background sound that a block can make at its cell. The
// kinds are static objects handed out by reference; NONE is silence.
#include <cstdint>
#include <string>

class Sound {
public:
    explicit Sound(std::string name) : name(std::move(name)) {}
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    bool isNone() const { return this == &NONE; }

    static Sound NONE;
    static Sound macerator;
    static Sound combustion;
    static Sound chemicalReactor;
    static Sound fire;

    // The audio buffer holding the clip once the client has loaded it; 0
    // means no audio data (silence). Only the client's loader writes it.
    uint32_t buffer = 0;
    const std::string name;  // the sound file's base name under "assets/sounds"
};
