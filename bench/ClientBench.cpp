// The real client under Xvfb with the software Vulkan driver, on its loading
// screen: the time between presented frames. Software rendering, so the
// figures are relative: compare them between builds on one machine.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bench.h"

namespace {
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}
}  // namespace

KB_BENCH(client) {
    char pattern[] = "/tmp/kettlebrim-bench-client-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return;
    }
    std::filesystem::path dir = pattern;
    std::filesystem::path frames = dir / "frames.txt";
    std::filesystem::create_symlink(KB_ASSETS_DIR, dir / "assets");  // the client loads its assets from there
    std::string command = "cd '" + dir.string() + "' && KETTLEBRIM_RUN_SECONDS=20 KETTLEBRIM_FRAME_LOG='" +
                          frames.string() + "' ALSOFT_DRIVERS=null timeout -k 10 60 xvfb-run -a -s '-screen 0 1280x1024x24' '" +
                          KB_CLIENT_BINARY + "' > client-output.txt 2>&1";
    int status = std::system(command.c_str());
    std::vector<double> intervals;
    std::ifstream in(frames);
    for (double ms; in >> ms;) intervals.push_back(ms);
    if (status != 0 || intervals.empty()) {
        std::fprintf(stderr, "the client did not run; its output is in %s\n", (dir / "client-output.txt").c_str());
        return;
    }
    bench::report("client_frames", static_cast<double>(intervals.size() + 1));
    bench::report("client_frame_ms_p50", percentile(intervals, 0.50));
    bench::report("client_frame_ms_p99", percentile(intervals, 0.99));
    std::filesystem::remove_all(dir);
}
