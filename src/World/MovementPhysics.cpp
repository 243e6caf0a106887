#include "World/MovementPhysics.h"

#include <cmath>

#include "World/Player.h"

AirMovementPhysics AirMovementPhysics::instance;

// Walking, sprinting and crouching on the ground or in the air, in single
// precision: the input turns into a push along the heading, then the
// velocity is damped and gravity pulls.
void AirMovementPhysics::update(Player& player) {
    const uint32_t flags = player.controlFlags;
    const float yaw = player.yaw;
    const float fx = std::sin(yaw), fy = std::cos(yaw);
    const float rx = std::sin(yaw + 1.57075f), ry = std::cos(yaw + 1.57075f);
    float wx = 0, wy = 0;
    if (flags & ControlFlag::Forward) wx += fx, wy += fy;
    if (flags & ControlFlag::Back) wx -= fx, wy -= fy;
    if (flags & ControlFlag::Left) wx -= rx, wy -= ry;
    if (flags & ControlFlag::Right) wx += rx, wy += ry;
    glm::vec3& v = player.velocity;
    const float wish = std::sqrt(wx * wx + wy * wy);
    if (wish > 0.01f) {
        const bool sprint = (flags & ControlFlag::Sprint) != 0;
        float acceleration = sprint ? 0.09f : 0.06f;
        if (player.isCrouching()) acceleration = sprint ? 0.045f : 0.03f;
        v.x += acceleration * wx / wish;
        v.y += acceleration * wy / wish;
    }
    if (flags & ControlFlag::Jump) player.onJump();
    v.x = v.x - 0.3f * v.x;
    v.y = v.y - 0.3f * v.y;
    v.z = v.z - 0.01f * v.z - 0.01f;
}
