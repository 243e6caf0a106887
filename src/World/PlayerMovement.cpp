// One tick of the player and its geometry: the wait for the surrounding
// chunks, the heading wrap, noclip flight, the movement physics of the cell
// the player is in, and the move against the blocks with its fallbacks (full
// move, horizontal move, half-block step-up, small axis steps).
//
// The numbers are exact: single-precision where the game computes in single
// precision (box bounds, velocity, products with step lengths) and double for
// the position, so every side that runs the same tick gets the same bits.
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Block/Block.h"
#include "World/Chunk.h"
#include "World/MovementPhysics.h"
#include "World/Player.h"
#include "World/World.h"

namespace {

constexpr float yawPeriod = 6.283f;  // the game's turn, a little short of 2π
constexpr float noclipStep = 0.35f;
constexpr float axisStep = 0.03f;
constexpr double stepUpHeight = 0.5;
constexpr double supportDepth = 0.6;
// A legitimate velocity is at most about 1.5 blocks per tick, 50 passes; a
// peer's absurd velocity must not stall the tick.
constexpr int maxAxisPasses = 1000;

// The cell that holds a coordinate, when it exists in the world's range.
bool toCell(double value, int& cell) {
    double floored = std::floor(value);
    if (!(floored >= double(INT32_MIN) && floored <= double(INT32_MAX))) return false;
    cell = int(floored);
    return true;
}

}  // namespace

void Player::update() {
    if (controller) {
        controller->update();
        // A window whose machine or place is gone ends here, not inside its
        // own update.
        if (controller->isCloseRequested()) disconnectController();
    }
    world.onPlayerUpdateBegins(*this);
    if (!surroundingChunksLoaded()) return;
    sanitizeMotion();
    wrapYaw();
    if (noclip) {
        moveNoclip();
    } else {
        moveWithPhysics();
    }
    world.onPlayerUpdateOver(*this);
}

bool Player::surroundingChunksLoaded() {
    int origin[3];
    for (int axis = 0; axis < 3; ++axis) {
        double chunk = std::floor(position[axis] * 0.0625) * 16.0;
        // Every neighbour's origin must be a cell of the world, too.
        if (!(chunk >= double(INT32_MIN) + 16.0 && chunk <= double(INT32_MAX) - 31.0)) return false;
        origin[axis] = int(chunk);
    }
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            for (int k = -1; k <= 1; ++k) {
                // The remembered lookup of cell reads: no tree walk, no
                // reference count touched, for every player every tick.
                if (!world.isChunkLoaded(origin[0] + 16 * i, origin[1] + 16 * j, origin[2] + 16 * k)) return false;
            }
        }
    }
    return true;
}

// Values from peers and files are checked when they arrive; this keeps a
// non-finite value that got in some other way from spreading.
void Player::sanitizeMotion() {
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(velocity[axis])) velocity = glm::vec3(0.0f);
    }
    if (!std::isfinite(yaw)) yaw = 0;
    if (!std::isfinite(pitch)) pitch = 0;
}

void Player::wrapYaw() {
    // One or two additions keep the exact bits of the plain wrap; far-off
    // headings are first reduced so the loops below run at most twice.
    if (std::abs(yaw) > 4 * yawPeriod) yaw = std::fmod(yaw, yawPeriod);
    while (yaw < 0) yaw += yawPeriod;
    while (yaw >= yawPeriod) yaw -= yawPeriod;
}

void Player::moveNoclip() {
    const double heading = double(yaw);
    const float fx = noclipStep * float(std::sin(heading)), fy = noclipStep * float(std::cos(heading));
    const float rx = noclipStep * float(std::sin(heading + 1.57075)),
                ry = noclipStep * float(std::cos(heading + 1.57075));
    if (controlFlags & ControlFlag::Forward) position.x += fx, position.y += fy;
    if (controlFlags & ControlFlag::Back) position.x -= fx, position.y -= fy;
    if (controlFlags & ControlFlag::Right) position.x += rx, position.y += ry;
    if (controlFlags & ControlFlag::Left) position.x -= rx, position.y -= ry;
    if (controlFlags & ControlFlag::Jump) position.z += noclipStep;
    if (controlFlags & ControlFlag::Crouch) position.z -= noclipStep;
}

bool Player::isSupportedAt(const glm::dvec3& p) {
    return !isCrouching() || !canGoTo(p - glm::dvec3(0.0, 0.0, supportDepth));
}

void Player::moveWithPhysics() {
    int cx, cy, cz;
    if (toCell(position.x, cx) && toCell(position.y, cy) && toCell(position.z, cz)) {
        world.getBlockAt(cx, cy, cz)->getPlayerMovementPhysicsInside().update(*this);
    }
    const glm::dvec3 target = position + glm::dvec3(velocity);
    if (canGoTo(target) && isSupportedAt(target)) {
        position = target;
        return;
    }
    const glm::dvec3 horizontal(target.x, target.y, position.z);
    if (!(canGoTo(horizontal) && isSupportedAt(horizontal))) {
        const glm::dvec3 raised(target.x, target.y, position.z + stepUpHeight);
        if (canGoTo(raised) && isSupportedAt(raised)) {
            position = raised;
            return;
        }
    }
    takeAxisSteps();
}

void Player::takeAxisSteps() {
    float length = glm::length(velocity);
    if (length <= axisStep) return;
    glm::vec3 direction = velocity / length;
    for (int pass = 0; pass < maxAxisPasses; ++pass) {
        if (glm::length(direction) <= 0.01f) return;
        for (int axis = 0; axis < 3; ++axis) {
            const double before = position[axis];
            position[axis] += double(direction[axis] * axisStep);
            if (!canGoTo(position) || !isSupportedAt(position)) {
                position[axis] = before;
                direction[axis] = 0;
                velocity[axis] = 0;
            }
        }
        length = length - axisStep;
        if (!(length > axisStep)) return;
    }
}

void Player::onJump() {
    if (!canGoTo(position - glm::dvec3(0.0, 0.0, 0.1)) && velocity.z <= 0) velocity.z = 0.2f;
}

BoundingBox<double> Player::getBoundingBox(const glm::vec3& p) {
    return {double(p.x - 0.4f), double(p.y - 0.4f), double(p.z - 2.25f),
            double(p.x + 0.4f), double(p.y + 0.4f), double(p.z + 0.25f)};
}

bool Player::isCornerColliding(const BoundingBox<double>& box, double x, double y, double z) {
    int cx, cy, cz;
    // Beyond the world's cells everything is solid.
    if (!toCell(x, cx) || !toCell(y, cy) || !toCell(z, cz)) return true;
    return world.getBlockAt(cx, cy, cz)->isIntersectedBy(world, cx, cy, cz, box);
}

bool Player::canGoTo(const glm::dvec3& p) {
    const BoundingBox<double> box = getBoundingBox(glm::vec3(p));
    // With the body 2.5 high, these heights reach every cell it can touch.
    const double heights[4] = {box.minZ, box.maxZ, box.minZ + 1, box.minZ + 2};
    for (double z : heights) {
        if (isCornerColliding(box, box.minX, box.minY, z) || isCornerColliding(box, box.maxX, box.minY, z) ||
            isCornerColliding(box, box.minX, box.maxY, z) || isCornerColliding(box, box.maxX, box.maxY, z)) {
            return false;
        }
    }
    return true;
}

bool Player::canMoveTo(const glm::dvec3& p) { return canGoTo(p) && isSupportedAt(p); }

bool Player::wouldCollideWith(int x, int y, int z) {
    std::vector<BoundingBox<double>> boxes;
    world.getBlockAt(x, y, z)->getCollisionBoxes(world, x, y, z, boxes);
    const BoundingBox<double> own = getBoundingBox(glm::vec3(position));
    for (const BoundingBox<double>& box : boxes) {
        if (box.intersects(own)) return true;
    }
    return false;
}

glm::vec3 Player::getForwardVector() const {
    return {std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), -std::sin(pitch)};
}

glm::vec3 Player::getUpVector() const {
    return {std::sin(yaw) * std::sin(pitch), std::cos(yaw) * std::sin(pitch), std::cos(pitch)};
}

glm::vec3 Player::getRightVector() const { return {std::cos(yaw), -std::sin(yaw), 0.0f}; }

glm::mat4 Player::getCameraTransform() const {
    // The camera's frame has the columns right, up, −forward and the eye
    // offset; the view transform is its inverse, the transposed rotation.
    const glm::vec3 axes[3] = {getRightVector(), getUpVector(), -getForwardVector()};
    const glm::vec3 offset(0.0f, 0.0f, isCrouching() ? -0.5f : 0.0f);
    glm::mat4 view(1.0f);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) view[column][row] = axes[row][column];
        view[3][row] = -glm::dot(axes[row], offset);
    }
    return view;
}

glm::mat4 Player::getSkyboxTransform() const {
    return glm::rotate(glm::mat4(1.0f), world.getSolarAngle(), glm::vec3(0.002908876f, 0.99999577f, 0.0f));
}

glm::dvec3 Player::getEyePos() const {
    return {position.x, position.y, isCrouching() ? position.z - 0.5 : position.z};
}

int Player::getSideFacing2D() const {
    static constexpr int sides[4] = {2, 0, 3, 1};
    const float turns = std::floor(yaw * 2.0f / 3.1415f + 0.5f);
    if (!std::isfinite(turns)) return sides[0];
    // Reduced first: a far-off heading does not fit an int.
    return sides[int(std::fmod(turns, 4.0f)) & 3];
}
