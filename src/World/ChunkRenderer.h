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
    void markUsed(uint64_t frame) { lastUsedFrame.store(frame, std::memory_order_release); }

    // Appends one quad: four copies of currentVertex with these positions and
    // texture coordinates (P, Q, R, S), then the indices P Q R S Q P.
    void appendQuad(const glm::vec3 (&positions)[4], const glm::vec2 (&texCoords)[4]) {
        const auto p = static_cast<uint32_t>(vertices.size());
        for (int k = 0; k < 4; ++k) appendVertex(positions[k], texCoords[k]);
        closeQuad(p, positions[3], texCoords[3]);
    }
    // The quad of a face from corner o along `along` and `up`, texture
    // corners (uA, vC) to (uB, vD): the vertices appendQuad would get, made
    // straight from the numbers (arrays built aside for it cost a stall in
    // the hottest loop of meshing).
    void appendFace(const glm::vec3& o, const glm::vec3& along, const glm::vec3& up, float uA, float uB, float vC,
                    float vD) {
        const auto p = static_cast<uint32_t>(vertices.size());
        const glm::vec3 last = o + along + up;
        appendVertex(o + along, glm::vec2(uB, vD));
        appendVertex(o + up, glm::vec2(uA, vC));
        appendVertex(o, glm::vec2(uA, vD));
        appendVertex(last, glm::vec2(uB, vC));
        closeQuad(p, last, glm::vec2(uB, vC));
    }
    // getBlockAt(x, y, z)->isFullyOpaque(), from a table made once per run
    // for the cells of the chunk and the six border planes around it.
    bool isFullyOpaqueAt(int x, int y, int z) const {
        if (scratch != nullptr && unsigned(x + 1) < padded && unsigned(y + 1) < padded && unsigned(z + 1) < padded) {
            const uint8_t known = scratch->opaque[paddedIndex(x, y, z)];
            if (known != unknownOpacity) return known != 0;
        }
        return isFullyOpaqueBlockAt(x, y, z);
    }
    bool isFullyOpaqueBlockAt(int x, int y, int z) const;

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
    static constexpr int padded = 18;  // the chunk and one cell around it
    static constexpr uint8_t unknownOpacity = 2;  // edges and corners: asked of the world
    static int paddedIndex(int x, int y, int z) { return (x + 1) + padded * (y + 1) + padded * padded * (z + 1); }
    struct Scratch {
        std::array<const Block*, numCells> cells;
        // 1 where the cell's block is fully opaque, 0 where not.
        std::array<uint8_t, padded * padded * padded> opaque;
    };

    // Each record is made in place, field by field: resizing would fill the
    // new records first and then overwrite them, and records built aside
    // would be read back before their stores are done.
    void appendVertex(const glm::vec3& position, const glm::vec2& texCoords) {
#if __cpp_aggregate_paren_init >= 201902L
        vertices.emplace_back(position, currentVertex.normal, currentVertex.uVec, currentVertex.vVec, texCoords);
#else
        // Compilers without aggregates made from parentheses (clang before
        // 16, which builds the fuzzing programs) copy a record built aside.
        vertices.push_back({position, currentVertex.normal, currentVertex.uVec, currentVertex.vVec, texCoords});
#endif
    }
    // The indices of the quad whose first vertex is p; its last vertex
    // becomes the current one.
    void closeQuad(uint32_t p, const glm::vec3& lastPosition, const glm::vec2& lastTexCoords) {
        currentVertex.position = lastPosition;
        currentVertex.texCoords = lastTexCoords;
        const uint32_t quad[6] = {p, p + 1, p + 2, p + 3, p + 1, p};
        indices.insert(indices.end(), quad, quad + 6);
    }

    const Block* getBorderBlock(int x, int y, int z) const;
    void fillOpacity(Scratch& local) const;
    // All six neighbours of the cell are fully opaque.
    static bool isEnclosed(const Scratch& local, int x, int y, int z) {
        const uint8_t* at = local.opaque.data() + paddedIndex(x, y, z);
        return (at[-1] & at[1] & at[-padded] & at[padded] & at[-padded * padded] & at[padded * padded]) == 1;
    }

    Scratch* scratch = nullptr;
    // The six neighbouring chunks while a run is under way (null: absent).
    const Chunk* neighbours[6] = {};
};
