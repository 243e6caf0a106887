/*
 * Keeps one global map from names to controller factories; creating a controller looks the name up
 * and calls its factory with the player.
 */
#include "Controller/ControllerRegistry.h"

ControllerRegistry controllerRegistry;

void ControllerRegistry::registerController(const std::string& name, Factory factory) {
    factories[name] = std::move(factory);
}

std::unique_ptr<Controller> ControllerRegistry::createController(Player* player, const std::string& name) const {
    auto found = factories.find(name);
    // An entry holding an empty std::function is treated as unregistered, so it is never called.
    if (found == factories.end() || !found->second) return nullptr;
    return found->second(player);
}
