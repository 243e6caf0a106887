#pragma once
// The GPU side of a ChunkRenderer: two mesh slots in GPU buffers, the
// upload of a finished mesh through a staging buffer, and the looping
// sounds of the chunk's blocks. A purge gives up the buffers and the sound
// sources alike: the chunk left the view distance, and both come back with
// its next mesh.
//
// Threads: the meshing job packs and records the upload into the back slot
// (the renderer's state is Meshing, so nothing else touches it); a job of a
// later frame submits it and sets the state to Ready. The main thread takes
// a completed upload over in draw (the slots swap) and draws the front slot.
// purge may come from the thread that runs the world; one mutex for all
// meshes keeps it apart from drawing, and the buffers it gives up are
// retired, not dropped. The world renderer takes that mutex once for a
// whole pass (PassLock) rather than once per chunk.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Audio/BlockSoundSources.h"
#include "Graphics/MeshSlots.h"
#include "World/ChunkRenderer.h"

namespace Vk {
class Buffer;
class CommandBuffer;
class Fence;
}  // namespace Vk

class ChunkMesh : public ChunkRenderer::GpuMesh {
public:
    ChunkMesh();
    // Waits for a submitted upload in flight, then retires the buffers.
    ~ChunkMesh() override;

    void beginTransfers(ChunkRenderer& renderer) override;
    bool purge(ChunkRenderer& renderer) override;

    using Slot = MeshSlots<Vk::Buffer>::Slot;

    // Keeps purges away from every mesh while a pass draws many of them.
    class PassLock {
    public:
        PassLock() : m_lock(s_mutex) {}

    private:
        std::lock_guard<std::mutex> m_lock;
    };

    // Takes a completed upload over, stamps the frame and records the
    // indexed draw of the front slot. The caller has bound the geometry
    // pipeline, its sets and the model matrix. Main thread.
    void draw(ChunkRenderer& renderer, Vk::CommandBuffer& commands);
    // The same in two steps, for a caller holding a PassLock: the front slot
    // after taking a completed upload over and stamping `frame`, which stays
    // the front one until the lock is given up...
    const Slot& takeFront(ChunkRenderer& renderer, uint64_t frame);
    // ...and its indexed draw (nothing without faces).
    static void drawFaces(const Slot& front, Vk::CommandBuffer& commands);
    // Ask the CPU to fetch what takeFront reads, and then the front slot's
    // buffer that drawFaces binds, ahead of drawing many meshes.
    void prefetch() const {
        __builtin_prefetch(&m_slots);
        __builtin_prefetch(&m_uploadFence);
    }
    void prefetchFrontBuffer() const { __builtin_prefetch(m_slots.front().device.get()); }
    // Records the front slot's lights, one instance of 6 vertices each. The
    // caller holds a PassLock and has bound the light pipeline, its sets and
    // the model matrix.
    void emitLights(Vk::CommandBuffer& commands);

    // The GPU mesh of a renderer made after installFactory; null otherwise.
    static ChunkMesh* of(ChunkRenderer& renderer);
    // Makes every chunk renderer made from now on upload to the GPU.
    static void installFactory();
    // Uploads taken over by draws so far, in all meshes (benchmarks).
    static uint64_t uploadsTaken() { return s_uploadsTaken.load(); }
    // The mesh buffers (staging and device) of all meshes that exist, counted
    // until they are destroyed (after retirement), and their bytes.
    static uint64_t liveBuffers() { return s_liveBuffers.load(); }
    static uint64_t liveBufferBytes() { return s_liveBufferBytes.load(); }

    // Whether this mesh holds any buffer, and its block sounds' sources.
    bool holdsBuffers();
    const BlockSoundSources& sounds() const { return m_sounds; }

private:
    static std::shared_ptr<Vk::Buffer> counted(std::unique_ptr<Vk::Buffer> buffer);
    static std::shared_ptr<Vk::Buffer> makeStaging(uint64_t size);
    static std::shared_ptr<Vk::Buffer> makeDevice(uint64_t size);
    // Swaps in a finished upload; the mutex is held.
    void takeOver(ChunkRenderer& renderer);

    static std::atomic<uint64_t> s_uploadsTaken;
    static std::atomic<uint64_t> s_liveBuffers;
    static std::atomic<uint64_t> s_liveBufferBytes;
    static std::mutex s_mutex;

    MeshSlots<Vk::Buffer> m_slots;
    std::shared_ptr<Vk::Fence> m_uploadFence;
    std::shared_ptr<Vk::CommandBuffer> m_uploadCommands;
    // Whether the upload's fence was submitted: a job dropped unrun (at exit)
    // leaves a fence that would never signal.
    bool m_submitted = false;
    BlockSoundSources m_sounds;
};
