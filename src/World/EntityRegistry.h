#pragma once
// Makes entities of a type named by a string: how a client builds the copies
// of the entities a server announces. Filled once at start-up, read-only
// afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class Entity;
class World;

class EntityRegistry {
public:
    using Factory = std::function<std::shared_ptr<Entity>(World&, uint64_t id, const uint8_t* data, uint64_t length)>;

    // Registers "main:player" and then "main:itemEntity".
    void registerAllEntities();
    void shutdown() { factories.clear(); }
    void registerEntity(const std::string& type, Factory factory);
    // Null when the type is not registered. With state bytes, the new entity
    // reads them (a failed read leaves it as far as it got).
    std::shared_ptr<Entity> createEntity(World& world, const std::string& type, uint64_t id, const uint8_t* data,
                                         uint64_t length) const;

private:
    std::unordered_map<std::string, Factory> factories;
};

extern EntityRegistry entityRegistry;
