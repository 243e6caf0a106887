#pragma once
// Checks the #include lines of a source tree against the layers of
// docs/layers.md: core services, the simulation above them, the client on top.
#include <filesystem>
#include <string>
#include <vector>

namespace layers {

struct Violation {
    std::string file;  // relative to the source root, e.g. "Block/Block.h"
    int line = 0;
    std::string reason;
};

// Every include under `sourceRoot` (src/) that the layer table does not allow,
// in file and line order.
std::vector<Violation> checkIncludes(const std::filesystem::path& sourceRoot);

std::string describe(const Violation& violation);

}  // namespace layers
