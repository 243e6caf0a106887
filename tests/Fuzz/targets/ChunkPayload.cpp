// The chunk-data record a server sends: decoded, its cells copied into a
// chunk at the origin it names, which then completes its loading among
// neighbours (wherever in the 32-bit range it lies).
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "World/ChunkDataPayload.h"
#include "World/ChunkTree.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    auto payload = std::make_unique<Protocol::ChunkDataPayload>();
    const uint64_t used = SerialCodec<Protocol::ChunkDataPayload>::decode(data, size, *payload);
    if (used == 0) return;
    fuzz::check(used == Protocol::ChunkDataPayload::byteSize, "a chunk record of the wrong size");
    static const std::string directory = fuzz::freshDirectory();
    static fuzz::FuzzLocalWorld world(directory);
    auto chunk = std::make_shared<Chunk>(world.getChunkTree(), payload->x, payload->y, payload->z);
    chunk->fromPayload(*payload);
    chunk->markLoadingComplete(world);
    auto back = std::make_unique<Protocol::ChunkDataPayload>(chunk->toPayload());
    Bytes again;
    SerialCodec<Protocol::ChunkDataPayload>::encode(again, *back);
    fuzz::check(again == Bytes(data, data + used), "a chunk record changes on its way through a chunk");
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    std::vector<Bytes> out;
    for (auto [x, y, z] : {std::array{0, 0, 0}, {-16, 32, -48}, {INT32_MIN, INT32_MAX & ~15, 0}}) {
        auto chunk = std::make_shared<Chunk>(std::weak_ptr<ChunkTree>(), x, y, z);
        for (int i = 0; i < Chunk::numCells; i += 7) chunk->ids[i] = i % 90;
        for (int i = 0; i < Chunk::numCells; i += 5) chunk->metas[i] = uint8_t(i);
        Bytes bytes;
        SerialCodec<Protocol::ChunkDataPayload>::encode(bytes, chunk->toPayload());
        out.push_back(bytes);
    }
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
