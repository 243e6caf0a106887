#pragma once
// The client's drawing of world objects, installed as the simulation's
// ClientDrawing: the player (other players' bodies, the own block selector
// and digging cracks), dropped items (block kinds as small turning cubes,
// all others as turning sprites of their icon) and item icons in the GUI.
#include <memory>
#include <unordered_map>

#include "World/ClientDrawing.h"

class Block;
class ChunkRenderer;
class Player;

class WorldDrawing : public ClientDrawing {
public:
    WorldDrawing();
    ~WorldDrawing() override;

    void drawItem(GraphicsContext& context, int x, int y, const Item& item, const ItemStack& stack) override;
    void drawItem3D(GraphicsContext& context, WorldRenderer& renderer, glm::vec3 position, const Item& item,
                    const ItemStack& stack) override;
    void drawEntity(GraphicsContext& context, WorldRenderer& renderer, Entity& entity) override;
    void emitEntityLights(GraphicsContext& context, WorldRenderer& renderer, Entity& entity) override;
    void drawPlayerModel(GraphicsContext& context, WorldRenderer& renderer, World& world, Player& player) override;
    void drawBlockSelector(GraphicsContext& context, WorldRenderer& renderer, World& world, Player& player) override;

    // The digging crack stage 0..7 for a dig's progress and the block's
    // hardness.
    static int crackStage(float progress, float hardness);
    // Installs one drawing (and the GPU meshes of chunk renderers) for the
    // rest of the program; released at the graphics context's shutdown.
    static void install();

private:
    void drawPlayer(GraphicsContext& context, WorldRenderer& renderer, Player& player);
    void drawBlockItem(GraphicsContext& context, WorldRenderer& renderer, glm::vec3 position, Block& block);

    // The in-world model of each block kind dropped so far, meshed once.
    std::unordered_map<const Block*, std::shared_ptr<ChunkRenderer>> m_blockModels;
};
