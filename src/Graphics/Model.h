#pragma once
// A small textured triangle mesh read from "assets/models/<name>/<name>.obj"
// with its own GPU buffer (vertices, then 32-bit indices) and its own
// material (colour and light map from PNG files next to it, neutral normal
// and specular). The five models of the game are statics, loaded by the
// loading screen and drawn in the world's geometry pass.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Block/BoundingBox.h"
#include "Presentation/Material.h"

class GraphicsContext;
class WorldRenderer;

namespace Vk {
class Buffer;
class CommandBuffer;
}  // namespace Vk

class Model {
public:
    explicit Model(std::string name);

    // The loading task: reads the mesh and textures and records their upload
    // on the calling thread; a job of a later frame submits it, waits for it
    // and adds 1 to `progress`. A file that is missing, unreadable or not a
    // sound triangle mesh ends the program ("Failed to load model file");
    // one with other than one mesh too.
    void load(std::atomic<unsigned>& progress);
    // Binds the model's material as set 1 and draws it with the model matrix
    // already pushed.
    void draw(GraphicsContext& context, WorldRenderer& renderer);
    // Draws with whatever material is bound.
    void drawWithoutTextures(GraphicsContext& context, WorldRenderer& renderer);
    // Draws the model (authored in the unit cube) stretched over a world box
    // grown by 0.001 on every side.
    void drawInBox(GraphicsContext& context, const BoundingBox<double>& box, WorldRenderer& renderer);
    // Drops the GPU objects (at shutdown, before the device goes).
    void release();
    bool isLoaded() const { return buffer != nullptr; }

    static Model player, cracks, doubleSidedQuad, blockSelector, disabledBlockSelector;
    // The five, in loading order.
    static Model* const all[5];

    const std::string name;
    Material material;
    std::shared_ptr<Vk::Buffer> buffer;
    uint64_t indexOffset = 0;
    uint32_t indexCount = 0;

private:
    void addMaterialComponentImage(const std::string& path, Vk::CommandBuffer& commands, const void* defaultTexel,
                                   bool isNormalMap = false);
};
