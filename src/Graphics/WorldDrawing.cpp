/*
 * Draws world objects for the client through the ClientDrawing hooks: item icons in the GUI,
 * dropped items as turning block cubes or icon sprites, other players' bodies, and the viewer's
 * block selector and digging cracks. Positions are made relative to the viewing player before they
 * reach the renderer. Block items are meshed once per block kind by a one-cell ChunkRenderer
 * cached in m_blockModels, then drawn with the block atlas material. install() creates the single
 * instance, which lives until the graphics context shuts down.
 */
#include "Graphics/WorldDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include "Block/Block.h"
#include "Block/BoundingBox.h"
#include "Graphics/AssetLoading.h"
#include "Graphics/ChunkMesh.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/ItemIcons.h"
#include "Graphics/Model.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/WorldRenderer.h"
#include "Item/BlockItem.h"
#include "Item/Item.h"
#include "World/ChunkRenderer.h"
#include "World/ItemEntity.h"
#include "World/Player.h"
#include "World/World.h"

WorldDrawing::WorldDrawing() = default;
WorldDrawing::~WorldDrawing() = default;

// Registers the chunk mesh factory on every call, but the static pointer makes the drawing itself
// get created only once. The shutdown hook unregisters the drawing before deleting it.
void WorldDrawing::install() {
    ChunkMesh::installFactory();
    static WorldDrawing* drawing = nullptr;
    if (drawing != nullptr) return;
    drawing = new WorldDrawing();
    setClientDrawing(drawing);
    // The block models hold GPU buffers: they go before the device.
    GraphicsContext::atShutdown([] {
        setClientDrawing(nullptr);
        delete drawing;
        drawing = nullptr;
    });
}

// A hardness that is zero, negative or NaN gives stage 7 at once, and a negative or NaN ratio
// gives 0. Example: progress 0.3 with hardness 1.0 gives 2.4, so stage 2, while progress 1.2 gives
// 9.6, which is capped to 7.
int WorldDrawing::crackStage(float progress, float hardness) {
    if (!(hardness > 0.0f)) return 7;
    const float stage = progress / hardness * 8.0f;
    if (!(stage >= 0.0f)) return 0;
    return std::min(int(stage), 7);
}

void WorldDrawing::drawItem(GraphicsContext& context, int x, int y, const Item& item, const ItemStack& stack) {
    drawItemIcon(context, x, y, item, stack);
}

// A block item whose stack yields no block draws nothing rather than an icon.
void WorldDrawing::drawItem3D(GraphicsContext& context, WorldRenderer& renderer, glm::vec3 position,
                              const Item& item, const ItemStack& stack) {
    if (const auto* blockItem = dynamic_cast<const BlockItem*>(&item)) {
        if (Block* block = blockItem->getBlockInStack(stack)) drawBlockItem(context, renderer, position, *block);
        return;
    }
    if (Material* material = itemIconMaterial(item, stack)) renderer.drawDoubleSidedQuad(context, *material, position);
}

void WorldDrawing::drawBlockItem(GraphicsContext& context, WorldRenderer& renderer, glm::vec3 position,
                                 Block& block) {
    // operator[] inserts an empty pointer the first time a block is seen. The branch below fills
    // it, and the entry is never removed.
    std::shared_ptr<ChunkRenderer>& model = m_blockModels[&block];
    if (!model) {
        // One cell meshed once, with air all around so every face shows.
        model = std::make_shared<ChunkRenderer>(*renderer.getWorld(), glm::ivec3(0), false);
        model->state.store(ChunkRenderer::Meshing);
        // Ids outside the world's table read as air (id 0 may be a block).
        model->blockIds.fill(-1);
        model->blockMeta.fill(0);
        block.render(*model, 0, 0, 0, 0);
        if (model->gpu) {
            model->gpu->beginTransfers(*model);
        } else {
            model->state.store(ChunkRenderer::Ready);
        }
    }
    // Until the upload yields a mesh, nothing is drawn; the cached model is tried again on the
    // next call.
    ChunkMesh* mesh = ChunkMesh::of(*model);
    if (mesh == nullptr) return;
    // The model spins at one radian per 300 ms, a full turn about every 1.9 s. Applied right to
    // left, the matrices move the cell's centre (0.5, 0.5, 0.5) to the origin, halve it, turn it
    // about z and place it at the position.
    const float angle = float(SDL_GetTicks()) / 300.0f;
    glm::mat4 matrix = glm::translate(glm::mat4(1.0f), position);
    matrix = glm::rotate(matrix, angle, glm::vec3(0.0f, 0.0f, 1.0f));
    matrix = glm::scale(matrix, glm::vec3(0.5f));
    matrix = glm::translate(matrix, glm::vec3(-0.5f));
    renderer.bindWorldMaterial(context, blockAtlasMaterial());
    renderer.setModelMatrix(matrix);
    mesh->draw(*model, context.cmdbuf());
}

void WorldDrawing::drawEntity(GraphicsContext& context, WorldRenderer& renderer, Entity& entity) {
    if (auto* player = dynamic_cast<Player*>(&entity)) {
        drawPlayer(context, renderer, *player);
        return;
    }
    if (auto* item = dynamic_cast<ItemEntity*>(&entity)) {
        if (item->stack.getItem() == nullptr) return;
        const glm::vec3 position(item->position - renderer.getPlayer()->position);
        item->stack.getItem()->draw3D(context, renderer, position, item->stack);
    }
}

void WorldDrawing::emitEntityLights(GraphicsContext&, WorldRenderer&, Entity&) {}

void WorldDrawing::drawPlayer(GraphicsContext& context, WorldRenderer& renderer, Player& player) {
    player.world.drawPlayerModel(context, renderer, player);
    player.world.drawBlockSelector(context, renderer, player);
    const DigState& dig = player.digState;
    if (dig.digging == 0) return;
    // Each stage shifts the crack texture by one eighth, so stage 3 gives 0.375. The offset is
    // reset below so that later draws are not shifted.
    renderer.setTexOffset({float(crackStage(dig.progress, dig.hardness)) * 0.125f, 0.0f});
    std::vector<BoundingBox<double>> boxes;
    Block* block = player.world.getBlockAt(dig.x, dig.y, dig.z);
    block->getCollisionBoxes(player.world, dig.x, dig.y, dig.z, boxes);
    for (const BoundingBox<double>& box : boxes) Model::cracks.drawInBox(context, box, renderer);
    renderer.setTexOffset({0.0f, 0.0f});
}

void WorldDrawing::drawPlayerModel(GraphicsContext& context, WorldRenderer& renderer, World&, Player& player) {
    // Every player but the viewer shows a body.
    const std::shared_ptr<Player> viewer = renderer.getPlayer();
    if (viewer.get() == &player) return;
    // Puts the model 2.5 units below the player's position, or 2.0 when crouching.
    const float c = player.isCrouching() ? -2.0f : -2.5f;
    const glm::vec3 t = glm::vec3(player.position - viewer->position) + glm::vec3(0.0f, 0.0f, c);
    glm::mat4 matrix = glm::translate(glm::mat4(1.0f), t);
    // Applied in reverse order: a quarter turn about x first maps the model's y axis onto z, then
    // the negated yaw turns it about z.
    matrix = glm::rotate(matrix, -player.yaw, glm::vec3(0.0f, 0.0f, 1.0f));
    matrix = glm::rotate(matrix, float(M_PI / 2.0), glm::vec3(1.0f, 0.0f, 0.0f));
    renderer.setModelMatrix(matrix);
    Model::player.draw(context, renderer);
}

void WorldDrawing::drawBlockSelector(GraphicsContext& context, WorldRenderer& renderer, World& world,
                                     Player& player) {
    // Only the viewer's own selector is drawn.
    if (renderer.getPlayer().get() != &player) return;
    const glm::dvec3 origin = player.getEyePos();
    const glm::dvec3 direction(player.getForwardVector());
    const World::RayCastResult hit =
        world.castRay(origin.x, origin.y, origin.z, direction.x, direction.y, direction.z, 8.0);
    if (!hit.hit) return;
    std::vector<BoundingBox<double>> boxes;
    world.getBlockAt(hit.x, hit.y, hit.z)->getCollisionBoxes(world, hit.x, hit.y, hit.z, boxes);
    // Blocks the player may not dig get the disabled selector, drawn once per collision box.
    Model& model = player.canDig(hit.x, hit.y, hit.z) ? Model::blockSelector : Model::disabledBlockSelector;
    for (const BoundingBox<double>& box : boxes) model.drawInBox(context, box, renderer);
}
