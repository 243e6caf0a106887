#pragma once
// The render context. The simulation only needs its record types (the mesh
// vertex and the point light, laid out as the shaders read them) and the
// frame counter that chunk meshes stamp their last use with; the window, the
// frame loop and the GPU queue come with the client's renderer.
#include <atomic>
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class GraphicsContext {
public:
    // One vertex of world geometry and models: 56 bytes, all floats.
    struct WorldVertex {
        glm::vec3 position{};  // block units, relative to the chunk origin for chunk meshes
        glm::vec3 normal{};
        glm::vec3 uVec{};  // direction in which the texture's u grows across the face
        glm::vec3 vVec{};  // direction in which v grows
        glm::vec2 texCoords{};

        bool operator==(const WorldVertex&) const = default;
    };

    // One point light of the light pass: 28 bytes.
    struct LightSource {
        LightSource(glm::vec3 position, glm::vec3 color);

        glm::vec3 position;
        glm::vec3 color;
        float radius;  // where a light of this brightness has faded out
    };

    // Frames begun so far; stays 0 in a program without a window.
    static uint64_t getFrameCounter() { return m_frameCounter.load(); }

    static std::atomic<uint64_t> m_frameCounter;
};

static_assert(sizeof(GraphicsContext::WorldVertex) == 56);
static_assert(sizeof(GraphicsContext::LightSource) == 28);
