#pragma once
// The two mesh slots of a chunk renderer, kept apart from Vulkan so the
// bookkeeping can be tested with stand-in buffers. The front slot is drawn;
// a new mesh is packed into the back slot and uploaded, and the slots swap
// once the upload has completed.
//
// Buffer layout of a slot (identical in its staging and device buffer):
// indices (uint32) from 0, vertices from align16(index bytes), lights from
// align16(end of vertices). Buffers only grow; a buffer too small for a new
// mesh is replaced, and the old one is handed to `retire`, never dropped:
// a frame in flight may still read it.
#include <cstdint>
#include <functional>
#include <memory>

#include "Presentation/MeshRecords.h"

constexpr uint64_t align16(uint64_t n) { return (n + 15) & ~uint64_t(15); }

struct MeshLayout {
    uint64_t vertexOffset = 0;
    uint64_t lightOffset = 0;
    uint64_t total = 0;

    static MeshLayout of(uint64_t indexCount, uint64_t vertexCount, uint64_t lightCount) {
        MeshLayout layout;
        layout.vertexOffset = align16(4 * indexCount);
        layout.lightOffset = align16(layout.vertexOffset + sizeof(WorldVertex) * vertexCount);
        layout.total = layout.lightOffset + sizeof(LightSource) * lightCount;
        return layout;
    }
};

template <typename Buffer>
class MeshSlots {
public:
    struct Slot {
        std::shared_ptr<Buffer> staging;
        std::shared_ptr<Buffer> device;
        uint32_t indexCount = 0;
        uint64_t lightOffset = 0;
        uint64_t lightCount = 0;

        // What draw and emitLights may bind: never a slot without a buffer.
        bool drawsFaces() const { return indexCount > 0 && device != nullptr; }
        bool emitsLights() const { return lightCount > 0 && device != nullptr; }
    };
    using MakeBuffer = std::function<std::shared_ptr<Buffer>(uint64_t size)>;
    using Retire = std::function<void(std::shared_ptr<Buffer>)>;

    const Slot& front() const { return m_slots[m_front]; }
    const Slot& back() const { return m_slots[m_front ^ 1]; }
    int frontIndex() const { return m_front; }

    // Readies the back slot for a mesh of these counts and returns its
    // layout. A mesh with neither faces nor lights needs no buffers: the
    // slot is marked empty and keeps the buffers it has. Otherwise buffers
    // smaller than the layout are replaced (the old ones retired).
    MeshLayout prepareBack(uint32_t indexCount, uint64_t vertexCount, uint64_t lightCount,
                           const MakeBuffer& makeStaging, const MakeBuffer& makeDevice, const Retire& retire) {
        Slot& slot = m_slots[m_front ^ 1];
        slot.indexCount = indexCount;
        slot.lightCount = lightCount;
        const MeshLayout layout = MeshLayout::of(indexCount, vertexCount, lightCount);
        slot.lightOffset = layout.lightOffset;
        if (indexCount == 0 && lightCount == 0) return layout;
        if (!slot.staging || sizeOf(*slot.staging) < layout.total) {
            retire(std::move(slot.staging));
            slot.staging = makeStaging(layout.total);
        }
        if (!slot.device || sizeOf(*slot.device) < layout.total) {
            retire(std::move(slot.device));
            slot.device = makeDevice(layout.total);
        }
        return layout;
    }

    // Whether either slot still holds a buffer.
    bool holdsBuffers() const {
        for (const Slot& slot : m_slots)
            if (slot.staging || slot.device) return true;
        return false;
    }

    // The uploaded back slot becomes the front one.
    void flip() { m_front ^= 1; }

    // Gives up both slots' buffers (retired) and empties them.
    void release(const Retire& retire) {
        for (Slot& slot : m_slots) {
            retire(std::move(slot.staging));
            retire(std::move(slot.device));
            slot = Slot{};
        }
    }

private:
    static uint64_t sizeOf(const Buffer& buffer) { return buffer.getSize(); }

    Slot m_slots[2];
    int m_front = 0;
};
