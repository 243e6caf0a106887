/*
 * Runs the include-layer check twice: once over the real tree at KB_SOURCE_DIR/src, and once over
 * a small tree built in a temporary directory. Any violation in the real tree fails the test and
 * prints each one. The small tree must yield exactly the listed violations. Both tests turn
 * violations into text with `described`, so failures show readable lines and comparisons cover
 * every field at once.
 */
#include <gtest/gtest.h>

#include "LayerCheck.h"
#include "TestSupport.h"

namespace {

// Keeps the order checkIncludes returns, so comparing against a vector also checks the
// file-and-line order.
std::vector<std::string> described(const std::vector<layers::Violation>& violations) {
    std::vector<std::string> lines;
    for (const auto& violation : violations) lines.push_back(layers::describe(violation));
    return lines;
}

TEST(LayerCheck, SourceTreeKeepsItsLayers) {
    const auto violations = layers::checkIncludes(std::filesystem::path(KB_SOURCE_DIR) / "src");
    std::string report;
    for (const auto& line : described(violations)) report += line + "\n";
    // The report is printed only on failure, one described violation per line.
    EXPECT_TRUE(violations.empty()) << report;
}

// A small tree with one allowed include of each kind and one planted fault of
// each kind: exactly the faults are reported, with file and line.
TEST(LayerCheck, NamesEveryPlantedIncludeWithFileAndLine) {
    test::TempDir dir;
    const auto root = dir.path() / "src";
    // Creates the file's folders first, so one call can write a nested path such as
    // "Graphics/Vk/Device.cpp".
    auto put = [&](const std::string& file, const std::string& text) {
        std::filesystem::create_directories((root / file).parent_path());
        test::writeFile(root / file, text);
    };
    put("Core/Log.h", "#pragma once\n#include <string>\n#include \"Core/Format.h\"\n");
    put("Core/Planted.cpp", "#include \"Core/Log.h\"\n#include \"World/World.h\"\n");
    put("Presentation/Sound.h", "#pragma once\n#include \"Core/Log.h\"\n");
    put("Presentation/Planted.h", "#pragma once\n#include \"Block/Block.h\"\n");
    put("Block/Block.h", "#pragma once\n#include \"World/World.h\"\n#include \"Presentation/Sound.h\"\n");
    // The blank line and the spaced "  #  include" form check two things: blank lines still count
    // towards the reported line (3), and spaces around # and include do not hide the directive.
    put("Block/Planted.cpp", "#include \"Block/Block.h\"\n\n  #  include \"Graphics/Vk/Device.h\"\n");
    // Of these two system headers, only <SDL2/SDL.h> is expected to be reported; <glm/vec3.hpp>
    // passes.
    put("World/World.cpp", "#include \"Block/Block.h\"\n#include <glm/vec3.hpp>\n#include <SDL2/SDL.h>\n");
    put("WorldGen/Terrain.cpp", "#include \"World/World.h\"\n#include \"Item/Item.h\"\n");
    put("Machine/Lamp.cpp", "#include <AL/al.h>\n");
    put("Server/ServerProgram.cpp", "#include \"Net/ServerLoop.h\"\n#include \"UI/Widget.h\"\n");
    // No entry is expected for this file, so a Server file including Graphics is not reported.
    put("Server/ServerMain.cpp", "#include \"Graphics/Anything.h\"\n");
    put("Graphics/Vk/Device.cpp", "#include <vulkan/vulkan.h>\n#include \"World/World.h\"\n#include \"UI/Widget.h\"\n");
    put("Audio/Mixer.cpp", "#include <AL/alc.h>\n");
    put("Gadgets/Thing.cpp", "#include \"Core/Log.h\"\n");

    // The expected list is ordered by file path, Block first and WorldGen last, not by the order
    // the files were written.
    EXPECT_EQ(described(layers::checkIncludes(root)),
              (std::vector<std::string>{
                  "Block/Planted.cpp:3: Block may not include Graphics (\"Graphics/Vk/Device.h\")",
                  "Core/Planted.cpp:2: Core may not include World (\"World/World.h\")",
                  "Gadgets/Thing.cpp:0: lies in a folder that no layer holds; add it to docs/layers.md and the check",
                  "Machine/Lamp.cpp:1: includes the device header <AL/al.h>, which only the client may",
                  "Presentation/Planted.h:2: Presentation may not include Block (\"Block/Block.h\")",
                  "Server/ServerProgram.cpp:2: Server may not include UI (\"UI/Widget.h\")",
                  "World/World.cpp:3: includes the device header <SDL2/SDL.h>, which only the client may",
                  "WorldGen/Terrain.cpp:2: WorldGen may not include Item (\"Item/Item.h\")",
              }));
}

}  // namespace
