/*
 * Uploads material textures. Each texture is copied into a host-visible staging buffer, copied
 * into a device-local image by a recorded command buffer, and bound into a descriptor set for its
 * material, whose unused bindings take one-texel defaults. load decodes and records on the calling
 * thread, then queues the submission for the next frame; that job waits for it and drops the
 * staging memory. createBuiltIns does all of this at once for the defaults, Material::white and
 * the game icon, and registers a shutdown release for every material given textures here.
 */
#include "Graphics/MaterialTextures.h"

#include <cstring>
#include <mutex>

#include <stb_image.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Graphics/GraphicsContext.h"
#include "Presentation/Material.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Descriptor.h"
#include "Graphics/WindowIcon.h"

namespace {

// One-texel textures for the bindings a material has no texture for, in
// binding order: colour, normal, light map, specular.
std::vector<MaterialTextures::Component> defaults;

// Every material that has textures, released together before the device goes.
std::mutex loadedMutex;
// Guarded by loadedMutex, because loader threads can add materials at the same time.
std::vector<Material*> loaded;

// Creates a material's textures on first use and adds the material to loaded only at that point.
MaterialTextures& texturesOf(Material& material) {
    if (!material.textures) {
        material.textures = std::make_shared<MaterialTextures>();
        std::lock_guard lock(loadedMutex);
        loaded.push_back(&material);
    }
    return *material.textures;
}

MaterialTextures::Component upload(const std::shared_ptr<Vk::Device>& device, Vk::CommandBuffer& commands,
                                   const void* texels, int width, int height, VkFormat format) {
    MaterialTextures::Component c;
    // Four bytes per texel, computed in 64 bits: a 256 x 256 texture needs 262144 bytes.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    c.staging = std::make_shared<Vk::Buffer>(device, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                             VK_SHARING_MODE_EXCLUSIVE);
    std::memcpy(c.staging->hostdata(), texels, bytes);
    c.image = std::make_shared<Vk::Image>(device, VK_IMAGE_TYPE_2D, uint32_t(width), uint32_t(height), format,
                                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                          VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 1, 0, VK_IMAGE_TILING_OPTIMAL,
                                          VK_SHARING_MODE_EXCLUSIVE);
    c.view = std::make_shared<Vk::ImageView>(device, c.image, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT);
    // The image goes from undefined to transfer destination before the copy, then to shader read
    // so it can be sampled. The staging buffer stays in the Component until the submitted copy has
    // finished.
    commands.transitionImageLayout(*c.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    commands.copyBufferToImage(*c.staging, *c.image, uint32_t(width), uint32_t(height), 0);
    commands.transitionImageLayout(*c.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return c;
}

}  // namespace

void MaterialTextures::addComponent(Material& material, const std::shared_ptr<Vk::Device>& device,
                                    Vk::CommandBuffer& commands, const void* texels, int width, int height,
                                    VkFormat format) {
    texturesOf(material).components.push_back(upload(device, commands, texels, width, height, format));
}

void MaterialTextures::buildDescriptorSet(Material& material, const std::shared_ptr<Vk::Device>& device) {
    MaterialTextures& t = texturesOf(material);
    // The pool is sized for exactly one set of four samplers.
    t.pool = std::make_shared<Vk::DescriptorPool>(device, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4, 1);
    t.set = std::make_shared<Vk::DescriptorSet>(device, t.pool, GraphicsContext::materialLayout);
    for (int binding = 0; binding < 4; ++binding) {
        // Components fill the bindings in order, so a material with one texture takes defaults for
        // bindings 1 to 3. createBuiltIns must have run first so that defaults holds all four
        // entries.
        Component& c = binding < int(t.components.size()) ? t.components[size_t(binding)] : defaults[size_t(binding)];
        t.set->setImageSampler(binding, *c.view, *Vk::Sampler::pixelated());
    }
}

void MaterialTextures::finalize(Material& material) {
    if (!material.textures) return;
    // Only valid once the submitted upload has completed.
    for (Component& c : material.textures->components) c.staging.reset();
}

Vk::DescriptorSet* MaterialTextures::descriptorSet(const Material& material) {
    return material.textures ? material.textures->set.get() : nullptr;
}

void MaterialTextures::load(Material& material, std::atomic<unsigned>& progress) {
    const std::string path = formatString("assets/images/$+.png", material.name);
    Log::info(formatString("Loading material '$+' ...", material.name));
    GraphicsContext& context = *GraphicsContext::instance;
    // A command buffer from its own pool, so this can be recorded away from the main thread.
    std::shared_ptr<Vk::CommandBuffer> commands = context.createAsyncCommandBuffer();
    commands->reset(0);
    commands->begin(0);
    int width = 0, height = 0, channels = 0;
    stbi_uc* texels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!texels) crash(formatString("Failed to load image file '$+'!", path));
    material.setSize(width, height);
    addComponent(material, context.getDevice(), *commands, texels, width, height);
    stbi_image_free(texels);
    buildDescriptorSet(material, context.getDevice());
    commands->end();
    // The lambda holds material and progress by reference, so both must outlive the queued job;
    // commands is held by value and stays alive until the submission. progress rises only after
    // the upload is complete.
    GraphicsContext::onNextFrame([&material, commands, &progress](GraphicsContext& ctx) {
        auto fence = std::make_shared<Vk::Fence>(ctx.getDevice(), 0);
        commands->submit(fence.get());
        fence->wait(UINT64_MAX);
        finalize(material);
        progress.fetch_add(1);
    });
}

void MaterialTextures::createBuiltIns(GraphicsContext& context) {
    const std::shared_ptr<Vk::Device> device = context.getDevice();
    std::shared_ptr<Vk::CommandBuffer> recording = context.createAsyncCommandBuffer();
    Vk::CommandBuffer& commands = *recording;
    commands.reset(0);
    commands.begin(0);
    // Neutral texels: white colour, flat normal (127, 127, 255), and black for both light map and
    // specular.
    const uint8_t colour[4] = {255, 255, 255, 255}, normal[4] = {127, 127, 255, 255}, none[4] = {0, 0, 0, 255};
    defaults = {upload(device, commands, colour, 1, 1, colourFormat), upload(device, commands, normal, 1, 1, normalFormat),
                upload(device, commands, none, 1, 1, colourFormat), upload(device, commands, none, 1, 1, colourFormat)};

    Material::white.setSize(1, 1);
    addComponent(Material::white, device, commands, colour, 1, 1);
    buildDescriptorSet(Material::white, device);
    Material::internalGameIcon.setSize(iconSize, iconSize);
    addComponent(Material::internalGameIcon, device, commands, g_iconData.data(), iconSize, iconSize);
    buildDescriptorSet(Material::internalGameIcon, device);
    commands.end();
    // Waiting here means the built-ins are usable as soon as the constructor returns.
    Vk::Fence done(device, 0);
    commands.submit(&done);
    done.wait(UINT64_MAX);
    for (Component& c : defaults) c.staging.reset();
    finalize(Material::white);
    finalize(Material::internalGameIcon);

    // Runs from the context's destructor before the device is destroyed: it frees the textures of
    // every registered material, then the defaults.
    GraphicsContext::atShutdown([] {
        std::lock_guard lock(loadedMutex);
        for (Material* material : loaded) material->textures.reset();
        loaded.clear();
        defaults.clear();
    });
}
