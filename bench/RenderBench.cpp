// The world drawing of the real client under Xvfb with the software Vulkan
// driver: a new world (seed 42) seen from a fixed place at view distance 8
// and 16, and a walk of 1,000 blocks east. Software rendering, so the frame
// times are relative: compare them between builds on one machine. The main
// thread's own CPU time per frame (thread clock, from the start of the frame
// to its present) is what a real GPU would leave to the client; the
// software driver rasterises on threads of its own.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Bench.h"

namespace {

struct FrameCost {
    double cpuMs = 0;
    double allocations = 0;
    double drawCalls = 0;
    double uploads = 0;
};

struct RenderStats {
    std::map<std::string, double> values;
    std::vector<double> frameMs;
    std::vector<FrameCost> frameCosts;
};

// Runs the client in its render benchmark mode for `seconds`; false when it
// did not run or wrote no figures.
bool runClient(const std::string& mode, int seconds, int viewDistance, RenderStats& stats) {
    char pattern[] = "/tmp/kettlebrim-bench-render-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    const std::filesystem::path dir = pattern;
    const std::filesystem::path statsFile = dir / "stats.txt";
    std::filesystem::create_symlink(KB_ASSETS_DIR, dir / "assets");
    std::ofstream(dir / "kettlebrim-client.conf") << "viewDistance=" << viewDistance << "\n";
    const std::string command = "cd '" + dir.string() + "' && KETTLEBRIM_RENDER_BENCH=" + mode +
                                " KETTLEBRIM_RUN_SECONDS=" + std::to_string(seconds) + " KETTLEBRIM_RENDER_STATS='" +
                                statsFile.string() + "' ALSOFT_DRIVERS=null timeout -k 10 " +
                                std::to_string(seconds + 60) + " xvfb-run -a -s '-screen 0 1280x1024x24' '" +
                                KB_CLIENT_BINARY + "' > client-output.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(statsFile);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        double value = 0;
        if (!(fields >> name >> value)) continue;
        if (name == "frame_ms") {
            stats.frameMs.push_back(value);
        } else if (name == "frame_cost") {
            FrameCost cost;
            cost.cpuMs = value;
            if (fields >> cost.allocations >> cost.drawCalls >> cost.uploads) stats.frameCosts.push_back(cost);
        } else {
            stats.values[name] = value;
        }
    }
    if (status != 0 || stats.frameMs.empty()) {
        std::fprintf(stderr, "the client did not run; its output is in %s\n", (dir / "client-output.txt").c_str());
        return false;
    }
    std::filesystem::remove_all(dir);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The frames after the last mesh upload (the view is meshed), skipping the
// first few of them; empty when too few frames came after it.
std::vector<FrameCost> meshedFrames(const RenderStats& stats) {
    std::vector<FrameCost> frames;
    if (stats.frameCosts.empty()) return frames;
    const double lastUploads = stats.frameCosts.back().uploads;
    size_t first = 0;
    while (first < stats.frameCosts.size() && stats.frameCosts[first].uploads < lastUploads) ++first;
    first += 5;
    if (first + 20 > stats.frameCosts.size()) return frames;
    frames.assign(stats.frameCosts.begin() + long(first), stats.frameCosts.end());
    return frames;
}

// The main thread's CPU time per frame, its draw calls and heap allocations,
// once the view at this distance is meshed.
void reportFrameCosts(const RenderStats& stats, int viewDistance) {
    const std::vector<FrameCost> frames = meshedFrames(stats);
    const std::string suffix = "_view" + std::to_string(viewDistance);
    if (frames.empty()) {
        std::fprintf(stderr, "view distance %d: too few frames after the view was meshed\n", viewDistance);
        return;
    }
    std::vector<double> cpu, calls, allocations;
    for (const FrameCost& frame : frames) {
        cpu.push_back(frame.cpuMs);
        calls.push_back(frame.drawCalls);
        allocations.push_back(frame.allocations);
    }
    bench::report(("render_main_thread_ms_p50" + suffix).c_str(), median(cpu));
    bench::report(("render_draw_calls" + suffix).c_str(), median(calls));
    bench::report(("render_allocations_per_frame_max" + suffix).c_str(), *std::max_element(allocations.begin(), allocations.end()));
    bench::report(("render_measured_frames" + suffix).c_str(), double(frames.size()));
}

}  // namespace

KB_BENCH(render) {
    RenderStats still;
    if (runClient("1", 40, 8, still)) {
        // The second half of the frames: the view is meshed by then.
        const std::vector<double> settled(still.frameMs.begin() + long(still.frameMs.size() / 2), still.frameMs.end());
        bench::report("render_frame_ms_p50", median(settled));
        const double seconds = still.values["upload_seconds"];
        bench::report("mesh_uploads", still.values["uploads"]);
        if (seconds > 0) bench::report("mesh_upload_per_s", still.values["uploads"] / seconds);
        reportFrameCosts(still, 8);
    }
    RenderStats far;
    // Sixteen chunks take a while to mesh on a loaded machine.
    if (runClient("1", 150, 16, far)) reportFrameCosts(far, 16);
    RenderStats walk;
    // The walk ends the client once done; the time is only an upper bound.
    if (runClient("walk", 400, 8, walk)) {
        bench::report("render_walk_blocks", walk.values["walked"]);
        bench::report("render_walk_gpu_mb_peak", walk.values["gpu_bytes_peak"] / (1024.0 * 1024.0));
        bench::report("render_walk_gpu_mb_last", walk.values["gpu_bytes_last"] / (1024.0 * 1024.0));
        bench::report("render_walk_gpu_allocated_mb_peak", walk.values["gpu_allocated_bytes_peak"] / (1024.0 * 1024.0));
        bench::report("render_walk_vk_allocations_peak", walk.values["vk_allocations_peak"]);
        bench::report("render_walk_mesh_buffers_peak", walk.values["mesh_buffers_peak"]);
        bench::report("render_walk_mesh_buffers_last", walk.values["mesh_buffers_last"]);
        bench::report("render_walk_mesh_mb_peak", walk.values["mesh_bytes_peak"] / (1024.0 * 1024.0));
        bench::report("render_walk_mesh_mb_last", walk.values["mesh_bytes_last"] / (1024.0 * 1024.0));
    }
}
