#pragma once
// The GPU side of a Material: up to four textures (colour, normal, light
// map, specular) with the descriptor set that binds them as bindings 0 to 3
// of GraphicsContext::materialLayout. A material is filled on the thread
// that loads it (textures decoded, uploads recorded, set written) and
// finished on the main thread (upload submitted and waited for, staging
// memory dropped).
#include <atomic>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

class Material;
class GraphicsContext;

namespace Vk {
class Buffer;
class CommandBuffer;
class DescriptorPool;
class DescriptorSet;
class Device;
class Image;
class ImageView;
}  // namespace Vk

class MaterialTextures {
public:
    struct Component {
        std::shared_ptr<Vk::Buffer> staging;  // the texels until the upload is done
        std::shared_ptr<Vk::Image> image;
        std::shared_ptr<Vk::ImageView> view;
    };

    // Colours are stored as sRGB; normal maps hold directions, not colours,
    // and are stored linearly so that (127, 127, 255) reads as the flat normal.
    static constexpr VkFormat colourFormat = VK_FORMAT_R8G8B8A8_SRGB;
    static constexpr VkFormat normalFormat = VK_FORMAT_R8G8B8A8_UNORM;

    // Appends a texture of width x height RGBA texels (rows top to bottom) to
    // the material and records its upload; the caller may free the texels
    // on return.
    static void addComponent(Material& material, const std::shared_ptr<Vk::Device>& device,
                             Vk::CommandBuffer& commands, const void* texels, int width, int height,
                             VkFormat format = colourFormat);
    // Creates the material's set: one texture per component, and for every
    // binding a material has no texture for, a one-texel neutral default
    // (flat normal, no light, no shine), so the world pass never reads an
    // unwritten binding.
    static void buildDescriptorSet(Material& material, const std::shared_ptr<Vk::Device>& device);
    // Drops the staging buffers once the upload has completed.
    static void finalize(Material& material);
    // The loading task of a named material: "assets/images/<name>.png".
    static void load(Material& material, std::atomic<unsigned>& progress);
    // The material's set; null until its textures exist.
    static Vk::DescriptorSet* descriptorSet(const Material& material);

    // Made by the graphics context once its device exists (uploaded before
    // it returns): the neutral default textures, Material::white and
    // Material::internalGameIcon, and the release of every material's
    // textures before the device goes.
    static void createBuiltIns(GraphicsContext& context);

    std::vector<Component> components;
    std::shared_ptr<Vk::DescriptorPool> pool;
    std::shared_ptr<Vk::DescriptorSet> set;
};
