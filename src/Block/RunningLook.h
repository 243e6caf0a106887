#pragma once
// The look of a machine block that bit 2 of its meta switches, written by the
// machine while it works: its light, background sound and texture while
// running; no light, silence and the idle texture otherwise.
#include <cstdint>

#include <glm/vec3.hpp>

#include "Presentation/BlockAtlas.h"
#include "Presentation/Sound.h"

struct RunningLook {
    static constexpr uint8_t runningBit = 4;

    static bool isRunning(uint8_t meta) { return (meta & runningBit) != 0; }

    glm::vec3 lightColor(uint8_t meta) const { return isRunning(meta) ? light : glm::vec3(0.0f); }
    Sound& backgroundSound(uint8_t meta) const { return isRunning(meta) ? sound : Sound::NONE; }
    static const BlockAtlas::Texture& texture(uint8_t meta, const BlockAtlas::Texture& idle,
                                              const BlockAtlas::Texture& running) {
        return isRunning(meta) ? running : idle;
    }

    glm::vec3 light;
    Sound& sound;
};
