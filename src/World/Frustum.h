#pragma once
// The view volume of one frame and the range of chunks the world drawing
// walks. Five planes (far, bottom, top, right, left; no near plane), each
// a normal pointing into the volume (not normalised) and the distance
// dot(normal, point on the plane). Built by the client's world renderer
// every frame from the viewing player's camera.
#include <array>

#include <glm/vec3.hpp>

struct Frustum {
    struct Plane {
        glm::dvec3 normal{0.0};
        double d = 0.0;
    };

    // eye: the camera position; forward, up, right: the unit camera axes;
    // tanHalfFov: tan of half the vertical field of view; aspect: width /
    // height of the window as a floating-point ratio; viewDistance in
    // chunks; position: the viewing player's position (the centre of the
    // walked range).
    static Frustum build(glm::dvec3 eye, glm::dvec3 forward, glm::dvec3 up, glm::dvec3 right, double tanHalfFov,
                         double aspect, int viewDistance, glm::dvec3 position);

    // The chunk at this origin, grown by 8 blocks on every side, is at least
    // partly inside all five planes (no square roots: a box test).
    bool admitsChunk(glm::ivec3 origin) const;

    enum class Overlap { Outside, Partial, Inside };
    // Where the boxes (grown as in admitsChunk) of the chunks whose cells lie
    // in [lo, hi) stand: Outside when admitsChunk refuses every one of them,
    // Inside when it admits every one, Partial otherwise or when rounding
    // leaves it in doubt. Lets the drawing walk skip whole subtrees.
    Overlap classifyCells(glm::dvec3 lo, glm::dvec3 hi) const;

    std::array<Plane, 5> planes{};
    // The walked range: x and y within 16 × viewDistance of the floored
    // position, z within 16 × min(viewDistance, 8); half-open.
    glm::ivec3 rangeMin{0}, rangeMax{0};
};
