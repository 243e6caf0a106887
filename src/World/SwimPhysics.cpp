/*
 * Moves a player through a fluid each update: view-relative input pushes the velocity, a jump sets
 * a fixed upward speed, and the fluid's viscosity damps every axis.
 */
#include "World/SwimPhysics.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "World/Fluid.h"
#include "World/Player.h"

void SwimPhysics::update(Player& player) {
    const float yaw = player.yaw, pitch = player.pitch;
    // The view direction and the camera's right axis.
    const glm::vec3 forward(std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), -std::sin(pitch));
    const glm::vec3 right(std::cos(yaw), -std::sin(yaw), 0.0f);
    glm::vec3 wish(0.0f);
    const uint32_t flags = player.controlFlags;
    if (flags & ControlFlag::Forward) wish += forward;
    if (flags & ControlFlag::Back) wish -= forward;
    if (flags & ControlFlag::Right) wish += right;
    if (flags & ControlFlag::Left) wish -= right;
    const float length = glm::length(wish);
    glm::vec3& v = player.velocity;
    // Forward and right are perpendicular unit vectors, so Forward plus Right gives length √2 and
    // is scaled back to a 0.03 push; Forward plus Back cancels and adds nothing.
    if (length > 0.01f) v += 0.03f * wish / length;
    if (flags & ControlFlag::Jump) v.z = 0.2f;
    const float mu = fluid.viscosity;
    // Each axis keeps (1 − mu) of its speed; with mu 0.1 a jump's 0.2 becomes 0.175.
    v.x = v.x - mu * v.x;
    v.y = v.y - mu * v.y;
    v.z = v.z - mu * v.z - 0.005f;
}
