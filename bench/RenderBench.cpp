// The world drawing of the real client under Xvfb with the software Vulkan
// driver: a new world (seed 42) seen from a fixed place at view distance 8,
// and a walk of 1,000 blocks east. Software rendering, so the frame times
// are relative: compare them between builds on one machine.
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

struct RenderStats {
    std::map<std::string, double> values;
    std::vector<double> frameMs;
};

// Runs the client in its render benchmark mode for `seconds`; false when it
// did not run or wrote no figures.
bool runClient(const std::string& mode, int seconds, RenderStats& stats) {
    char pattern[] = "/tmp/kettlebrim-bench-render-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    const std::filesystem::path dir = pattern;
    const std::filesystem::path statsFile = dir / "stats.txt";
    std::filesystem::create_symlink(KB_ASSETS_DIR, dir / "assets");
    std::ofstream(dir / "kettlebrim-client.conf") << "viewDistance=8\n";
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

}  // namespace

KB_BENCH(render) {
    RenderStats still;
    if (runClient("1", 40, still)) {
        // The second half of the frames: the view is meshed by then.
        const std::vector<double> settled(still.frameMs.begin() + long(still.frameMs.size() / 2), still.frameMs.end());
        bench::report("render_frame_ms_p50", median(settled));
        const double seconds = still.values["upload_seconds"];
        bench::report("mesh_uploads", still.values["uploads"]);
        if (seconds > 0) bench::report("mesh_upload_per_s", still.values["uploads"] / seconds);
    }
    RenderStats walk;
    // The walk ends the client once done; the time is only an upper bound.
    if (runClient("walk", 400, walk)) {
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
