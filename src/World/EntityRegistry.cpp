/*
 * Builds entities from a type name: each registered factory makes its concrete entity with the
 * given world and id and, when state bytes are given, has it read them. createEntity looks the
 * factory up by type and calls it.
 */
#include "World/EntityRegistry.h"

#include "World/ItemEntity.h"
#include "World/Player.h"

EntityRegistry entityRegistry;

void EntityRegistry::registerAllEntities() {
    registerEntity("main:player", [](World& world, uint64_t id, const uint8_t* data, uint64_t length) {
        auto player = std::make_shared<Player>(world, "main:player", id, "");
        // A null data pointer means a fresh player in default state, and length is then never
        // read; the read's return value is ignored.
        if (data != nullptr) player->deserializeState(data, length);
        return std::shared_ptr<Entity>(player);
    });
    registerEntity("main:itemEntity", [](World& world, uint64_t id, const uint8_t* data, uint64_t length) {
        auto item = std::make_shared<ItemEntity>(world, "main:itemEntity", id);
        if (data != nullptr) item->deserializeState(data, length);
        return std::shared_ptr<Entity>(item);
    });
}

void EntityRegistry::registerEntity(const std::string& type, Factory factory) {
    // Registering a type again replaces its earlier factory.
    factories[type] = std::move(factory);
}

std::shared_ptr<Entity> EntityRegistry::createEntity(World& world, const std::string& type, uint64_t id,
                                                     const uint8_t* data, uint64_t length) const {
    auto found = factories.find(type);
    if (found == factories.end()) return nullptr;
    return found->second(world, id, data, length);
}
