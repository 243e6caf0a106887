/*
 * Parses a RIFF/WAVE header and uploads the PCM samples that follow it to an OpenAL buffer.
 * HeaderReader wraps the stream so that each field read reports failure and each declared size can
 * be checked against the bytes left in the file. loadWavHeader reads the fields in file order and
 * leaves the stream at the first sample byte. loadSound relies on that position when it reads
 * dataSize bytes straight after the header.
 */
#include "Audio/WavReader.h"

#include <cstring>
#include <fstream>
#include <vector>

#include <AL/al.h>

#include "Presentation/Sound.h"
#include "Core/Format.h"
#include "Core/Log.h"

namespace {

class HeaderReader {
public:
    // Measures the file's end once so remaining() can bound the declared sizes. A stream that
    // failed to open reports a position of -1, so the failbit makes the first read fail and the
    // caller logs that RIFF could not be read.
    HeaderReader(std::istream& in, const std::string& path) : in(in), path(path) {
        const std::streampos start = in.tellg();
        in.seekg(0, std::ios::end);
        end = in.tellg();
        in.seekg(start);
        if (end < 0) in.setstate(std::ios::failbit);  // unreadable: the first read fails
    }

    template <typename T>
    bool read(T& value) {
        // Copies sizeof(T) raw bytes into value in the machine's byte order, and gives false once
        // the stream has failed or run out.
        in.read(reinterpret_cast<char*>(&value), sizeof value);
        return bool(in);
    }
    bool readId(char (&id)[4]) {
        in.read(id, 4);
        return bool(in);
    }
    // Bytes left after the read position.
    int64_t remaining() {
        const std::streamoff at = in.tellg();
        // A failed stream reports -1, which counts as nothing left, so any positive size is
        // refused. Example: a 100-byte file read up to byte 20 gives 80.
        return at < 0 ? 0 : int64_t(end - std::streamoff(at));
    }
    bool skip(int64_t bytes) {
        in.seekg(bytes, std::ios::cur);
        return bool(in);
    }
    // Always returns false, so each check can end with return r.fail(...).
    bool fail(const char* reason) {
        Log::error(formatString("Cannot load sound file '$+': $+", path, reason));
        return false;
    }

private:
    std::istream& in;
    // Held by reference: the reader lives only inside loadWavHeader, within the lifetime of the
    // caller's string.
    const std::string& path;
    std::streamoff end = 0;
};

bool isId(const char (&id)[4], const char* text) { return std::memcmp(id, text, 4) == 0; }

}  // namespace

bool loadWavHeader(std::istream& file, const std::string& path, WavFormat& format) {
    HeaderReader r(file, path);
    char id[4];
    uint32_t riffSize = 0, formatSize = 0, byteRate = 0;
    uint16_t audioFormat = 0, blockAlign = 0;

    if (!r.readId(id)) return r.fail("could not read RIFF");
    if (!isId(id, "RIFF")) return r.fail("file is not a valid WAVE file (header doesn't begin with RIFF)");
    if (!r.read(riffSize)) return r.fail("could not read size of file");
    if (!r.readId(id)) return r.fail("could not read WAVE");
    if (!isId(id, "WAVE")) return r.fail("file is not a valid WAVE file (header doesn't contain WAVE)");
    if (!r.readId(id)) return r.fail("could not read fmt/0");
    if (!r.read(formatSize)) return r.fail("could not read the 16");
    if (formatSize < 16) return r.fail("the format chunk is shorter than 16 bytes");
    if (int64_t(formatSize) > r.remaining()) return r.fail("the format chunk's size reaches beyond the end of the file");
    if (!r.read(audioFormat)) return r.fail("could not read PCM");
    if (!r.read(format.channels)) return r.fail("could not read number of channels");
    if (!r.read(format.sampleRate)) return r.fail("could not read sample rate");
    if (!r.read(byteRate)) return r.fail("could not read (sampleRate * bitsPerSample * channels) / 8");
    if (!r.read(blockAlign)) return r.fail("could not read dafaq");
    if (!r.read(format.bitsPerSample)) return r.fail("could not read bits per sample");
    // An 18-byte (or extensible) format chunk carries extra fields after the
    // 16 read here; they and the pad byte of an odd size are skipped.
    if (!r.skip(int64_t(formatSize) - 16 + (formatSize & 1))) return r.fail("could not read data chunk header");
    if (!r.readId(id)) return r.fail("could not read data chunk header");
    // Ids such as LIST start with an uppercase letter and are skipped; the lowercase "data" ends
    // the loop.
    while (id[0] >= 'A' && id[0] <= 'Z') {
        uint32_t chunkSize = 0;
        if (!r.read(chunkSize)) return r.fail("error while reading chunks");
        // Example: a 5-byte chunk takes 6 bytes in the file.
        const int64_t padded = int64_t(chunkSize) + (chunkSize & 1);
        if (padded > r.remaining()) return r.fail("a chunk's size reaches beyond the end of the file");
        if (!r.skip(padded) || !r.readId(id)) return r.fail("could not read data chunk header");
    }
    if (!isId(id, "data")) return r.fail("file is not a valid WAVE file (doesn't have 'data' tag)");
    if (!r.read(format.dataSize)) return r.fail("could not read data size");
    // A stored size of 2^31 or more reads as negative in the int32_t field and is refused here.
    if (format.dataSize < 0) return r.fail("the data size is below 0");
    if (int64_t(format.dataSize) > r.remaining()) return r.fail("the data size reaches beyond the end of the file");
    return true;
}

void loadSound(Sound& sound) {
    Log::info(formatString("Loading sound '$+' ...", sound.name));
    const std::string path = formatString("assets/sounds/$+.wav", sound.name);
    std::ifstream file(path, std::ios::binary);
    WavFormat format;
    if (!loadWavHeader(file, path, format)) crash("Failed to load the WAV header!");
    std::vector<char> samples(size_t(format.dataSize));
    if (!file.read(samples.data(), format.dataSize)) crash("Failed to read the audio data");
    file.close();

    ALenum alFormat;
    if (format.channels == 1 && format.bitsPerSample == 8) alFormat = AL_FORMAT_MONO8;
    else if (format.channels == 1 && format.bitsPerSample == 16) alFormat = AL_FORMAT_MONO16;
    else crash(formatString("Unsupported audio format (channels=$+, bitsPerSample=$+)", format.channels,
                            format.bitsPerSample));
    // OpenAL takes whole samples only: a stray odd byte of 16-bit data is dropped.
    const ALsizei bytes = ALsizei(format.bitsPerSample == 16 ? format.dataSize & ~1 : format.dataSize);

    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // sound.buffer is left as it was.
    if (buffer == 0) return;  // no audio context: the sound stays silent
    alBufferData(buffer, alFormat, samples.data(), bytes, format.sampleRate);
    sound.buffer = buffer;
}
