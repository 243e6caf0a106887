#include "World/ItemEntity.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "Block/Block.h"
#include "Core/Clock.h"
#include "World/ClientDrawing.h"
#include "World/Player.h"
#include "World/World.h"

namespace {

// The cell coordinate of a position; positions beyond the world's range
// (or not numbers) read as its edge rather than overflowing.
int cellOf(double value) {
    double cell = std::floor(value);
    if (!(cell >= double(INT32_MIN))) return INT32_MIN;
    if (cell > double(INT32_MAX)) return INT32_MAX;
    return int(cell);
}

}  // namespace

ItemEntity::ItemEntity(World& world, std::string type, uint64_t id) : Entity(world, std::move(type), id) {}

ItemEntity::ItemEntity(World& world, uint64_t id, float x, float y, float z, ItemStack stack)
    : Entity(world, "main:itemEntity", id),
      position(x, y, z),
      stack(std::move(stack)),
      spawnTime(uint32_t(getTicksMs())) {}

void ItemEntity::update() {
    if (!world.isLocal()) return;
    // A chunk that is not loaded (absent, idle, freed or still loading) reads
    // as air: on it the item would fall through ground that is only not in
    // memory. So, as a player waits for the chunks around it, the item waits
    // until the chunks it lies in and on are loaded, and never moves into one
    // that is not. It ages meanwhile.
    if (isChunkLoadedAt(position) && isChunkLoadedAt(groundPoint())) act();
    if (stack.isEmpty() || age(uint32_t(getTicksMs())) >= lifetimeMs) despawn();
}

void ItemEntity::act() {
    const glm::dvec3 positionBefore = position;
    const glm::vec3 velocityBefore = velocity;
    bool pickedUp = false;
    world.forEachEntity([&](std::shared_ptr<Entity> entity) {
        if (stack.isEmpty()) return;
        auto* player = dynamic_cast<Player*>(entity.get());
        if (player == nullptr) return;
        glm::dvec3 toPlayer = player->position - position;
        double distance = glm::length(toPlayer);
        if (distance <= 2.0) {
            player->insertStack(stack);
            pickedUp = true;
        }
        if (distance <= 3.0 && distance != 0) position += toPlayer * (0.2 / distance);
    });

    const glm::dvec3 ground = groundPoint();
    const Block* below = world.getBlockAt(cellOf(ground.x), cellOf(ground.y), cellOf(ground.z));
    bool moved = pickedUp;
    if (below->name == "main:air") {
        velocity.x -= 0.01f * velocity.x;
        position.x += velocity.x;
        velocity.y -= 0.01f * velocity.y;
        position.y += velocity.y;
        velocity.z -= 0.01f;
        velocity.z -= 0.01f * velocity.z;
        position.z += velocity.z;
        moved = true;
    } else {
        if (velocity != glm::vec3(0.0f)) moved = true;
        velocity = glm::vec3(0.0f);
    }
    // Nor into a chunk that is not loaded: it waits where it is, as it was.
    if (position != positionBefore && !isChunkLoadedAt(position)) {
        position = positionBefore;
        velocity = velocityBefore;
        moved = pickedUp;
    }

    if (moved && !stack.isEmpty()) {
        Bytes state;
        serializeState(state);
        sendMessage(state);
    }
}

glm::dvec3 ItemEntity::groundPoint() const { return {position.x, position.y, position.z - double(0.7f)}; }

bool ItemEntity::isChunkLoadedAt(const glm::dvec3& point) const {
    return world.isChunkLoaded(cellOf(point.x), cellOf(point.y), cellOf(point.z));
}

// Drawn by the client's world renderer.
void ItemEntity::draw(GraphicsContext& context, WorldRenderer& display) {
    if (ClientDrawing* drawing = clientDrawing()) drawing->drawEntity(context, display, *this);
}

void ItemEntity::onMessage(const uint8_t* data, uint64_t length) { deserializeState(data, length); }

void ItemEntity::serializeState(Bytes& out) {
    serializeInto(out, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z, stack);
}

uint64_t ItemEntity::deserializeState(const uint8_t* data, uint64_t length) {
    if (data == nullptr || length < 24) return 0;
    for (int axis = 0; axis < 3; ++axis) serial::decodeOne(data + 8 * axis, 8, position[axis]);
    if (length < 36) return 0;
    for (int axis = 0; axis < 3; ++axis) serial::decodeOne(data + 24 + 4 * axis, 4, velocity[axis]);
    if (length == 36) return 0;
    uint64_t used = serial::decodeOne(data + 36, length - 36, stack);
    if (used == 0) return 0;
    return 36 + used;
}
