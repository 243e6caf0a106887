/*
 * Shared setup for the fuzz targets: a once-per-process scratch directory that becomes the working
 * directory, small settings, the worker pool and cleanup at exit, then fresh directories for each
 * input, the abort that reports a finding, and an initialize step that, when KB_FUZZ_SEEDS names a
 * directory, writes the target's seeds there and exits.
 */
#include "Fuzz/FuzzTarget.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Core/Serial.h"
#include "Core/Settings.h"
#include "Core/WorkerPool.h"
#include "World/GameContent.h"
#ifndef KB_FUZZ_ENTRY
#include "GameWorld.h"
#endif

namespace fuzz {

namespace {

std::string& scratch() {
    static std::string path;
    return path;
}

void removeScratch() {
    std::error_code ignored;
    // The path is empty when setUp never ran, so nothing is removed.
    if (!scratch().empty()) std::filesystem::remove_all(scratch(), ignored);
}

}  // namespace

std::string nameOf(const char* file) { return std::filesystem::path(file).stem().string(); }

std::vector<Target>& targets() {
    static std::vector<Target> all;
    return all;
}

void setUp() {
    // The lambda runs once per process, while registerGame below runs on every call.
    static const bool done = [] {
        // Memory-backed when the system has it: targets write world files,
        // and a save syncs its filesystem.
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/kettlebrim-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path.
        if (::mkdtemp(pattern.data()) == nullptr) check(false, "no scratch directory");
        scratch() = pattern;
        // Relative paths such as the world file names used by the targets resolve inside the
        // scratch directory.
        std::filesystem::current_path(scratch());
        settings.viewDistance = 1;
        settings.numAsyncThreads = 2;
        initAsync();
#ifdef KB_FUZZ_ENTRY
        // Freed at exit, after every world and stack of the targets.
        static GameContent* content = new GameContent();
        std::atexit([] {
            delete content;
            removeScratch();
        });
#else
        std::atexit(removeScratch);
#endif
        return true;
    }();
    (void)done;
#ifndef KB_FUZZ_ENTRY
    // The test program empties the registries after every test.
    test::registerGame();
#endif
}

std::string freshDirectory() {
    static std::atomic<uint64_t> next{0};
    // The atomic counter gives concurrent callers distinct directories.
    std::string path = scratch() + "/input" + std::to_string(next.fetch_add(1));
    std::filesystem::create_directories(path);
    return path;
}

std::string freshWorldDirectory() {
    std::string path = freshDirectory();
    // The world file holds a serialized 0 followed by an empty list of strings.
    const Bytes worldFile = serialize(uint64_t(0), std::vector<std::string>{});
    std::ofstream(path + "/kettlebrim.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(worldFile.data()), std::streamsize(worldFile.size()));
    return path;
}

void removeDirectory(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    // Aborting rather than exiting makes the run end as a crash on this input.
    std::abort();
}

int initialize(const Target& target) {
    setUp();
    if (const char* directory = std::getenv("KB_FUZZ_SEEDS")) {
        std::filesystem::create_directories(directory);
        int n = 0;
        for (const Bytes& seed : target.seeds()) {
            std::ofstream out(std::filesystem::path(directory) / ("seed-" + std::to_string(n++)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        }
        // Exiting here means a run that only asks for seeds never starts fuzzing; the files are
        // named seed-0, seed-1 and so on, in the order seeds returns them.
        std::exit(0);
    }
    return 0;
}

}  // namespace fuzz
