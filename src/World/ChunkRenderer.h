#pragma once
// Turns the 4096 cells of one chunk into a triangle mesh of WorldVertex records
// with 32-bit indices, plus the point lights and looping sounds of its blocks.
// Blocks write the geometry themselves (Block::render) through this object.
//
// Meshing runs on the worker pool: beginRender copies the cells on the main
// thread and posts the job; `state` hands the finished lists back
// (0 idle, 1 meshing, 2 mesh ready). While the state is 1 only the meshing job
// touches the lists; at 2 the main thread reads them and then takes the mesh
// over (back to 0). In the client a GpuMesh (installed through
// setGpuMeshFactory) uploads the finished lists from the meshing job and
// owns the GPU buffers; a program without a window has none.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Presentation/MeshRecords.h"

class Block;
class Chunk;
class Sound;
class World;

class ChunkRenderer : public std::enable_shared_from_this<ChunkRenderer> {
public:
    enum State : int { Idle = 0, Meshing = 1, Ready = 2 };

    static constexpr int numCells = 4096;

    // A cell whose block plays a background sound in the last mesh.
    struct CellSound {
        int cell;  // x + 16y + 256z
        Sound* sound;
    };

    // The client's GPU side of one renderer: the mesh buffers and their upload.
    class GpuMesh {
    public:
        virtual ~GpuMesh() = default;
        // On the meshing worker once the lists are complete: packs them,
        // starts their upload and sets the renderer's state to Ready once
        // the main thread may take the mesh over.
        virtual void beginTransfers(ChunkRenderer& renderer) = 0;
        // purgeMeshes of a renderer with a GPU mesh (any thread).
        virtual bool purge(ChunkRenderer& renderer) = 0;
    };
    using GpuMeshFactory = std::unique_ptr<GpuMesh> (*)();
    // Installed by the client before any renderer exists; every renderer
    // made afterwards gets its GPU mesh from it.
    static void setGpuMeshFactory(GpuMeshFactory factory);

    // readNeighbours: chunk meshes cull against the neighbouring chunks'
    // borders; a lone block drawn as an item sees air around it.
    ChunkRenderer(World& world, glm::ivec3 origin, bool readNeighbours = true);
    ChunkRenderer(const ChunkRenderer&) = delete;
    ChunkRenderer& operator=(const ChunkRenderer&) = delete;

    // Copies the cells and posts the meshing job if the renderer is idle;
    // false when a run is already under way or its result not yet taken over.
    // The renderer must be owned by a shared pointer.
    bool beginRender(const int32_t* ids, const uint8_t* metas, float priority);
    // Builds vertices, indices, lights and sounds from the copied cells.
    void generateRenderData();
    // Keeps the background sound of one cell (chunk-local coordinates) while
    // it is not Sound::NONE.
    void updateBlockSound(int x, int y, int z, Sound& sound);
    // The block at chunk-local coordinates; never null. Cells one step beyond
    // the chunk read the neighbouring chunk's border (or air without
    // neighbours).
    const Block* getBlockAt(int x, int y, int z) const;
    // Takes over a finished mesh (state 2 → 0); false when none is ready.
    // Without a GPU mesh only: with one, its draw takes the upload over.
    bool takeFinishedMesh();
    // Frees the mesh when the renderer is idle and was not drawn for more
    // than 4 frames; true when it did.
    bool purgeMeshes();
    // The purge rule: nothing drawn for more than 4 frames.
    bool unusedSince(uint64_t frame) const { return lastUsedFrame.load() + 4 < frame; }
    // Stamps the frame in which the mesh was last drawn.
    void markUsed(uint64_t frame) { lastUsedFrame.exchange(frame); }

    // Appends one quad: four copies of currentVertex with these positions and
    // texture coordinates (P, Q, R, S), then the indices P Q R S Q P.
    void appendQuad(const glm::vec3 (&positions)[4], const glm::vec2 (&texCoords)[4]) {
        const size_t first = vertices.size();
        vertices.resize(first + 4, currentVertex);
        WorldVertex* corner = vertices.data() + first;
        for (int k = 0; k < 4; ++k) {
            corner[k].position = positions[k];
            corner[k].texCoords = texCoords[k];
        }
        currentVertex.position = positions[3];
        currentVertex.texCoords = texCoords[3];
        const auto p = static_cast<uint32_t>(first);
        const size_t at = indices.size();
        indices.resize(at + 6);
        uint32_t* index = indices.data() + at;
        index[0] = p;
        index[1] = p + 1;
        index[2] = p + 2;
        index[3] = p + 3;
        index[4] = p + 1;
        index[5] = p;
    }

    WorldVertex currentVertex;
    std::vector<WorldVertex> vertices;
    std::vector<LightSource> lights;
    std::vector<uint32_t> indices;
    // The sounding cells of the last mesh, in cell order; a cell missing here
    // is silent.
    std::vector<CellSound> blockSounds;
    World& world;
    const glm::ivec3 origin;
    std::atomic<int> state{Idle};
    std::array<int32_t, numCells> blockIds{};
    std::array<uint8_t, numCells> blockMeta{};
    std::atomic<uint64_t> lastUsedFrame{0};
    const bool readNeighbours;
    // Made at construction when the client installed a factory; never
    // replaced while the renderer lives.
    const std::unique_ptr<GpuMesh> gpu;

private:
    // The blocks of the copied cells while a run is under way: worker-local
    // scratch, so a renderer carries no per-run table between runs.
    struct Scratch {
        std::array<const Block*, numCells> cells;
    };

    const Block* getBorderBlock(int x, int y, int z) const;

    Scratch* scratch = nullptr;
    // The six neighbouring chunks while a run is under way (null: absent).
    const Chunk* neighbours[6] = {};
};
