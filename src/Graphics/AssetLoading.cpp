/*
 * Builds the loading screen's task lists, each task a closure over one asset that the caller later
 * runs with a shared progress counter. Material and sound tasks each load one named item. The
 * atlas tasks share one AtlasPixels buffer: one task per tile writes its texels, and a final task
 * turns the four layers into the GPU material returned by blockAtlasMaterial. That final task only
 * records commands; the submit, the fence wait and the progress step run in a job on the next
 * frame.
 */
#include "Graphics/AssetLoading.h"

#include <memory>

#include "Presentation/Sound.h"
#include "Audio/WavReader.h"
#include "Block/BlockRegistry.h"
#include "Core/Log.h"
#include "Graphics/AtlasPixels.h"
#include "Graphics/GraphicsContext.h"
#include "Presentation/Material.h"
#include "Graphics/MaterialTextures.h"
#include "Graphics/Vk/Command.h"

Material& blockAtlasMaterial() {
    // Built on first call; the upload task and every reader share this one material.
    static Material atlas;
    return atlas;
}

void appendMaterialTasks(std::vector<AssetLoadingTask>& tasks) {
    for (Material* material : Material::namedMaterials)
        tasks.push_back([material](std::atomic<unsigned>& progress) { MaterialTextures::load(*material, progress); });
}

void appendSoundTasks(std::vector<AssetLoadingTask>& tasks) {
    for (Sound* sound : Sound::kinds) {
        tasks.push_back([sound](std::atomic<unsigned>& progress) {
            loadSound(*sound);
            progress.fetch_add(1);
        });
    }
}

void appendAtlasTasks(BlockRegistry& registry, std::vector<AssetLoadingTask>& tasks) {
    registry.addLoadingTasks(tasks);
    BlockAtlas& atlas = registry.getAtlas();
    // The texels stay until the upload has run; the tasks share them.
    auto pixels = std::make_shared<AtlasPixels>();
    // Positions come from the atlas, so each tile task writes its own region of the shared pixels.
    // The upload task, appended last, reads them all, so it needs them finished first.
    for (const std::string& name : atlas.namesInTileOrder()) {
        const BlockAtlas::Texture tile = atlas[name];
        tasks.push_back([pixels, name, tile](std::atomic<unsigned>& progress) {
            pixels->loadTexture(name, tile.x, tile.y);
            progress.fetch_add(1);
        });
    }
    tasks.push_back([pixels](std::atomic<unsigned>& progress) {
        Log::info("Compiling the block atlas ...");
        GraphicsContext& context = *GraphicsContext::instance;
        std::shared_ptr<Vk::CommandBuffer> commands = context.createAsyncCommandBuffer();
        commands->reset(0);
        commands->begin(0);
        Material& material = blockAtlasMaterial();
        material.setSize(AtlasPixels::size, AtlasPixels::size);
        pixels->dumpIfAsked();
        const int n = AtlasPixels::size;
        MaterialTextures::addComponent(material, context.getDevice(), *commands, pixels->colour.data(), n, n);
        MaterialTextures::addComponent(material, context.getDevice(), *commands, pixels->normal.data(), n, n,
                                       MaterialTextures::normalFormat);
        MaterialTextures::addComponent(material, context.getDevice(), *commands, pixels->lightmap.data(), n, n);
        MaterialTextures::addComponent(material, context.getDevice(), *commands, pixels->specular.data(), n, n);
        MaterialTextures::buildDescriptorSet(material, context.getDevice());
        commands->end();
        // The material and progress are captured by reference, so both must outlive this frame
        // job. commands is held by shared_ptr until it is submitted. The fence wait has no
        // timeout.
        GraphicsContext::onNextFrame([&material, commands, &progress](GraphicsContext& ctx) {
            auto fence = std::make_shared<Vk::Fence>(ctx.getDevice(), 0);
            commands->submit(fence.get());
            fence->wait(UINT64_MAX);
            MaterialTextures::finalize(material);
            progress.fetch_add(1);
        });
    });
}
