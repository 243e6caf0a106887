/*
 * Implements ChunkMesh's upload, takeover, drawing and purge. beginTransfers packs indices,
 * vertices and lights into the back slot's staging buffer at the offsets MeshSlots reports. It
 * records one copy into the device buffer and posts a next-frame job that submits it and marks the
 * renderer Ready. takeOver, reached from draw, takeFront and purge, flips the slots once that
 * copy's fence has signalled and sets the state back to Idle. Buffers made here pass through
 * counted, which keeps the static counters until their deleter runs, and buffers given up go to
 * GraphicsContext::retire rather than being destroyed.
 */
#include "Graphics/ChunkMesh.h"

#include <cstring>

#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"
#include "World/ChunkRenderer.h"

std::atomic<uint64_t> ChunkMesh::s_uploadsTaken{0};
std::atomic<uint64_t> ChunkMesh::s_liveBuffers{0};
std::atomic<uint64_t> ChunkMesh::s_liveBufferBytes{0};
// Shared by all meshes. draw, purge and holdsBuffers take it through PassLock, and takeFront and
// emitLights expect the caller to hold it.
std::mutex ChunkMesh::s_mutex;

// A mesh buffer counted from its creation to its destruction.
std::shared_ptr<Vk::Buffer> ChunkMesh::counted(std::unique_ptr<Vk::Buffer> buffer) {
    // Read while the buffer still exists. The deleter captures the size by value, so it subtracts
    // exactly what was added.
    const uint64_t size = buffer->getSize();
    s_liveBuffers.fetch_add(1);
    s_liveBufferBytes.fetch_add(size);
    // The deleter runs when the last shared_ptr drops. For a retired buffer that can be frames
    // after the mesh let go, so the counters include buffers waiting in retirement.
    return std::shared_ptr<Vk::Buffer>(buffer.release(), [size](Vk::Buffer* gone) {
        delete gone;
        s_liveBuffers.fetch_sub(1);
        s_liveBufferBytes.fetch_sub(size);
    });
}

// Host-visible and coherent, so beginTransfers can memcpy into hostdata without a flush. It is
// used only as a copy source.
std::shared_ptr<Vk::Buffer> ChunkMesh::makeStaging(uint64_t size) {
    return counted(std::make_unique<Vk::Buffer>(
        GraphicsContext::instance->getDevice(), size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, VK_SHARING_MODE_EXCLUSIVE));
}

// The copy's destination. It is bound as the index buffer from offset 0 and as the vertex buffer
// at the vertex and light offsets, hence all three usages.
std::shared_ptr<Vk::Buffer> ChunkMesh::makeDevice(uint64_t size) {
    return counted(std::make_unique<Vk::Buffer>(
        GraphicsContext::instance->getDevice(), size,
        VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_SHARING_MODE_EXCLUSIVE));
}

namespace {

// The release callback MeshSlots receives. A frame in flight may still read the buffer, so it is
// handed to frame retirement instead of being freed.
void retireBuffer(std::shared_ptr<Vk::Buffer> buffer) { GraphicsContext::retire(std::move(buffer)); }

}  // namespace

ChunkMesh::ChunkMesh() = default;

ChunkMesh::~ChunkMesh() {
    // Waits only when the upload was submitted. A fence whose job never ran would never signal,
    // and a UINT64_MAX wait on it would never return.
    if (m_uploadFence && m_submitted) m_uploadFence->wait(UINT64_MAX);
    m_uploadCommands.reset();
    m_slots.release(retireBuffer);
}

// Correct only when the renderer's gpu mesh is a ChunkMesh, as installFactory makes it; a null gpu
// gives null.
ChunkMesh* ChunkMesh::of(ChunkRenderer& renderer) { return static_cast<ChunkMesh*>(renderer.gpu.get()); }

void ChunkMesh::installFactory() {
    ChunkRenderer::setGpuMeshFactory([]() -> std::unique_ptr<ChunkRenderer::GpuMesh> {
        return std::make_unique<ChunkMesh>();
    });
}

void ChunkMesh::beginTransfers(ChunkRenderer& renderer) {
    // Keeps the renderer alive until the next-frame job has run, since that job sets its state.
    std::shared_ptr<ChunkRenderer> self = renderer.shared_from_this();
    m_sounds.update(renderer.origin, renderer.blockSounds);

    // The back slot belongs to this run alone while the state is Meshing.
    const auto indexCount = static_cast<uint32_t>(renderer.indices.size());
    // Gets the byte layout (vertexOffset, lightOffset, total) for these counts. The maker and
    // retire callbacks let MeshSlots create or give up the back slot's buffers.
    const MeshLayout layout = m_slots.prepareBack(indexCount, renderer.vertices.size(), renderer.lights.size(),
                                                  makeStaging, makeDevice, retireBuffer);
    if (indexCount == 0 && renderer.lights.empty()) {
        // Nothing to upload: the empty slot is swapped in at the next draw.
        m_uploadFence.reset();
        renderer.state.store(ChunkRenderer::Ready);
        return;
    }
    const MeshSlots<Vk::Buffer>::Slot& back = m_slots.back();
    auto* bytes = static_cast<uint8_t*>(back.staging->hostdata());
    // Empty lists may have no storage at all: copy only what exists.
    auto copy = [](uint8_t* to, const void* from, size_t size) {
        if (size > 0) std::memcpy(to, from, size);
    };
    // Indices are 4 bytes each, matching VK_INDEX_TYPE_UINT32 in drawFaces, and start at offset 0.
    copy(bytes, renderer.indices.data(), 4 * renderer.indices.size());
    // drawFaces binds vertices at align16(4 × indexCount), so vertexOffset has to agree with that.
    copy(bytes + layout.vertexOffset, renderer.vertices.data(), sizeof(WorldVertex) * renderer.vertices.size());
    copy(bytes + layout.lightOffset, renderer.lights.data(), sizeof(LightSource) * renderer.lights.size());

    GraphicsContext& context = *GraphicsContext::instance;
    // Created unsignalled (flags 0), so takeOver's wait(0) fails until the copy completes.
    // m_submitted stays false until the job submits, so the destructor won't wait on a fence that
    // was never queued.
    m_uploadFence = std::make_shared<Vk::Fence>(context.getDevice(), 0);
    m_submitted = false;
    m_uploadCommands = context.createAsyncCommandBuffer();
    Vk::CommandBuffer& commands = *m_uploadCommands;
    commands.reset(0);
    commands.begin(0);
    commands.transitionBufferToTransferDst(*back.device);
    // A single region of layout.total bytes carries indices, vertices and lights together.
    commands.copyBuffer(*back.staging, 0, *back.device, 0, layout.total);
    commands.transitionBufferToDraw(*back.device);
    commands.end();

    // The upload is recorded on the meshing thread but submitted from the main thread. The state
    // turns Ready only after submit, and takeOver still waits for the fence.
    GraphicsContext::onNextFrame([self, this](GraphicsContext&) {
        m_uploadCommands->submit(m_uploadFence.get());
        m_submitted = true;
        self->state.store(ChunkRenderer::Ready);
    });
}

void ChunkMesh::takeOver(ChunkRenderer& renderer) {
    // Only a Ready renderer has a finished back slot; while Meshing, the back slot is still being
    // written.
    if (renderer.state.load() != ChunkRenderer::Ready) return;
    // A non-blocking poll. An unfinished copy leaves the old front slot in use for this draw.
    if (m_uploadFence && !m_uploadFence->wait(0)) return;
    // Counts real uploads only, not the empty case that has no fence.
    if (m_uploadFence) s_uploadsTaken.fetch_add(1);
    m_uploadCommands.reset();
    m_uploadFence.reset();
    // The uploaded back slot becomes the front. Idle lets the next meshing run reuse the old front
    // as its back slot.
    m_slots.flip();
    renderer.state.store(ChunkRenderer::Idle);
}

void ChunkMesh::draw(ChunkRenderer& renderer, Vk::CommandBuffer& commands) {
    PassLock lock;
    drawFaces(takeFront(renderer, GraphicsContext::getFrameCounter()), commands);
}

const ChunkMesh::Slot& ChunkMesh::takeFront(ChunkRenderer& renderer, uint64_t frame) {
    takeOver(renderer);
    // The stamp is what purge's unusedSince compares against the current frame.
    renderer.markUsed(frame);
    return m_slots.front();
}

void ChunkMesh::drawFaces(const Slot& front, Vk::CommandBuffer& commands) {
    if (!front.drawsFaces()) return;
    // Vertices follow the indices at the next multiple of 16. For example, 30 indices take 120
    // bytes, so vertices start at 128.
    commands.bindVertexBuffer(0, *front.device, align16(4 * uint64_t(front.indexCount)));
    commands.bindIndexBuffer(*front.device, 0, VK_INDEX_TYPE_UINT32);
    commands.drawIndexed(front.indexCount, 1, 0, 0, 0);
}

void ChunkMesh::emitLights(Vk::CommandBuffer& commands) {
    const MeshSlots<Vk::Buffer>::Slot& front = m_slots.front();
    if (!front.emitsLights()) return;
    commands.bindVertexBuffer(0, *front.device, front.lightOffset);
    // Draws lightCount instances of 6 vertices each, with the vertex buffer bound at lightOffset.
    commands.draw(6, static_cast<uint32_t>(front.lightCount), 0, 0);
}

bool ChunkMesh::purge(ChunkRenderer& renderer) {
    PassLock lock;
    // Flips in any finished upload first. A renderer still Meshing, or Ready with its copy
    // pending, is not Idle and is kept.
    takeOver(renderer);
    if (renderer.state.load() != ChunkRenderer::Idle) return false;
    if (!renderer.unusedSince(GraphicsContext::getFrameCounter())) return false;
    // Assigning {} instead of calling clear() also frees the lists' storage; the meshes come back
    // with the next meshing.
    m_slots.release(retireBuffer);
    m_sounds.clear();
    renderer.vertices = {};
    renderer.indices = {};
    renderer.lights = {};
    return true;
}

bool ChunkMesh::holdsBuffers() {
    // Locked because purge may release the slots from the world thread.
    PassLock lock;
    return m_slots.holdsBuffers();
}
