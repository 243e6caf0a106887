/*
 * Base entity behaviour: lights are emitted only through an installed client drawing, messages go
 * through the world by id, and despawning works only on a local world.
 */
#include "World/Entity.h"

#include "Core/Log.h"
#include "World/ClientDrawing.h"
#include "World/LocalWorld.h"

Entity::Entity(World& world, std::string type, uint64_t id) : world(world), type(std::move(type)), id(id) {}

Entity::~Entity() = default;

bool Entity::wouldCollideWith(int, int, int) { return false; }

void Entity::emitLights(GraphicsContext& context, WorldRenderer& display) {
    if (ClientDrawing* drawing = clientDrawing()) drawing->emitEntityLights(context, display, *this);
}

void Entity::sendMessage(const uint8_t* data, uint64_t length) { world.sendMessageToEntity(id, data, length); }

void Entity::despawn() {
    auto* local = dynamic_cast<LocalWorld*>(&world);
    if (local == nullptr) crash("despawn() called on the client!");
    // Copied into a local, so the second call does not read a member after despawnEntity has run.
    uint64_t ownId = id;
    local->despawnEntity(ownId);
    local->sendDeleteEntityMessageToClients(ownId);
}
