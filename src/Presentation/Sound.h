#pragma once
// A kind of looping background sound that a block can make at its cell. The
// kinds are static objects handed out by reference; NONE is silence.
#include <array>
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
    // Every kind with a clip (all but NONE).
    static const std::array<Sound*, 4> kinds;

    // The audio buffer holding the clip once the client has loaded it; 0
    // means no audio data (silence). Only the client's audio code writes it:
    // its loader sets it, closing the audio device clears it.
    uint32_t buffer = 0;
    const std::string name;  // the sound file's base name under "assets/sounds"
};
