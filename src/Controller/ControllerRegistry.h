#pragma once
// The controllers by name: the side that receives "open controller" makes the
// matching controller from the name alone. Filled at start-up, before any
// world exists, and only read afterwards.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "Controller/Controller.h"

class Player;

class ControllerRegistry {
public:
    using Factory = std::function<std::unique_ptr<Controller>(Player* player)>;

    // A name registered again replaces the earlier factory.
    void registerController(const std::string& name, Factory factory);
    // A new controller of that name for the player; null for a name that is
    // not registered.
    std::unique_ptr<Controller> createController(Player* player, const std::string& name) const;
    // Registers the game's controllers under their names and lets the machine
    // blocks open their windows with them. Called once at start-up.
    void registerAllControllers();

private:
    std::unordered_map<std::string, Factory> factories;
};

extern ControllerRegistry controllerRegistry;
