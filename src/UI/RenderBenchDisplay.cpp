/*
 * Drives the render benchmark. Until the preloader is complete and no GPU submissions are pending,
 * update only waits and draw shows the preloader's bar. Then update opens a freshly created world,
 * and from then on it updates the world and pins the player on every tick. Draw renders the world
 * and records timing and memory figures on every frame. Only the destructor writes these figures
 * out; it also tears down the renderer, the world and the player in order and stops the preloader.
 */
#include "UI/RenderBenchDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "Graphics/ChunkMesh.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Allocator.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/WorldRenderer.h"
#include "UI/PreloaderDisplay.h"
#include "World/NewWorld.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"

namespace {
constexpr const char* benchWorld = "worlds/render-bench";
constexpr double walkLength = 1000.0;
// Frames drawn at the end of the walk before the program ends, so the
// meshes of the chunks left behind have been purged by then.
constexpr int framesAfterWalk = 40;
}  // namespace

RenderBenchDisplay::RenderBenchDisplay(std::shared_ptr<PreloaderDisplay> preloader)
    : m_preloader(std::move(preloader)) {
    // Only a value of exactly walk moves the player; any other value, or none, leaves the player
    // still.
    const char* mode = std::getenv("KETTLEBRIM_RENDER_BENCH");
    m_walk = mode != nullptr && std::string(mode) == "walk";
}

RenderBenchDisplay::~RenderBenchDisplay() {
    if (const char* path = std::getenv("KETTLEBRIM_RENDER_STATS")) {
        std::ofstream out(path, std::ios::trunc);
        // The upload time runs from opening the world to the last frame on which the upload count
        // changed.
        const double uploadSeconds = std::chrono::duration<double>(m_lastUpload - m_opened).count();
        out << "uploads " << (m_lastUploads - m_uploadsAtOpen) << '\n';
        out << "upload_seconds " << uploadSeconds << '\n';
        out << "gpu_bytes_peak " << m_peakBytes << '\n';
        out << "gpu_bytes_last " << m_lastBytes << '\n';
        out << "gpu_allocated_bytes_peak " << m_peakAllocatedBytes << '\n';
        out << "vk_allocations_peak " << m_peakVkAllocations << '\n';
        out << "mesh_buffers_peak " << m_peakMeshBuffers << '\n';
        out << "mesh_buffers_last " << m_lastMeshBuffers << '\n';
        out << "mesh_bytes_peak " << m_peakMeshBytes << '\n';
        out << "mesh_bytes_last " << m_lastMeshBytes << '\n';
        out << "walked " << m_walked << '\n';
        for (double ms : m_frameMs) out << "frame_ms " << ms << '\n';
        for (const FrameCostLine& cost : m_frameCosts) {
            out << "frame_cost " << cost.cpuMs << ' ' << cost.allocations << ' ' << cost.drawCalls << ' '
                << cost.uploads << '\n';
        }
    }
    // The renderer is released before the world it draws. The world is then closed and polled
    // until it is no longer busy, and only after that are the player and world references dropped.
    m_renderer.reset();
    if (m_world) {
        m_world->close();
        while (m_world->isBusy()) {
        }
    }
    m_player.reset();
    m_world.reset();
    if (m_preloader) m_preloader->stopLoading();
}

void RenderBenchDisplay::openWorld() {
    // Every run starts from an empty directory, so the same seed is generated into the same place
    // each time.
    std::filesystem::remove_all(benchWorld);
    std::filesystem::create_directories("worlds");
    const std::string error = createWorldDirectory(benchWorld, 42);
    if (!error.empty()) crash(error);
    try {
        m_world = std::make_shared<SinglePlayerWorld>(benchWorld);
    } catch (const std::exception& failure) {
        crash(formatString("The benchmark's world cannot be opened: $+", failure.what()));
    }
    m_player = m_world->getThePlayer();
    m_world->setTimeOfDay(21600);
    m_player->position = {0.5, 0.5, 64.0};
    m_renderer = std::make_unique<WorldRenderer>(m_world, m_player);
    m_opened = m_lastUpload = Clock::now();
    // Uploads are counted from this baseline, so those taken during preloading stay out of the
    // written count.
    m_uploadsAtOpen = m_lastUploads = ChunkMesh::uploadsTaken();
    // Room for every frame of a long run: growing would count against the
    // frames measured.
    m_frameMs.reserve(1 << 17);
    m_frameCosts.reserve(1 << 17);
}

void RenderBenchDisplay::holdPlayer() {
    if (!m_placed) {
        // Down through the air until the ground below has loaded and shows.
        const int x = 0, y = 0, top = int(m_player->position.z);
        // Scans at most 48 blocks down from the eye; an unloaded chunk ends the scan for this
        // tick, and the next tick tries again. Example: from z 64 the scan covers 64 down to 17;
        // if all of it is loaded air, the player drops to 24 and the next tick scans from there.
        for (int z = top; z > top - 48; --z) {
            if (!m_world->isChunkLoaded(x, y, z)) break;
            if (m_world->getBlockAt(x, y, z) != blockRegistry.getAirBlock()) {
                m_groundZ = z;
                m_placed = true;
                break;
            }
            if (z == top - 47) m_player->position.z -= 40.0;
        }
    }
    // Once ground is found, the eye is held 12 above it. Every tick x follows the walked distance,
    // y stays at 0.5, and the velocity and view angles are reset.
    const double eyeZ = m_placed ? m_groundZ + 12.0 : m_player->position.z;
    m_player->position = {0.5 + m_walked, 0.5, eyeZ};
    m_player->velocity = glm::vec3(0.0f);
    m_player->yaw = 0.0f;
    m_player->pitch = 0.3f;
}

void RenderBenchDisplay::update() {
    if (!m_world) {
        if (m_preloader->isComplete() && GraphicsContext::getPendingSubmissions() == 0) openWorld();
        return;
    }
    m_world->update();
    holdPlayer();
}

void RenderBenchDisplay::draw(GraphicsContext& context) {
    if (!m_world || !m_renderer) {
        // Not the preloader's draw: that would open the main menu in place
        // of this screen once loading is done.
        m_preloader->drawProgress(context);
        return;
    }
    // If the renderer reports that it drew nothing, the frame is cleared to black instead.
    if (!m_renderer->draw(context)) context.clearGui({0, 0, 0, 1});
    context.beginGui();
    context.endGui();

    const Clock::time_point now = Clock::now();
    // Frames are timed only after the player has been placed over loaded ground, and the first
    // such frame only records the start time.
    if (m_placed) {
        if (m_hasLastFrame) {
            m_frameMs.push_back(std::chrono::duration<double, std::milli>(now - m_lastFrame).count());
            // The previous frame's, whole now that it has been presented.
            const GraphicsContext::FrameCost& cost = context.lastFrameCost();
            // Each cost line is paired with the upload count from the previous draw, because
            // m_lastUploads is refreshed further down.
            m_frameCosts.push_back({cost.cpuMs, cost.allocations, cost.drawCalls, m_lastUploads});
        }
        m_lastFrame = now;
        m_hasLastFrame = true;
        if (m_walk && m_walked < walkLength) {
            // At eight blocks a frame the walk reaches 1000 after 125 frames; framesAfterWalk more
            // frames are then drawn before endGame.
            m_walked += 8.0;
        } else if (m_walk && ++m_framesAfterWalk == framesAfterWalk) {
            endGame();
        }
    }
    const uint64_t uploads = ChunkMesh::uploadsTaken();
    if (uploads != m_lastUploads) {
        m_lastUploads = uploads;
        m_lastUpload = now;
    }
    m_lastBytes = context.getDevice()->getAllocator().liveBytes();
    m_peakBytes = std::max(m_peakBytes, m_lastBytes);
    Vk::Allocator& allocator = context.getDevice()->getAllocator();
    m_peakAllocatedBytes = std::max(m_peakAllocatedBytes, allocator.allocatedBytes());
    // peakAllocations is already a peak kept by the allocator, so its latest value is stored as it
    // is.
    m_peakVkAllocations = allocator.peakAllocations();
    m_lastMeshBuffers = ChunkMesh::liveBuffers();
    m_peakMeshBuffers = std::max(m_peakMeshBuffers, m_lastMeshBuffers);
    m_lastMeshBytes = ChunkMesh::liveBufferBytes();
    m_peakMeshBytes = std::max(m_peakMeshBytes, m_lastMeshBytes);
}
