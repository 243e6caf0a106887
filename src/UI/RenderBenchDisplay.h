#pragma once
// The screen of `kettlebrim-bench render` (KETTLEBRIM_RENDER_BENCH set): the
// loading screen until the assets are in, then a new world (seed 42, in
// "worlds/render-bench") drawn from a fixed place above its ground, the
// player held still (or, with KETTLEBRIM_RENDER_BENCH=walk, carried east by
// eight blocks every frame for 1,000 blocks, after which the program ends
// by itself). At exit it writes to the file
// named by KETTLEBRIM_RENDER_STATS: the milliseconds between world frames,
// the chunk mesh uploads and the seconds they took, the peak and last bytes
// of GPU memory (and the peak bytes of the buffers and images in it), the
// peak count of device memory allocations, the peak and last count and bytes
// of live chunk mesh buffers, and per frame what it cost the main thread (CPU
// milliseconds, heap allocations, draw calls) with the uploads taken over
// until then.
#include <chrono>
#include <memory>
#include <vector>

#include "UI/Display.h"

class PreloaderDisplay;
class Player;
class SinglePlayerWorld;
class WorldRenderer;

class RenderBenchDisplay : public Display {
public:
    explicit RenderBenchDisplay(std::shared_ptr<PreloaderDisplay> preloader);
    ~RenderBenchDisplay() override;

    void draw(GraphicsContext& context) override;
    void update() override;

private:
    void openWorld();
    void holdPlayer();

    using Clock = std::chrono::steady_clock;
    std::shared_ptr<PreloaderDisplay> m_preloader;
    std::shared_ptr<SinglePlayerWorld> m_world;
    std::shared_ptr<Player> m_player;
    std::unique_ptr<WorldRenderer> m_renderer;
    bool m_walk = false;
    double m_walked = 0.0;
    int m_framesAfterWalk = 0;
    double m_groundZ = 0.0;
    bool m_placed = false;
    Clock::time_point m_opened, m_lastFrame, m_lastUpload;
    bool m_hasLastFrame = false;
    uint64_t m_uploadsAtOpen = 0, m_lastUploads = 0;
    uint64_t m_peakBytes = 0, m_lastBytes = 0;
    uint64_t m_peakAllocatedBytes = 0, m_peakVkAllocations = 0;
    uint64_t m_peakMeshBuffers = 0, m_lastMeshBuffers = 0;
    uint64_t m_peakMeshBytes = 0, m_lastMeshBytes = 0;
    std::vector<double> m_frameMs;
    struct FrameCostLine {
        double cpuMs;
        uint64_t allocations;
        uint32_t drawCalls;
        uint64_t uploads;
    };
    std::vector<FrameCostLine> m_frameCosts;
};
