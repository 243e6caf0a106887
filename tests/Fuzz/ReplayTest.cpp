// Runs every fuzz target on its seeds and on the inputs kept under
// regressions/<target>/ (each once the reproducer of a fault): a target stops
// the program on a wrong result, and the sanitizer builds catch the rest.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "Fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

const fs::path regressions = fs::path(__FILE__).parent_path() / "regressions";

class FuzzReplay : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzReplay, SeedsAndKeptInputs) {
    fuzz::setUp();
    const fuzz::Target& target = GetParam();
    const std::vector<Bytes> seeds = target.seeds();
    EXPECT_FALSE(seeds.empty());
    for (const Bytes& seed : seeds) target.run(seed.data(), seed.size());

    std::vector<fs::path> kept;
    const fs::path folder = regressions / target.name;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) kept.push_back(entry.path());
    }
    std::sort(kept.begin(), kept.end());
    for (const fs::path& path : kept) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        const Bytes input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        target.run(input.data(), input.size());
    }
}

// Every kept input belongs to a target of this program.
TEST(FuzzRegressions, EveryFolderNamesATarget) {
    if (!fs::is_directory(regressions)) return;
    for (const auto& entry : fs::directory_iterator(regressions)) {
        const std::string name = entry.path().filename().string();
        const bool known = std::any_of(fuzz::targets().begin(), fuzz::targets().end(),
                                       [&](const fuzz::Target& t) { return name == t.name; });
        EXPECT_TRUE(known) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(fuzz::targets()),
                         [](const ::testing::TestParamInfo<fuzz::Target>& info) { return info.param.name; });

}  // namespace
