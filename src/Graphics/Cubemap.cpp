/*
 * Loads a cube map's six faces through stb_image as RGBA and checks that they are square and of
 * equal size. It records one command buffer that moves the image to transfer layout, copies each
 * face from its own staging buffer into its array layer, then moves the image to shader-read
 * layout. A main-thread job submits it, waits for the fence, registers the release for shutdown
 * and raises progress.
 */
#include "Graphics/Cubemap.h"

#include <cstring>
#include <vector>

#include <stb_image.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"

// Only the name is stored at this point; no GPU object exists until load runs.
Cubemap Cubemap::sky("sky");

Cubemap::Cubemap(std::string name) : name(std::move(name)) {}

std::string Cubemap::facePath(const std::string& name, int face) {
    // For example, name "sky" and face 2 give assets/cubemaps/sky/top.jpg.
    return formatString("assets/cubemaps/$+/$+", name, faceNames[face]);
}

std::optional<std::string> Cubemap::faceSizeError(const std::string& path, int width, int height, int firstSize) {
    // A width of zero or less also rejects an empty size. For example, a 512 x 256 face fails
    // here.
    if (width <= 0 || width != height) {
        return formatString("Cube map face '$+' is $+ x $+ texels: every face must be square!", path, width, height);
    }
    // firstSize 0 skips this check for the first face. Faces of 512 and then 256 fail here.
    if (firstSize > 0 && width != firstSize) {
        return formatString("Cube map face '$+' is $+ x $+ texels: every face must be $+ x $+ like the first!", path,
                            width, height, firstSize, firstSize);
    }
    return std::nullopt;
}

void Cubemap::load(std::atomic<unsigned>& progress) {
    Log::info(formatString("Loading cubemap '$+' ...", name));
    GraphicsContext& context = *GraphicsContext::instance;
    std::shared_ptr<Vk::CommandBuffer> commands = context.createAsyncCommandBuffer();
    commands->reset(0);
    commands->begin(0);
    std::vector<std::shared_ptr<Vk::Buffer>> stagingBuffers;
    int size = 0;
    for (int face = 0; face < 6; ++face) {
        const std::string path = facePath(name, face);
        int width = 0, height = 0, channels = 0;
        // Forcing 4 channels yields RGBA whatever the file holds, matching R8G8B8A8 and the 4
        // bytes per texel below.
        stbi_uc* texels = stbi_load(path.c_str(), &width, &height, &channels, 4);
        if (texels == nullptr) crash(formatString("Failed to load image file '$+'!", path));
        if (std::optional<std::string> error = faceSizeError(path, width, height, size)) {
            stbi_image_free(texels);
            crash(*error);
        }
        // The image takes the first face's size and has 6 layers. It is cube-compatible so the
        // cube view can cover them, and the layout transition is recorded once, before any copy.
        if (face == 0) {
            size = width;
            m_image = std::make_shared<Vk::Image>(
                context.getDevice(), VK_IMAGE_TYPE_2D, uint32_t(width), uint32_t(height), VK_FORMAT_R8G8B8A8_SRGB,
                VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 6,
                VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT, VK_IMAGE_TILING_OPTIMAL, VK_SHARING_MODE_EXCLUSIVE);
            m_view = std::make_shared<Vk::ImageView>(context.getDevice(), m_image, VK_IMAGE_VIEW_TYPE_CUBE,
                                                     VK_IMAGE_ASPECT_COLOR_BIT);
            commands->transitionImageLayout(*m_image, VK_IMAGE_LAYOUT_UNDEFINED,
                                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        }
        // Computed in 64 bits. A 512 x 512 face gives 1,048,576 bytes.
        const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
        auto staging = std::make_shared<Vk::Buffer>(context.getDevice(), bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                        VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                                    VK_SHARING_MODE_EXCLUSIVE);
        std::memcpy(staging->hostdata(), texels, bytes);
        stbi_image_free(texels);
        commands->copyBufferToImage(*staging, *m_image, uint32_t(width), uint32_t(height), uint32_t(face));
        // The staging buffers must outlive the recorded copies, so they are kept and captured by
        // the job until the submission completes.
        stagingBuffers.push_back(std::move(staging));
    }
    commands->transitionImageLayout(*m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    commands->end();
    // The wait blocks that frame until the upload finishes. progress is captured by reference, so
    // the caller's counter must still exist when the job runs.
    GraphicsContext::onNextFrame([this, commands, stagingBuffers, &progress](GraphicsContext& ctx) {
        auto fence = std::make_shared<Vk::Fence>(ctx.getDevice(), 0);
        commands->submit(fence.get());
        fence->wait(UINT64_MAX);
        // Registered only after the upload has completed, so the context's destructor drops the
        // view and image before the device goes.
        GraphicsContext::atShutdown([this] { release(); });
        progress.fetch_add(1);
    });
}

void Cubemap::release() {
    // The view goes first; it was made from the image.
    m_view.reset();
    m_image.reset();
}
