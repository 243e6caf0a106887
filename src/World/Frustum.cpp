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
