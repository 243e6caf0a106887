#pragma once
// The mesh builder of one chunk. Only the part the chunk housekeeping needs is
// here: whether its meshes may be freed. Meshing itself belongs to the
// renderer.
#include <atomic>
#include <cstdint>

class ChunkRenderer {
public:
    // Frees the meshes when no meshing is under way and they have not been
    // used for more than 4 frames; true when they were freed.
    bool purgeMeshes();

    std::atomic<bool> busy{false};    // a meshing job is under way
    uint32_t framesSinceUse = 0;      // frames since the meshes were last drawn
    bool hasMeshes = false;
};
