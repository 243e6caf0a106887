#pragma once
// The render context: the window, the frame loop and the GPU queue. Meshes
// reach it as the simulation's plain records (Presentation/MeshRecords.h).
#include <cstdint>

#include "Presentation/MeshRecords.h"

class GraphicsContext {
public:
    using WorldVertex = ::WorldVertex;
    using LightSource = ::LightSource;

    // Frames begun so far.
    static uint64_t getFrameCounter();
};
