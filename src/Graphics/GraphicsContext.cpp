#include "Graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

std::atomic<uint64_t> GraphicsContext::m_frameCounter{0};

GraphicsContext::LightSource::LightSource(glm::vec3 position, glm::vec3 color) : position(position), color(color) {
    double brightest = std::max({color.r, color.g, color.b});
    radius = static_cast<float>(std::sqrt(brightest * 256.0 * 3.2) / 1.6);
}
