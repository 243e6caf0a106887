#pragma once
// What the drawing entries of simulation objects draw with. The client
// implements it over its GPU objects and installs it at start-up; a program
// without a window installs none, and the entries then draw nothing. The
// simulation never looks into the context or the display it passes on.
#include <glm/vec3.hpp>

class Entity;
class GraphicsContext;
class Item;
class ItemStack;
class Player;
class World;
class WorldRenderer;

class ClientDrawing {
public:
    virtual ~ClientDrawing() = default;

    // An item's icon in the GUI, its top-left corner at (x, y).
    virtual void drawItem(GraphicsContext& context, int x, int y, const Item& item, const ItemStack& stack) = 0;
    // An item in the world, e.g. dropped.
    virtual void drawItem3D(GraphicsContext& context, WorldRenderer& display, glm::vec3 position, const Item& item,
                            const ItemStack& stack) = 0;
    virtual void drawEntity(GraphicsContext& context, WorldRenderer& display, Entity& entity) = 0;
    virtual void emitEntityLights(GraphicsContext& context, WorldRenderer& display, Entity& entity) = 0;
    virtual void drawPlayerModel(GraphicsContext& context, WorldRenderer& display, World& world, Player& player) = 0;
    virtual void drawBlockSelector(GraphicsContext& context, WorldRenderer& display, World& world,
                                   Player& player) = 0;
};

// The installed drawing; null when none is. Set on the main thread before
// anything draws.
ClientDrawing* clientDrawing();
void setClientDrawing(ClientDrawing* drawing);
