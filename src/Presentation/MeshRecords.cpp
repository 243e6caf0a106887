/*
 * Gives each point light the radius where it fades out, from its brightest channel.
 */
#include "Presentation/MeshRecords.h"

#include <algorithm>
#include <cmath>

LightSource::LightSource(glm::vec3 position, glm::vec3 color) : position(position), color(color) {
    double brightest = std::max({color.r, color.g, color.b});
    // A brightest channel of 1.0 gives sqrt(819.2) / 1.6, about 17.9.
    radius = static_cast<float>(std::sqrt(brightest * 256.0 * 3.2) / 1.6);
}
