#pragma once
// A world object that is not a cell (the player, a dropped item). Held by
// shared pointers in World::entities under its 64-bit id; updated, drawn,
// messaged and serialised through the virtual operations below. Entities
// belong to the thread that runs their world.
#include <cstdint>
#include <string>

#include "Core/Serial.h"

class GraphicsContext;
class World;
class WorldRenderer;

class Entity {
public:
    Entity(World& world, std::string type, uint64_t id);
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    virtual ~Entity();
    virtual void update() = 0;
    virtual void draw(GraphicsContext& context, WorldRenderer& display) = 0;
    virtual void onMessage(const uint8_t* data, uint64_t length) = 0;
    // Appends the entity's state bytes.
    virtual void serializeState(Bytes& out) = 0;
    // Reads state bytes; returns the bytes used, 0 on failure (what was read
    // before the failure stays).
    virtual uint64_t deserializeState(const uint8_t* data, uint64_t length) = 0;
    virtual bool wouldCollideWith(int x, int y, int z);
    virtual void emitLights(GraphicsContext& context, WorldRenderer& display);

    // Sends the bytes to the entity's other copies through the world.
    void sendMessage(const uint8_t* data, uint64_t length);
    void sendMessage(const Bytes& bytes) { sendMessage(bytes.data(), bytes.size()); }
    // Removes the entity from its local world and tells the clients; the
    // caller keeps a shared pointer to it for the call. Fatal on a client.
    void despawn();

    World& world;
    const std::string type;
    const uint64_t id;
};
