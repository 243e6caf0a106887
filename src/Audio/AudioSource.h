#pragma once
// One looping sound at a fixed place in the world, such as a running
// machine's. It plays one Sound at a time; setting the same Sound again
// leaves it playing, setting a silent one stops it.
#include <cstdint>

#include <glm/vec3.hpp>

class Sound;

class AudioSource {
public:
    AudioSource();
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    void setSound(Sound& sound);
    void setPosition(glm::vec3 position);
    void setVelocity(glm::vec3 velocity);

    const Sound& getSound() const { return *sound; }
    // The OpenAL source name; 0 when there was no audio context to make one.
    uint32_t sourceName() const { return source; }

private:
    uint32_t source = 0;
    Sound* sound;
};
