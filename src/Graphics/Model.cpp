/*
 * Loads a named model's OBJ mesh and PNG textures onto the GPU and draws it. load reads the mesh
 * through ObjModel and copies the vertices, then the 32-bit indices, into a host-visible staging
 * buffer. It records, in one async command buffer, a copy into a device-local buffer plus the
 * material's texture uploads. An onNextFrame job submits that buffer, waits on a fence, finalizes
 * the material and bumps progress; a second job registers release for shutdown. draw binds the
 * material, then drawWithoutTextures binds the one buffer as both vertex and index source.
 */
#include "Graphics/Model.h"

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <stb_image.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/MaterialTextures.h"
#include "Graphics/ObjModel.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/WorldRenderer.h"
#include "World/Player.h"

Model Model::player("player");
Model Model::cracks("cracks");
Model Model::doubleSidedQuad("doubleSidedQuad");
Model Model::blockSelector("blockSelector");
Model Model::disabledBlockSelector("disabledBlockSelector");
Model* const Model::all[5] = {&Model::player, &Model::cracks, &Model::doubleSidedQuad, &Model::blockSelector,
                              &Model::disabledBlockSelector};

namespace {
// Single RGBA texels, used as 1×1 material components when a PNG can't be read or none is read at
// all.
const uint8_t defaultColor[4] = {255, 0, 255, 255};
const uint8_t defaultNormal[4] = {127, 127, 255, 255};
const uint8_t defaultLightMap[4] = {0, 0, 0, 255};
const uint8_t defaultSpecular[4] = {0, 0, 0, 255};
}  // namespace

Model::Model(std::string name) : name(std::move(name)) {}

void Model::load(std::atomic<unsigned>& progress) {
    Log::info(formatString("Loading model '$+' ...", name));
    const std::string objPath = formatString("assets/models/$+/$+.obj", name, name);
    const std::string colorPath = formatString("assets/models/$+/$+.png", name, name);
    const std::string lightMapPath = formatString("assets/models/$+/$+_lm.png", name, name);

    ObjModel mesh = ObjModel::load(objPath);
    if (mesh.status == ObjModel::Status::WrongMeshCount) {
        crash(formatString("Model file '$+' has '$+' meshes (should be 1!)", objPath, mesh.meshCount));
    }
    if (mesh.status != ObjModel::Status::Loaded) crash(formatString("Failed to load model file '$+'!", objPath));

    GraphicsContext& context = *GraphicsContext::instance;
    std::shared_ptr<Vk::CommandBuffer> commands = context.createAsyncCommandBuffer();
    commands->reset(0);
    commands->begin(0);
    material.textures.reset();  // a model loaded again starts from no textures

    const uint64_t vertexBytes = sizeof(WorldVertex) * mesh.vertices.size();
    // Rounds the vertex bytes up to a multiple of 4, because Vulkan needs a 32-bit index buffer
    // offset to be 4-aligned: 10 bytes gives (13 & ~3) = 12, while 12 stays 12.
    indexOffset = (vertexBytes + 3) & ~uint64_t(3);
    // The aligned vertex bytes plus 4 bytes per index; both the staging and the device buffer have
    // this size.
    const uint64_t total = indexOffset + 4 * mesh.indices.size();
    auto staging = std::make_shared<Vk::Buffer>(context.getDevice(), total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                    VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                                VK_SHARING_MODE_EXCLUSIVE);
    buffer = std::make_shared<Vk::Buffer>(
        context.getDevice(), total,
        VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_SHARING_MODE_EXCLUSIVE);
    // The staging buffer is host-visible and coherent, so these writes need no flush before the
    // copy reads them.
    auto* bytes = static_cast<uint8_t*>(staging->hostdata());
    std::memcpy(bytes, mesh.vertices.data(), vertexBytes);
    std::memcpy(bytes + indexOffset, mesh.indices.data(), 4 * mesh.indices.size());
    // The barriers bracket the copy: the buffer first becomes a transfer target, then becomes
    // readable by draws.
    commands->transitionBufferToTransferDst(*buffer);
    commands->copyBuffer(*staging, 0, *buffer, 0, total);
    commands->transitionBufferToDraw(*buffer);

    // The 1×1 size is in force until a readable PNG resets it to its own dimensions. Normal and
    // specular are always single default texels; only colour and light map come from files.
    material.setSize(1, 1);
    addMaterialComponentImage(colorPath, *commands, defaultColor);
    MaterialTextures::addComponent(material, context.getDevice(), *commands, defaultNormal, 1, 1,
                                   MaterialTextures::normalFormat);
    addMaterialComponentImage(lightMapPath, *commands, defaultLightMap);
    MaterialTextures::addComponent(material, context.getDevice(), *commands, defaultSpecular, 1, 1);
    MaterialTextures::buildDescriptorSet(material, context.getDevice());
    commands->end();
    indexCount = static_cast<uint32_t>(mesh.indices.size());

    // The lambda holds the command buffer and the staging buffer by shared_ptr, so both outlive
    // load until the submit has finished. `progress` is captured by reference, so the caller's
    // counter must still exist when this job runs.
    GraphicsContext::onNextFrame([this, commands, staging, &progress](GraphicsContext& ctx) {
        auto fence = std::make_shared<Vk::Fence>(ctx.getDevice(), 0);
        commands->submit(fence.get());
        // Blocks the frame's job until the upload completes, so finalize and the progress count
        // only see finished textures.
        fence->wait(UINT64_MAX);
        MaterialTextures::finalize(material);
        progress.fetch_add(1);
    });
    GraphicsContext::onNextFrame([this](GraphicsContext&) { GraphicsContext::atShutdown([this] { release(); }); });
}

void Model::addMaterialComponentImage(const std::string& path, Vk::CommandBuffer& commands, const void* defaultTexel,
                                      bool isNormalMap) {
    const VkFormat format = isNormalMap ? MaterialTextures::normalFormat : MaterialTextures::colourFormat;
    GraphicsContext& context = *GraphicsContext::instance;
    int width = 0, height = 0, channels = 0;
    // Asks for 4 channels, so a grey or RGB file still gives RGBA texels. The result is null when
    // the file is missing or unreadable.
    stbi_uc* texels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (texels != nullptr) {
        material.setSize(width, height);
        MaterialTextures::addComponent(material, context.getDevice(), commands, texels, width, height, format);
        stbi_image_free(texels);
        return;
    }
    // The fallback component is 1×1 in the same format the image would have had.
    MaterialTextures::addComponent(material, context.getDevice(), commands, defaultTexel, 1, 1, format);
}

void Model::release() {
    buffer.reset();
    material.textures.reset();
}

void Model::draw(GraphicsContext& context, WorldRenderer& renderer) {
    // A model that was never loaded, or was already released, draws nothing.
    if (!buffer) return;
    renderer.bindWorldMaterial(context, material);
    drawWithoutTextures(context, renderer);
}

void Model::drawWithoutTextures(GraphicsContext& context, WorldRenderer&) {
    if (!buffer) return;
    Vk::CommandBuffer& commands = context.cmdbuf();
    commands.bindVertexBuffer(0, *buffer, 0);
    // The indices live in the same buffer after the vertices, starting at indexOffset, while the
    // vertices start at 0.
    commands.bindIndexBuffer(*buffer, indexOffset, VK_INDEX_TYPE_UINT32);
    commands.drawIndexed(indexCount, 1, 0, 0, 0);
}

void Model::drawInBox(GraphicsContext& context, const BoundingBox<double>& box, WorldRenderer& renderer) {
    const glm::dvec3 p = renderer.getPlayer()->position;
    const glm::dvec3 low(box.minX, box.minY, box.minZ), high(box.maxX, box.maxY, box.maxZ);
    // The subtraction is done in double, relative to the player's position, before narrowing to
    // float, so it keeps precision far from the origin. For a box 0..1 with the player at the
    // origin, offset is -0.001 and size is 1.002, so the model's unit cube spans -0.001..1.001.
    const glm::vec3 offset(low - p - glm::dvec3(0.001));
    const glm::vec3 size(high - low + glm::dvec3(0.002));
    // The matrix is translate × scale, so each vertex is scaled by size first and then moved by
    // offset.
    renderer.setModelMatrix(glm::scale(glm::translate(glm::mat4(1.0f), offset), size));
    draw(context, renderer);
}
