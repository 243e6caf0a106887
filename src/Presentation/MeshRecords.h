#pragma once
// The records of world geometry that meshing writes and the client's renderer
// uploads as they are: the vertex of world geometry and models and the point
// light of the light pass, laid out as the shaders read them.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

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

static_assert(sizeof(WorldVertex) == 56);
static_assert(sizeof(LightSource) == 28);
