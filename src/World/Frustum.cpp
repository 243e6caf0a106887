#include "World/Frustum.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

Frustum Frustum::build(glm::dvec3 eye, glm::dvec3 f, glm::dvec3 u, glm::dvec3 r, double t, double aspect,
                       int viewDistance, glm::dvec3 position) {
    Frustum frustum;
    const double s = aspect * t;
    const double reach = double(viewDistance) * 16.0;
    auto through = [](glm::dvec3 normal, glm::dvec3 point) { return Plane{normal, glm::dot(normal, point)}; };
    frustum.planes[0] = through(-f, eye + f * reach);
    frustum.planes[1] = through(glm::cross(r, f - t * u), eye);
    frustum.planes[2] = through(glm::cross(f + t * u, r), eye);
    frustum.planes[3] = through(glm::cross(u, f + s * r), eye);
    frustum.planes[4] = through(glm::cross(f - s * r, u), eye);

    const glm::dvec3 floored = glm::floor(position);
    // Far outside the world the floored position no longer fits an int:
    // clamped, the range simply holds no chunks.
    auto cell = [](double v) { return int(std::clamp(v, -2147483648.0 + 4096.0, 2147483647.0 - 4096.0)); };
    const glm::ivec3 p(cell(floored.x), cell(floored.y), cell(floored.z));
    const int h = 16 * std::clamp(viewDistance, 0, 255), v = 16 * std::clamp(viewDistance, 0, 8);
    frustum.rangeMin = p - glm::ivec3(h, h, v);
    frustum.rangeMax = p + glm::ivec3(h, h, v);
    return frustum;
}

bool Frustum::admitsChunk(glm::ivec3 origin) const {
    const glm::dvec3 centre = glm::dvec3(origin) + 8.0;
    // Tested in the order bottom, top, right, left, far: the side planes
    // reject most boxes.
    for (int i : {1, 2, 3, 4, 0}) {
        const Plane& plane = planes[size_t(i)];
        const glm::dvec3 n = plane.normal;
        if (glm::dot(n, centre) - plane.d < -16.0 * (std::abs(n.x) + std::abs(n.y) + std::abs(n.z))) return false;
    }
    return true;
}

Frustum::Overlap Frustum::classifyCells(glm::dvec3 lo, glm::dvec3 hi) const {
    const glm::dvec3 centre = (lo + hi) * 0.5;
    // Chunk boxes reach 8 blocks beyond their cells.
    const glm::dvec3 half = (hi - lo) * 0.5 + 8.0;
    bool inside = true;
    for (const Plane& plane : planes) {
        const glm::dvec3 size = glm::abs(plane.normal);
        const double middle = glm::dot(plane.normal, centre) - plane.d;
        const double reach = glm::dot(size, half);
        // Far more than the rounding of these sums: a box this close to a
        // plane is left to the chunk tests.
        const double margin = 1e-9 * (std::abs(plane.d) + glm::dot(size, glm::abs(centre)) + reach + 1.0);
        if (middle + reach < -margin) return Overlap::Outside;
        if (middle - reach < margin) inside = false;
    }
    return inside ? Overlap::Inside : Overlap::Partial;
}
