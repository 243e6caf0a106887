#pragma once
// Reading the machine sounds: RIFF/WAVE files of PCM samples.
#include <cstdint>
#include <istream>
#include <string>

class Sound;

struct WavFormat {
    uint16_t channels = 0;
    int32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    int32_t dataSize = 0;  // bytes of samples that follow
};

// Reads the header of a WAV file up to its first sample byte. Chunks other
// than "data" whose id starts with an uppercase letter are skipped (with the
// pad byte of an odd size); a format chunk longer than 16 bytes is accepted.
// A size below 0 or beyond the end of the file is refused. On failure logs
// one line naming the file (`path`) and the reason, and returns false.
bool loadWavHeader(std::istream& file, const std::string& path, WavFormat& format);

// Loads "assets/sounds/<name>.wav" into a new audio buffer of the sound.
// A damaged or missing file, or one that is not mono 8 or 16 bit, ends the
// program. Without an audio context the sound stays silent (buffer 0).
void loadSound(Sound& sound);
