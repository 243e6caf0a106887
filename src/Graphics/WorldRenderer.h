#pragma once
// The render half of the in-game screen: deferred shading of the world.
// Each frame draw() records, into the frame's command buffer:
//   1. the geometry pass: visible chunks and entities into the G-buffer
//      (colour, normal, position and specular, light, depth);
//   2. the light pass: every point light of the drawn chunks and the
//      entities, added into the light image;
//   3. the sky pass into the swapchain image, then the combine pass, which
//      writes lit geometry (colour × light) over the sky.
// The swapchain image is left in colour-attachment layout, ready for the
// GUI pass. All world geometry is drawn relative to the viewing player.
//
// While a pass is recorded, world objects draw through the interface below
// (model matrices, materials, the light stack). Main thread only.
#include <array>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vulkan/vulkan.h>

class Chunk;
class GraphicsContext;
class Material;
class Player;
class World;
struct Frustum;

namespace Vk {
class Buffer;
class CommandBuffer;
class DescriptorPool;
class DescriptorSet;
class DescriptorSetLayout;
class Framebuffer;
class Image;
class ImageView;
class Pipeline;
class RenderPass;
}  // namespace Vk

class WorldRenderer {
public:
    // The uniform record of the geometry and light passes (160 bytes).
    struct FrameData {
        glm::mat4 proj;
        glm::mat4 view;
        glm::vec3 ambientColor;
        float solarAngle;
        float fogStartZ;
        float playerZ;
        float unused[2];
    };
    // The uniform record of the sky pass (224 bytes).
    struct SkyboxData {
        glm::mat4 proj;
        glm::mat4 view;
        glm::mat4 model;
        glm::vec3 color;
        float playerZ;
        float farZ;
        float unused[3];
    };

    // Needs the graphics context, the loaded sky and models.
    WorldRenderer(std::shared_ptr<World> world, std::shared_ptr<Player> player);
    // Waits for the device to be idle before anything is released.
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // Draws the world into the current swapchain image; rebuilds the
    // swapchain-sized objects first when the extent changed. False, with
    // nothing recorded, while the window has no area.
    bool draw(GraphicsContext& context);

    // The drawing interface of world objects, valid while a pass is recorded.
    void setModelMatrix(const glm::mat4& matrix);
    void setTexOffset(glm::vec2 offset);
    void setLightModelMatrix(const glm::mat4& matrix);
    void bindWorldMaterial(GraphicsContext& context, Material& material);
    void pushToLightStack(std::shared_ptr<Chunk> chunk);
    // A flat item sprite spinning about the vertical at a player-relative
    // position, with the material's textures.
    void drawDoubleSidedQuad(GraphicsContext& context, Material& material, glm::vec3 position);
    std::shared_ptr<World> getWorld() const { return m_world; }
    std::shared_ptr<Player> getPlayer() const { return m_player; }

    // The projection of a frame: Y flipped, near 0.1, far viewDistance × 16
    // + 39; aspect = width / height in floating point.
    static glm::mat4 projection(float fovDegrees, int viewDistance, uint32_t width, uint32_t height);
    // The view frustum of a frame for the window's width and height.
    static Frustum frustumFor(const Player& player, float fovDegrees, int viewDistance, int windowWidth,
                              int windowHeight);
    // The chunks drawn by the last frame (tests and benchmarks).
    int chunksDrawn() const { return m_chunksDrawn; }

private:
    void recreateGraphicsObjects(GraphicsContext& context);
    void drawWorldImages(GraphicsContext& context);
    void emitLights(GraphicsContext& context);
    void drawFinalScene(GraphicsContext& context);
    // The chunks of the walk, in its order; the caller holds a
    // ChunkMesh::PassLock.
    void drawWalkedChunks(Vk::CommandBuffer& commands);
    // One chunk of the walk; the caller holds a ChunkMesh::PassLock.
    void drawChunk(Vk::CommandBuffer& commands, const std::shared_ptr<Chunk>& chunk);
    void setViewportAndScissor(GraphicsContext& context);

    std::shared_ptr<World> m_world;
    std::shared_ptr<Player> m_player;
    glm::mat4 m_proj{1.0f};
    VkExtent2D m_extent{0, 0};
    int m_chunksDrawn = 0;
    // The frame counter of the frame being recorded, stamped on each mesh drawn.
    uint64_t m_frameStamp = 0;
    // The chunks the walk of this frame handed on, as the tree's own
    // pointers (valid until the world's next tick); the capacity is kept
    // from frame to frame.
    std::vector<const std::shared_ptr<Chunk>*> m_walked;

    std::shared_ptr<Vk::RenderPass> m_geometryPass;
    std::shared_ptr<Vk::Framebuffer> m_geometryFramebuffer;
    std::shared_ptr<Vk::ImageView> m_colorView;
    std::shared_ptr<Vk::Pipeline> m_geometryPipeline;
    std::shared_ptr<Vk::DescriptorSetLayout> m_frameDataLayout;
    std::array<std::shared_ptr<Vk::Buffer>, 2> m_frameDataBuffers;
    std::array<std::shared_ptr<Vk::DescriptorSet>, 2> m_frameSets;

    std::shared_ptr<Vk::ImageView> m_normalView;
    std::shared_ptr<Vk::ImageView> m_positionView;
    std::shared_ptr<Vk::ImageView> m_lightView;
    std::shared_ptr<Vk::ImageView> m_depthView;
    std::shared_ptr<Vk::RenderPass> m_lightPass;
    std::shared_ptr<Vk::Framebuffer> m_lightFramebuffer;
    std::shared_ptr<Vk::Pipeline> m_lightPipeline;
    std::shared_ptr<Vk::DescriptorSetLayout> m_lightInputLayout;
    std::shared_ptr<Vk::DescriptorPool> m_lightInputPool;
    std::shared_ptr<Vk::DescriptorSet> m_lightInputSet;
    std::shared_ptr<Chunk> m_lightStackTop;

    std::shared_ptr<Vk::RenderPass> m_skyPass;
    std::shared_ptr<Vk::Pipeline> m_skyPipeline;
    std::shared_ptr<Vk::DescriptorSetLayout> m_skyLayout;
    std::array<std::shared_ptr<Vk::Buffer>, 2> m_skyDataBuffers;
    std::array<std::shared_ptr<Vk::DescriptorSet>, 2> m_skySets;
    std::shared_ptr<Vk::Buffer> m_skyIndices;

    std::shared_ptr<Vk::RenderPass> m_combinePass;
    std::shared_ptr<Vk::Pipeline> m_combinePipeline;
    std::shared_ptr<Vk::DescriptorSetLayout> m_combineLayout;
    std::shared_ptr<Vk::DescriptorPool> m_combinePool;
    std::shared_ptr<Vk::DescriptorSet> m_combineSet;

    // The pipeline whose push constants and set 1 the drawing interface
    // addresses: the geometry pipeline in the geometry pass, the light
    // pipeline in the light pass.
    Vk::Pipeline* m_activePipeline = nullptr;
};

static_assert(sizeof(WorldRenderer::FrameData) == 160);
static_assert(sizeof(WorldRenderer::SkyboxData) == 224);
