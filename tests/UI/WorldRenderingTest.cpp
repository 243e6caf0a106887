// The world drawn on a real window (a private X server, the software Vulkan
// driver): generated terrain seen from a player, with the sky, a red lamp
// and a torch lighting the ground, a dropped block item and the block
// selector. The frame is kept as an artefact and checked by its colours.
// Then a walk: the meshes and block sounds of the chunks left behind go.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <AL/al.h>
#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "Audio/AudioManager.h"
#include "Audio/AudioSource.h"
#include "Block/BasicBlock.h"
#include "Block/BlockRegistry.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "Graphics/AssetLoading.h"
#include "Graphics/ChunkMesh.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Allocator.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/WorldAssets.h"
#include "Graphics/WorldDrawing.h"
#include "Graphics/WorldRenderer.h"
#include "GameWorld.h"
#include "Presentation/Sound.h"
#include "TestContent.h"
#include "TestSupport.h"
#include "UI/Display.h"
#include "WindowFixture.h"
#include "World/Chunk.h"
#include "World/ChunkRenderer.h"
#include "World/NewWorld.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"

namespace {

using test::Rgb;

class WorldScreen : public Display {
public:
    explicit WorldScreen(WorldRenderer& renderer) : renderer(renderer) {}
    void update() override {}
    void draw(GraphicsContext& gc) override {
        if (!renderer.draw(gc)) gc.clearGui({0, 0, 0, 1});
        gc.beginGui();
        gc.endGui();
    }
    WorldRenderer& renderer;
};

class WorldRendering : public test::InProcessWindow {};

// A short view keeps the software driver's frames quick.
struct ViewDistance {
    explicit ViewDistance(int distance) : saved(settings.viewDistance) { settings.viewDistance = distance; }
    ~ViewDistance() { settings.viewDistance = saved; }
    int saved;
};

// The top solid cell of a column within 48 cells below `from`, once the
// chunks there have loaded; nullopt while they have not.
std::optional<int> surfaceBelow(World& world, int x, int y, int from) {
    for (int z = from; z > from - 48; --z) {
        if (!world.isChunkLoaded(x, y, z)) return std::nullopt;
        if (world.getBlockAt(x, y, z) != blockRegistry.getAirBlock()) return z;
    }
    return std::nullopt;
}

int surfaceZ(World& world, int x, int y, int from) { return surfaceBelow(world, x, y, from).value_or(from - 48); }

// Runs the world, holding the player at `eye`, until the column at `column`
// has loaded from 16 above the eye down to 48 below that; lowers the eye by
// 40 blocks while that stretch is all air. The column's top solid cell, or
// nullopt when it never loaded.
std::optional<int> loadGround(World& world, glm::dvec3& eye, glm::ivec2 column,
                              const std::function<void()>& placePlayer) {
    placePlayer();
    std::optional<int> found;
    const bool loaded = test::waitUntil(
        [&] {
            world.update();
            placePlayer();
            const int top = int(eye.z) + 16;
            bool columnLoaded = true;
            for (int z = top; z > top - 48; z -= 16)
                columnLoaded = columnLoaded && world.isChunkLoaded(column.x, column.y, z);
            if (!columnLoaded) return false;
            found = surfaceBelow(world, column.x, column.y, top);
            if (!found) eye.z -= 40.0;  // only air here: go down
            return found.has_value();
        },
        std::chrono::seconds(150));
    return loaded ? found : std::nullopt;
}

// Runs the world and draws frames until every visible chunk is meshed and
// uploaded and the picture holds still. A frame at view distance 8 takes
// over a second in a sanitizer build on a busy machine: the bound is wide.
bool settleFrames(GraphicsContext& context, World& world, const std::function<void()>& placePlayer) {
    int quietFrames = 0;
    return test::waitUntil(
        [&] {
            world.update();
            placePlayer();
            if (!context.drawFrame()) return false;
            const bool quiet = getPendingTasks() == 0 && GraphicsContext::getPendingSubmissions() == 0;
            quietFrames = quiet ? quietFrames + 1 : 0;
            return quietFrames > 4;
        },
        std::chrono::seconds(300));
}

// The window pixel of a world point as the renderer projects it.
glm::ivec2 pixelOf(const Player& player, glm::dvec3 point, int width, int height) {
    const glm::mat4 proj = WorldRenderer::projection(float(settings.fov), settings.viewDistance, uint32_t(width),
                                                     uint32_t(height));
    const glm::vec4 clip = proj * player.getCameraTransform() * glm::vec4(glm::vec3(point - player.position), 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {int((ndc.x + 1.0f) * 0.5f * float(width)), int((ndc.y + 1.0f) * 0.5f * float(height))};
}

TEST_F(WorldRendering, TerrainSkyLightsAndModelsAppearLitFromAPlayersView) {
    test::registerGame();
    ViewDistance viewDistance(3);
    std::vector<Rgb> pixels, unlitPixels, closeUpPixels, undugPixels, cavePixels, darkCavePixels;
    glm::ivec2 caveLampPixel{0};
    int width = 0, height = 0;
    glm::ivec2 lampPixel{0}, groundPixel{0};
    {
        GraphicsContext context;
        WorldDrawing::install();
        test::loadWorldAssets(context);

        ASSERT_EQ(createWorldDirectory("worlds/test", 42), "");
        auto world = std::make_shared<SinglePlayerWorld>("worlds/test");
        std::shared_ptr<Player> player = world->getThePlayer();
        world->setTimeOfDay(9000);
        // Let the player's surroundings generate, then stand above the ground.
        glm::dvec3 eye(0.5, -5.5, 64.0);
        float pitch = 0.45f;
        DigState dig;
        auto placePlayer = [&] {
            player->position = eye;
            player->velocity = glm::vec3(0.0f);
            player->yaw = 0.0f;
            player->pitch = pitch;
            player->digState = dig;
        };
        const std::optional<int> found = loadGround(*world, eye, {0, 6}, placePlayer);
        ASSERT_TRUE(found);
        const int ground = *found;
        eye.z = ground + 4.5;
        placePlayer();
        world->setBlockAt(0, 6, ground + 1, "main:electricLamp", 0, true);  // placed unlit
        world->setBlockAt(3, 9, ground + 1, "main:torch", 0, true);
        world->breakBlock(1, 2, surfaceZ(*world, 1, 2, ground + 16));  // drops its block as an item

        auto renderer = std::make_unique<WorldRenderer>(world, player);
        Display::m_currentDisplay = std::make_shared<WorldScreen>(*renderer);
        std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", std::chrono::seconds(60));
        ASSERT_TRUE(window);
        // The ground just in front of the lamp.
        lampPixel = pixelOf(*player, glm::dvec3(0.5, 5.3, surfaceZ(*world, 0, 5, ground + 16) + 1.0), 1000, 800);
        groundPixel = pixelOf(*player, glm::dvec3(-3.5, 10.5, surfaceZ(*world, -4, 10, ground + 16) + 1.0), 1000, 800);
        auto settle = [&] { return settleFrames(context, *world, placePlayer); };
        ASSERT_TRUE(settle());
        unlitPixels = x.screenshot(*window, width, height);
        world->setBlockMeta(0, 6, ground + 1, 8 | 1, true);  // lit, red
        ASSERT_TRUE(settle());
        pixels = x.screenshot(*window, width, height);
        EXPECT_GT(renderer->chunksDrawn(), 0);

        // A room carved out of the rock below, lit by a white lamp alone.
        const int floor = ground - 24;
        for (int cx = -3; cx <= 3; ++cx)
            for (int cy = 1; cy <= 8; ++cy)
                for (int cz = floor; cz <= floor + 3; ++cz) world->setBlockAt(cx, cy, cz, 0, 0, true);
        world->setBlockAt(2, 7, floor, "main:electricLamp", 0, true);
        eye = {0.5, 1.5, floor + 1.6};
        pitch = 0.15f;
        placePlayer();
        ASSERT_TRUE(settle());
        darkCavePixels = x.screenshot(*window, width, height);
        world->setBlockMeta(2, 7, floor, 8 | 7, true);  // lit, white
        ASSERT_TRUE(settle());
        cavePixels = x.screenshot(*window, width, height);
        caveLampPixel = pixelOf(*player, glm::dvec3(2.5, 7.0, floor + 0.5), 1000, 800);

        // Close up in the room: the selector around the block looked at, the
        // cracks of a dig half done in it, and a dropped block at the feet.
        world->setBlockAt(-2, 8, floor, "main:stone", 0, true);
        world->breakBlock(-2, 8, floor);
        eye = {0.5, 5.0, floor + 1.6};
        pitch = 0.35f;
        placePlayer();
        const glm::dvec3 forward(player->getForwardVector());
        const World::RayCastResult hit =
            world->castRay(eye.x, eye.y, eye.z, forward.x, forward.y, forward.z, 8.0);
        ASSERT_TRUE(hit.hit);
        ASSERT_TRUE(settle());
        undugPixels = x.screenshot(*window, width, height);
        dig.digging = 1;
        dig.x = hit.x, dig.y = hit.y, dig.z = hit.z;
        dig.hardness = 1.0f;
        dig.progress = 0.55f;
        ASSERT_TRUE(settle());
        closeUpPixels = x.screenshot(*window, width, height);
        dig = DigState{};

        Display::m_currentDisplay.reset();
        renderer.reset();
        test::closeWorld(context, std::move(world));
    }
    test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "world-surface.png", pixels, width, height);
    ASSERT_EQ(width, 1000);
    ASSERT_EQ(height, 800);
    test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "world-surface-lamp-off.png", unlitPixels,
                             width, height);
    auto at = [&](glm::ivec2 p) { return pixels[size_t(p.y) * size_t(width) + size_t(p.x)]; };
    // The sky at the top: blue over red, not black.
    const Rgb sky = at({500, 10});
    EXPECT_GT(sky.b, sky.r) << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_GT(sky.b, 60);
    // Lit ground: neither black nor the sky's colour.
    const Rgb ground = at(groundPixel);
    EXPECT_GT(ground.r + ground.g + ground.b, 60) << groundPixel.x << "," << groundPixel.y;
    EXPECT_FALSE(std::abs(ground.r - sky.r) < 8 && std::abs(ground.g - sky.g) < 8 && std::abs(ground.b - sky.b) < 8);
    // Lighting the lamp adds red to the ground before it, and little else.
    const Rgb lit = at(lampPixel), unlit = unlitPixels[size_t(lampPixel.y) * size_t(width) + size_t(lampPixel.x)];
    EXPECT_GT(lit.r, unlit.r + 10) << lampPixel.x << "," << lampPixel.y << ": " << unlit.r << " -> " << lit.r;
    EXPECT_GT(lit.r - unlit.r, lit.b - unlit.b);

    test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "world-close-up.png", closeUpPixels, width,
                             height);
    test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "world-cave.png", cavePixels, width, height);
    test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "world-cave-lamp-off.png", darkCavePixels, width,
                             height);
    // Underground no sky shows: the top of the frame is the room's ceiling,
    // darker than the lamp's lit face.
    const Rgb ceiling = cavePixels[size_t(5) * size_t(width) + 500];
    EXPECT_FALSE(std::abs(ceiling.r - sky.r) < 8 && std::abs(ceiling.g - sky.g) < 8 && std::abs(ceiling.b - sky.b) < 8);
    // The cracks of the dig darken part of the block looked at.
    int darkened = 0;
    for (size_t i = 0; i < closeUpPixels.size(); ++i) {
        const Rgb a = undugPixels[i], b = closeUpPixels[i];
        if (a.r + a.g + a.b - (b.r + b.g + b.b) > 150) ++darkened;
    }
    EXPECT_GT(darkened, 500);
    const Rgb lampFace = cavePixels[size_t(caveLampPixel.y) * size_t(width) + size_t(caveLampPixel.x)];
    EXPECT_GT(lampFace.r + lampFace.g + lampFace.b, ceiling.r + ceiling.g + ceiling.b)
        << caveLampPixel.x << "," << caveLampPixel.y;
}

// A stone that hums like a running macerator whatever its meta: a sounding
// block that no machine switches off while the test looks.
class HummingStone : public BasicBlock {
public:
    explicit HummingStone(std::string name) : BasicBlock(std::move(name), "Humming stone", 200, "stone") {}
    Sound& getBackgroundSound(uint8_t) const override { return Sound::macerator; }
};

TEST_F(WorldRendering, MeshesAndBlockSoundsOfChunksLeftBehindAreReleased) {
    // OpenAL Soft's null output: sources play, nothing is heard. No other
    // test of this program opens an audio device.
    setenv("ALSOFT_DRIVERS", "null", 1);
    test::registerGame();
    static test::PerTest<bool> humming;
    humming.get([] {
        blockRegistry.registerBlock<HummingStone>("test:hummingStone");
        return true;
    });
    ViewDistance viewDistance(2);
    AudioManager::init();
    ASSERT_NE(AudioManager::context, nullptr);
    struct AudioOff {
        ~AudioOff() { AudioManager::shutdown(); }
    } audioOff;

    GraphicsContext context;
    WorldDrawing::install();
    std::vector<AssetLoadingTask> soundTasks;
    appendSoundTasks(soundTasks);
    test::loadWorldAssets(context, std::move(soundTasks));
    ASSERT_NE(Sound::macerator.buffer, 0u);

    ASSERT_EQ(createWorldDirectory("worlds/test", 42), "");
    auto world = std::make_shared<SinglePlayerWorld>("worlds/test");
    std::shared_ptr<Player> player = world->getThePlayer();
    world->setTimeOfDay(9000);
    glm::dvec3 eye(0.5, 0.5, 64.0);
    auto placePlayer = [&] {
        player->position = eye;
        player->velocity = glm::vec3(0.0f);
        player->yaw = 0.0f;  // looking along +y; the walk goes along +x
        player->pitch = 0.3f;
    };
    const std::optional<int> ground = loadGround(*world, eye, {0, 6}, placePlayer);
    ASSERT_TRUE(ground);
    eye.z = *ground + 4.5;
    const glm::ivec3 hum(0, 6, *ground + 1);
    world->setBlockAt(hum.x, hum.y, hum.z, "test:hummingStone", 0, true);

    auto renderer = std::make_unique<WorldRenderer>(world, player);
    Display::m_currentDisplay = std::make_shared<WorldScreen>(*renderer);
    ASSERT_TRUE(settleFrames(context, *world, placePlayer));

    // In view: the humming cell's source plays at the cell's centre.
    std::shared_ptr<Chunk> humChunk = world->getChunk(hum.x, hum.y, hum.z, false, true);
    ASSERT_TRUE(humChunk && humChunk->renderer);
    ChunkMesh* humMesh = ChunkMesh::of(*humChunk->renderer);
    ASSERT_NE(humMesh, nullptr);
    EXPECT_TRUE(humMesh->holdsBuffers());
    const int cell = (hum.x & 15) + 16 * (hum.y & 15) + 256 * (hum.z & 15);
    const AudioSource* source = humMesh->sounds().sourceOf(cell);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(humMesh->sounds().size(), 1u);
    EXPECT_EQ(&source->getSound(), &Sound::macerator);
    const ALuint sourceName = source->sourceName();
    ASSERT_NE(sourceName, 0u);
    ALint state = 0;
    alGetSourcei(sourceName, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    ALfloat position[3] = {};
    alGetSourcefv(sourceName, AL_POSITION, position);
    EXPECT_EQ(glm::vec3(position[0], position[1], position[2]), glm::vec3(hum) + 0.5f);

    // 192 blocks east, 4 a frame: every chunk column within the view
    // distance is meshed on the way.
    while (eye.x < 192.0) {
        eye.x += 4.0;
        world->update();
        placePlayer();
        context.drawFrame();
    }
    ASSERT_TRUE(settleFrames(context, *world, placePlayer));
    // The purge walk runs on every 16th world update, for meshes not drawn
    // for more than 4 frames; retired buffers go once their frames are done.
    for (int frame = 0; frame < 40; ++frame) {
        world->update();
        placePlayer();
        context.drawFrame();
    }

    // The chunk with the humming stone is far behind: no buffers, no source.
    EXPECT_FALSE(humMesh->holdsBuffers());
    EXPECT_EQ(humMesh->sounds().size(), 0u);
    EXPECT_EQ(alIsSource(sourceName), AL_FALSE);

    // Every mesh of a chunk left behind gave its buffers up; those still
    // held belong to chunks within the view distance and account for every
    // live mesh buffer (at most four each: two slots of staging and device).
    // The box the world holds around the player (it follows a few cells
    // behind a chunk border).
    const int reach = 16 * settings.viewDistance;
    ASSERT_TRUE(player->heldBoxChunk);
    const int keptFromX = player->heldBoxChunk->x - reach;
    int meshedBehind = 0, holdingInView = 0;
    for (int x = -64; x <= keptFromX + 2 * reach; x += 16) {
        for (int y = -64; y <= 64; y += 16) {
            for (int z = (*ground & ~15) - 64; z <= (*ground & ~15) + 64; z += 16) {
                std::shared_ptr<Chunk> chunk = world->getChunk(x, y, z, false, true);
                if (!chunk || !chunk->renderer) continue;
                ChunkMesh& mesh = *ChunkMesh::of(*chunk->renderer);
                if (x < keptFromX) {
                    ++meshedBehind;
                    EXPECT_FALSE(mesh.holdsBuffers()) << "chunk at " << x << ", " << y << ", " << z;
                } else if (mesh.holdsBuffers()) {
                    ++holdingInView;
                }
            }
        }
    }
    EXPECT_GT(holdingInView, 0);
    EXPECT_GT(meshedBehind, holdingInView);
    EXPECT_GT(ChunkMesh::liveBuffers(), 0u);
    EXPECT_LE(ChunkMesh::liveBuffers(), 4u * uint64_t(holdingInView));

    humChunk.reset();
    Display::m_currentDisplay.reset();
    renderer.reset();
    test::closeWorld(context, std::move(world));
}

// The render benchmark's walk, 1,000 blocks east at view distance 8, on a
// device that allows only 256 memory allocations: every mesh still gets its
// memory (a refusal would end the program), the count is never passed and
// nothing is logged as failed.
TEST_F(WorldRendering, AThousandBlockWalkFitsInTheDevicesAllocationCount) {
    constexpr uint64_t allowed = 256;
    // Read by the allocator when the context makes the device.
    struct AllocationLimit {
        AllocationLimit() { setenv("KETTLEBRIM_GPU_ALLOCATION_LIMIT", std::to_string(allowed).c_str(), 1); }
        ~AllocationLimit() { unsetenv("KETTLEBRIM_GPU_ALLOCATION_LIMIT"); }
    } allocationLimit;
    struct LogFile {
        LogFile() { Log::init(); }
        ~LogFile() { Log::close(); }
    } logFile;
    test::registerGame();
    ViewDistance viewDistance(8);
    std::vector<Rgb> pixels;
    int width = 0, height = 0;
    uint64_t peakAllocations = 0;
    {
        GraphicsContext context;
        Vk::Allocator& allocator = context.getDevice()->getAllocator();
        WorldDrawing::install();
        test::loadWorldAssets(context);

        ASSERT_EQ(createWorldDirectory("worlds/test", 42), "");
        auto world = std::make_shared<SinglePlayerWorld>("worlds/test");
        std::shared_ptr<Player> player = world->getThePlayer();
        world->setTimeOfDay(21600);
        glm::dvec3 eye(0.5, 0.5, 64.0);
        auto placePlayer = [&] {
            peakAllocations = std::max(peakAllocations, allocator.liveAllocations());
            player->position = eye;
            player->velocity = glm::vec3(0.0f);
            player->yaw = 0.0f;
            player->pitch = 0.3f;
        };
        const std::optional<int> ground = loadGround(*world, eye, {0, 0}, placePlayer);
        ASSERT_TRUE(ground);
        eye.z = *ground + 12.0;

        auto renderer = std::make_unique<WorldRenderer>(world, player);
        Display::m_currentDisplay = std::make_shared<WorldScreen>(*renderer);
        std::optional<test::Window> window = x.findWindow("Kettlebrim 0.0.0", std::chrono::seconds(60));
        ASSERT_TRUE(window);
        ASSERT_TRUE(settleFrames(context, *world, placePlayer));
#if defined(__SANITIZE_ADDRESS__)
        // An AddressSanitizer build draws a frame of this view in over a
        // second (the software renderer's per-draw buffers come fresh from
        // the sanitizer's allocator): it walks the same blocks a chunk a frame.
        constexpr double step = 16.0;
#else
        constexpr double step = 8.0;
#endif
        while (eye.x < 1000.5) {
            eye.x += step;
            world->update();
            placePlayer();
            context.drawFrame();
        }
        ASSERT_TRUE(settleFrames(context, *world, placePlayer));
        pixels = x.screenshot(*window, width, height);
        EXPECT_GT(renderer->chunksDrawn(), 0);

        // Every chunk meshed with faces around the end of the walk holds its
        // buffers.
        const int reach = 16 * settings.viewDistance;
        int withFaces = 0;
        for (int cx = int(eye.x) - reach; cx <= int(eye.x) + reach; cx += 16) {
            for (int cy = -reach; cy <= reach; cy += 16) {
                for (int cz = (*ground & ~15) - 64; cz <= (*ground & ~15) + 64; cz += 16) {
                    std::shared_ptr<Chunk> chunk = world->getChunk(cx, cy, cz, false, true);
                    if (!chunk || !chunk->renderer || chunk->renderer->state.load() != ChunkRenderer::Idle) continue;
                    if (chunk->renderer->indices.empty()) continue;
                    ++withFaces;
                    EXPECT_TRUE(ChunkMesh::of(*chunk->renderer)->holdsBuffers()) << cx << ", " << cy << ", " << cz;
                }
            }
        }
        EXPECT_GT(withFaces, 100);

        Display::m_currentDisplay.reset();
        renderer.reset();
        test::closeWorld(context, std::move(world));
    }
    test::XSession::writePng(std::filesystem::path(KB_ARTEFACT_DIR) / "world-walk-end.png", pixels, width, height);
    EXPECT_LE(peakAllocations, allowed) << "peak " << peakAllocations;
    const std::string log = test::readFile("kettlebrim-client.log");
    EXPECT_EQ(log.find("allocation failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to create"), std::string::npos) << log;
}

}  // namespace
