#pragma once
// A dropped stack of items lying in the world. In a local world it falls
// until it rests on a block, is drawn toward players within 3 blocks, goes
// into the inventory of a player within 2 blocks and disappears when it is
// picked up or five minutes old. Where its chunks are not loaded it waits,
// ageing. Copies in a client world only follow the state messages.
#include <cstdint>

#include <glm/vec3.hpp>

#include "Item/ItemStack.h"
#include "World/Entity.h"

class ItemEntity : public Entity {
public:
    static constexpr uint32_t lifetimeMs = 300000;

    // A copy made by the entity registry; its state is read next.
    ItemEntity(World& world, std::string type, uint64_t id);
    // A new dropped item at rest, made now.
    ItemEntity(World& world, uint64_t id, float x, float y, float z, ItemStack stack);

    void update() override;
    void draw(GraphicsContext& context, WorldRenderer& display) override;
    // A state message updates the copy.
    void onMessage(const uint8_t* data, uint64_t length) override;
    // 24 bytes position, 12 bytes velocity, then the stack's byte form.
    void serializeState(Bytes& out) override;
    uint64_t deserializeState(const uint8_t* data, uint64_t length) override;
    // Milliseconds since it was made, by the millisecond clock's reading.
    uint32_t age(uint32_t nowMs) const { return nowMs - spawnTime; }

    glm::dvec3 position{0.0};
    glm::vec3 velocity{0.0f};  // blocks per tick
    ItemStack stack;
    uint32_t spawnTime = 0;  // millisecond clock when made in a local world

private:
    // Pickup, attraction and falling, with the state sent when it changed.
    void act();
    // The point whose cell the item rests on.
    glm::dvec3 groundPoint() const;
    bool isChunkLoadedAt(const glm::dvec3& point) const;
};
