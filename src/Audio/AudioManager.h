#pragma once
// The client's audio device: OpenAL's default device with one current
// context, opened once at start and closed at exit. Without a device the
// game runs silently: every later audio call then has no context and no
// effect.
#include <glm/vec3.hpp>

#include <AL/alc.h>

class AudioManager {
public:
    // Opens the default device and makes a new context current; logs one
    // error line and leaves audio off when any step fails.
    static void init();
    // Moves the listener (world coordinates in blocks, z up).
    static void updateListener(glm::vec3 position, glm::vec3 velocity, glm::vec3 forward, glm::vec3 up);
    // Releases the clips of the game's sound kinds, destroys the context,
    // then closes the device, each if there is one.
    static void shutdown();

    static ALCdevice* device;
    static ALCcontext* context;
};
