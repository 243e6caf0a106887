/*
 * Draws the world each frame as a deferred renderer in four Vulkan passes. The geometry pass
 * writes color, normal, position and light images plus depth, for the chunks found by the frustum
 * walk and for entities. Chunks whose mesh has lights are pushed on a stack linked through
 * Chunk::nextLit. The light pass pops that stack and adds each light onto the light image, reading
 * the normal and position images. The sky cube is then drawn into the swapchain framebuffer, and a
 * combine pass samples the color and light images. Uniform buffers and their sets exist twice,
 * indexed by the frame index, while images, passes and pipelines are rebuilt whenever the
 * swapchain extent changes.
 */
#include "Graphics/WorldRenderer.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include "Core/Log.h"
#include "Core/Settings.h"
#include "Graphics/AssetLoading.h"
#include "Graphics/ChunkMesh.h"
#include "Graphics/Cubemap.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/MaterialTextures.h"
#include "Graphics/Model.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Descriptor.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/Pipeline.h"
#include "Graphics/Vk/Swapchain.h"
#include "World/Chunk.h"
#include "World/ChunkRenderer.h"
#include "World/Entity.h"
#include "World/Frustum.h"
#include "World/Player.h"
#include "World/World.h"

namespace {

// 36 indices, 12 triangles over the 8 corners of the sky shader's cube.
const uint16_t skyboxIndices[36] = {0, 1, 2, 2, 3, 0, 4, 1, 0, 0, 5, 4, 2, 6, 7, 7, 3, 2,
                                    4, 5, 7, 7, 6, 4, 0, 3, 7, 7, 5, 0, 1, 4, 2, 2, 4, 6};

// The degrees-to-radians factor of the game's camera (3.1415 / 180).
constexpr float degreesToRadians = 0.017452778f;

// The CPU writes this buffer through hostdata() with memcpy. Host-coherent memory makes those
// writes visible to the GPU without an explicit flush.
std::shared_ptr<Vk::Buffer> mappedBuffer(const std::shared_ptr<Vk::Device>& device, uint64_t size, uint32_t usage) {
    return std::make_shared<Vk::Buffer>(device, size, usage,
                                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                        VK_SHARING_MODE_EXCLUSIVE);
}

// Builds a device-local 2D image with optimal tiling at the given extent and format, and returns a
// view of it with the given aspect.
std::shared_ptr<Vk::ImageView> gBufferImage(const std::shared_ptr<Vk::Device>& device, VkExtent2D extent,
                                            VkFormat format, uint32_t usage, uint32_t aspect) {
    auto image = std::make_shared<Vk::Image>(device, VK_IMAGE_TYPE_2D, extent.width, extent.height, format, usage,
                                             VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 1, 0, VK_IMAGE_TILING_OPTIMAL,
                                             VK_SHARING_MODE_EXCLUSIVE);
    return std::make_shared<Vk::ImageView>(device, image, VK_IMAGE_VIEW_TYPE_2D, aspect);
}

glm::mat4 translation(glm::vec3 delta) { return glm::translate(glm::mat4(1.0f), delta); }

}  // namespace

// The sky's cube map view is bound into both sky sets in this constructor, hence the crash when it
// is not loaded yet. Each pool is sized for exactly two sets, one per frame slot, and the loop
// below uses them up.
WorldRenderer::WorldRenderer(std::shared_ptr<World> world, std::shared_ptr<Player> player)
    : m_world(std::move(world)), m_player(std::move(player)) {
    GraphicsContext& context = *GraphicsContext::instance;
    if (!Cubemap::sky.isLoaded()) crash("The sky must be loaded before the world is drawn!");
    const std::shared_ptr<Vk::Device> device = context.getDevice();
    m_frameDataLayout =
        Vk::DescriptorSetLayout::Builder()
            .addBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT)
            .build(device);
    m_lightInputLayout = Vk::DescriptorSetLayout::Builder()
                             .addBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                             .addBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                             .build(device);
    m_skyLayout = Vk::DescriptorSetLayout::Builder()
                      .addBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT)
                      .addBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                      .build(device);
    m_combineLayout = Vk::DescriptorSetLayout::Builder()
                          .addBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                          .addBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
                          .build(device);

    auto framePool = Vk::DescriptorPool::Builder()
                         .addDescriptorType(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2)
                         .build(device, 2);
    auto skyPool = Vk::DescriptorPool::Builder()
                       .addDescriptorType(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2)
                       .addDescriptorType(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2)
                       .build(device, 2);
    // Slot s holds the frame and sky data for frames whose getThisFrameIndex() is s. The CPU
    // rewrites a slot's buffers each time that slot draws.
    for (int slot = 0; slot < 2; ++slot) {
        m_frameDataBuffers[slot] = mappedBuffer(device, sizeof(FrameData), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        m_frameSets[slot] = std::make_shared<Vk::DescriptorSet>(device, framePool, m_frameDataLayout);
        m_frameSets[slot]->setUniformBuffer(0, *m_frameDataBuffers[slot], 0, sizeof(FrameData));
        m_skyDataBuffers[slot] = mappedBuffer(device, sizeof(SkyboxData), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        m_skySets[slot] = std::make_shared<Vk::DescriptorSet>(device, skyPool, m_skyLayout);
        m_skySets[slot]->setUniformBuffer(0, *m_skyDataBuffers[slot], 0, sizeof(SkyboxData));
        m_skySets[slot]->setImageSampler(1, Cubemap::sky.imageView(), *Vk::Sampler::cubemap());
    }
    // A buffer of 72 bytes read by the GPU directly: no staging copy.
    m_skyIndices = mappedBuffer(device, sizeof(skyboxIndices), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    std::memcpy(m_skyIndices->hostdata(), skyboxIndices, sizeof(skyboxIndices));

    // A zero-sized swapchain, such as that of a minimized window, leaves images and pipelines
    // unbuilt. draw() builds them later, because it also checks for a missing geometry pipeline.
    m_extent = context.swapchain()->getExtent();
    if (m_extent.width > 0 && m_extent.height > 0) recreateGraphicsObjects(context);
}

WorldRenderer::~WorldRenderer() {
    // Waits for the GPU before the members release buffers and images it may still be reading.
    if (GraphicsContext::instance != nullptr) GraphicsContext::instance->getDevice()->waitIdle();
    // The light stack links chunks to each other; unlink what a frame left.
    while (m_lightStackTop) m_lightStackTop = std::exchange(m_lightStackTop->nextLit, nullptr);
}

// Builds the matrix by hand in glm's column-major layout. t is the tangent of half the vertical
// field of view, and the negative [1][1] flips y for Vulkan's downward clip-space y. The near
// plane is 0.1 and the far plane is viewDistance * 16 + 39, so a view distance of 8 gives 167.
// With fov 70 and a 1920 by 1080 window, t is about 0.700 and [0][0] is 1 / (1.778 * 0.700), about
// 0.803.
glm::mat4 WorldRenderer::projection(float fovDegrees, int viewDistance, uint32_t width, uint32_t height) {
    const float t = std::tan(fovDegrees * degreesToRadians * 0.5f);
    const float aspect = float(width) / float(height);
    const float nearZ = 0.1f;
    const float farZ = float(viewDistance) * 16.0f + 23.0f + 16.0f;
    glm::mat4 proj(0.0f);
    proj[0][0] = 1.0f / (aspect * t);
    proj[1][1] = -1.0f / t;
    proj[2][2] = -(farZ + nearZ) / (farZ - nearZ);
    // Puts -z into w, so the camera looks down its negative z axis.
    proj[2][3] = -1.0f;
    proj[3][2] = -(2.0f * farZ * nearZ) / (farZ - nearZ);
    return proj;
}

// Uses the same half-angle tangent as projection(), in double precision, to cull from the player's
// eye along its forward, up and right vectors. A zero or negative window height falls back to an
// aspect of 1.
Frustum WorldRenderer::frustumFor(const Player& player, float fovDegrees, int viewDistance, int windowWidth,
                                  int windowHeight) {
    const double t = std::tan(double(fovDegrees * degreesToRadians * 0.5f));
    // The window's aspect in floating point: an integer ratio would make
    // 1000 / 800 a square and a tall window flat.
    const double aspect = windowHeight > 0 ? double(windowWidth) / double(windowHeight) : 1.0;
    return Frustum::build(player.getEyePos(), glm::dvec3(player.getForwardVector()), glm::dvec3(player.getUpVector()),
                          glm::dvec3(player.getRightVector()), t, aspect, viewDistance, player.position);
}

// Waits for the GPU first, because the old images, passes and pipelines replaced below may still
// be in use. The descriptor sets that sample these images are rebuilt here too, since they refer
// to specific views.
void WorldRenderer::recreateGraphicsObjects(GraphicsContext& context) {
    const std::shared_ptr<Vk::Device> device = context.getDevice();
    device->waitIdle();
    const VkFormat depthFormat = device->findDepthFormat();
    const VkFormat swapchainFormat = context.swapchain()->getImageFormat();
    const uint32_t sampledTarget = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

    // Each of the four targets is a color attachment that a later pass samples; depth is only an
    // attachment.
    m_colorView = gBufferImage(device, m_extent, VK_FORMAT_R8G8B8A8_SRGB, sampledTarget, VK_IMAGE_ASPECT_COLOR_BIT);
    m_normalView =
        gBufferImage(device, m_extent, VK_FORMAT_R32G32B32A32_SFLOAT, sampledTarget, VK_IMAGE_ASPECT_COLOR_BIT);
    m_positionView =
        gBufferImage(device, m_extent, VK_FORMAT_R32G32B32A32_SFLOAT, sampledTarget, VK_IMAGE_ASPECT_COLOR_BIT);
    m_lightView =
        gBufferImage(device, m_extent, VK_FORMAT_R32G32B32A32_SFLOAT, sampledTarget, VK_IMAGE_ASPECT_COLOR_BIT);
    m_depthView = gBufferImage(device, m_extent, depthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                               VK_IMAGE_ASPECT_DEPTH_BIT);

    const int width = int(m_extent.width), height = int(m_extent.height);
    // Attachments are ordered color, normal, position, light, depth, matching the framebuffer's
    // view list and the clear values in drawWorldImages. Only color and depth are cleared; the
    // other three hold what the geometry shaders write. Light ends as an attachment because the
    // light pass loads it next and only then makes it readable.
    m_geometryPass =
        Vk::RenderPass::Builder()
            .addColorAttachment(VK_FORMAT_R8G8B8A8_SRGB, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                                VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
            .addColorAttachment(VK_FORMAT_R32G32B32A32_SFLOAT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
            .addColorAttachment(VK_FORMAT_R32G32B32A32_SFLOAT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
            .addColorAttachment(VK_FORMAT_R32G32B32A32_SFLOAT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
            .addDepthAttachment(depthFormat, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
            .build(device);
    m_geometryFramebuffer = std::make_shared<Vk::Framebuffer>(
        device, m_geometryPass,
        std::vector<std::shared_ptr<Vk::ImageView>>{m_colorView, m_normalView, m_positionView, m_lightView,
                                                    m_depthView},
        width, height);
    // Push constants are a 64-byte model matrix for the vertex stage at offset 0 and an 8-byte
    // texture offset for the fragment stage at 64, as setModelMatrix and setTexOffset write them.
    // Set 0 is the frame data and set 1 the material. Attribute locations are the shader's:
    // position 0, texture coordinates 1, normal 2, u and v vectors 3 and 4.
    m_geometryPipeline = Vk::Pipeline::Builder()
                             .addShaderStage(VK_SHADER_STAGE_VERTEX_BIT, *Vk::ShaderModule::vert_world)
                             .addShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, *Vk::ShaderModule::frag_world)
                             .addDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
                             .addDynamicState(VK_DYNAMIC_STATE_SCISSOR)
                             .addPushConstantRange(0, 64, VK_SHADER_STAGE_VERTEX_BIT)
                             .addPushConstantRange(64, 8, VK_SHADER_STAGE_FRAGMENT_BIT)
                             .addDescriptorSetLayout(m_frameDataLayout)
                             .addDescriptorSetLayout(GraphicsContext::materialLayout)
                             .addNonBlendedAttachment()
                             .addNonBlendedAttachment()
                             .addNonBlendedAttachment()
                             .addNonBlendedAttachment()
                             .addVertexInputBinding(0, sizeof(WorldVertex), VK_VERTEX_INPUT_RATE_VERTEX)
                             .addVertexAttr(0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(WorldVertex, position))
                             .addVertexAttr(0, 2, VK_FORMAT_R32G32B32_SFLOAT, offsetof(WorldVertex, normal))
                             .addVertexAttr(0, 3, VK_FORMAT_R32G32B32_SFLOAT, offsetof(WorldVertex, uVec))
                             .addVertexAttr(0, 4, VK_FORMAT_R32G32B32_SFLOAT, offsetof(WorldVertex, vVec))
                             .addVertexAttr(0, 1, VK_FORMAT_R32G32_SFLOAT, offsetof(WorldVertex, texCoords))
                             .enableDepthTest()
                             .enableDepthWrite()
                             .setFrontFace(VK_FRONT_FACE_COUNTER_CLOCKWISE)
                             .build(device, m_geometryPass);

    m_lightPass = Vk::RenderPass::Builder()
                      .addColorAttachment(VK_FORMAT_R32G32B32A32_SFLOAT, VK_ATTACHMENT_LOAD_OP_LOAD,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
                      .build(device);
    m_lightFramebuffer = std::make_shared<Vk::Framebuffer>(
        device, m_lightPass, std::vector<std::shared_ptr<Vk::ImageView>>{m_lightView}, width, height);
    // Each LightSource is one instance, and there is no per-vertex input, so vertex positions
    // within an instance come from the vertex index alone. Additive blending sums overlapping
    // lights onto what the geometry pass left in the light image.
    m_lightPipeline = Vk::Pipeline::Builder()
                          .addShaderStage(VK_SHADER_STAGE_VERTEX_BIT, *Vk::ShaderModule::vert_light)
                          .addShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, *Vk::ShaderModule::frag_light)
                          .addDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
                          .addDynamicState(VK_DYNAMIC_STATE_SCISSOR)
                          .addPushConstantRange(0, 64, VK_SHADER_STAGE_VERTEX_BIT)
                          .addDescriptorSetLayout(m_frameDataLayout)
                          .addDescriptorSetLayout(m_lightInputLayout)
                          .addAdditiveBlendedAttachment()
                          .addVertexInputBinding(0, sizeof(LightSource), VK_VERTEX_INPUT_RATE_INSTANCE)
                          .addVertexAttr(0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(LightSource, position))
                          .addVertexAttr(0, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(LightSource, color))
                          .addVertexAttr(0, 2, VK_FORMAT_R32_SFLOAT, offsetof(LightSource, radius))
                          .setCullMode(VK_CULL_MODE_NONE)
                          .build(device, m_lightPass);
    // Sized for exactly this one set of two samplers. It is rebuilt with the images because the
    // set names the current normal and position views.
    m_lightInputPool = Vk::DescriptorPool::Builder()
                           .addDescriptorType(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2)
                           .build(device, 1);
    m_lightInputSet = std::make_shared<Vk::DescriptorSet>(device, m_lightInputPool, m_lightInputLayout);
    m_lightInputSet->setImageSampler(0, *m_normalView, *Vk::Sampler::pixelated());
    m_lightInputSet->setImageSampler(1, *m_positionView, *Vk::Sampler::pixelated());

    // Writes straight into the swapchain framebuffer, discarding its old contents. It leaves the
    // image in attachment layout, which is the layout the combine pass expects on load.
    m_skyPass = Vk::RenderPass::Builder()
                    .addColorAttachment(swapchainFormat, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE,
                                        VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
                    .build(device);
    // The cube surrounds the eye, so every pixel sees exactly one of its
    // faces from inside: nothing needs culling.
    m_skyPipeline = Vk::Pipeline::Builder()
                        .addShaderStage(VK_SHADER_STAGE_VERTEX_BIT, *Vk::ShaderModule::vert_skybox)
                        .addShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, *Vk::ShaderModule::frag_skybox)
                        .addDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
                        .addDynamicState(VK_DYNAMIC_STATE_SCISSOR)
                        .addDescriptorSetLayout(m_skyLayout)
                        .addNonBlendedAttachment()
                        .setFrontFace(VK_FRONT_FACE_COUNTER_CLOCKWISE)
                        .setCullMode(VK_CULL_MODE_NONE)
                        .build(device, m_skyPass);

    // Loads what the sky pass drew and keeps the image in attachment layout at both ends.
    m_combinePass = Vk::RenderPass::Builder()
                        .addColorAttachment(swapchainFormat, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
                        .build(device);
    // Has no vertex input, so the six vertices drawn in drawFinalScene get their positions from
    // the vertex index.
    m_combinePipeline = Vk::Pipeline::Builder()
                            .addShaderStage(VK_SHADER_STAGE_VERTEX_BIT, *Vk::ShaderModule::vert_combine)
                            .addShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, *Vk::ShaderModule::frag_combine)
                            .addDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
                            .addDynamicState(VK_DYNAMIC_STATE_SCISSOR)
                            .addDescriptorSetLayout(m_combineLayout)
                            .addNonBlendedAttachment()
                            .setCullMode(VK_CULL_MODE_NONE)
                            .build(device, m_combinePass);
    m_combinePool = Vk::DescriptorPool::Builder()
                        .addDescriptorType(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2)
                        .build(device, 1);
    m_combineSet = std::make_shared<Vk::DescriptorSet>(device, m_combinePool, m_combineLayout);
    m_combineSet->setImageSampler(0, *m_colorView, *Vk::Sampler::pixelated());
    m_combineSet->setImageSampler(1, *m_lightView, *Vk::Sampler::pixelated());
}

// Returns false and records nothing while the swapchain has no area. The steps must run in this
// order: the geometry pass fills the images, m_proj and the light stack; the light pass drains the
// stack; the final scene reads m_proj and the color and light images.
bool WorldRenderer::draw(GraphicsContext& context) {
    const VkExtent2D extent = context.swapchain()->getExtent();
    if (extent.width == 0 || extent.height == 0) return false;
    if (extent.width != m_extent.width || extent.height != m_extent.height || !m_geometryPipeline) {
        m_extent = extent;
        recreateGraphicsObjects(context);
    }
    drawWorldImages(context);
    emitLights(context);
    drawFinalScene(context);
    return true;
}

// Every pipeline here takes viewport and scissor as dynamic state, so each pass sets them after
// binding.
void WorldRenderer::setViewportAndScissor(GraphicsContext& context) {
    context.cmdbuf().setViewport(0.0f, 0.0f, float(m_extent.width), float(m_extent.height), 0.0f, 1.0f);
    context.cmdbuf().setScissor({{0, 0}, m_extent});
}

void WorldRenderer::drawWorldImages(GraphicsContext& context) {
    Vk::CommandBuffer& commands = context.cmdbuf();
    // Zero-initialised, so color clears to transparent black, and the depth clear of 1.0 is the
    // far plane. Entries 1 to 3 are ignored because those attachments don't clear.
    VkClearValue clearValues[5]{};
    clearValues[4].depthStencil = {1.0f, 0};
    commands.beginRenderPass(*m_geometryPass, *m_geometryFramebuffer, m_extent, clearValues,
                             VK_SUBPASS_CONTENTS_INLINE);
    commands.bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_geometryPipeline);
    m_activePipeline = m_geometryPipeline.get();
    setViewportAndScissor(context);
    const int slot = context.getThisFrameIndex();
    commands.bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_geometryPipeline, 0, *m_frameSets[slot]);

    FrameData frame{};
    frame.ambientColor = m_world->getSkyColor();
    frame.solarAngle = m_world->getSolarAngle();
    frame.playerZ = float(m_player->position.z);
    // Push constants are undefined at the start of a command buffer, so the offset is set before
    // anything draws.
    setTexOffset({0.0f, 0.0f});
    const int viewDistance = settings.viewDistance;
    const float fov = float(settings.fov);
    // Fog starts 16 units short of viewDistance * 16, for example at 112 for a view distance of 8.
    frame.fogStartZ = float(viewDistance) * 16.0f - 16.0f;
    // Kept in m_proj because drawFinalScene hands the same matrix to the sky.
    m_proj = projection(fov, viewDistance, m_extent.width, m_extent.height);
    frame.proj = m_proj;
    frame.view = m_player->getCameraTransform();
    std::memcpy(m_frameDataBuffers[slot]->hostdata(), &frame, sizeof(frame));

    const Frustum frustum =
        frustumFor(*m_player, fov, viewDistance, context.getWindowWidth(), context.getWindowHeight());
    // Set 1 starts as the block atlas for chunk meshes; if the atlas has no descriptor set,
    // nothing is bound here.
    if (Vk::DescriptorSet* atlas = MaterialTextures::descriptorSet(blockAtlasMaterial())) {
        commands.bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_geometryPipeline, 1, *atlas);
    }
    m_chunksDrawn = 0;
    // Every chunk drawn this frame hands this stamp to takeFront.
    m_frameStamp = GraphicsContext::getFrameCounter();
    // The walk first, then the chunks it found: drawn from a list, their
    // data can be fetched ahead.
    m_walked.clear();
    // m_walked stores the addresses of the shared pointers the walk hands out, so they must stay
    // in place until drawWalkedChunks returns.
    m_world->drawChunks(frustum, [&](const std::shared_ptr<Chunk>& chunk) { m_walked.push_back(&chunk); });
    {
        // Entities may draw meshes of their own (block items), which lock
        // by themselves: the pass lock covers the chunks only.
        ChunkMesh::PassLock lock;
        drawWalkedChunks(commands);
    }
    // Entities draw inside the same pass and may change the model matrix, texture offset and
    // material set.
    m_world->forEachEntity([&](std::shared_ptr<Entity> entity) { entity->draw(context, *this); });
    commands.endRenderPass();
}

namespace {

// The fields of a chunk and of its renderer that drawing reads.
void prefetchChunk(const Chunk& chunk) {
    // These are hints only: a prefetch does not fault, so taking the fields' addresses is enough.
    __builtin_prefetch(&chunk.renderer);
    __builtin_prefetch(&chunk.loading);
}

void prefetchRenderer(const ChunkRenderer& renderer) {
    __builtin_prefetch(&renderer.state);
    __builtin_prefetch(&renderer.gpu);
}

}  // namespace

// At step i the loop requests chunk i + 8, the renderer of i + 4, the mesh of i + 2 and the front
// buffer of i + 1. So chunk k's data was asked for at steps k - 8, k - 4, k - 2 and k - 1, each
// after the pointer it depends on. A missing renderer or mesh only skips that hint.
void WorldRenderer::drawWalkedChunks(Vk::CommandBuffer& commands) {
    // Each chunk's data lies in a few lines far apart (the chunk, its
    // renderer, its mesh), each found through the one before: fetched a
    // few chunks ahead, the misses overlap instead of following each other.
    constexpr size_t chunkAhead = 8, rendererAhead = 4, meshAhead = 2, bufferAhead = 1;
    const size_t count = m_walked.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + chunkAhead < count) prefetchChunk(**m_walked[i + chunkAhead]);
        if (i + rendererAhead < count) {
            if (const ChunkRenderer* renderer = (*m_walked[i + rendererAhead])->renderer.get()) {
                prefetchRenderer(*renderer);
            }
        }
        if (i + meshAhead < count) {
            if (ChunkRenderer* renderer = (*m_walked[i + meshAhead])->renderer.get()) {
                if (const ChunkMesh* mesh = ChunkMesh::of(*renderer)) mesh->prefetch();
            }
        }
        if (i + bufferAhead < count) {
            if (ChunkRenderer* renderer = (*m_walked[i + bufferAhead])->renderer.get()) {
                if (const ChunkMesh* mesh = ChunkMesh::of(*renderer)) mesh->prefetchFrontBuffer();
            }
        }
        drawChunk(commands, *m_walked[i]);
    }
}

void WorldRenderer::drawChunk(Vk::CommandBuffer& commands, const std::shared_ptr<Chunk>& chunk) {
    // Chunks still loading are skipped: they are neither rendered nor counted.
    if (chunk->isLoading()) return;
    // The offset from the player is taken in double and only then made float, so chunks far from
    // the world origin keep their precision near the eye.
    const glm::vec3 delta(glm::dvec3(chunk->origin) - m_player->position);
    const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // The distance is scaled by 1/512, so a chunk 256 units away passes 0.5.
    chunk->render(*m_world, distance * 0.001953125f);
    if (!chunk->renderer) return;
    ChunkMesh* mesh = ChunkMesh::of(*chunk->renderer);
    if (mesh == nullptr) return;
    // Counts every chunk with a mesh, including those whose front slot has no faces.
    ++m_chunksDrawn;
    const ChunkMesh::Slot& front = mesh->takeFront(*chunk->renderer, m_frameStamp);
    // Only what the GPU will see: the model matrix of a chunk with faces,
    // the light stack for a chunk with lights (the front slot stays until
    // the light pass, which the pass lock keeps purges away from).
    if (front.emitsLights()) pushToLightStack(chunk);
    if (!front.drawsFaces()) return;
    setModelMatrix(translation(delta));
    ChunkMesh::drawFaces(front, commands);
}

// Draws into the light image the geometry pass left, reading its normal and position images
// through set 1.
void WorldRenderer::emitLights(GraphicsContext& context) {
    Vk::CommandBuffer& commands = context.cmdbuf();
    commands.beginRenderPass(*m_lightPass, *m_lightFramebuffer, m_extent, {}, VK_SUBPASS_CONTENTS_INLINE);
    commands.bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_lightPipeline);
    m_activePipeline = m_lightPipeline.get();
    setViewportAndScissor(context);
    const int slot = context.getThisFrameIndex();
    commands.bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_lightPipeline, 0, *m_frameSets[slot]);
    commands.bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_lightPipeline, 1, *m_lightInputSet);
    {
        // Each pop clears the chunk's nextLit before the top moves on, so the stack ends empty and
        // no chunk keeps another alive. A chunk on the stack has a renderer, because drawChunk
        // pushed it only after finding its mesh.
        ChunkMesh::PassLock lock;
        while (m_lightStackTop) {
            std::shared_ptr<Chunk> chunk =
                std::exchange(m_lightStackTop, std::exchange(m_lightStackTop->nextLit, nullptr));
            // Uses the same offset formula as drawChunk, so lights line up with the faces drawn in
            // the geometry pass.
            setLightModelMatrix(translation(glm::vec3(glm::dvec3(chunk->origin) - m_player->position)));
            if (ChunkMesh* mesh = ChunkMesh::of(*chunk->renderer)) mesh->emitLights(commands);
        }
    }
    m_world->forEachEntity([&](std::shared_ptr<Entity> entity) { entity->emitLights(context, *this); });
    commands.endRenderPass();
    m_activePipeline = nullptr;
}

// Must follow drawWorldImages, which sets m_proj for this frame.
void WorldRenderer::drawFinalScene(GraphicsContext& context) {
    Vk::CommandBuffer& commands = context.cmdbuf();
    const int slot = context.getThisFrameIndex();
    SkyboxData sky{};
    sky.proj = m_proj;
    sky.view = m_player->getCameraTransform();
    sky.model = m_player->getSkyboxTransform();
    sky.color = m_world->getSkyColor();
    sky.playerZ = float(m_player->position.z);
    // The sky's far distance is viewDistance * 16, for example 128 for a view distance of 8.
    sky.farZ = float(settings.viewDistance) * 16.0f;
    std::memcpy(m_skyDataBuffers[slot]->hostdata(), &sky, sizeof(sky));

    commands.beginRenderPass(*m_skyPass, context.framebuffer(), m_extent, {}, VK_SUBPASS_CONTENTS_INLINE);
    commands.bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_skyPipeline);
    setViewportAndScissor(context);
    commands.bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_skyPipeline, 0, *m_skySets[slot]);
    commands.bindIndexBuffer(*m_skyIndices, 0, VK_INDEX_TYPE_UINT16);
    // Draws one instance with no vertex buffer, so the sky's vertex shader places the cube's
    // corners from the index values.
    commands.drawIndexed(36, 1, 0, 0, 0);
    commands.endRenderPass();

    commands.beginRenderPass(*m_combinePass, context.framebuffer(), m_extent, {}, VK_SUBPASS_CONTENTS_INLINE);
    commands.bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_combinePipeline);
    setViewportAndScissor(context);
    commands.bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_combinePipeline, 0, *m_combineSet);
    // Draws six vertices with no vertex buffer, reading the color and light images through set 0.
    commands.draw(6, 1, 0, 0);
    commands.endRenderPass();
}

// Writes into the command buffer the context is recording, through the geometry pipeline's layout,
// so it belongs to the geometry pass.
void WorldRenderer::setModelMatrix(const glm::mat4& matrix) {
    GraphicsContext::instance->cmdbuf().pushConstants(*m_geometryPipeline, VK_SHADER_STAGE_VERTEX_BIT, 0,
                                                      sizeof(glm::mat4), &matrix);
}

// Offset 64 and size 8 match the fragment range declared for the geometry pipeline.
void WorldRenderer::setTexOffset(glm::vec2 offset) {
    GraphicsContext::instance->cmdbuf().pushConstants(*m_geometryPipeline, VK_SHADER_STAGE_FRAGMENT_BIT, 64,
                                                      sizeof(glm::vec2), &offset);
}

// Uses the light pipeline's own vertex range at offset 0, for use during the light pass.
void WorldRenderer::setLightModelMatrix(const glm::mat4& matrix) {
    GraphicsContext::instance->cmdbuf().pushConstants(*m_lightPipeline, VK_SHADER_STAGE_VERTEX_BIT, 0,
                                                      sizeof(glm::mat4), &matrix);
}

// Without a descriptor set for the material the call does nothing, and the previously bound
// material stays.
void WorldRenderer::bindWorldMaterial(GraphicsContext& context, Material& material) {
    Vk::DescriptorSet* set = MaterialTextures::descriptorSet(material);
    if (set == nullptr) return;
    context.cmdbuf().bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_geometryPipeline, 1, *set);
}

// The stack is intrusive: the newest chunk is on top and holds the older one alive through nextLit
// until emitLights pops it.
void WorldRenderer::pushToLightStack(std::shared_ptr<Chunk> chunk) {
    // The tree walk draws each chunk once a frame, so none joins twice.
    chunk->nextLit = std::move(m_lightStackTop);
    m_lightStackTop = std::move(chunk);
}

// Spins like a block item, one radian per 300 ms about z. The material is bound here, so the quad
// itself is drawn without textures.
void WorldRenderer::drawDoubleSidedQuad(GraphicsContext& context, Material& material, glm::vec3 position) {
    const float angle = float(SDL_GetTicks()) / 300.0f;
    setModelMatrix(glm::rotate(translation(position), angle, glm::vec3(0.0f, 0.0f, 1.0f)));
    bindWorldMaterial(context, material);
    Model::doubleSidedQuad.drawWithoutTextures(context, *this);
}
