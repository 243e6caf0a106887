/*
 * Holds the process-wide OpenAL device and context: init opens them, shutdown releases them, and
 * updateListener moves the listener of the current context in between.
 */
#include "Audio/AudioManager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "Core/Log.h"
#include "Presentation/Sound.h"

ALCdevice* AudioManager::device = nullptr;
ALCcontext* AudioManager::context = nullptr;

void AudioManager::init() {
    device = alcOpenDevice(nullptr);
    if (!device) {
        Log::error("alcOpenDevice failed: audio will be disabled");
        // The device stays null here, so shutdown only resets the clips' buffer names.
        return;
    }
    context = alcCreateContext(device, nullptr);
    if (!context) {
        Log::error("alcCreateContext failed: audio will be disabled");
        // The device stays open here; shutdown still closes it, because the device is non-null.
        return;
    }
    if (alcMakeContextCurrent(context) != ALC_TRUE) {
        Log::error("alcMakeContextCurrent failed: audio will be disabled");
        return;
    }
    Log::info("Audio manager initialized.");
}

void AudioManager::updateListener(glm::vec3 position, glm::vec3 velocity, glm::vec3 forward, glm::vec3 up) {
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioManager::shutdown() {
    // The game's clips go with the context: a later device must load them
    // again rather than play buffer names that no longer exist.
    for (Sound* sound : Sound::kinds) {
        // Without a context no buffer is deleted, but each name is still zeroed.
        if (sound->buffer != 0 && context) {
            const ALuint buffer = sound->buffer;
            alDeleteBuffers(1, &buffer);
        }
        sound->buffer = 0;
    }
    if (context) {
        // The context stops being current before it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(device);
        device = nullptr;
    }
}
