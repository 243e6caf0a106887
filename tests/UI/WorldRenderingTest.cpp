// The world drawn on a real window (a private X server, the software Vulkan
// driver): generated terrain seen from a player, with the sky, a red lamp
// and a torch lighting the ground, a dropped block item and the block
// selector. The frame is kept as an artefact and checked by its colours.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "Block/BlockRegistry.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "Graphics/AssetLoading.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/WorldAssets.h"
#include "Graphics/WorldDrawing.h"
#include "Graphics/WorldRenderer.h"
#include "GameWorld.h"
#include "TestSupport.h"
#include "UI/Display.h"
#include "WindowFixture.h"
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
    // A short view keeps the software driver's frames quick.
    struct ViewDistance {
        ViewDistance() : saved(settings.viewDistance) { settings.viewDistance = 3; }
        ~ViewDistance() { settings.viewDistance = saved; }
        int saved;
    } viewDistance;
    std::vector<Rgb> pixels, unlitPixels, closeUpPixels, undugPixels, cavePixels, darkCavePixels;
    glm::ivec2 caveLampPixel{0};
    int width = 0, height = 0;
    glm::ivec2 lampPixel{0}, groundPixel{0};
    {
        GraphicsContext context;
        WorldDrawing::install();
        std::vector<AssetLoadingTask> atlasTasks;
        appendAtlasTasks(blockRegistry, atlasTasks);
        test::loadAssets(context, std::move(atlasTasks));
        std::vector<AssetLoadingTask> worldTasks;
        appendWorldAssetTasks(worldTasks);
        test::loadAssets(context, std::move(worldTasks));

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
        placePlayer();
        std::optional<int> found;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                world->update();
                placePlayer();
                const int top = int(eye.z) + 16;
                bool columnLoaded = true;
                for (int z = top; z > top - 48; z -= 16) columnLoaded = columnLoaded && world->isChunkLoaded(0, 6, z);
                if (!columnLoaded) return false;
                found = surfaceBelow(*world, 0, 6, top);
                if (!found) eye.z -= 40.0;  // only air here: go down
                return found.has_value();
            },
            std::chrono::seconds(150)));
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
        // Frames until every visible chunk is meshed and uploaded and the
        // picture holds still.
        auto settle = [&] {
            int quietFrames = 0;
            return test::waitUntil(
                [&] {
                    world->update();
                    placePlayer();
                    if (!context.drawFrame()) return false;
                    const bool quiet = getPendingTasks() == 0 && GraphicsContext::getPendingSubmissions() == 0;
                    quietFrames = quiet ? quietFrames + 1 : 0;
                    return quietFrames > 4;
                },
                std::chrono::seconds(180));
        };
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
        world->close();
        while (world->isBusy()) context.drawFrame();
        world.reset();
        while (GraphicsContext::getPendingSubmissions() > 0) context.drawFrame();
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

}  // namespace
